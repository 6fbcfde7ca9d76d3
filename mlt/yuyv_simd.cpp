// The vector forms of the packed 4:2:2 conversions. A 16-pixel group is 32
// bytes of Y0 U Y1 V on one side and, on the other, 16 luma bytes plus the
// group's 8 Cb and 8 Cr bytes in the chroma plane.
#include <immintrin.h>

#include "mlt/yuyv.h"

static inline void groupToYuv8Sse2(const uint8_t* s, uint8_t* luma, uint8_t* chroma) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i a = _mm_loadu_si128((const __m128i*)s);
    const __m128i b = _mm_loadu_si128((const __m128i*)(s + 16));
    const __m128i y = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
    const __m128i uv = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    // U0 V0 U1 V1 ... into U0..U7 V0..V7.
    const __m128i c = _mm_packus_epi16(_mm_and_si128(uv, low), _mm_srli_epi16(uv, 8));
    _mm_storeu_si128((__m128i*)luma, y);
    _mm_storeu_si128((__m128i*)chroma, c);
}

static inline void groupToYuyvSse2(const uint8_t* luma, const uint8_t* chroma, uint8_t* d) {
    const __m128i y = _mm_loadu_si128((const __m128i*)luma);
    const __m128i c = _mm_loadu_si128((const __m128i*)chroma);
    const __m128i uv = _mm_unpacklo_epi8(c, _mm_srli_si128(c, 8));
    _mm_storeu_si128((__m128i*)d, _mm_unpacklo_epi8(y, uv));
    _mm_storeu_si128((__m128i*)(d + 16), _mm_unpackhi_epi8(y, uv));
}

void fxYuyvToYuv8RowSse2(const uint8_t* yuyv, uint8_t* luma, uint8_t* chroma, int groups) {
    for (int g = 0; g < groups; g++) groupToYuv8Sse2(yuyv + 32 * g, luma + 16 * g, chroma + 16 * g);
}

void fxYuv8ToYuyvRowSse2(const uint8_t* luma, const uint8_t* chroma, uint8_t* yuyv, int groups) {
    for (int g = 0; g < groups; g++) groupToYuyvSse2(luma + 16 * g, chroma + 16 * g, yuyv + 32 * g);
}

// Two groups at a time. The packs work within 128-bit lanes, so the luma
// and the interleaved chroma need one cross-lane reorder each; the last
// split of the chroma then lands as group 0's Cb Cr in the low lane and
// group 1's in the high lane, which is the YUV8 order already.
__attribute__((target("avx2"))) void fxYuyvToYuv8RowAvx2(const uint8_t* yuyv, uint8_t* luma,
                                                         uint8_t* chroma, int groups) {
    const __m256i low = _mm256_set1_epi16(0x00FF);
    int g = 0;
    for (; g + 2 <= groups; g += 2) {
        const uint8_t* s = yuyv + 32 * g;
        const __m256i a = _mm256_loadu_si256((const __m256i*)s);
        const __m256i b = _mm256_loadu_si256((const __m256i*)(s + 32));
        __m256i y = _mm256_packus_epi16(_mm256_and_si256(a, low), _mm256_and_si256(b, low));
        __m256i uv = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
        y = _mm256_permute4x64_epi64(y, 0xD8);
        uv = _mm256_permute4x64_epi64(uv, 0xD8);
        const __m256i c = _mm256_packus_epi16(_mm256_and_si256(uv, low), _mm256_srli_epi16(uv, 8));
        _mm256_storeu_si256((__m256i*)(luma + 16 * g), y);
        _mm256_storeu_si256((__m256i*)(chroma + 16 * g), c);
    }
    for (; g < groups; g++) groupToYuv8Sse2(yuyv + 32 * g, luma + 16 * g, chroma + 16 * g);
}

__attribute__((target("avx2"))) void fxYuv8ToYuyvRowAvx2(const uint8_t* luma,
                                                         const uint8_t* chroma, uint8_t* yuyv,
                                                         int groups) {
    int g = 0;
    for (; g + 2 <= groups; g += 2) {
        // Lanes: y = Y of group 0 | group 1; c = Cb Cr of group 0 | group 1.
        const __m256i y = _mm256_loadu_si256((const __m256i*)(luma + 16 * g));
        const __m256i c = _mm256_loadu_si256((const __m256i*)(chroma + 16 * g));
        const __m256i uv = _mm256_unpacklo_epi8(c, _mm256_srli_si256(c, 8));
        const __m256i lo = _mm256_unpacklo_epi8(y, uv);  // pixels 0-7 | 16-23
        const __m256i hi = _mm256_unpackhi_epi8(y, uv);  // pixels 8-15 | 24-31
        uint8_t* d = yuyv + 32 * g;
        _mm256_storeu_si256((__m256i*)d, _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256((__m256i*)(d + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    for (; g < groups; g++) groupToYuyvSse2(luma + 16 * g, chroma + 16 * g, yuyv + 32 * g);
}
