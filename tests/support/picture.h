// The tests' one YUV8 picture, addressed through tests/support/layout.h.
#ifndef FX_TESTS_SUPPORT_PICTURE_H
#define FX_TESTS_SUPPORT_PICTURE_H

#include <stdint.h>

#include <vector>

#include "tests/support/layout.h"
#include "tests/support/region.h"
#include "yuv8/yuv8.h"

struct Pic {
    int w = 0, h = 0;
    std::vector<uint8_t> buf;
    Yuv8Frame f{};  // the picture as a frame over buf; follows buf when copied

    Pic() = default;
    Pic(int width, int height)
        : w(width), h(height), buf(2 * width * height + 16, 0), f{buf.data(), width, height} {}
    Pic(const Pic& o) : w(o.w), h(o.h), buf(o.buf), f{buf.data(), o.f.width, o.f.height} {}
    Pic& operator=(const Pic& o) {
        w = o.w;
        h = o.h;
        buf = o.buf;
        f = {buf.data(), o.f.width, o.f.height};
        return *this;
    }

    Yuv8Frame frame() { return Yuv8Frame{buf.data(), w, h}; }
    uint8_t& Y(int x, int y) { return buf[y * w + x]; }
    uint8_t& Cb(int x, int y) { return buf[cbAtRow(w, h, x, y)]; }
    uint8_t& Cr(int x, int y) { return buf[cbAtRow(w, h, x, y) + 8]; }

    // Every byte a different-looking value, seeded so pictures differ.
    void pattern(uint32_t seed) {
        uint32_t v = seed * 2654435761u + 12345u;
        for (auto& b : buf) {
            v = v * 1103515245u + 12345u;
            b = (uint8_t)(v >> 16);
        }
    }
    void fill(uint8_t value) {
        for (auto& b : buf) b = value;
    }
    // Copies one pixel (luma and its chroma pair) from another picture.
    void copyFrom(Pic& s, int sx, int sy, int dx, int dy) {
        Y(dx, dy) = s.Y(sx, sy);
        Cb(dx, dy) = s.Cb(sx, sy);
        Cr(dx, dy) = s.Cr(sx, sy);
    }
};

#endif
