// AVX2 forms of the conversion row kernels: 32 pairs (four blocks) a step.
// Only called when yuv8SimdLevel() is 1.
#include <immintrin.h>

#include "host/kit/convert_rows.h"

// Packs, averages, unpacks and mixes rows 32 samples at a time, and returns the first index not
// handled so that a narrower kernel can go on from there. Many AVX2 unpack and pack instructions
// work within 128-bit lanes, so the packing, averaging and unpacking steps end with a permute that
// restores the order. The target attribute enables AVX2 per function, so the file needs no special
// build flag, but callers must check the processor first.
#define CONVERT_AVX2 __attribute__((target("avx2")))

// Cb and Cr of 32 pairs in order into four blocks.
CONVERT_AVX2 static inline void storeBlocks(__m256i b, __m256i r, uint8_t* d) {
    __m256i lo = _mm256_unpacklo_epi64(b, r);  // blocks 0 and 2
    __m256i hi = _mm256_unpackhi_epi64(b, r);  // blocks 1 and 3
    // 0x20 joins the low lanes, giving blocks 0 and 1; 0x31 joins the high lanes, giving blocks 2
    // and 3.
    _mm256_storeu_si256((__m256i*)d, _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256((__m256i*)(d + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
}

CONVERT_AVX2 int packRowAvx2(const uint8_t* cb, const uint8_t* cr, int i, int n, uint8_t* d) {
    // i must be a multiple of 8, or d + 2 * i would not be the start of a block.
    for (; i + 32 <= n; i += 32)
        storeBlocks(_mm256_loadu_si256((const __m256i*)(cb + i)),
                    _mm256_loadu_si256((const __m256i*)(cr + i)), d + 2 * i);
    return i;
}

CONVERT_AVX2 static inline __m256i pairAverages(const uint8_t* s) {
    const __m256i low = _mm256_set1_epi16(0xFF);
    __m256i a = _mm256_loadu_si256((const __m256i*)s);
    __m256i b = _mm256_loadu_si256((const __m256i*)(s + 32));
    // Even pixels are the low bytes and odd pixels the high bytes of each 16-bit lane. The average
    // rounds up and stays within 255, so the pack does not saturate.
    __m256i ma = _mm256_avg_epu16(_mm256_and_si256(a, low), _mm256_srli_epi16(a, 8));
    __m256i mb = _mm256_avg_epu16(_mm256_and_si256(b, low), _mm256_srli_epi16(b, 8));
    // The pack works per lane: put the quarters back in order.
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(ma, mb), 0xD8);
}

CONVERT_AVX2 int packRow444Avx2(const uint8_t* cb, const uint8_t* cr, int i, int w,
                                uint8_t* d) {
    // A step reads 64 pixels: with w = 100 it runs once and returns 32.
    for (; 2 * (i + 32) <= w; i += 32)
        storeBlocks(pairAverages(cb + 2 * i), pairAverages(cr + 2 * i), d + 2 * i);
    return i;
}

CONVERT_AVX2 int unpackRowAvx2(const uint8_t* s, int i, int n, uint8_t* cb, uint8_t* cr) {
    for (; i + 32 <= n; i += 32) {
        __m256i v0 = _mm256_loadu_si256((const __m256i*)(s + 2 * i));       // blocks 0, 1
        __m256i v1 = _mm256_loadu_si256((const __m256i*)(s + 2 * i + 32));  // blocks 2, 3
        __m256i b = _mm256_unpacklo_epi64(v0, v1);  // Cb of blocks 0, 2, 1, 3
        __m256i r = _mm256_unpackhi_epi64(v0, v1);
        // 0xD8 swaps the two middle quarters, turning blocks 0, 2, 1, 3 into 0, 1, 2, 3.
        _mm256_storeu_si256((__m256i*)(cb + i), _mm256_permute4x64_epi64(b, 0xD8));
        _mm256_storeu_si256((__m256i*)(cr + i), _mm256_permute4x64_epi64(r, 0xD8));
    }
    return i;
}

// Computes (3a + b + 2) >> 2 in 16-bit lanes, where the largest sum, 1022, fits.
CONVERT_AVX2 static inline __m256i mix31(__m256i a, __m256i b) {
    const __m256i zero = _mm256_setzero_si256(), two = _mm256_set1_epi16(2);
    __m256i alo = _mm256_unpacklo_epi8(a, zero), ahi = _mm256_unpackhi_epi8(a, zero);
    __m256i lo = _mm256_add_epi16(_mm256_add_epi16(alo, alo), alo);
    __m256i hi = _mm256_add_epi16(_mm256_add_epi16(ahi, ahi), ahi);
    lo = _mm256_add_epi16(lo, _mm256_add_epi16(_mm256_unpacklo_epi8(b, zero), two));
    hi = _mm256_add_epi16(hi, _mm256_add_epi16(_mm256_unpackhi_epi8(b, zero), two));
    // Unpacking and packing both work per lane, so the order comes back.
    return _mm256_packus_epi16(_mm256_srli_epi16(lo, 2), _mm256_srli_epi16(hi, 2));
}

CONVERT_AVX2 int mixRowAvx2(const uint8_t* a, const uint8_t* b, int i, int n, int w0,
                            uint8_t* d) {
    for (; i + 32 <= n; i += 32) {
        __m256i va = _mm256_loadu_si256((const __m256i*)(a + i));
        __m256i vb = _mm256_loadu_si256((const __m256i*)(b + i));
        // Any w0 other than 4 or 2 is mixed as 3 to 1. b is loaded even when w0 is 4, so it must
        // point to a readable row.
        __m256i v = w0 == 4 ? va : w0 == 2 ? _mm256_avg_epu8(va, vb) : mix31(va, vb);
        _mm256_storeu_si256((__m256i*)(d + i), v);
    }
    return i;
}
