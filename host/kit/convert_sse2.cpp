// SSE2 forms of the conversion row kernels: 16 pairs (two blocks) a step.
#include <emmintrin.h>

#include "host/kit/convert_rows.h"

// Handles 16 samples a step from the index it is given, which may be where the AVX2 form stopped,
// and returns the index where fewer than 16 remain for the plain form. A register here is a single
// 128-bit lane, so unpacking and packing keep the order without a further permute. Loads and
// stores are unaligned, so rows may start at any address.
int packRowSse2(const uint8_t* cb, const uint8_t* cr, int i, int n, uint8_t* d) {
    for (; i + 16 <= n; i += 16) {
        __m128i b = _mm_loadu_si128((const __m128i*)(cb + i));
        __m128i r = _mm_loadu_si128((const __m128i*)(cr + i));
        // The low halves form one whole block, 8 Cb then 8 Cr; the high halves form the next.
        _mm_storeu_si128((__m128i*)(d + 2 * i), _mm_unpacklo_epi64(b, r));
        _mm_storeu_si128((__m128i*)(d + 2 * i + 16), _mm_unpackhi_epi64(b, r));
    }
    return i;
}

// Averages of 16 pixel pairs starting at s.
static inline __m128i pairAverages(const uint8_t* s) {
    const __m128i low = _mm_set1_epi16(0xFF);
    __m128i a = _mm_loadu_si128((const __m128i*)s);
    __m128i b = _mm_loadu_si128((const __m128i*)(s + 16));
    // Splits each 16-bit lane into its even and odd pixel and averages them rounding up, as the
    // plain form does.
    __m128i ma = _mm_avg_epu16(_mm_and_si128(a, low), _mm_srli_epi16(a, 8));
    __m128i mb = _mm_avg_epu16(_mm_and_si128(b, low), _mm_srli_epi16(b, 8));
    return _mm_packus_epi16(ma, mb);
}

int packRow444Sse2(const uint8_t* cb, const uint8_t* cr, int i, int w, uint8_t* d) {
    // With w = 50 and i = 0, one step covers pixels 0 to 31 and 16 is returned; pairs 16 to 24 are
    // left to the plain form.
    for (; 2 * (i + 16) <= w; i += 16) {
        __m128i b = pairAverages(cb + 2 * i);
        __m128i r = pairAverages(cr + 2 * i);
        _mm_storeu_si128((__m128i*)(d + 2 * i), _mm_unpacklo_epi64(b, r));
        _mm_storeu_si128((__m128i*)(d + 2 * i + 16), _mm_unpackhi_epi64(b, r));
    }
    return i;
}

int unpackRowSse2(const uint8_t* s, int i, int n, uint8_t* cb, uint8_t* cr) {
    for (; i + 16 <= n; i += 16) {
        __m128i v0 = _mm_loadu_si128((const __m128i*)(s + 2 * i));
        __m128i v1 = _mm_loadu_si128((const __m128i*)(s + 2 * i + 16));
        // The low halves of two neighbouring blocks are their Cb, the high halves their Cr.
        _mm_storeu_si128((__m128i*)(cb + i), _mm_unpacklo_epi64(v0, v1));
        _mm_storeu_si128((__m128i*)(cr + i), _mm_unpackhi_epi64(v0, v1));
    }
    return i;
}

// (3a + b + 2) >> 2 on 16 unsigned bytes, in 16-bit halves.
static inline __m128i mix31(__m128i a, __m128i b) {
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
    __m128i lo = _mm_add_epi16(_mm_add_epi16(alo, alo), alo);
    __m128i hi = _mm_add_epi16(_mm_add_epi16(ahi, ahi), ahi);
    lo = _mm_add_epi16(lo, _mm_add_epi16(_mm_unpacklo_epi8(b, zero), two));
    hi = _mm_add_epi16(hi, _mm_add_epi16(_mm_unpackhi_epi8(b, zero), two));
    // The sum is at most 1022, so after the shift each value fits a byte and the pack does not
    // clip.
    return _mm_packus_epi16(_mm_srli_epi16(lo, 2), _mm_srli_epi16(hi, 2));
}

int mixRowSse2(const uint8_t* a, const uint8_t* b, int i, int n, int w0, uint8_t* d) {
    for (; i + 16 <= n; i += 16) {
        __m128i va = _mm_loadu_si128((const __m128i*)(a + i));
        __m128i vb = _mm_loadu_si128((const __m128i*)(b + i));
        // The byte average equals the plain formula for w0 = 2: 5 and 8 give 7 either way.
        __m128i v = w0 == 4 ? va : w0 == 2 ? _mm_avg_epu8(va, vb) : mix31(va, vb);
        _mm_storeu_si128((__m128i*)(d + i), v);
    }
    return i;
}
