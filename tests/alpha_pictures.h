// Pictures and regions for the mask engine's tests.
#ifndef FX_TESTS_ALPHA_PICTURES_H
#define FX_TESTS_ALPHA_PICTURES_H

#include <stdint.h>
#include <stdlib.h>

#include <vector>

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

// The region of a w x h picture whose active area is aw x ah at (x, y).
inline Yuv8Region regionOf(int w, int h, int x, int y, int aw, int ah) {
    Yuv8Region r;
    r.x0 = x;
    r.y0 = y;
    r.w = aw;
    r.h = ah;
    r.x_end = x + aw;
    r.y_end = y + ah;
    r.margin_left = x;
    r.margin_right = w - r.x_end;
    r.margin_top = y;
    r.margin_bottom = h - r.y_end;
    r.margin_h = w - aw;
    r.margin_v = h - ah;
    return r;
}

#endif
