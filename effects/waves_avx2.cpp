// The 32-byte forms of Waves' row code. This file is
// compiled for AVX2 as a whole: CMake gives it -mavx2, and for gcc the
// pragma below does it too, so that every gcc build of it does (clang
// knows no such pragma); its functions run only when the level says the
// processor has AVX2.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC target("avx2")
#endif
#define FX_VEC32 1

#include "effects/waves_vec.h"

// The transposer's ends for two blocks (see waves_ring.cpp): the second
// block's ring rows are 32 ring rows after the first's.
namespace {
#define WAVES_END __attribute__((always_inline))
struct WavesFromRows2 {
    const uint8_t* const* rows;
    int x;
    WAVES_END __m256i operator()(int i) const {
        return _mm256_loadu_si256((const __m256i*)(rows[i] + x));
    }
};
struct WavesToRing2 {
    uint8_t* const* col;
    int pos;
    WAVES_END void operator()(int j, __m256i v) const {
        _mm_storeu_si128((__m128i*)(col[j] + pos), _mm256_castsi256_si128(v));
        _mm_storeu_si128((__m128i*)(col[32 + j] + pos), _mm256_extracti128_si256(v, 1));
    }
};
struct WavesToRingTwice2 {
    uint8_t* const* col;
    int len;
    WAVES_END void operator()(int j, __m256i v) const {
        const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
        _mm_storeu_si128((__m128i*)col[j], lo);
        _mm_storeu_si128((__m128i*)(col[j] + len), lo);
        _mm_storeu_si128((__m128i*)col[32 + j], hi);
        _mm_storeu_si128((__m128i*)(col[32 + j] + len), hi);
    }
};
struct WavesFromRing2 {
    const uint8_t* const* at;
    WAVES_END __m256i operator()(int j) const {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(Vec16::load(at[j])),
                                       Vec16::load(at[32 + j]), 1);
    }
};
// The chroma ring rows of both blocks with the Cb rows of both in the low
// lane and the Cr rows in the high one, so that each transposed row is the
// Cb bytes of the 16 pairs, then their Cr bytes.
struct WavesFromRingChroma2 {
    const uint8_t* const* at;
    WAVES_END __m256i operator()(int j) const {
        const int lo = j < 8 ? j : 24 + j, hi = lo + 8;
        return _mm256_inserti128_si256(_mm256_castsi128_si256(Vec16::load(at[lo])),
                                       Vec16::load(at[hi]), 1);
    }
};
struct WavesToRows2 {
    uint8_t* p;
    int w, n;
    const uint8_t* lo;  // the blocks' store masks, null where whole
    const uint8_t* hi;
    WAVES_END void operator()(int i, __m256i v) const {
        if (i >= n) return;
        __m256i* q = (__m256i*)(p + i * w);
        if (lo || hi) {
            const __m128i ones = _mm_set1_epi8((char)0xff);
            const __m256i m = _mm256_inserti128_si256(
                _mm256_castsi128_si256(lo ? Vec16::load(lo) : ones), hi ? Vec16::load(hi) : ones, 1);
            v = _mm256_blendv_epi8(_mm256_loadu_si256(q), v, m);
        }
        _mm256_storeu_si256(q, v);
    }
};
struct WavesToRowsWhole2 {
    uint8_t* p;
    int w;
    WAVES_END void operator()(int i, __m256i v) const {
        _mm256_storeu_si256((__m256i*)(p + i * w), v);
    }
};
struct WavesToPlanes2 {
    uint8_t* p;
    int w, n;
    WAVES_END void operator()(int i, __m256i v) const {
        if (i >= n) return;
        // Cb of both blocks, then Cr of both.
        _mm_storeu_si128((__m128i*)(p + i * w), _mm256_castsi256_si128(v));
        _mm_storeu_si128((__m128i*)(p + i * w + w / 2), _mm256_extracti128_si256(v, 1));
    }
};

}  // namespace

// Blocks b and b + 1.
void wavesFillAvx2(const uint8_t* const* rows, uint8_t* const* col, int pos, int len, int b) {
    wavesFill<Vec32, WavesFromRows2, WavesToRing2, WavesToRingTwice2>(rows, col, pos, len, b);
}

void wavesGatherAvx2(const uint8_t* const* at, uint8_t* dl, uint8_t* pc, int w, int n, int b,
                     const uint8_t* lo, const uint8_t* hi) {
    if (n == 16 && !lo && !hi)
        wavesTranspose<Vec32>(WavesFromRing2{at}, WavesToRowsWhole2{dl + 16 * b, w});
    else
        wavesTranspose<Vec32>(WavesFromRing2{at}, WavesToRows2{dl + 16 * b, w, n, lo, hi});
    wavesTranspose<Vec32>(WavesFromRingChroma2{at + 16}, WavesToPlanes2{pc + 8 * b, w, n});
}

// Read pointers eight at a time.
void wavesReadPointersAvx2(const int* d, uint8_t* const* col, int len, int n, int start,
                           const uint8_t** at) {
    wavesReadPointers<Vec32>(d, col, len, n, start, at);
}

void wavesMoveAvx2(uint8_t* p, int a, int b, int n) {
    if (n < 32)
        wavesMove<Vec16>(p, a, b, n);
    else
        wavesMove<Vec32>(p, a, b, n);
}

// Two blocks at a time, then the last one alone.
void wavesCrossFadeBlocksAvx2(const uint8_t* tl, uint8_t* ol, const uint8_t* tc, uint8_t* oc,
                              int wA, int wB, int bx0, int bx1) {
    const int b = wavesCrossFadeBlocks<Vec32>(tl, ol, tc, oc, wA, wB, bx0, bx1);
    wavesCrossFadeBlocks<Vec16>(tl, ol, tc, oc, wA, wB, b, bx1);
}

// R rows of a group of two blocks from row q + i0 on into row buffers i0
// on, 32 bytes.
namespace {
struct WavesMaskGroup2 {
    const WavesMaskPass* k;
    const WavesMaskWork* wk;
    const WavesMaskRow* q;
    int g, b;
    template <int R>
    __attribute__((always_inline)) void rows(int i0) const {
        const int w = q->w;
        uint8_t* const* line = wk->line + i0;
        __m256i v[4];
        wavesGatherMasked<Vec32, R>(&k->luma, k->luma.first[g], k->luma.first[g + 1],
                                    q->sl + i0 * w + 16 * b, q->rl, 16 * b, w, v);
        for (int i = 0; i < R; i++) _mm256_storeu_si256((__m256i*)(line[i] + 16 * b), v[i]);
        wavesGatherMasked<Vec32, R>(&k->chroma, k->chroma.first[g], k->chroma.first[g + 1],
                                    q->sc + i0 * w + 16 * b, q->rc, 16 * b, w, v);
#pragma GCC unroll 4
        for (int i = 0; i < R; i++) {
            // Cb of both blocks, then Cr of both.
            const __m256i c = _mm256_permute4x64_epi64(v[i], _MM_SHUFFLE(3, 1, 2, 0));
            _mm_storeu_si128((__m128i*)(line[i] + w + 8 * b), _mm256_castsi256_si128(c));
            _mm_storeu_si128((__m128i*)(line[i] + w + w / 2 + 8 * b),
                             _mm256_extracti128_si256(c, 1));
        }
    }
};
}  // namespace

// The mask form's rows, a group of two blocks at a time, 32 bytes, each
// group all the way down; a last single block by 16 bytes, so nothing is
// read past the row.
void wavesMaskAvx2(int n, const WavesMaskPass* k, const WavesMaskWork* wk, const Yuv8Frame* src,
                   const Yuv8Region* r, int e, bool table, WavesAhead* fetch, int per) {
    const WavesMaskRow row = wavesMaskRow(k, wk, src, r, e, table);
    const int groups = wavesGroups(1, row.bx1 - row.bx0 + 1);
    for (int g = 0; g < groups; g++) {
        const int b = row.bx0 + 2 * g;
        wavesAheadFetch(fetch, 2 * per);
        if (wavesGroupTwo(1, row.bx1, b))
            wavesMaskDown(n, WavesMaskGroup2{k, wk, &row, g, b});
        else
            wavesMaskDown(n, WavesMaskBlocks{k, wk, &row, g, b});
    }
}
