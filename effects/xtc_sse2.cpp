// XTC's SSE2 kernel: one 16-pixel group at a time.
#include <immintrin.h>

#include "effects/xtc_rows.h"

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

// The folded channels of one group mixed and converted: every pixel's
// luma, and the chroma block from the odd (later) pixel of each pair. Sums
// of mixed bytes give luma 16 to 235 and chroma 16 to 239, where the clamp
// tables change nothing. f: input 1's red, green, blue, then input 0's.
XTC_INLINE void xtcMixOut16(const __m128i* f, __m128i k128, uint8_t* luma, uint8_t* chroma) {
    __m128i re, ro, ge, go, be, bo;
    xtcMix16(f[0], f[3], k128, &re, &ro);
    xtcMix16(f[1], f[4], k128, &ge, &go);
    xtcMix16(f[2], f[5], k128, &be, &bo);
    const __m128i y = _mm_or_si128(xtcLuma8(re, ge, be), _mm_slli_epi16(xtcLuma8(ro, go, bo), 8));
    _mm_storeu_si128((__m128i*)luma, _mm_add_epi8(y, _mm_set1_epi8(16)));
    _mm_storeu_si128((__m128i*)chroma, xtcChroma8(ro, go, bo));
}

// Whole 16-pixel groups of one row from column x on, through SSE2; returns
// the column after the last group. The groups go in blocks of up to four:
// first all folds of the block, kept in memory, then all mixes, so that
// each loop's working set fits the eight vector registers of the i386 build
// (the whole group step at once spills throughout).
int xtcGroupsSse2(const uint8_t* a, const uint8_t* b, uint8_t* o, int n, int row, int x,
                         int xe, int t, int k) {
    const __m128i tv = _mm_set1_epi8((char)t);
    const __m128i k128 = _mm_set1_epi16((short)(k * 128));
    __m128i fold[4][6];
    while (x + 16 <= xe) {
        const int steps = (xe - x) >> 4 < 4 ? (xe - x) >> 4 : 4;
        for (int j = 0; j < steps; j++) {
            const int i = row + x + 16 * j, cb = n + i;
            __m128i* f = fold[j];
            xtcFoldRgb16(a + i, a + cb, tv, &f[0], &f[1], &f[2]);
            xtcFoldRgb16(b + i, b + cb, tv, &f[3], &f[4], &f[5]);
        }
        for (int j = 0; j < steps; j++) {
            const int i = row + x + 16 * j;
            xtcMixOut16(fold[j], k128, o + i, o + n + i);
        }
        x += 16 * steps;
    }
    return x;
}
