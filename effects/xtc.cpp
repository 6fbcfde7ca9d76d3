// XTC: a cross-fade in RGB in which every channel is first folded around a
// threshold T that travels with the position, c -> |c - T|. T = 0 leaves a
// picture as it is, T = 255 turns it into its negative.
#include "effects/effects.h"
#include "effects/xtc_rows.h"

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

// The rule, pixel by pixel through the library's conversions. Reference of
// the table form below, and used for frames that form does not fit.
int xtcEffectPlain(int start, int end, int position, const Yuv8Frame* in1, const Yuv8Frame* in0,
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

// Constant parts of the two conversions, one entry per sample value, formed
// at compile time with the conversions' own constants and integer sums.
struct XtcTables {
    int luma[256];                // 76310 * max(y - 16, 0)
    int rCr[256], gCr[256], gCb[256], bCb[256];
    uint8_t toByte[800];          // 16.16 value v -> byte, indexed (v >> 16) + 260
    int yR[256], yG[256], yB[256];
    int uR[256], uG[256], uB[256];
    int vR[256], vG[256], vB[256];
};

constexpr XtcTables xtcMakeTables() {
    XtcTables t = {};
    for (int i = 0; i < 256; i++) {
        t.luma[i] = 76310 * (i > 16 ? i - 16 : 0);
        t.rCr[i] = 104635 * (i - 128);
        t.gCr[i] = -53294 * (i - 128);
        t.gCb[i] = -25690 * (i - 128);
        t.bCb[i] = 132278 * (i - 128);
        t.yR[i] = 16829 * i;
        t.yG[i] = 33039 * i;
        t.yB[i] = 6416 * i;
        t.uR[i] = -4853 * i;
        t.uG[i] = -9530 * i;
        t.uB[i] = 14383 * i;
        t.vR[i] = 14386 * i;
        t.vG[i] = -12046 * i;
        t.vB[i] = -2340 * i;
    }
    // Below 1.0 (negative included) 0, from 256.0 on 255, else the integer
    // part: the same as rounding the value itself. Sums of the tables above
    // lie within -259 to 534 after the shift.
    for (int i = 0; i < 800; i++) {
        int q = i - 260;
        t.toByte[i] = (uint8_t)(q < 1 ? 0 : q > 255 ? 255 : q);
    }
    return t;
}

static constexpr XtcTables xtcTables = xtcMakeTables();

// One pair's chroma contributions of one input.
struct XtcChroma {
    int r, g, b;
};

static inline XtcChroma xtcChroma(const uint8_t* cb) {
    const XtcTables& t = xtcTables;
    XtcChroma c = {t.rCr[cb[8]], t.gCr[cb[8]] + t.gCb[cb[0]], t.bCb[cb[0]]};
    return c;
}

// Folded, weighted channels by 16.16 value (index (v >> 16) + 260): the
// byte the conversion rounds v to, folded around T, times the weight.
struct XtcFold {
    int in1[800], in0[800];
};

// Mixed channels of one pixel, red, green, blue, from both inputs' luma and
// their pair's chroma contributions.
static inline void xtcMix(const XtcFold& f, int y1, const XtcChroma& c1, int y0,
                          const XtcChroma& c0, int* m) {
    const XtcTables& t = xtcTables;
    const int l1 = t.luma[y1], l0 = t.luma[y0];
    const int* f1 = f.in1 + 260;
    const int* f0 = f.in0 + 260;
    m[0] = (int)((unsigned)(f1[(l1 + c1.r) >> 16] + f0[(l0 + c0.r) >> 16]) >> 8);
    m[1] = (int)((unsigned)(f1[(l1 + c1.g) >> 16] + f0[(l0 + c0.g) >> 16]) >> 8);
    m[2] = (int)((unsigned)(f1[(l1 + c1.b) >> 16] + f0[(l0 + c0.b) >> 16]) >> 8);
}

static inline uint8_t xtcLuma(const int* m) {
    const XtcTables& t = xtcTables;
    return yuv8CropY[(uint8_t)(16 + ((t.yR[m[0]] + t.yG[m[1]] + t.yB[m[2]]) >> 16))];
}

static inline void xtcPutChroma(const int* m, uint8_t* cb) {
    const XtcTables& t = xtcTables;
    cb[0] = yuv8CropC[(uint8_t)(128 + ((t.uR[m[0]] + t.uG[m[1]] + t.uB[m[2]]) >> 15))];
    cb[8] = yuv8CropC[(uint8_t)(128 + ((t.vR[m[0]] + t.vG[m[1]] + t.vB[m[2]]) >> 15))];
}


// The pixels at the ends of a run, with the tables. The two pixels of a
// pair read the same chroma, and only the later one's chroma stays, so
// chroma is converted once per input and stored once per pair; a pixel
// whose pair partner lies outside the area stores its own.
static inline void xtcLone(const XtcFold& f, const uint8_t* a, const uint8_t* b, uint8_t* o,
                           int row, int x, int n, int* m) {
    int cb = n + row + yuv8CbOffset(x);
    xtcMix(f, a[row + x], xtcChroma(a + cb), b[row + x], xtcChroma(b + cb), m);
    o[row + x] = xtcLuma(m);
    xtcPutChroma(m, o + cb);
}

// Both pixels of the pair at even column x; the right one's chroma stays.
static inline void xtcPair(const XtcFold& f, const uint8_t* a, const uint8_t* b, uint8_t* o,
                           int row, int x, int n, int* m) {
    int i = row + x;
    int cb = n + row + yuv8CbOffset(x);
    XtcChroma c1 = xtcChroma(a + cb), c0 = xtcChroma(b + cb);
    xtcMix(f, a[i], c1, b[i], c0, m);
    o[i] = xtcLuma(m);
    xtcMix(f, a[i + 1], c1, b[i + 1], c0, m);
    o[i + 1] = xtcLuma(m);
    xtcPutChroma(m, o + cb);
}

// The tables of the single pixels at the ends of a run.
static void xtcFillFold(XtcFold* f, int t, int k) {
    for (int q = 0; q < 800; q++) {
        int c = fold(xtcTables.toByte[q], t);
        f->in1[q] = c * k;
        f->in0[q] = c * (256 - k);
    }
}

// Asked like the level: cpuid once, then the answer kept.
int xtcHasAvx512() {
    static int wide = -1;
    if (wide < 0) {
        unsigned a, b, c, d;
        wide = 0;
        __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0u), "c"(0u));
        if (a >= 7) {
            __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(1u), "c"(0u));
            if (c & (1u << 27)) {  // the system uses xsave
                unsigned lo, hi;
                __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0u));
                // xmm, ymm, the mask registers and both halves of the zmm state
                if ((lo & 0xe6u) == 0xe6u) {
                    __asm__ volatile("cpuid"
                                     : "=a"(a), "=b"(b), "=c"(c), "=d"(d)
                                     : "a"(7u), "c"(0u));
                    const unsigned fBw = (1u << 16) | (1u << 30), vnni = 1u << 11;
                    wide = (b & fBw) == fBw && (c & vnni);
                }
            }
        }
    }
    return wide;
}

// The same pictures as the rule. Rows the region spans from edge to edge lie
// end to end in both planes, so they are worked as one run. In a run the
// pixels up to the first group boundary and after the last go pair by pair,
// the groups between through the vector kernels of the level.
int xtcEffectWith(int start, int end, int position, const Yuv8Frame* in1, const Yuv8Frame* in0,
                  Yuv8Frame* out, const Yuv8Region* region, int mode, Yuv8Level level,
                  int wide) {
    wide = wide && level == YUV8_AVX2 && xtcHasAvx512();
    const int w = in1->width, h = in1->height;
    const bool fits = (w & 15) == 0 && in0->width == w && out->width == w && in0->height == h &&
                      out->height == h;
    // Drawn into input 0 itself, the rule would read pairs it has already
    // written; the table form reads every pixel and pair before it writes
    // them, so it serves then whatever the level.
    if (level == YUV8_PLAIN && fits && out->data == in0->data) level = YUV8_SSE2;
    if (level == YUV8_PLAIN || !fits)
        return xtcEffectPlain(start, end, position, in1, in0, out, region, mode);
    int k, t;
    if (xtcWeights(start, end, position, mode, &k, &t) != 0) return 1;
    const int n = w * h;
    const uint8_t* a = in1->data;
    const uint8_t* b = in0->data;
    uint8_t* o = out->data;
    int y = region->y0, yEnd = region->y_end, runLength = region->x_end - region->x0;
    if (region->x0 == 0 && region->x_end == w && y < yEnd) {
        runLength = w * (yEnd - y);
        yEnd = y + 1;
    }
    XtcFold f;
    bool folded = false;
    for (; y < yEnd; y++) {
        const int row = y * w;
        int x = region->x0;
        const int xe = x + runLength;
        int m[3];
        if (x < xe && ((x & 15) || (xe & 15)) && !folded) {
            xtcFillFold(&f, t, k);
            folded = true;
        }
        if (x < xe && (x & 1)) {
            xtcLone(f, a, b, o, row, x, n, m);
            x++;
        }
        for (; x + 1 < xe && (x & 15); x += 2) xtcPair(f, a, b, o, row, x, n, m);
        x = wide    ? xtcGroupsAvx512(a, b, o, n, row, x, xe, t, k)
            : level ? xtcGroupsAvx2(a, b, o, n, row, x, xe, t, k)
                    : xtcGroupsSse2(a, b, o, n, row, x, xe, t, k);
        for (; x + 1 < xe; x += 2) xtcPair(f, a, b, o, row, x, n, m);
        if (x < xe) xtcLone(f, a, b, o, row, x, n, m);
    }
    return 0;
}

// The 512-bit kernel wherever the processor and the level allow it.
int xtcEffect(int start, int end, int position, const Yuv8Frame* in1, const Yuv8Frame* in0,
              Yuv8Frame* out, const Yuv8Region* region, int mode, Yuv8Level level) {
    return xtcEffectWith(start, end, position, in1, in0, out, region, mode, level,
                         level == YUV8_AVX2 && xtcHasAvx512());
}
