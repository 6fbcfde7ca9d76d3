// The 64-byte transposes of Waves' ring form: two chunks of two blocks into
// the rings, and the tiles of four blocks out of them, side by side, one in
// each 128-bit lane. This file is
// compiled for AVX-512BW as a whole (CMake gives it -mavx512bw, and for gcc
// the pragma below does it too); its functions run only where wavesWide
// says the processor has it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC target("avx512bw")
// gcc 12's own AVX-512 headers fill the lanes an insert or an extract
// leaves alone from a deliberately undefined value, which it then warns of.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define FX_VEC32 1

#include "effects/waves_vec.h"

namespace {

#define WAVES_END __attribute__((always_inline))

struct Vec64 {
    typedef __m512i V;
    WAVES_END static V lo8(V a, V b) { return _mm512_unpacklo_epi8(a, b); }
    WAVES_END static V hi8(V a, V b) { return _mm512_unpackhi_epi8(a, b); }
};

// The gather's ends for four blocks (see waves_ring.cpp): block b + L's
// ring rows are 32 L ring rows after block b's. Four 16-byte ring reads,
// lane by lane:
WAVES_END inline __m512i wavesLanes(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                                   const uint8_t* d) {
    const __m256i lo = _mm256_inserti128_si256(_mm256_castsi128_si256(Vec16::load(a)),
                                               Vec16::load(b), 1);
    const __m256i hi = _mm256_inserti128_si256(_mm256_castsi128_si256(Vec16::load(c)),
                                               Vec16::load(d), 1);
    return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
}
struct WavesFromRing4 {
    const uint8_t* const* at;
    WAVES_END __m512i operator()(int j) const {
        return wavesLanes(at[j], at[32 + j], at[64 + j], at[96 + j]);
    }
};
// The chroma ring rows in the four lanes: Cb of blocks b and b + 1, Cb of
// b + 2 and b + 3, then their Cr, so that each transposed row is the Cb
// bytes of the 32 pairs, then their Cr bytes.
struct WavesFromRingChroma4 {
    const uint8_t* const* at;
    WAVES_END __m512i operator()(int j) const {
        const int lo = j < 8 ? j : 24 + j;  // Cb of block b or b + 1
        return wavesLanes(at[lo], at[64 + lo], at[lo + 8], at[64 + lo + 8]);
    }
};
struct WavesToRowsWhole4 {
    uint8_t* p;
    int w;
    WAVES_END void operator()(int i, __m512i v) const { _mm512_storeu_si512((void*)(p + i * w), v); }
};
struct WavesToPlanes4 {
    uint8_t* p;
    int w;
    WAVES_END void operator()(int i, __m512i v) const {
        uint8_t* q = p + i * w;
        _mm256_storeu_si256((__m256i*)q, _mm512_castsi512_si256(v));
        _mm256_storeu_si256((__m256i*)(q + w / 2), _mm512_extracti64x4_epi64(v, 1));
    }
};

// Two chunks of two blocks into the rings: lanes (block b, chunk c),
// (b, c + 1), (b + 1, c), (b + 1, c + 1), so that each block's ring row
// takes both chunks in one 32-byte store.
struct WavesFromRows2x2 {
    const uint8_t* const* r0;  // chunk c's rows
    const uint8_t* const* r1;  // chunk c + 1's
    int x;
    WAVES_END __m512i operator()(int i) const {
        const __m512i z = _mm512_inserti64x4(
            _mm512_castsi256_si512(_mm256_loadu_si256((const __m256i*)(r0[i] + x))),
            _mm256_loadu_si256((const __m256i*)(r1[i] + x)), 1);
        return _mm512_shuffle_i64x2(z, z, _MM_SHUFFLE(3, 1, 2, 0));
    }
};
// Edge 0: positions inside the ring. Edge 1: chunk c + 1 starts the ring
// (its store runs into the copy after the end, and it goes to the start
// too). Edge 2: chunk c starts the ring and goes after the end too.
template <int Edge>
struct WavesToRing2x2 {
    uint8_t* const* col;
    int pos, len;
    WAVES_END void operator()(int j, __m512i v) const {
        const __m256i lo = _mm512_castsi512_si256(v), hi = _mm512_extracti64x4_epi64(v, 1);
        _mm256_storeu_si256((__m256i*)(col[j] + pos), lo);
        _mm256_storeu_si256((__m256i*)(col[32 + j] + pos), hi);
        if (Edge == 1) {
            _mm_storeu_si128((__m128i*)col[j], _mm256_extracti128_si256(lo, 1));
            _mm_storeu_si128((__m128i*)col[32 + j], _mm256_extracti128_si256(hi, 1));
        } else if (Edge == 2) {
            _mm_storeu_si128((__m128i*)(col[j] + len), _mm256_castsi256_si128(lo));
            _mm_storeu_si128((__m128i*)(col[32 + j] + len), _mm256_castsi256_si128(hi));
        }
    }
};

template <int Edge>
void wavesFillPair(const uint8_t* const* rows0, const uint8_t* const* rows1, uint8_t* const* col,
                   int pos, int len, int b) {
    wavesTranspose<Vec64>(WavesFromRows2x2{rows0, rows1, 16 * b},
                          WavesToRing2x2<Edge>{col, pos, len});
    wavesTranspose<Vec64>(WavesFromRows2x2{rows0 + 16, rows1 + 16, 16 * b},
                          WavesToRing2x2<Edge>{col + 16, pos, len});
}

}  // namespace

void wavesFillPairAvx512(const uint8_t* const* rows0, const uint8_t* const* rows1,
                         uint8_t* const* col, int pos, int len, int b) {
    if (pos + 16 == len)
        wavesFillPair<1>(rows0, rows1, col, pos, len, b);
    else if (pos == 0)
        wavesFillPair<2>(rows0, rows1, col, pos, len, b);
    else
        wavesFillPair<0>(rows0, rows1, col, pos, len, b);
}

// Blocks b .. b + 3.
void wavesGatherAvx512(const uint8_t* const* at, uint8_t* dl, uint8_t* pc, int w, int b) {
    wavesTranspose<Vec64>(WavesFromRing4{at}, WavesToRowsWhole4{dl + 16 * b, w});
    wavesTranspose<Vec64>(WavesFromRingChroma4{at + 16}, WavesToPlanes4{pc + 8 * b, w});
}
