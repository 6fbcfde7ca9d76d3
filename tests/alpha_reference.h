// A plain model of the alpha-mask engine for the tests: the per-pixel rule
// written out with 64-bit arithmetic and direct divisions, and its own
// pixel addressing, so the engine's stepped coordinates and the library's
// pixel operations are checked against something independent.
#ifndef FX_TESTS_ALPHA_REFERENCE_H
#define FX_TESTS_ALPHA_REFERENCE_H

#include <stdint.h>

#include <vector>

#include "tests/support/layout.h"

namespace alpharef {

const int MW = 285, MH = 228, MN = MW * MH;

// Mask column (or row) and 10-bit fraction of picture coordinate k for a
// picture of size n along an axis of m mask samples.
inline void coord(int64_t k, int64_t n, int64_t m, int64_t* s, int64_t* f) {
    int64_t scale = 1000 * n / m;
    *s = 1000 * k / scale;
    *f = 1024000 * k / scale - 1024 * *s;
}

// The resampled mask value of picture pixel (x, y). Past the last mask row
// the last row is used again, past the very last sample that sample.
inline int sample(const uint8_t* mask, int w, int h, int x, int y) {
    int64_t mx, fx, my, fy;
    coord(x, w, MW, &mx, &fx);
    coord(y, h, MH, &my, &fy);
    int64_t i = my * MW + mx;
    int64_t j = my == MH - 1 ? i : i + MW;
    int64_t i1 = i == MN - 1 ? i : i + 1;
    int64_t j1 = j == MN - 1 ? j : j + 1;
    int64_t top = (1024 - fx) * mask[i] + fx * mask[i1];
    int64_t bottom = (1024 - fx) * mask[j] + fx * mask[j1];
    return (int)(((1024 - fy) * top + fy * bottom) / 1048576);
}

inline std::vector<uint8_t> resample(const uint8_t* mask, int w, int h) {
    std::vector<uint8_t> c((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) c[(size_t)y * w + x] = (uint8_t)sample(mask, w, h, x, y);
    return c;
}


inline uint8_t cropY(int v) { return v < 16 ? 16 : v > 235 ? 235 : v; }
inline uint8_t cropC(int v) { return v < 16 ? 16 : v > 240 ? 240 : v; }

// Composes dest (a w x h YUV8 buffer) from first/second in place, as the
// engine does for its threshold rule; cache holds one value per pixel.
inline void compose(const std::vector<uint8_t>& cache, const uint8_t* incoming,
                    const uint8_t* outgoing, uint8_t* dest, int w, int h, int x0, int y0,
                    int x1, int y1, int64_t start, int64_t end, int64_t position, int reverse,
                    int writeSecond) {
    int64_t span = end - start;
    int64_t band = 255 / span;
    int64_t p = reverse ? span - position : position;
    int64_t t = 255 * p / span;  // truncates toward zero, as C does
    const uint8_t* first = reverse ? outgoing : incoming;
    const uint8_t* second = reverse ? incoming : outgoing;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            int i = y * w + x;
            int cb = cbAt(w, h, i), cr = cb + 8;
            int64_t m = cache[(size_t)i];
            if (m < t) {
                dest[i] = first[i];
                dest[cb] = first[cb];
                dest[cr] = first[cr];
            } else if (m < t + band) {
                dest[i] = cropY((first[i] + second[i]) / 2);
                dest[cb] = cropC((first[cb] + second[cb]) / 2);
                dest[cr] = cropC((first[cr] + second[cr]) / 2);
            } else if (writeSecond) {
                dest[i] = second[i];
                dest[cb] = second[cb];
                dest[cr] = second[cr];
            }
        }
}

}  // namespace alpharef

#endif
