// XTC: a cross-fade in RGB in which every channel is first folded around a
// threshold T that travels with the position, c -> |c - T|. T = 0 leaves a
// picture as it is, T = 255 turns it into its negative.
#include <emmintrin.h>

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

// One input's 16 pixels of a 16-pixel group as red, green and blue bytes,
// the integer sums of the conversion formed exactly in 32-bit lanes, each
// from pairs of 16-bit factors and scaled samples: 76310 y = 7631 (10 y),
// 104635 cr = 20927 (5 cr), 132278 cb = 3481 (38 cb), -53294 cr =
// -26647 (2 cr).
static inline void xtcRgb16(const uint8_t* luma, const uint8_t* chroma, __m128i* r, __m128i* g,
                            __m128i* b) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i y = _mm_subs_epu8(_mm_loadu_si128((const __m128i*)luma), _mm_set1_epi8(16));
    const __m128i c = _mm_loadu_si128((const __m128i*)chroma);
    const __m128i cbPix = _mm_unpacklo_epi8(c, c), crPix = _mm_unpackhi_epi8(c, c);
    const __m128i kR = _mm_set1_epi32((20927 << 16) | 7631);
    const __m128i kB = _mm_set1_epi32((3481 << 16) | 7631);
    const __m128i kG = _mm_set1_epi32((int)(((uint32_t)(uint16_t)(-26647) << 16) | 7631u));
    const __m128i kGb = _mm_set1_epi32((int)(uint16_t)(-25690));
    const __m128i c128 = _mm_set1_epi16(128);
    __m128i rw[2], gw[2], bw[2];
    for (int half = 0; half < 2; half++) {
        const __m128i y10 = _mm_mullo_epi16(
            half ? _mm_unpackhi_epi8(y, zero) : _mm_unpacklo_epi8(y, zero), _mm_set1_epi16(10));
        const __m128i cr = _mm_sub_epi16(
            half ? _mm_unpackhi_epi8(crPix, zero) : _mm_unpacklo_epi8(crPix, zero), c128);
        const __m128i cb = _mm_sub_epi16(
            half ? _mm_unpackhi_epi8(cbPix, zero) : _mm_unpacklo_epi8(cbPix, zero), c128);
        __m128i t = _mm_mullo_epi16(cr, _mm_set1_epi16(5));
        __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(y10, t), kR);
        __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(y10, t), kR);
        rw[half] = _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16));
        t = _mm_mullo_epi16(cb, _mm_set1_epi16(38));
        lo = _mm_madd_epi16(_mm_unpacklo_epi16(y10, t), kB);
        hi = _mm_madd_epi16(_mm_unpackhi_epi16(y10, t), kB);
        bw[half] = _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16));
        t = _mm_slli_epi16(cr, 1);
        lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(y10, t), kG),
                           _mm_madd_epi16(_mm_unpacklo_epi16(cb, zero), kGb));
        hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(y10, t), kG),
                           _mm_madd_epi16(_mm_unpackhi_epi16(cb, zero), kGb));
        gw[half] = _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16));
    }
    // Saturating to bytes is the conversion's rounding: below 1.0 gives 0,
    // from 256.0 on 255.
    *r = _mm_packus_epi16(rw[0], rw[1]);
    *g = _mm_packus_epi16(gw[0], gw[1]);
    *b = _mm_packus_epi16(bw[0], bw[1]);
}

// (|a - T| k + |b - T| (256 - k)) >> 8 for 16 bytes; every product and the
// sum stay below 65536, so 16-bit lanes hold them exactly.
static inline __m128i xtcFoldMix16(__m128i a, __m128i b, __m128i t, __m128i k1, __m128i k0) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i fa = _mm_or_si128(_mm_subs_epu8(a, t), _mm_subs_epu8(t, a));
    const __m128i fb = _mm_or_si128(_mm_subs_epu8(b, t), _mm_subs_epu8(t, b));
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(fa, zero), k1),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(fb, zero), k0));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(fa, zero), k1),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(fb, zero), k0));
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

// Luma of 16 mixed pixels, and the chroma block the odd (later) pixel of
// each pair leaves: 33039 g = 272 g + 32767 g.
static inline void xtcStore16(__m128i r, __m128i g, __m128i b, uint8_t* luma, uint8_t* chroma) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i kYrg = _mm_set1_epi32((272 << 16) | 16829);
    const __m128i kYbg = _mm_set1_epi32((32767 << 16) | 6416);
    __m128i yw[2];
    for (int half = 0; half < 2; half++) {
        __m128i r16 = half ? _mm_unpackhi_epi8(r, zero) : _mm_unpacklo_epi8(r, zero);
        __m128i g16 = half ? _mm_unpackhi_epi8(g, zero) : _mm_unpacklo_epi8(g, zero);
        __m128i b16 = half ? _mm_unpackhi_epi8(b, zero) : _mm_unpacklo_epi8(b, zero);
        __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(r16, g16), kYrg),
                                   _mm_madd_epi16(_mm_unpacklo_epi16(b16, g16), kYbg));
        __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(r16, g16), kYrg),
                                   _mm_madd_epi16(_mm_unpackhi_epi16(b16, g16), kYbg));
        yw[half] = _mm_add_epi16(_mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16)),
                                 _mm_set1_epi16(16));
    }
    __m128i yb = _mm_packus_epi16(yw[0], yw[1]);
    yb = _mm_min_epu8(_mm_max_epu8(yb, _mm_set1_epi8(16)), _mm_set1_epi8((char)235));
    _mm_storeu_si128((__m128i*)luma, yb);

    const __m128i ro = _mm_srli_epi16(r, 8), go = _mm_srli_epi16(g, 8), bo = _mm_srli_epi16(b, 8);
    const __m128i kUrg = _mm_set1_epi32((int)(((uint32_t)(-9530) << 16) | (uint16_t)(-4853)));
    const __m128i kUb = _mm_set1_epi32(14383);
    const __m128i kVrg = _mm_set1_epi32((int)(((uint32_t)(-12046) << 16) | 14386u));
    const __m128i kVb = _mm_set1_epi32((int)(uint16_t)(-2340));
    const __m128i rgLo = _mm_unpacklo_epi16(ro, go), rgHi = _mm_unpackhi_epi16(ro, go);
    const __m128i bLo = _mm_unpacklo_epi16(bo, zero), bHi = _mm_unpackhi_epi16(bo, zero);
    __m128i u = _mm_packs_epi32(
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(rgLo, kUrg), _mm_madd_epi16(bLo, kUb)), 15),
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(rgHi, kUrg), _mm_madd_epi16(bHi, kUb)), 15));
    __m128i v = _mm_packs_epi32(
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(rgLo, kVrg), _mm_madd_epi16(bLo, kVb)), 15),
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(rgHi, kVrg), _mm_madd_epi16(bHi, kVb)), 15));
    const __m128i c128 = _mm_set1_epi16(128);
    __m128i cb = _mm_packus_epi16(_mm_add_epi16(u, c128), _mm_add_epi16(v, c128));
    cb = _mm_min_epu8(_mm_max_epu8(cb, _mm_set1_epi8(16)), _mm_set1_epi8((char)240));
    _mm_storeu_si128((__m128i*)chroma, cb);
}

// The same pictures as the rule, row by row with the tables. The two pixels
// of a pair read the same chroma, and only the later one's chroma stays, so
// chroma is converted once per input and stored once per pair; a lone pixel
// at either end of a row stores its own.
// A pixel whose pair partner lies outside the area stores its own chroma.
static inline void xtcLone(const XtcFold& f, const uint8_t* a, const uint8_t* b, uint8_t* o,
                           int row, int x, int n, int* m) {
    int cb = n + row + (x & ~15) + ((x >> 1) & 7);
    xtcMix(f, a[row + x], xtcChroma(a + cb), b[row + x], xtcChroma(b + cb), m);
    o[row + x] = xtcLuma(m);
    xtcPutChroma(m, o + cb);
}

// Both pixels of the pair at even column x; the right one's chroma stays.
static inline void xtcPair(const XtcFold& f, const uint8_t* a, const uint8_t* b, uint8_t* o,
                           int row, int x, int n, int* m) {
    int i = row + x;
    int cb = n + row + (x & ~15) + ((x >> 1) & 7);
    XtcChroma c1 = xtcChroma(a + cb), c0 = xtcChroma(b + cb);
    xtcMix(f, a[i], c1, b[i], c0, m);
    o[i] = xtcLuma(m);
    xtcMix(f, a[i + 1], c1, b[i + 1], c0, m);
    o[i + 1] = xtcLuma(m);
    xtcPutChroma(m, o + cb);
}

// Whole 16-pixel groups go through SSE2, 16 pixels at a time; the stack is
// realigned on entry so the vector spills hold whatever the caller left.
__attribute__((force_align_arg_pointer)) int xtcEffect(int start, int end, int position,
                                                       const Yuv8Frame* in1, const Yuv8Frame* in0,
                                                       Yuv8Frame* out, const Yuv8Region* region,
                                                       int mode) {
    const int w = in1->width, h = in1->height;
    if ((w & 15) != 0 || in0->width != w || out->width != w || in0->height != h ||
        out->height != h)
        return xtcEffectPlain(start, end, position, in1, in0, out, region, mode);
    int k, t;
    if (xtcWeights(start, end, position, mode, &k, &t) != 0) return 1;
    XtcFold f;
    for (int q = 0; q < 800; q++) {
        int c = fold(xtcTables.toByte[q], t);
        f.in1[q] = c * k;
        f.in0[q] = c * (256 - k);
    }
    const __m128i tv = _mm_set1_epi8((char)t);
    const __m128i k1v = _mm_set1_epi16((short)k), k0v = _mm_set1_epi16((short)(256 - k));
    const int n = w * h;
    const uint8_t* a = in1->data;
    const uint8_t* b = in0->data;
    uint8_t* o = out->data;
    for (int y = region->y0; y < region->y_end; y++) {
        const int row = y * w;
        int x = region->x0;
        const int xe = region->x_end;
        int m[3];
        if (x < xe && (x & 1)) {
            xtcLone(f, a, b, o, row, x, n, m);
            x++;
        }
        for (; x + 1 < xe && (x & 15); x += 2) xtcPair(f, a, b, o, row, x, n, m);
        for (; x + 16 <= xe; x += 16) {
            const int i = row + x, cb = n + row + x;
            __m128i r1, g1, b1, r0, g0, b0;
            xtcRgb16(a + i, a + cb, &r1, &g1, &b1);
            xtcRgb16(b + i, b + cb, &r0, &g0, &b0);
            xtcStore16(xtcFoldMix16(r1, r0, tv, k1v, k0v), xtcFoldMix16(g1, g0, tv, k1v, k0v),
                       xtcFoldMix16(b1, b0, tv, k1v, k0v), o + i, o + cb);
        }
        for (; x + 1 < xe; x += 2) xtcPair(f, a, b, o, row, x, n, m);
        if (x < xe) xtcLone(f, a, b, o, row, x, n, m);
    }
    return 0;
}
