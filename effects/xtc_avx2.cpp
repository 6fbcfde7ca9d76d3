// XTC's AVX2 kernel: two 16-pixel groups at a time, one per 128-bit lane,
// and its 512-bit form.
#if defined(__GNUC__) && !defined(__clang__)
// gcc 12's 512-bit intrinsics start their results from a deliberately
// undefined vector, which it then reports as maybe uninitialized.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "effects/xtc_rows.h"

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
// steps go in blocks of up to sixteen: first all folds of the block, kept
// in memory, then all mixes. Each loop's work then fits the eight vector
// registers far better than the whole step does, which spills much more,
// and long blocks leave each loop less often (blocks of four measured some
// 5% slower at 720 x 576, of one a third slower in the 512-bit form).
// With k = 0 the weight 256 of input 0 fits no byte: input 0 is then taken
// for both inputs with weights 128 and 128, which gives the same bytes.
__attribute__((target("avx2"))) int xtcGroupsAvx2(const uint8_t* a, const uint8_t* b,
                                                         uint8_t* o, int n, int row, int x,
                                                         int xe, int t, int k) {
    if (k == 0) {
        a = b;
        k = 128;
    }
    const __m256i tv = _mm256_set1_epi8((char)t);
    const __m256i kw = _mm256_set1_epi16((short)(k | (256 - k) << 8));
    __m256i fold[16][6];
    while (x + 32 <= xe) {
        const int steps = (xe - x) >> 5 < 16 ? (xe - x) >> 5 : 16;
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

// The same kernel four groups wide, one per 128-bit lane of a 512-bit
// register, where the processor has AVX-512BW and VNNI. Every step is the
// AVX2 step above lane by lane, with fewer instructions: the carry compare
// is unsigned, so only the luma remainders are complemented
// (ry + rc > 0xffff is rc > ~ry) and the compare's mask adds the carry; the
// fold's or and the bias are one three-input operation; the pair multiplies
// add into their sums.
#define XTC_WIDE \
    static inline __attribute__((always_inline, target("avx512f,avx512bw,avx512vnni")))

// re, ro: the luma remainders complemented; rc: the chroma remainders.
XTC_WIDE __m512i xtcChannel64(__m512i qe, __m512i re, __m512i qo, __m512i ro, __m512i qc,
                              __m512i rc, __m512i t) {
    const __m512i one = _mm512_set1_epi16(1);
    __m512i e = _mm512_add_epi16(qe, qc);
    e = _mm512_mask_add_epi16(e, _mm512_cmpgt_epu16_mask(rc, re), e, one);
    __m512i o = _mm512_add_epi16(qo, qc);
    o = _mm512_mask_add_epi16(o, _mm512_cmpgt_epu16_mask(rc, ro), o, one);
    const __m512i v = _mm512_packus_epi16(e, o);
    // (t - v saturated | v - t saturated) ^ 0x80
    return _mm512_ternarylogic_epi32(_mm512_subs_epu8(v, t), _mm512_subs_epu8(t, v),
                                     _mm512_set1_epi8((char)0x80), 0x56);
}

XTC_WIDE void xtcFoldRgb64(__m512i y, __m512i c, __m512i t, __m512i* fr, __m512i* fg,
                           __m512i* fb) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i ones = _mm512_set1_epi16(-1);
    const __m512i kL = _mm512_set1_epi16(10774);
    y = _mm512_subs_epu8(y, _mm512_set1_epi8(16));
    const __m512i ye = _mm512_and_si512(y, _mm512_set1_epi16(0xff));
    const __m512i yo = _mm512_srli_epi16(y, 8);
    const __m512i qe = _mm512_add_epi16(ye, _mm512_mulhi_epu16(ye, kL));
    const __m512i qo = _mm512_add_epi16(yo, _mm512_mulhi_epu16(yo, kL));
    const __m512i re = _mm512_xor_si512(_mm512_mullo_epi16(ye, kL), ones);
    const __m512i ro = _mm512_xor_si512(_mm512_mullo_epi16(yo, kL), ones);

    const __m512i c128 = _mm512_set1_epi16(128);
    const __m512i cb = _mm512_sub_epi16(_mm512_unpacklo_epi8(c, zero), c128);
    const __m512i cr = _mm512_sub_epi16(_mm512_unpackhi_epi8(c, zero), c128);

    const __m512i kR = _mm512_set1_epi16((short)39099);
    const __m512i cr2 = _mm512_add_epi16(cr, cr);
    __m512i qc = _mm512_add_epi16(cr2, _mm512_mulhi_epi16(cr, kR));
    __m512i rc = _mm512_mullo_epi16(cr, kR);
    *fr = xtcChannel64(qe, re, qo, ro, qc, rc, t);

    const __m512i kB = _mm512_set1_epi16(1206);
    qc = _mm512_add_epi16(_mm512_add_epi16(cb, cb), _mm512_mulhi_epi16(cb, kB));
    rc = _mm512_mullo_epi16(cb, kB);
    *fb = xtcChannel64(qe, re, qo, ro, qc, rc, t);

    const __m512i kG = _mm512_set1_epi32((int)(((uint32_t)(uint16_t)(-25690) << 16) | (uint16_t)(-26647)));
    const __m512i x0 = _mm512_madd_epi16(_mm512_unpacklo_epi16(cr2, cb), kG);
    const __m512i x1 = _mm512_madd_epi16(_mm512_unpackhi_epi16(cr2, cb), kG);
    const __m512i halves = _mm512_broadcast_i32x4(
        _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15));
    const __m512i s0 = _mm512_shuffle_epi8(x0, halves), s1 = _mm512_shuffle_epi8(x1, halves);
    rc = _mm512_unpacklo_epi64(s0, s1);
    qc = _mm512_unpackhi_epi64(s0, s1);
    *fg = xtcChannel64(qe, re, qo, ro, qc, rc, t);
}

XTC_WIDE void xtcMix64(__m512i a, __m512i b, __m512i kw, __m512i* e, __m512i* o) {
    *e = _mm512_srai_epi16(_mm512_maddubs_epi16(kw, _mm512_unpacklo_epi8(a, b)), 8);
    *o = _mm512_srai_epi16(_mm512_maddubs_epi16(kw, _mm512_unpackhi_epi8(a, b)), 8);
}

XTC_WIDE __m512i xtcLumaSum64(__m512i rg, __m512i bg) {
    const __m512i kRg = _mm512_set1_epi32((int)((272u << 16) | 16829u));
    const __m512i kBg = _mm512_set1_epi32((int)((32767u << 16) | 6416u));
    const __m512i base = _mm512_set1_epi32(128 * 56284 + 16 * 65536);
    return _mm512_dpwssd_epi32(_mm512_dpwssd_epi32(base, rg, kRg), bg, kBg);
}

XTC_WIDE __m512i xtcChromaSum64(__m512i rg, __m512i bg, int kr, int kg, int kb) {
    const __m512i kRg = _mm512_set1_epi32((int)(((uint32_t)(uint16_t)kg << 16) | (uint16_t)kr));
    const __m512i kBg = _mm512_set1_epi32((int)(uint16_t)kb);
    return _mm512_srai_epi32(_mm512_dpwssd_epi32(_mm512_madd_epi16(rg, kRg), bg, kBg), 15);
}

XTC_WIDE void xtcMixOut64(const __m512i* f, __m512i kw, __m512i* luma, __m512i* chroma) {
    __m512i re, ro, ge, go, be, bo;
    xtcMix64(f[0], f[3], kw, &re, &ro);
    xtcMix64(f[1], f[4], kw, &ge, &go);
    xtcMix64(f[2], f[5], kw, &be, &bo);

    const __m512i e0 = _mm512_srli_epi32(
        xtcLumaSum64(_mm512_unpacklo_epi16(re, ge), _mm512_unpacklo_epi16(be, ge)), 16);
    const __m512i e1 = _mm512_srli_epi32(
        xtcLumaSum64(_mm512_unpackhi_epi16(re, ge), _mm512_unpackhi_epi16(be, ge)), 16);
    const __m512i rgL = _mm512_unpacklo_epi16(ro, go), rgH = _mm512_unpackhi_epi16(ro, go);
    const __m512i bgL = _mm512_unpacklo_epi16(bo, go), bgH = _mm512_unpackhi_epi16(bo, go);
    const __mmask32 odd = 0xaaaaaaaau;
    *luma = _mm512_packus_epi16(_mm512_mask_blend_epi16(odd, e0, xtcLumaSum64(rgL, bgL)),
                                _mm512_mask_blend_epi16(odd, e1, xtcLumaSum64(rgH, bgH)));

    const __m512i u = _mm512_packs_epi32(xtcChromaSum64(rgL, bgL, -4853, -9530, 14383),
                                         xtcChromaSum64(rgH, bgH, -4853, -9530, 14383));
    const __m512i v = _mm512_packs_epi32(xtcChromaSum64(rgL, bgL, 14386, -12046, -2340),
                                         xtcChromaSum64(rgH, bgH, 14386, -12046, -2340));
    *chroma = _mm512_xor_si512(_mm512_packs_epi16(u, v), _mm512_set1_epi8((char)0x80));
}

// Four groups a step, in blocks of up to sixteen steps as above; the
// groups left over go through the AVX2 kernel.
__attribute__((target("avx512f,avx512bw,avx512vnni"))) int xtcGroupsAvx512(const uint8_t* a,
                                                                const uint8_t* b, uint8_t* o,
                                                                int n, int row, int x, int xe,
                                                                int t, int k) {
    const uint8_t* a1 = a;
    int k1 = k;
    if (k1 == 0) {
        a1 = b;
        k1 = 128;
    }
    const __m512i tv = _mm512_set1_epi8((char)t);
    const __m512i kw = _mm512_set1_epi16((short)(k1 | (256 - k1) << 8));
    __m512i fold[16][6];
    while (x + 64 <= xe) {
        const int steps = (xe - x) >> 6 < 16 ? (xe - x) >> 6 : 16;
        for (int j = 0; j < steps; j++) {
            const int i = row + x + 64 * j;
            __m512i* f = fold[j];
            xtcFoldRgb64(_mm512_loadu_si512(a1 + i), _mm512_loadu_si512(a1 + n + i), tv, &f[0],
                         &f[1], &f[2]);
            xtcFoldRgb64(_mm512_loadu_si512(b + i), _mm512_loadu_si512(b + n + i), tv, &f[3],
                         &f[4], &f[5]);
        }
        for (int j = 0; j < steps; j++) {
            const int i = row + x + 64 * j;
            __m512i luma, chroma;
            xtcMixOut64(fold[j], kw, &luma, &chroma);
            _mm512_storeu_si512(o + i, luma);
            _mm512_storeu_si512(o + n + i, chroma);
        }
        x += 64 * steps;
    }
    return x < xe ? xtcGroupsAvx2(a, b, o, n, row, x, xe, t, k) : x;
}
