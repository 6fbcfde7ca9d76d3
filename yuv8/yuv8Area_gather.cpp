// Gathers of one row by AVX2 byte shuffles, built from a table of source
// offsets once per call and used for every row.
#include <immintrin.h>
#include <string.h>

#include "yuv8/yuv8Area_rows.h"

// Windows that 16 source offsets span from the lowest.
static int areaGatherWindows(const int* from) {
    int lo = from[0], hi = from[0];
    for (int j = 1; j < 16; j++) {
        if (from[j] < lo) lo = from[j];
        if (from[j] > hi) hi = from[j];
    }
    return (hi - lo) / 16 + 1;
}

// Shuffle block b from the source offsets of its 16 output bytes.
static void areaGatherBlock(Yuv8Gather* g, int b, const int* from, int start) {
    int lo = from[0];
    for (int j = 1; j < 16; j++)
        if (from[j] < lo) lo = from[j];
    g->start[b] = start;
    g->base[b] = lo;
    uint8_t(*m)[32] = g->mask[b >> 1];
    const int lane = 16 * (b & 1);
    for (int k = 0; k < YUV8_GATHER_WINDOWS; k++)
        for (int j = 0; j < 16; j++)
            m[k][lane + j] = (from[j] - lo) / 16 == k ? (uint8_t)((from[j] - lo) % 16) : 0x80;
}

// The source offsets of output block t: luma columns, or the Cb and Cr
// bytes of a group's eight pairs.
static void areaGatherFrom(const int* table, int pairs, int t, int n, int* from, int* start,
                           int* first) {
    if (!pairs) {
        const int k0 = 16 * t + 16 <= n ? 16 * t : n - 16;
        for (int j = 0; j < 16; j++) from[j] = table[k0 + j];
        *start = k0;
        *first = k0;
    } else {
        for (int i = 0; i < 8; i++) {
            from[i] = table[8 * t + i];
            from[i + 8] = table[8 * t + i] + 8;
        }
        *start = 16 * (n + t);  // n: the first group
        *first = 8 * t;
    }
}

// Builds the gather of `count` output blocks, reading as many windows per
// block as costs least, the wider blocks byte by byte.
static int areaGatherBuild(Yuv8Gather* g, const int* table, int pairs, int n, int count) {
    int hist[YUV8_GATHER_WINDOWS + 2] = {0};
    for (int t = 0; t < count; t++) {
        int from[16], start, first;
        areaGatherFrom(table, pairs, t, n, from, &start, &first);
        int w = areaGatherWindows(from);
        hist[w > YUV8_GATHER_WINDOWS ? YUV8_GATHER_WINDOWS + 1 : w]++;
    }
    // A block costs about one step per window read, and about twelve byte
    // by byte.
    int windows = 1, best = -1;
    for (int k = 1, fast = 0; k <= YUV8_GATHER_WINDOWS; k++) {
        fast += hist[k];
        const int cost = fast * (k + 1) + (count - fast) * 12;
        if (best < 0 || cost < best) {
            best = cost;
            windows = k;
        }
    }
    g->table = table;
    g->pairs = pairs;
    g->blocks = 0;
    g->slow = 0;
    int top = 0;
    for (int t = 0; t < count; t++) {
        int from[16], start, first;
        areaGatherFrom(table, pairs, t, n, from, &start, &first);
        if (areaGatherWindows(from) > windows) {
            g->slowStart[g->slow] = start;
            g->slowFrom[g->slow] = first;
            g->slow++;
            continue;
        }
        areaGatherBlock(g, g->blocks, from, start);
        if (g->base[g->blocks] > top) top = g->base[g->blocks];
        g->blocks++;
    }
    // An odd count of shuffle blocks is padded with a copy of the last.
    if (g->blocks & 1) {
        const int b = g->blocks;
        g->start[b] = g->start[b - 1];
        g->base[b] = g->base[b - 1];
        uint8_t(*m)[32] = g->mask[(b - 1) >> 1];
        for (int k = 0; k < YUV8_GATHER_WINDOWS; k++) memcpy(m[k] + 16, m[k], 16);
    }
    g->windows = windows;
    g->reach = top + 16 * windows;
    g->usable = 1;
    return 1;
}

int yuv8GatherLuma(Yuv8Gather* g, const int* col, int n) {
    g->usable = 0;
    if (n < 16 || n > YUV8_AREA_TABLE) return 0;
    return areaGatherBuild(g, col, 0, n, (n + 15) / 16);
}

int yuv8GatherGroups(Yuv8Gather* g, const int* off, int first, int groups) {
    g->usable = 0;
    if (groups <= 0 || groups > YUV8_GATHER_BLOCKS) return 0;
    return areaGatherBuild(g, off, 1, first, groups);
}

__attribute__((target("avx2"), always_inline)) static inline __m256i areaGatherLoad(
    const uint8_t* s0, const uint8_t* s1, const uint8_t* m) {
    const __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128((const __m128i*)s0)),
        _mm_loadu_si128((const __m128i*)s1), 1);
    return _mm256_shuffle_epi8(v, _mm256_loadu_si256((const __m256i*)m));
}

// Two blocks per step, one in each 16-byte lane: every window of both is
// loaded side by side and shuffled, bytes of other windows coming out 0.
template <int K>
__attribute__((target("avx2"))) static void areaGatherRow(const Yuv8Gather* g, const uint8_t* s,
                                                          uint8_t* d) {
    for (int b = 0; b < g->blocks; b += 2) {
        const uint8_t* s0 = s + g->base[b];
        const uint8_t* s1 = s + g->base[b + 1];
        const uint8_t(*m)[32] = g->mask[b >> 1];
        __m256i v = areaGatherLoad(s0, s1, m[0]);
        if (K >= 2) v = _mm256_or_si256(v, areaGatherLoad(s0 + 16, s1 + 16, m[1]));
        if (K >= 3) v = _mm256_or_si256(v, areaGatherLoad(s0 + 32, s1 + 32, m[2]));
        if (K >= 4) v = _mm256_or_si256(v, areaGatherLoad(s0 + 48, s1 + 48, m[3]));
        _mm_storeu_si128((__m128i*)(d + g->start[b]), _mm256_castsi256_si128(v));
        _mm_storeu_si128((__m128i*)(d + g->start[b + 1]), _mm256_extracti128_si256(v, 1));
    }
}

void yuv8GatherRow(const Yuv8Gather* g, const uint8_t* s, uint8_t* d) {
    switch (g->windows) {
    case 1: areaGatherRow<1>(g, s, d); break;
    case 2: areaGatherRow<2>(g, s, d); break;
    case 3: areaGatherRow<3>(g, s, d); break;
    default: areaGatherRow<4>(g, s, d); break;
    }
    const int* t = g->table;
    for (int i = 0; i < g->slow; i++) {
        uint8_t* o = d + g->slowStart[i];
        const int* f = t + g->slowFrom[i];
        if (!g->pairs) {
            for (int j = 0; j < 16; j++) o[j] = s[f[j]];
        } else {
            for (int j = 0; j < 8; j++) {
                o[j] = s[f[j]];
                o[j + 8] = s[f[j] + 8];
            }
        }
    }
}
