// One way to run a case at every level a module draws at: plain, then each
// vector level this machine runs (SSE2 always, AVX2 where the processor
// has it). Tests compare every fast level with the plain one and say at
// the end when AVX2 could not be checked here.
#ifndef FX_TESTS_SUPPORT_LEVELS_H
#define FX_TESTS_SUPPORT_LEVELS_H

#include <gtest/gtest.h>

#include <vector>

#include "yuv8/yuv8.h"

// The vector levels of this machine, SSE2 first.
inline std::vector<Yuv8Level> fastLevels() {
    if (yuv8SimdLevel() == YUV8_AVX2) return {YUV8_SSE2, YUV8_AVX2};
    return {YUV8_SSE2};
}
inline const char* levelName(Yuv8Level level) {
    return level == YUV8_PLAIN ? "plain" : level == YUV8_SSE2 ? "SSE2" : "AVX2";
}
#define SKIP_WITHOUT_AVX2()                                                                  \
    do {                                                                                     \
        if (yuv8SimdLevel() != YUV8_AVX2)                                                    \
            GTEST_SKIP() << "no AVX2 here: only the SSE2 path was compared";                 \
    } while (0)

#endif
