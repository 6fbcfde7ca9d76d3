// XTC: a cross-fade in RGB in which every channel is first folded around a
// threshold T that travels with the position, c -> |c - T|. T = 0 leaves a
// picture as it is, T = 255 turns it into its negative.
#include <immintrin.h>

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

// The group steps stay inlined into the row loop: a call would pass every
// vector through memory.
#define XTC_INLINE static inline __attribute__((always_inline))

// A constant vector the compiler cannot see into, so that a product by it
// stays one multiply instead of a chain of shifts and adds.
XTC_INLINE __m128i xtcK(short k) {
    __m128i v = _mm_set1_epi16(k);
    __asm__("" : "+x"(v));
    return v;
}

// A 16-pixel group is worked on as two halves of 16-bit lanes: lane j of
// the even half is pixel 2j, of the odd half pixel 2j + 1, so both lie on
// lane j of the pair's chroma and nothing has to be spread.

// A channel's bytes folded around T.
XTC_INLINE __m128i xtcFold8(__m128i v, __m128i t) {
    return _mm_or_si128(_mm_subs_epu8(v, t), _mm_subs_epu8(t, v));
}

// One channel's bytes, even pixels then odd, folded around T. Each 16.16
// sum of the conversion is split into whole parts q and 16-bit remainders
// r of its luma and chroma terms; the integer part is then qy + qc plus the
// carry of ry + rc, which is ry > ~rc unsigned, one signed compare on
// remainders biased beforehand (ry ^ 0x8000, rc ^ 0x7fff). Saturating to
// bytes is the conversion's rounding at both ends.
XTC_INLINE __m128i xtcChannel(__m128i qe, __m128i re, __m128i qo, __m128i ro, __m128i qc,
                                 __m128i rc, __m128i t) {
    const __m128i e = _mm_sub_epi16(_mm_add_epi16(qe, qc), _mm_cmpgt_epi16(re, rc));
    const __m128i o = _mm_sub_epi16(_mm_add_epi16(qo, qc), _mm_cmpgt_epi16(ro, rc));
    return xtcFold8(_mm_packus_epi16(e, o), t);
}

// One input's 16 pixels as folded red, green and blue bytes, even pixels
// first. 76310 y = 65536 (y + hi(10774 y)) + lo(10774 y);
// 104635 cr = 65536 (2 cr + hi(39099 cr)) + lo(39099 cr), where
// hi(39099 cr) = mulhi(cr, 39099 - 65536) + cr in signed lanes;
// 132278 cb = 65536 (2 cb + hi(1206 cb)) + lo(1206 cb);
// -53294 cr - 25690 cb = 65536 (hi(X) - cr) + lo(X), X = 12242 cr - 25690 cb
// formed in 32-bit lanes.
XTC_INLINE void xtcFoldRgb16(const uint8_t* luma, const uint8_t* chroma, __m128i t,
                                __m128i* fr, __m128i* fg, __m128i* fb) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16((short)0x8000), inv = _mm_set1_epi16(0x7fff);
    const __m128i kL = _mm_set1_epi16(10774);
    const __m128i y = _mm_subs_epu8(_mm_loadu_si128((const __m128i*)luma), _mm_set1_epi8(16));
    const __m128i ye = _mm_and_si128(y, _mm_set1_epi16(0xff)), yo = _mm_srli_epi16(y, 8);
    const __m128i qe = _mm_add_epi16(ye, _mm_mulhi_epu16(ye, kL));
    const __m128i qo = _mm_add_epi16(yo, _mm_mulhi_epu16(yo, kL));
    const __m128i re = _mm_xor_si128(_mm_mullo_epi16(ye, kL), bias);
    const __m128i ro = _mm_xor_si128(_mm_mullo_epi16(yo, kL), bias);

    const __m128i c = _mm_loadu_si128((const __m128i*)chroma);
    const __m128i c128 = _mm_set1_epi16(128);
    const __m128i cb = _mm_sub_epi16(_mm_unpacklo_epi8(c, zero), c128);
    const __m128i cr = _mm_sub_epi16(_mm_unpackhi_epi8(c, zero), c128);

    const __m128i kR = _mm_set1_epi16((short)39099);
    __m128i qc = _mm_add_epi16(_mm_add_epi16(cr, cr), _mm_mulhi_epi16(cr, kR));
    __m128i rc = _mm_xor_si128(_mm_mullo_epi16(cr, kR), inv);
    *fr = xtcChannel(qe, re, qo, ro, qc, rc, t);

    const __m128i kB = _mm_set1_epi16(1206);
    qc = _mm_add_epi16(_mm_add_epi16(cb, cb), _mm_mulhi_epi16(cb, kB));
    rc = _mm_xor_si128(_mm_mullo_epi16(cb, kB), inv);
    *fb = xtcChannel(qe, re, qo, ro, qc, rc, t);

    const __m128i kG = _mm_set1_epi32((int)(((uint32_t)(uint16_t)(-25690) << 16) | 12242u));
    const __m128i x0 = _mm_madd_epi16(_mm_unpacklo_epi16(cr, cb), kG);
    const __m128i x1 = _mm_madd_epi16(_mm_unpackhi_epi16(cr, cb), kG);
    qc = _mm_sub_epi16(_mm_packs_epi32(_mm_srai_epi32(x0, 16), _mm_srai_epi32(x1, 16)), cr);
    rc = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(x0, 16), 16),
                         _mm_srai_epi32(_mm_slli_epi32(x1, 16), 16));
    *fg = xtcChannel(qe, re, qo, ro, qc, _mm_xor_si128(rc, inv), t);
}

// (a k + b (256 - k)) >> 8 = b + ((a - b) k >> 8), the product formed as
// the high half of 2 (a - b) times 128 k; both halves of 16 bytes.
XTC_INLINE void xtcMix16(__m128i a, __m128i b, __m128i k128, __m128i* e, __m128i* o) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a16 = _mm_unpacklo_epi8(a, zero), b16 = _mm_unpacklo_epi8(b, zero);
    __m128i d = _mm_sub_epi16(a16, b16);
    *e = _mm_add_epi16(b16, _mm_mulhi_epi16(_mm_add_epi16(d, d), k128));
    a16 = _mm_unpackhi_epi8(a, zero);
    b16 = _mm_unpackhi_epi8(b, zero);
    d = _mm_sub_epi16(a16, b16);
    *o = _mm_add_epi16(b16, _mm_mulhi_epi16(_mm_add_epi16(d, d), k128));
}

// Luma less 16 of 8 mixed pixels: with 16829 = 65 * 256 + 189,
// 33039 = 129 * 256 + 15 and 6416 = 25 * 256 + 16 the sum is 256 h + l,
// both below 65536, and its 16-bit shift is (h + (l >> 8)) >> 8. At most
// 219. Products by 65, 129 and 15 as shifts, which keeps the multiplier
// free for the rest.
XTC_INLINE __m128i xtcLuma8(__m128i r, __m128i g, __m128i b) {
    const __m128i rg = _mm_add_epi16(r, g);
    const __m128i h = _mm_add_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(r, 6), _mm_slli_epi16(g, 7)), rg),
        _mm_mullo_epi16(b, xtcK(25)));
    const __m128i l = _mm_add_epi16(
        _mm_add_epi16(_mm_mullo_epi16(r, xtcK(189)), _mm_sub_epi16(_mm_slli_epi16(g, 4), g)),
        _mm_slli_epi16(b, 4));
    return _mm_srli_epi16(_mm_add_epi16(h, _mm_srli_epi16(l, 8)), 8);
}

// The chroma sums of 8 mixed pixels in 32-bit lanes, red and green
// multiplied as one pair, blue with a zero partner; 128 added.
XTC_INLINE __m128i xtcChroma8(__m128i r, __m128i g, __m128i b) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i kUrg = _mm_set1_epi32((int)(((uint32_t)(uint16_t)(-9530) << 16) | (uint16_t)(-4853)));
    const __m128i kUb = _mm_set1_epi32(14383);
    const __m128i kVrg = _mm_set1_epi32((int)(((uint32_t)(uint16_t)(-12046) << 16) | 14386u));
    const __m128i kVb = _mm_set1_epi32((int)(uint16_t)(-2340));
    const __m128i rgL = _mm_unpacklo_epi16(r, g), rgH = _mm_unpackhi_epi16(r, g);
    const __m128i bL = _mm_unpacklo_epi16(b, zero), bH = _mm_unpackhi_epi16(b, zero);
    const __m128i u = _mm_packs_epi32(
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(rgL, kUrg), _mm_madd_epi16(bL, kUb)), 15),
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(rgH, kUrg), _mm_madd_epi16(bH, kUb)), 15));
    const __m128i v = _mm_packs_epi32(
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(rgL, kVrg), _mm_madd_epi16(bL, kVb)), 15),
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(rgH, kVrg), _mm_madd_epi16(bH, kVb)), 15));
    const __m128i c128 = _mm_set1_epi16(128);
    return _mm_packus_epi16(_mm_add_epi16(u, c128), _mm_add_epi16(v, c128));
}

// One 16-pixel group of both inputs into the output: every pixel's luma,
// and the chroma block from the odd (later) pixel of each pair. Sums of
// mixed bytes give luma 16 to 235 and chroma 16 to 239, where the clamp
// tables change nothing.
XTC_INLINE void xtcGroup16(const uint8_t* a, const uint8_t* ac, const uint8_t* b,
                              const uint8_t* bc, uint8_t* luma, uint8_t* chroma, __m128i t,
                              __m128i k128) {
    __m128i r1, g1, b1, r0, g0, b0;
    xtcFoldRgb16(a, ac, t, &r1, &g1, &b1);
    xtcFoldRgb16(b, bc, t, &r0, &g0, &b0);
    __m128i re, ro, ge, go, be, bo;
    xtcMix16(r1, r0, k128, &re, &ro);
    xtcMix16(g1, g0, k128, &ge, &go);
    xtcMix16(b1, b0, k128, &be, &bo);
    const __m128i y = _mm_or_si128(xtcLuma8(re, ge, be), _mm_slli_epi16(xtcLuma8(ro, go, bo), 8));
    _mm_storeu_si128((__m128i*)luma, _mm_add_epi8(y, _mm_set1_epi8(16)));
    __m128i c = xtcChroma8(ro, go, bo);
    _mm_storeu_si128((__m128i*)chroma, c);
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

// Whole 16-pixel groups of one row from column x on, through SSE2; returns
// the column after the last group.
static int xtcGroupsSse2(const uint8_t* a, const uint8_t* b, uint8_t* o, int n, int row, int x,
                         int xe, int t, int k) {
    const __m128i tv = _mm_set1_epi8((char)t);
    const __m128i k128 = _mm_set1_epi16((short)(k * 128));
    for (; x + 16 <= xe; x += 16) {
        const int i = row + x, cb = n + row + x;
        xtcGroup16(a + i, a + cb, b + i, b + cb, o + i, o + cb, tv, k128);
    }
    return x;
}

// The AVX2 group: two 16-pixel groups side by side, one per 128-bit lane.
// Every step below stays inside its lane, so each lane is worked exactly as
// the SSE2 group is, up to the mix and the output sums, which use the wider
// byte and pair multiplies.
#define XTC_AVX2 static inline __attribute__((always_inline, target("avx2")))

// One channel's bytes, even pixels then odd in each lane, folded around T
// and biased by -128 (xor 0x80) for the signed side of the byte multiply.
XTC_AVX2 __m256i xtcChannel32(__m256i qe, __m256i re, __m256i qo, __m256i ro, __m256i qc,
                              __m256i rc, __m256i t) {
    const __m256i e = _mm256_sub_epi16(_mm256_add_epi16(qe, qc), _mm256_cmpgt_epi16(re, rc));
    const __m256i o = _mm256_sub_epi16(_mm256_add_epi16(qo, qc), _mm256_cmpgt_epi16(ro, rc));
    const __m256i v = _mm256_packus_epi16(e, o);
    const __m256i f = _mm256_or_si256(_mm256_subs_epu8(v, t), _mm256_subs_epu8(t, v));
    return _mm256_xor_si256(f, _mm256_set1_epi8((char)0x80));
}

// One input's 32 pixels as folded, biased red, green and blue bytes; the
// same splits as xtcFoldRgb16 for red and blue. Green's chroma sum
// -53294 cr - 25690 cb = -26647 (2 cr) - 25690 cb is one pair multiply per
// chroma pair, 2 cr being red's term already; its 16-bit halves are sorted
// out with one byte shuffle per register and two 64-bit unpacks.
XTC_AVX2 void xtcFoldRgb32(__m256i y, __m256i c, __m256i t, __m256i* fr, __m256i* fg,
                           __m256i* fb) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bias = _mm256_set1_epi16((short)0x8000), inv = _mm256_set1_epi16(0x7fff);
    const __m256i kL = _mm256_set1_epi16(10774);
    y = _mm256_subs_epu8(y, _mm256_set1_epi8(16));
    const __m256i ye = _mm256_and_si256(y, _mm256_set1_epi16(0xff));
    const __m256i yo = _mm256_srli_epi16(y, 8);
    const __m256i qe = _mm256_add_epi16(ye, _mm256_mulhi_epu16(ye, kL));
    const __m256i qo = _mm256_add_epi16(yo, _mm256_mulhi_epu16(yo, kL));
    const __m256i re = _mm256_xor_si256(_mm256_mullo_epi16(ye, kL), bias);
    const __m256i ro = _mm256_xor_si256(_mm256_mullo_epi16(yo, kL), bias);

    const __m256i c128 = _mm256_set1_epi16(128);
    const __m256i cb = _mm256_sub_epi16(_mm256_unpacklo_epi8(c, zero), c128);
    const __m256i cr = _mm256_sub_epi16(_mm256_unpackhi_epi8(c, zero), c128);

    const __m256i kR = _mm256_set1_epi16((short)39099);
    const __m256i cr2 = _mm256_add_epi16(cr, cr);
    __m256i qc = _mm256_add_epi16(cr2, _mm256_mulhi_epi16(cr, kR));
    __m256i rc = _mm256_xor_si256(_mm256_mullo_epi16(cr, kR), inv);
    *fr = xtcChannel32(qe, re, qo, ro, qc, rc, t);

    const __m256i kB = _mm256_set1_epi16(1206);
    qc = _mm256_add_epi16(_mm256_add_epi16(cb, cb), _mm256_mulhi_epi16(cb, kB));
    rc = _mm256_xor_si256(_mm256_mullo_epi16(cb, kB), inv);
    *fb = xtcChannel32(qe, re, qo, ro, qc, rc, t);

    const __m256i kG = _mm256_set1_epi32((int)(((uint32_t)(uint16_t)(-25690) << 16) | (uint16_t)(-26647)));
    const __m256i x0 = _mm256_madd_epi16(_mm256_unpacklo_epi16(cr2, cb), kG);
    const __m256i x1 = _mm256_madd_epi16(_mm256_unpackhi_epi16(cr2, cb), kG);
    const __m256i halves = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15,
                                            0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    const __m256i s0 = _mm256_shuffle_epi8(x0, halves), s1 = _mm256_shuffle_epi8(x1, halves);
    rc = _mm256_xor_si256(_mm256_unpacklo_epi64(s0, s1), inv);
    qc = _mm256_unpackhi_epi64(s0, s1);
    *fg = xtcChannel32(qe, re, qo, ro, qc, rc, t);
}

// (a k + b (256 - k)) >> 8 less 128 for one channel, even and odd pixels:
// the biased bytes of both inputs side by side times the weight bytes k and
// 256 - k, which fit unsigned bytes for k from 1 on. The sum is
// a k + b (256 - k) - 32768, within the 16-bit range.
XTC_AVX2 void xtcMix32(__m256i a, __m256i b, __m256i kw, __m256i* e, __m256i* o) {
    *e = _mm256_srai_epi16(_mm256_maddubs_epi16(kw, _mm256_unpacklo_epi8(a, b)), 8);
    *o = _mm256_srai_epi16(_mm256_maddubs_epi16(kw, _mm256_unpackhi_epi8(a, b)), 8);
}

// Luma sums in 32-bit lanes of 4 mixed pixels per lane, from the pairs
// (r, g) and (b, g) of channels less 128: 16829 r + 272 g and
// 6416 b + 32767 g by the pair multiply, plus
// 128 * (16829 + 33039 + 6416) + 16 * 65536. The luma byte is the sum's
// bits 16 to 23.
XTC_AVX2 __m256i xtcLumaSum32(__m256i rg, __m256i bg) {
    const __m256i kRg = _mm256_set1_epi32((int)((272u << 16) | 16829u));
    const __m256i kBg = _mm256_set1_epi32((int)((32767u << 16) | 6416u));
    return _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(rg, kRg), _mm256_madd_epi16(bg, kBg)),
                            _mm256_set1_epi32(128 * 56284 + 16 * 65536));
}

// A chroma sum of 4 pairs per lane less 128, shifted to its byte. The
// channels' -128 bias drops out, each row of weights adding up to zero.
XTC_AVX2 __m256i xtcChromaSum32(__m256i rg, __m256i bg, int kr, int kg, int kb) {
    const __m256i kRg = _mm256_set1_epi32((int)(((uint32_t)(uint16_t)kg << 16) | (uint16_t)kr));
    const __m256i kBg = _mm256_set1_epi32((int)(uint16_t)kb);
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(rg, kRg), _mm256_madd_epi16(bg, kBg)),
                             15);
}

// Both inputs' 32 pixels of one step folded: input 1's red, green and blue
// into f[0..2], input 0's into f[3..5].
XTC_AVX2 void xtcFold32(const uint8_t* a, const uint8_t* b, int i, int cb, __m256i t,
                        __m256i* f) {
    xtcFoldRgb32(_mm256_loadu_si256((const __m256i*)(a + i)),
                 _mm256_loadu_si256((const __m256i*)(a + cb)), t, &f[0], &f[1], &f[2]);
    xtcFoldRgb32(_mm256_loadu_si256((const __m256i*)(b + i)),
                 _mm256_loadu_si256((const __m256i*)(b + cb)), t, &f[3], &f[4], &f[5]);
}

// The folded channels of one step mixed and converted: the luma bytes of
// all pixels and the chroma blocks from the odd pixels, as xtcGroup16 does
// per group.
XTC_AVX2 void xtcMixOut32(const __m256i* f, __m256i kw, __m256i* luma, __m256i* chroma) {
    const __m256i r1 = f[0], g1 = f[1], b1 = f[2], r0 = f[3], g0 = f[4], b0 = f[5];
    __m256i re, ro, ge, go, be, bo;
    xtcMix32(r1, r0, kw, &re, &ro);
    xtcMix32(g1, g0, kw, &ge, &go);
    xtcMix32(b1, b0, kw, &be, &bo);

    // Even pixels' luma to the low half of their pair's lane, odd ones' in
    // the high half.
    const __m256i e0 = _mm256_srli_epi32(
        xtcLumaSum32(_mm256_unpacklo_epi16(re, ge), _mm256_unpacklo_epi16(be, ge)), 16);
    const __m256i e1 = _mm256_srli_epi32(
        xtcLumaSum32(_mm256_unpackhi_epi16(re, ge), _mm256_unpackhi_epi16(be, ge)), 16);
    const __m256i rgL = _mm256_unpacklo_epi16(ro, go), rgH = _mm256_unpackhi_epi16(ro, go);
    const __m256i bgL = _mm256_unpacklo_epi16(bo, go), bgH = _mm256_unpackhi_epi16(bo, go);
    *luma = _mm256_packus_epi16(_mm256_blend_epi16(e0, xtcLumaSum32(rgL, bgL), 0xaa),
                                _mm256_blend_epi16(e1, xtcLumaSum32(rgH, bgH), 0xaa));

    // Cb and Cr less 128 as signed bytes; the xor adds the 128.
    const __m256i u = _mm256_packs_epi32(xtcChromaSum32(rgL, bgL, -4853, -9530, 14383),
                                         xtcChromaSum32(rgH, bgH, -4853, -9530, 14383));
    const __m256i v = _mm256_packs_epi32(xtcChromaSum32(rgL, bgL, 14386, -12046, -2340),
                                         xtcChromaSum32(rgH, bgH, 14386, -12046, -2340));
    *chroma = _mm256_xor_si256(_mm256_packs_epi16(u, v), _mm256_set1_epi8((char)0x80));
}

// Whole groups of one row from column x on, two at a time through AVX2 and
// a last single one in the low lanes; returns the column after them. The
// steps go in blocks of up to four: first all folds of the block, kept in
// memory, then all mixes. Each loop's work then fits the eight vector
// registers far better than the whole step does, which spills much more.
// With k = 0 the weight 256 of input 0 fits no byte: input 0 is then taken
// for both inputs with weights 128 and 128, which gives the same bytes.
__attribute__((target("avx2"))) static int xtcGroupsAvx2(const uint8_t* a, const uint8_t* b,
                                                         uint8_t* o, int n, int row, int x,
                                                         int xe, int t, int k) {
    if (k == 0) {
        a = b;
        k = 128;
    }
    const __m256i tv = _mm256_set1_epi8((char)t);
    const __m256i kw = _mm256_set1_epi16((short)(k | (256 - k) << 8));
    __m256i fold[4][6];
    while (x + 32 <= xe) {
        const int steps = (xe - x) >> 5 < 4 ? (xe - x) >> 5 : 4;
        for (int j = 0; j < steps; j++) {
            const int i = row + x + 32 * j;
            xtcFold32(a, b, i, n + i, tv, fold[j]);
        }
        for (int j = 0; j < steps; j++) {
            const int i = row + x + 32 * j;
            __m256i luma, chroma;
            xtcMixOut32(fold[j], kw, &luma, &chroma);
            _mm256_storeu_si256((__m256i*)(o + i), luma);
            _mm256_storeu_si256((__m256i*)(o + n + i), chroma);
        }
        x += 32 * steps;
    }
    if (x + 16 <= xe) {
        // The group in both lanes; only the low ones are stored.
        const int i = row + x, cb = n + i;
        const __m128i* a16 = (const __m128i*)(a + i);
        const __m128i* b16 = (const __m128i*)(b + i);
        const __m128i* ac16 = (const __m128i*)(a + cb);
        const __m128i* bc16 = (const __m128i*)(b + cb);
        __m256i* f = fold[0];
        xtcFoldRgb32(_mm256_broadcastsi128_si256(_mm_loadu_si128(a16)),
                     _mm256_broadcastsi128_si256(_mm_loadu_si128(ac16)), tv, &f[0], &f[1], &f[2]);
        xtcFoldRgb32(_mm256_broadcastsi128_si256(_mm_loadu_si128(b16)),
                     _mm256_broadcastsi128_si256(_mm_loadu_si128(bc16)), tv, &f[3], &f[4], &f[5]);
        __m256i luma, chroma;
        xtcMixOut32(f, kw, &luma, &chroma);
        _mm_storeu_si128((__m128i*)(o + i), _mm256_castsi256_si128(luma));
        _mm_storeu_si128((__m128i*)(o + cb), _mm256_castsi256_si128(chroma));
        x += 16;
    }
    return x;
}

// The tables of the single pixels at the ends of a run.
static void xtcFillFold(XtcFold* f, int t, int k) {
    for (int q = 0; q < 800; q++) {
        int c = fold(xtcTables.toByte[q], t);
        f->in1[q] = c * k;
        f->in0[q] = c * (256 - k);
    }
}

// The same pictures as the rule. Rows the region spans from edge to edge lie
// end to end in both planes, so they are worked as one run. In a run the
// pixels up to the first group boundary and after the last go pair by pair,
// the groups between through the vector kernels of the level.
int xtcEffect(int start, int end, int position, const Yuv8Frame* in1, const Yuv8Frame* in0,
              Yuv8Frame* out, const Yuv8Region* region, int mode, Yuv8Level level) {
    const int w = in1->width, h = in1->height;
    if (level == YUV8_PLAIN || (w & 15) != 0 || in0->width != w || out->width != w ||
        in0->height != h || out->height != h)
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
        x = level ? xtcGroupsAvx2(a, b, o, n, row, x, xe, t, k)
                  : xtcGroupsSse2(a, b, o, n, row, x, xe, t, k);
        for (; x + 1 < xe; x += 2) xtcPair(f, a, b, o, row, x, n, m);
        if (x < xe) xtcLone(f, a, b, o, row, x, n, m);
    }
    return 0;
}
