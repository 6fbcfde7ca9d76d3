// The 32-byte form of the mask engine's group steps. This file is
// compiled for AVX2 as a whole: CMake gives it -mavx2, and for gcc the
// pragma below does it too, so that every gcc build of it does (clang
// knows no such pragma); its function runs only when the level says the
// processor has AVX2.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC target("avx2")
#endif
#define FX_VEC32 1

#include "effects/alpha_groups.h"

template <bool writeSecond, bool hasFirst>
static void alphaGroupsBy(int classes, const uint8_t* m, const uint8_t* a, const uint8_t* b,
                          uint8_t* d, int chroma, int n, int t, int top) {
    if (hasFirst && classes == 1)
        alphaGroups<Vec32, writeSecond, hasFirst, 1>(m, a, b, d, chroma, n, t, top);
    else if (hasFirst && classes == 2)
        alphaGroups<Vec32, writeSecond, hasFirst, 2>(m, a, b, d, chroma, n, t, top);
    else
        alphaGroups<Vec32, writeSecond, hasFirst, 3>(m, a, b, d, chroma, n, t, top);
}

void alphaGroupsAvx2(bool writeSecond, bool hasFirst, int classes, const uint8_t* m,
                     const uint8_t* a, const uint8_t* b, uint8_t* d, int chroma, int n, int t,
                     int top) {
    if (writeSecond && hasFirst)
        alphaGroupsBy<true, true>(classes, m, a, b, d, chroma, n, t, top);
    else if (writeSecond)
        alphaGroupsBy<true, false>(classes, m, a, b, d, chroma, n, t, top);
    else if (hasFirst)
        alphaGroupsBy<false, true>(classes, m, a, b, d, chroma, n, t, top);
    else
        alphaGroupsBy<false, false>(classes, m, a, b, d, chroma, n, t, top);
}
