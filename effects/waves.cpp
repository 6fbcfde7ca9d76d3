// Waves: input 0 ripples, cross-fades into the rippling input 1, which then
// calms down. Each ripple is a shifted copy per column, then per row.
#include <math.h>
#include <stdlib.h>

#include "effects/effects.h"

extern const char wavesId[] = "$Id: waves.cpp,v 1.1 2001/01/22 10:57:29 fxteam Exp $";

static const double wavesPi = 3.141592653589793;

// Shifts larger than any region move nothing, so clamping them keeps the
// picture and keeps the conversion defined.
static int wavesTrunc(double v) {
    const double limit = 16777216.0;
    if (v != v) return 0;
    if (v > limit) return (int)limit;
    if (v < -limit) return -(int)limit;
    return (int)v;
}

void wavesShiftRow(const Yuv8Frame* frame, const Yuv8Region* region, int y, int s) {
    const int w = region->w;
    if (s > 0)
        yuv8CopyLineInRegion(frame, frame, region, 0, y, w - 1 - s, s, y);
    else
        yuv8CopyLineInRegion(frame, frame, region, -s, y, w - 1, 0, y);
}

// Draws src rippled with strength s into dst, whose region is black.
static void wavesPass(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* region,
                      int m, float s) {
    const int w = region->w, h = region->h;
    const double sd = (double)s;
    const double a = (double)((float)(h * m) * s / 25.0f);

    const float fx = (float)((double)(64.0f * s) * wavesPi / (double)(w * m));
    const float px = (float)(32.0 * sd * wavesPi);
    for (int x = 0; x < w; x++) {
        const double arg = (double)x * (double)fx - (double)px;
        const int dy = wavesTrunc(a * sin(arg));
        yuv8StretchColumn(src, dst, region, x, 0, h - 1, x, dy, dy + h - 1);
    }

    const float f48 = 48.0f * s;
    const float fy = (float)(wavesPi * (double)f48 / (double)(h * m));
    const float py = (float)(24.0 * sd * wavesPi);
    const double a2 = 2.0 * a;
    for (int y = 0; y < h; y++) {
        const double arg = (double)y * (double)fy - (double)py;
        wavesShiftRow(dst, region, y, wavesTrunc(a2 * sin(arg)));
    }
}

// Blends the temporary picture (weight wA) with the output (weight wB) in
// place, pixel by pixel, so the second pixel of a chroma pair reads the
// pair its left neighbour has just stored.
static void wavesCrossFade(const Yuv8Frame* tmp, const Yuv8Frame* out, const Yuv8Region* region,
                           int wA, int wB) {
    const int ow = out->width;
    for (int y = region->y0; y < region->y_end; y++) {
        for (int x = region->x0; x < region->x_end; x++) {
            const int i = y * ow + x;
            uint8_t A[3], B[3], M[3];
            yuv8GetPixel(tmp, i, A);
            yuv8GetPixel(out, i, B);
            for (int c = 0; c < 3; c++) M[c] = (uint8_t)((A[c] * wA + B[c] * wB) >> 8);
            yuv8CropPutPixel(out, i, M);
        }
    }
}

int wavesEffect(int start, int end, int position, const Yuv8Frame* in0, const Yuv8Frame* in1,
                Yuv8Frame* out, const Yuv8Region* region) {
    // With no length the transition counts as finished: input 1 unchanged.
    float t = 1.0f;
    if (end != start) t = (float)((double)position / ((double)end - (double)start));
    const double td = (double)t;

    yuv8ClearRegion(out, region);
    const int m = region->w <= 199 ? 3 : 1;

    if (td < 0.4) {
        wavesPass(in0, out, region, m, t);
    } else if (td < 0.6) {
        Yuv8Frame tmp = *out;
        tmp.data = yuv8FrameAlloc(out->width, out->height);
        if (!tmp.data) return 1;
        const float u = (float)((td - 0.4) * 5.0);
        yuv8ClearRegion(&tmp, region);
        wavesPass(in0, &tmp, region, m, t);
        const float t2 = (float)(1.0 - td);
        wavesPass(in1, out, region, m, t2);
        const int wB = wavesTrunc((double)(256.0f * u));
        wavesCrossFade(&tmp, out, region, 256 - wB, wB);
        free(tmp.data);
    } else {
        wavesPass(in1, out, region, m, (float)(1.0 - td));
    }
    return 0;
}
