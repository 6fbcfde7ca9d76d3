// Pictures, comparisons and a plain per-pixel scaler shared by the scaler
// and effect tests.
#ifndef TEST_AREA_SUPPORT_H
#define TEST_AREA_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/support/levels.h"
#include "tests/support/region.h"
#include "yuv8/yuv8.h"


// frame.data points into bytes, so a plain copy of a Picture would still refer to the original's
// buffer; use copyPicture. Code that reallocates bytes must set the pointer again.
struct Picture {
    std::vector<uint8_t> bytes;
    Yuv8Frame frame;
};

inline void makePicture(Picture& p, int w, int h) {
    // assign overwrites old content and may move the buffer, so the pointer is taken after it.
    // This lets a test refill the same Picture in a loop.
    p.bytes.assign((size_t)yuv8FrameSize(w, h), 0);
    p.frame.data = p.bytes.data();
    p.frame.width = w;
    p.frame.height = h;
}

inline void copyPicture(Picture& to, const Picture& from) {
    to.bytes = from.bytes;
    to.frame = from.frame;
    to.frame.data = to.bytes.data();
}

// A picture in which nearby pixels and chroma bytes differ, seeded by tag.
inline void fillPattern(Picture& p, int w, int h, int tag) {
    makePicture(p, w, h);
    // The xorshift steps below would never leave a zero state. The multiplier is odd, so only tag
    // -1 yields one. The same tag and size give the same picture.
    uint32_t v = 0x9E3779B9u * (uint32_t)(tag + 1);
    for (size_t i = 0; i < p.bytes.size(); i++) {
        v ^= v << 13;
        v ^= v >> 17;
        v ^= v << 5;
        p.bytes[i] = (uint8_t)(v >> 7);
    }
}

inline void fillBytes(Picture& p, int w, int h, uint8_t b) {
    makePicture(p, w, h);
    for (auto& x : p.bytes) x = b;
}

inline void fillColor(Picture& p, int w, int h, const uint8_t* c) {
    makePicture(p, w, h);
    for (int i = 0; i < w * h; i++) yuv8PutPixel(&p.frame, i, c);
}

// Luma and chroma of pixel (x, y).
struct Yuv {
    // Held as int so that a failure message prints numbers; uint8_t would stream as characters.
    int y, cb, cr;
    bool operator==(const Yuv& o) const { return y == o.y && cb == o.cb && cr == o.cr; }
};
inline std::ostream& operator<<(std::ostream& os, const Yuv& v) {
    return os << "{" << v.y << "," << v.cb << "," << v.cr << "}";
}
inline Yuv pixelAt(const Yuv8Frame& f, int x, int y) {
    int i = y * f.width + x;
    int cb = yuv8CbIndex(f.width, f.height, i);
    // Cr lies 8 bytes after its Cb. Nothing checks x and y here, so the caller must stay inside
    // the frame.
    return {f.data[i], f.data[cb], f.data[cb + 8]};
}

// The bytes that the write-back takes from the active area: luma of every
// area pixel, chroma of the pairs holding columns x0, x0 + 2, ...
inline ::testing::AssertionResult areaEqual(const Yuv8Frame& a, const Yuv8Frame& b,
                                            const Yuv8Region& r) {
    for (int y = r.y0; y < r.y_end; y++) {
        for (int x = r.x0; x < r.x_end; x++) {
            int i = y * a.width + x;
            if (a.data[i] != b.data[i])
                return ::testing::AssertionFailure()
                       << "luma differs at (" << x << "," << y << "): " << (int)a.data[i]
                       << " vs " << (int)b.data[i];
        }
        // With x0 = 5 and x_end = 9 this looks at columns 5 and 7; column 8 gets no chroma check
        // of its own.
        for (int x = r.x0; x < r.x_end; x += 2) {
            int cb = yuv8CbIndex(a.width, a.height, y * a.width + x);
            if (a.data[cb] != b.data[cb] || a.data[cb + 8] != b.data[cb + 8])
                return ::testing::AssertionFailure()
                       << "chroma differs at (" << x << "," << y << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult bytesEqual(const Picture& a, const Picture& b) {
    if (a.bytes.size() != b.bytes.size()) return ::testing::AssertionFailure() << "sizes differ";
    for (size_t i = 0; i < a.bytes.size(); i++) {
        if (a.bytes[i] != b.bytes[i]) {
            size_t lumaSize = (size_t)a.frame.width * a.frame.height;
            ::testing::AssertionResult f = ::testing::AssertionFailure();
            if (i < lumaSize)
                f << "luma differs at (" << i % a.frame.width << "," << i / a.frame.width << ")";
            else
                f << "chroma byte " << i - lumaSize << " differs";
            return f << ": " << (int)a.bytes[i] << " vs " << (int)b.bytes[i];
        }
    }
    return ::testing::AssertionSuccess();
}

// The scaler's rule written per destination pixel, in drawing order: rows
// top to bottom in the destination's direction, columns in table order.
inline void refScale(const Yuv8Frame& src, const Yuv8Rect& s, const Yuv8Frame& dst,
                     const Yuv8Rect& d, const Yuv8Region& g) {
    int SX0 = s.x0 + g.x0, SX1 = s.x1 + g.x0, SY0 = s.y0 + g.y0, SY1 = s.y1 + g.y0;
    int DX0 = d.x0 + g.x0, DX1 = d.x1 + g.x0, DY0 = d.y0 + g.y0, DY1 = d.y1 + g.y0;
    // A horizontal start must lie inside the region's columns, a vertical one merely inside the
    // frame. With width 48, x0 5 and right margin 13, starts 5 to 34 pass.
    if (SX0 < g.x0 || SX0 >= src.width - g.margin_right) return;
    if (DX0 < g.x0 || DX0 >= dst.width - g.margin_right) return;
    if (SY0 < 0 || SY0 >= src.height || DY0 < 0 || DY0 >= dst.height) return;
    // Corners are inclusive, so each count is at least 1 and the divisions below cannot be by
    // zero.
    int m = std::abs(SX1 - SX0) + 1, n = std::abs(DX1 - DX0) + 1;
    int ns = std::abs(SY1 - SY0) + 1, nd = std::abs(DY1 - DY0) + 1;
    if (n > 4095) return;
    int a = SX0 < SX1 ? 1 : -1, b = DX0 < DX1 ? 1 : -1;
    int sr = SY0 < SY1 ? 1 : -1, dr = DY0 < DY1 ? 1 : -1;
    for (int j = 0; j < nd; j++) {
        int ys = SY0 + (j * ns * sr) / nd, yd = DY0 + j * dr;
        // The counts stay those of the unclipped rectangles, so clipping drops pixels without
        // shifting the sampling of the rest.
        if (ys < 0 || ys >= src.height || yd < 0 || yd >= dst.height) continue;
        for (int i = 0; i < n; i++) {
            // Division truncates toward zero, so a mirrored source steps like a forward one:
            // columns 2 down to 0 spread over 5 give 2, 2, 1, 1, 0.
            int xs = SX0 + (i * m * a) / n, xd = DX0 + i * b;
            if (xs < 0 || xs >= src.width || xd < 0 || xd >= dst.width) continue;
            // The copy carries chroma too, so the column order decides which pixel of a
            // destination pair sets it.
            yuv8CopyPixel(&src, ys * src.width + xs, &dst, yd * dst.width + xd);
        }
    }
}

#endif
