// A small YUV8 picture for tests, with its own plain addressing of the
// layout, so tests do not rely on the library's offset helpers.
#ifndef FX_TESTS_PRIMITIVES_PIC_H
#define FX_TESTS_PRIMITIVES_PIC_H

#include <stdint.h>

#include <vector>

#include "tests/test_region.h"
#include "yuv8/yuv8.h"

struct Pic {
    int w = 0, h = 0;
    std::vector<uint8_t> buf;

    Pic() = default;
    Pic(int width, int height) : w(width), h(height), buf(2 * width * height + 16, 0) {}

    Yuv8Frame frame() { return Yuv8Frame{buf.data(), w, h}; }
    uint8_t& Y(int x, int y) { return buf[y * w + x]; }
    // Every 16 columns of a row own 8 Cb bytes then 8 Cr bytes.
    uint8_t& Cb(int x, int y) { return buf[w * h + y * w + x / 16 * 16 + x % 16 / 2]; }
    uint8_t& Cr(int x, int y) { return buf[w * h + y * w + x / 16 * 16 + x % 16 / 2 + 8]; }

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
