// Pictures and regions for the mask engine's tests.
#ifndef FX_TESTS_ALPHA_PICTURES_H
#define FX_TESTS_ALPHA_PICTURES_H

#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "tests/test_region.h"
#include "yuv8/yuv8.h"

struct Pic {
    std::vector<uint8_t> buf;
    Yuv8Frame f;
};

// A picture of random bytes from the caller's seed.
inline Pic randomPic(int w, int h, unsigned* seed) {
    Pic p;
    p.buf.resize((size_t)yuv8FrameSize(w, h));
    for (auto& b : p.buf) b = (uint8_t)(rand_r(seed) & 255);
    p.f = {p.buf.data(), w, h};
    return p;
}

#endif
