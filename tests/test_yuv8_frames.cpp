// YUV8 frames and pixel access: buffer sizes, frames and regions built from
// host pictures, the write-back of an active area, and the pixel operations,
// checked against the layout's own addressing written out plainly here.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "core/operator.h"
#include "yuv8/yuv8.h"
#include "tests/support/layout.h"

namespace {

// Cb of luma index i in a w x h picture; Cr is 8 further.

std::vector<uint8_t> pattern(size_t n, int seed) {
    std::vector<uint8_t> v(n);
    for (size_t k = 0; k < n; k++) v[k] = (uint8_t)(k * 29 + seed * 101 + 3);
    return v;
}

// Offsets at which two buffers differ.
std::set<int> changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::set<int> s;
    for (size_t k = 0; k < a.size(); k++)
        if (a[k] != b[k]) s.insert((int)k);
    return s;
}

HostImage image(uint8_t* data, int w, int h, int x, int y, int aw, int ah) {
    return HostImage{data, (int16_t)w, (int16_t)h, (int16_t)x, (int16_t)y, (int16_t)aw, (int16_t)ah};
}

TEST(Yuv8FrameSize, LumaRoundedUpToSixteenPlusChroma) {
    struct Case {
        int w, h, size;
    };
    const Case cases[] = {
        {720, 576, 2 * 720 * 576}, {3, 3, 25}, {0, 576, 0}, {576, 0, 0}, {1, 1, 17},
        {16, 1, 32},  {17, 1, 49}, {48, 6, 576}, {15, 1, 31}, {2, 8, 32},
    };
    for (const Case& c : cases) EXPECT_EQ(yuv8FrameSize(c.w, c.h), c.size) << c.w << "x" << c.h;
}

TEST(Yuv8FrameAlloc, GivesAWholeFrameBuffer) {
    uint8_t* p = yuv8FrameAlloc(720, 576);
    ASSERT_NE(p, nullptr);
    p[0] = 1;
    p[yuv8FrameSize(720, 576) - 1] = 2;  // the last byte belongs to it
    free(p);
}

TEST(Yuv8FrameFromImage, TakesPointerAndSignExtendedSize) {
    uint8_t byte;
    const int sizes[][2] = {{720, 576}, {0, 0}, {-16, -1}, {32767, -32768}};
    for (const auto& s : sizes) {
        HostImage img = image(&byte, s[0], s[1], 1, 2, 3, 4);
        Yuv8Frame f{nullptr, 99, 99};
        frameFromImage(&f, &img);
        EXPECT_EQ(f.data, &byte);
        EXPECT_EQ(f.width, s[0]);
        EXPECT_EQ(f.height, s[1]);
    }
}

TEST(Yuv8RegionFromImage, AreaEndsAndMargins) {
    struct Case {
        int w, h, x, y, aw, ah;
        int expect[12];  // x0 y0 w h x_end y_end left right top bottom margin_h margin_v
    };
    const Case cases[] = {
        {720, 576, 0, 0, 720, 576, {0, 0, 720, 576, 720, 576, 0, 0, 0, 0, 0, 0}},
        {48, 6, 3, 1, 29, 4, {3, 1, 29, 4, 32, 5, 3, 16, 1, 1, 19, 2}},
        {32, 8, 32, 8, 0, 0, {32, 8, 0, 0, 32, 8, 32, 0, 8, 0, 32, 8}},
        {16, 4, -2, -1, 4, 2, {-2, -1, 4, 2, 2, 1, -2, 14, -1, 3, 12, 2}},
    };
    for (const Case& c : cases) {
        uint8_t byte;
        HostImage img = image(&byte, c.w, c.h, c.x, c.y, c.aw, c.ah);
        Yuv8Region r;
        regionFromImage(&r, &img);
        const int* got = &r.x0;
        for (int k = 0; k < 12; k++)
            EXPECT_EQ(got[k], c.expect[k]) << "field " << k << " of " << c.x << "," << c.y;
    }
}

// The write-back, written out from the layout: luma for the area, then the
// chroma pairs of columns x, x + 2, ... of every area row.
std::vector<uint8_t> referenceWriteBack(const std::vector<uint8_t>& dst,
                                        const std::vector<uint8_t>& src, int w, int h, int x,
                                        int y, int aw, int ah) {
    std::vector<uint8_t> e = dst;
    for (int r = y; r < y + ah; r++)
        for (int c = x; c < x + aw; c++) e[r * w + c] = src[r * w + c];
    for (int r = y; r < y + ah; r++)
        for (int c = x; c < x + aw; c += 2) {
            int cb = cbAt(w, h, r * w + c);
            e[cb] = src[cb];
            e[cb + 8] = src[cb + 8];
        }
    return e;
}

TEST(Yuv8CopyAreaToImage, MatchesThePlainRule) {
    struct Case {
        const char* name;
        int w, h, x, y, aw, ah;
    };
    const Case cases[] = {
        {"whole picture", 32, 4, 0, 0, 32, 4},
        {"odd x, odd width", 48, 6, 3, 1, 29, 4},
        {"even x, odd width", 48, 6, 4, 2, 7, 3},
        {"odd x, even width", 48, 6, 5, 0, 10, 6},
        {"across a run of 16", 32, 3, 15, 1, 2, 2},
        {"last column", 32, 3, 31, 0, 1, 3},
        {"last row", 32, 3, 0, 2, 32, 1},
        {"zero width", 32, 3, 4, 0, 0, 3},
        {"zero height", 32, 3, 4, 1, 8, 0},
        {"empty at the far corner", 32, 3, 32, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int n = yuv8FrameSize(c.w, c.h);
        std::vector<uint8_t> dst = pattern(n, 1), src(n);
        for (int k = 0; k < n; k++) src[k] = dst[k] ^ 0xFF;  // every byte differs
        std::vector<uint8_t> before = dst;
        HostImage img = image(dst.data(), c.w, c.h, c.x, c.y, c.aw, c.ah);
        Yuv8Frame f{src.data(), c.w, c.h};
        copyAreaToImage(&f, &img);
        std::vector<uint8_t> want = referenceWriteBack(before, src, c.w, c.h, c.x, c.y, c.aw, c.ah);
        EXPECT_EQ(changed(dst, want), std::set<int>{});
        if (c.aw == 0 || c.ah == 0) {
            EXPECT_EQ(changed(dst, before), std::set<int>{});
        }
    }
}

// Odd x, width 1: one luma byte per row, and the pair the column shares
// with its left neighbour; nothing else.
TEST(Yuv8CopyAreaToImage, OddColumnOfWidthOneTakesTheSharedPair) {
    const int w = 32, h = 4, x = 5, y = 1, ah = 2;
    int n = yuv8FrameSize(w, h);
    std::vector<uint8_t> dst = pattern(n, 2), src(n);
    for (int k = 0; k < n; k++) src[k] = dst[k] ^ 0xFF;
    std::vector<uint8_t> before = dst;
    HostImage img = image(dst.data(), w, h, x, y, 1, ah);
    Yuv8Frame f{src.data(), w, h};
    copyAreaToImage(&f, &img);
    std::set<int> want;
    for (int r = y; r < y + ah; r++) {
        want.insert(r * w + x);
        int pairOfLeft = cbAt(w, h, r * w + x - 1);  // column 4 owns the pair of 4 and 5
        want.insert(pairOfLeft);
        want.insert(pairOfLeft + 8);
    }
    EXPECT_EQ(changed(dst, before), want);
    EXPECT_EQ(cbAt(w, h, 1 * w + 4), w * h + 32 + 2);  // the addressing itself
}

// Offsets come from the picture; the frame gives only its buffer.
TEST(Yuv8CopyAreaToImage, FrameSizeIsIgnored) {
    const int w = 32, h = 3;
    int n = yuv8FrameSize(w, h);
    std::vector<uint8_t> dst = pattern(n, 3), src = pattern(n, 4);
    std::vector<uint8_t> before = dst;
    HostImage img = image(dst.data(), w, h, 2, 1, 20, 2);
    Yuv8Frame f{src.data(), 0, 0};
    copyAreaToImage(&f, &img);
    EXPECT_EQ(changed(dst, referenceWriteBack(before, src, w, h, 2, 1, 20, 2)), std::set<int>{});
}

TEST(Yuv8PixelOps, PutAndGetUseTheIndexForm) {
    const int w = 32, h = 3;
    int n = yuv8FrameSize(w, h);
    for (int i : {0, 1, 14, 15, 16, 17, 31, 32, 47, w * h - 1}) {
        SCOPED_TRACE(i);
        std::vector<uint8_t> buf = pattern(n, 5), before = buf;
        Yuv8Frame f{buf.data(), w, h};
        const uint8_t color[3] = {0x10, 0x80, 0xF0};
        yuv8PutPixel(&f, i, color);
        int cb = cbAt(w, h, i);
        EXPECT_EQ(changed(buf, before), (std::set<int>{i, cb, cb + 8}));
        uint8_t got[3];
        yuv8GetPixel(&f, i, got);
        EXPECT_EQ(got[0], 0x10);
        EXPECT_EQ(got[1], 0x80);
        EXPECT_EQ(got[2], 0xF0);
        // The pixel's partner in the pair sees the same chroma.
        yuv8GetPixel(&f, i ^ 1, got);
        EXPECT_EQ(got[0], before[i ^ 1]);
        EXPECT_EQ(got[1], 0x80);
        EXPECT_EQ(got[2], 0xF0);
    }
}

TEST(Yuv8PixelOps, LaterWriteToAPairWins) {
    std::vector<uint8_t> buf(yuv8FrameSize(16, 1), 0);
    Yuv8Frame f{buf.data(), 16, 1};
    const uint8_t a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    yuv8PutPixel(&f, 7, a);
    yuv8PutPixel(&f, 6, b);
    uint8_t got[3];
    yuv8GetPixel(&f, 7, got);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[1], 5);
    EXPECT_EQ(got[2], 6);
}

// Copies between frames of different sizes: each side's chroma comes from
// its own frame's w*h, and an odd source pixel sets the destination pair
// that both its destination pixel and that pixel's partner show.
TEST(Yuv8PixelOps, CopyPixelAcrossFramesAndPairs) {
    const int sw = 16, sh = 2, dw = 32, dh = 3;
    struct Case {
        int si, di;
    };
    const Case cases[] = {{5, 2}, {2, 5}, {15, 16}, {16, 31}, {31, 0}, {0, 95}, {3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.si) + "->" + std::to_string(c.di));
        std::vector<uint8_t> s = pattern(yuv8FrameSize(sw, sh), 6);
        std::vector<uint8_t> d = pattern(yuv8FrameSize(dw, dh), 7);
        for (uint8_t& v : s) v ^= 0x5A;  // no source byte equals its destination twin
        std::vector<uint8_t> sBefore = s, dBefore = d;
        Yuv8Frame sf{s.data(), sw, sh}, df{d.data(), dw, dh};
        yuv8CopyPixel(&sf, c.si, &df, c.di);
        int scb = cbAt(sw, sh, c.si), dcb = cbAt(dw, dh, c.di);
        EXPECT_EQ(s, sBefore);
        EXPECT_EQ(d[c.di], s[c.si]);
        EXPECT_EQ(d[dcb], s[scb]);
        EXPECT_EQ(d[dcb + 8], s[scb + 8]);
        std::set<int> want{c.di, dcb, dcb + 8};
        std::set<int> got = changed(d, dBefore);
        for (int k : got) EXPECT_TRUE(want.count(k)) << "byte " << k << " written";
        uint8_t partner[3];
        yuv8GetPixel(&df, c.di ^ 1, partner);
        EXPECT_EQ(partner[0], dBefore[c.di ^ 1]);
        EXPECT_EQ(partner[1], s[scb]);
        EXPECT_EQ(partner[2], s[scb + 8]);
    }
}

Yuv8Region regionOf(int w, int h, int x, int y, int aw, int ah) {
    uint8_t byte;
    HostImage img = image(&byte, w, h, x, y, aw, ah);
    Yuv8Region r;
    regionFromImage(&r, &img);
    return r;
}

TEST(Yuv8CopyRegion, CopiesEveryAreaPixelWithItsPair) {
    struct Case {
        const char* name;
        int x, y, aw, ah;
    };
    const Case cases[] = {
        {"whole", 0, 0, 32, 3}, {"odd start and end", 3, 1, 10, 2}, {"one pixel", 17, 2, 1, 1},
        {"zero width", 5, 0, 0, 3}, {"zero height", 0, 1, 32, 0},
    };
    const int w = 32, h = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int n = yuv8FrameSize(w, h);
        std::vector<uint8_t> s = pattern(n, 8), d(n);
        for (int k = 0; k < n; k++) d[k] = s[k] ^ 0xFF;
        std::vector<uint8_t> before = d;
        Yuv8Frame sf{s.data(), w, h}, df{d.data(), w, h};
        Yuv8Region r = regionOf(w, h, c.x, c.y, c.aw, c.ah);
        yuv8CopyRegion(&sf, &df, &r);
        std::vector<uint8_t> want = before;
        for (int y = c.y; y < c.y + c.ah; y++)
            for (int x = c.x; x < c.x + c.aw; x++) {
                int i = y * w + x, cb = cbAt(w, h, i);
                want[i] = s[i];
                want[cb] = s[cb];
                want[cb + 8] = s[cb + 8];
            }
        EXPECT_EQ(changed(d, want), std::set<int>{});
        if (c.aw == 0 || c.ah == 0) {
            EXPECT_EQ(changed(d, before), std::set<int>{});
        }
    }
}

// For widths that are a multiple of 16 the row form and the index form
// address the same chroma byte.
TEST(Yuv8Chroma, RowFormEqualsIndexForm) {
    for (int w : {16, 32, 48, 720})
        for (int y : {0, 1, 5})
            for (int x = 0; x < w; x++)
                ASSERT_EQ(yuv8CbRow(w, 6, x, y), yuv8CbIndex(w, 6, y * w + x)) << w << " " << x;
}

}  // namespace
