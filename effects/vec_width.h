// Vector widths for row code written once over the width: Vec16 (16 bytes,
// SSE2) everywhere, Vec32 (32 bytes, AVX2) only in the companion files
// compiled for AVX2 as a whole, which define FX_VEC32 before including
// this. The compiler will not inline AVX2 instructions into code not
// compiled for AVX2, so the 32-byte forms are instantiated there and called
// only when the level says the processor has AVX2.
//
// Everything here has internal linkage, and so should the templates built
// on it: a copy compiled for AVX2 can never be the one the linker keeps for
// code that runs without it.
#ifndef FX_EFFECTS_VEC_WIDTH_H
#define FX_EFFECTS_VEC_WIDTH_H

#include <immintrin.h>
#include <stdint.h>

#define FX_VEC static inline __attribute__((always_inline))

namespace {

struct Vec16 {
    typedef __m128i V;
    enum { BYTES = 16, ALL = 0xffff };  // ALL: movemask with every byte set
    FX_VEC V load(const void* p) { return _mm_loadu_si128((const __m128i*)p); }
    FX_VEC V loadAligned(const void* p) { return _mm_load_si128((const __m128i*)p); }
    FX_VEC void store(void* p, V v) { _mm_storeu_si128((__m128i*)p, v); }
    FX_VEC V zero() { return _mm_setzero_si128(); }
    FX_VEC V set8(char c) { return _mm_set1_epi8(c); }
    FX_VEC V set16(short c) { return _mm_set1_epi16(c); }
    FX_VEC V set32(int c) { return _mm_set1_epi32(c); }
    FX_VEC V lo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
    FX_VEC V hi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
    FX_VEC V and_(V a, V b) { return _mm_and_si128(a, b); }
    FX_VEC V andnot(V a, V b) { return _mm_andnot_si128(a, b); }
    FX_VEC V or_(V a, V b) { return _mm_or_si128(a, b); }
    FX_VEC V xor_(V a, V b) { return _mm_xor_si128(a, b); }
    FX_VEC V minu8(V a, V b) { return _mm_min_epu8(a, b); }
    FX_VEC V maxu8(V a, V b) { return _mm_max_epu8(a, b); }
    FX_VEC V eq8(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    FX_VEC V avgu8(V a, V b) { return _mm_avg_epu8(a, b); }
    FX_VEC V sub8(V a, V b) { return _mm_sub_epi8(a, b); }
    FX_VEC V add16(V a, V b) { return _mm_add_epi16(a, b); }
    FX_VEC V mul16(V a, V b) { return _mm_mullo_epi16(a, b); }
    FX_VEC V shr16by8(V a) { return _mm_srli_epi16(a, 8); }
    FX_VEC V shl16by8(V a) { return _mm_slli_epi16(a, 8); }
    FX_VEC V pack16(V a, V b) { return _mm_packus_epi16(a, b); }
    FX_VEC V add32(V a, V b) { return _mm_add_epi32(a, b); }
    FX_VEC V sub32(V a, V b) { return _mm_sub_epi32(a, b); }
    FX_VEC V gt32(V a, V b) { return _mm_cmpgt_epi32(a, b); }
    FX_VEC int movemask(V a) { return _mm_movemask_epi8(a); }
    // mask ? a : b, per byte (masks are whole bytes)
    FX_VEC V pick(V mask, V a, V b) { return xor_(b, and_(mask, xor_(a, b))); }
};

#ifdef FX_VEC32
struct Vec32 {
    typedef __m256i V;
    enum { BYTES = 32, ALL = -1 };
    FX_VEC V load(const void* p) { return _mm256_loadu_si256((const __m256i*)p); }
    FX_VEC V loadAligned(const void* p) { return _mm256_load_si256((const __m256i*)p); }
    FX_VEC void store(void* p, V v) { _mm256_storeu_si256((__m256i*)p, v); }
    FX_VEC V zero() { return _mm256_setzero_si256(); }
    FX_VEC V set8(char c) { return _mm256_set1_epi8(c); }
    FX_VEC V set16(short c) { return _mm256_set1_epi16(c); }
    FX_VEC V set32(int c) { return _mm256_set1_epi32(c); }
    // Unpacks and packs work within 128-bit lanes.
    FX_VEC V lo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
    FX_VEC V hi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
    FX_VEC V and_(V a, V b) { return _mm256_and_si256(a, b); }
    FX_VEC V andnot(V a, V b) { return _mm256_andnot_si256(a, b); }
    FX_VEC V or_(V a, V b) { return _mm256_or_si256(a, b); }
    FX_VEC V xor_(V a, V b) { return _mm256_xor_si256(a, b); }
    FX_VEC V minu8(V a, V b) { return _mm256_min_epu8(a, b); }
    FX_VEC V maxu8(V a, V b) { return _mm256_max_epu8(a, b); }
    FX_VEC V eq8(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
    FX_VEC V avgu8(V a, V b) { return _mm256_avg_epu8(a, b); }
    FX_VEC V sub8(V a, V b) { return _mm256_sub_epi8(a, b); }
    FX_VEC V add16(V a, V b) { return _mm256_add_epi16(a, b); }
    FX_VEC V mul16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    FX_VEC V shr16by8(V a) { return _mm256_srli_epi16(a, 8); }
    FX_VEC V shl16by8(V a) { return _mm256_slli_epi16(a, 8); }
    FX_VEC V pack16(V a, V b) { return _mm256_packus_epi16(a, b); }
    FX_VEC V add32(V a, V b) { return _mm256_add_epi32(a, b); }
    FX_VEC V sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
    FX_VEC V gt32(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
    FX_VEC int movemask(V a) { return _mm256_movemask_epi8(a); }
    FX_VEC V pick(V mask, V a, V b) { return _mm256_blendv_epi8(b, a, mask); }
};
#endif

}  // namespace

#endif
