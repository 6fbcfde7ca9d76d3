// Pictures and regions for the mask engine's tests.
#ifndef FX_TESTS_ALPHA_PICTURES_H
#define FX_TESTS_ALPHA_PICTURES_H

#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "tests/support/picture.h"
#include "tests/support/region.h"
#include "yuv8/yuv8.h"

// A picture of random bytes from the caller's seed.
inline Pic randomPic(int w, int h, unsigned* seed) {
    Pic p;
    p.buf.resize((size_t)yuv8FrameSize(w, h));
    for (auto& b : p.buf) b = (uint8_t)(rand_r(seed) & 255);
    p.f = {p.buf.data(), w, h};
    return p;
}

#endif
