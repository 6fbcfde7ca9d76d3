// XTC: a cross-fade in RGB in which every channel is first folded around a
// threshold T that travels with the position, c -> |c - T|. T = 0 leaves a
// picture as it is, T = 255 turns it into its negative.
#include "effects/effects.h"

const char xtcId[] = "$Id: xtc.cpp,v 1.1 2001/01/22 10:57:18 fxteam Exp $";

static inline double absd(double v) { return v < 0.0 ? -v : v; }

// The weight k of input 1 and the threshold T for one position. The quotient
// p is formed in double precision; every conversion truncates toward zero.
// Fails when p cannot be formed or lies outside [0, 1): only there are k and
// T sure to be within 0..255, so that every fold and mix fits a byte.
int xtcWeights(int start, int end, int position, int mode, int* k, int* threshold) {
    // Formed in double so that no integer sum can overflow; exact for every int.
    double num = (double)position + 1.0;
    double den = (double)end - (double)start + 2.0;
    if (den == 0.0) return 1;
    double p = num / den;
    if (!(p >= 0.0 && p < 1.0)) return 1;

    double t;
    if (mode == 1) {
        t = p <= 0.5 ? 255.0 : 255.0 - 512.0 * (p - 0.5);
    } else if (mode == 2) {
        t = p < 0.5 ? 512.0 * p : 255.0;
    } else {
        // Mode 0, and the curve for any value the choice list does not hold.
        t = 255.0 - absd(510.0 * p - 255.0);
    }
    *k = (int)(256.0 * p);
    *threshold = (int)t;
    return 0;
}

static inline int fold(int c, int t) { return c >= t ? c - t : t - c; }

int xtcEffect(int start, int end, int position, const Yuv8Frame* in1, const Yuv8Frame* in0,
              Yuv8Frame* out, const Yuv8Region* region, int mode) {
    int k, t;
    if (xtcWeights(start, end, position, mode, &k, &t) != 0) return 1;
    int k0 = 256 - k;
    int width = in1->width;
    for (int y = region->y0; y < region->y_end; y++) {
        for (int x = region->x0; x < region->x_end; x++) {
            int i = x + y * width;
            uint8_t s1[3], s0[3], a[3], b[3], m[3], rgb[3], yuv[3];
            yuv8GetPixel(in1, i, s1);
            yuv8GetPixel(in0, i, s0);
            yuvToRgb(s1, a);
            yuvToRgb(s0, b);
            for (int j = 0; j < 3; j++) {
                unsigned sum = (unsigned)(fold(a[j], t) * k + fold(b[j], t) * k0);
                m[j] = (uint8_t)(sum >> 8);
            }
            // m is in yuvToRgb's order, blue first; rgbToYuv reads red first.
            rgb[0] = m[2];
            rgb[1] = m[1];
            rgb[2] = m[0];
            rgbToYuv(rgb, yuv);
            yuv8CropPutPixel(out, i, yuv);
        }
    }
    return 0;
}
