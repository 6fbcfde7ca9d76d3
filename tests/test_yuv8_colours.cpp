// Clamp tables, the named colours and the two RGB conversions.
#include <gtest/gtest.h>

#include <vector>

#include "tests/test_xtc_ref.h"
#include "yuv8/yuv8.h"
#include "tests/support/layout.h"

namespace {

TEST(Crop, BoundaryEntries) {
    struct Case { int i, y, c; };
    const Case cases[] = {
        {0, 16, 16},    {15, 16, 16},   {16, 16, 16},   {17, 17, 17},   {128, 128, 128},
        {234, 234, 234}, {235, 235, 235}, {236, 235, 236}, {239, 235, 239}, {240, 235, 240},
        {241, 235, 240}, {255, 235, 240},
    };
    for (const Case& t : cases) {
        EXPECT_EQ(yuv8CropY[t.i], t.y) << "luma entry " << t.i;
        EXPECT_EQ(yuv8CropC[t.i], t.c) << "chroma entry " << t.i;
    }
}

// The tables are written out literally; every entry must be the clamp.
TEST(Crop, EveryEntryIsTheClamp) {
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(yuv8CropY[i], refClamp(i, 16, 235)) << "luma entry " << i;
        EXPECT_EQ(yuv8CropC[i], refClamp(i, 16, 240)) << "chroma entry " << i;
    }
}

// Stores through the clamps at the pixel's own luma byte and chroma pair, and
// touches nothing else. Odd and even indices share their pair.
TEST(Crop, PutPixelClampsAndPlaces) {
    const int w = 32, h = 2;
    struct Case { int i; uint8_t in[3]; uint8_t out[3]; };
    const Case cases[] = {
        {0, {0, 255, 128}, {16, 240, 128}},
        {5, {255, 0, 241}, {235, 16, 240}},
        {18, {100, 15, 16}, {100, 16, 16}},
        {63, {236, 240, 239}, {235, 240, 239}},
    };
    for (const Case& t : cases) {
        std::vector<uint8_t> buf(yuv8FrameSize(w, h), 0xAA);
        std::vector<uint8_t> want = buf;
        Yuv8Frame f = {buf.data(), w, h};
        yuv8CropPutPixel(&f, t.i, t.in);
        int cb = cbAt(w, h, t.i);
        want[t.i] = t.out[0];
        want[cb] = t.out[1];
        want[cb + 8] = t.out[2];
        EXPECT_EQ(buf, want) << "index " << t.i;
    }
}

TEST(Colours, BlackAndWhite) {
    EXPECT_EQ(Triple({yuv8Black[0], yuv8Black[1], yuv8Black[2]}), Triple({16, 128, 128}));
    EXPECT_EQ(Triple({yuv8White[0], yuv8White[1], yuv8White[2]}), Triple({240, 128, 128}));
}

Triple toYuv(Triple rgb) {
    uint8_t in[3] = {(uint8_t)rgb[0], (uint8_t)rgb[1], (uint8_t)rgb[2]}, out[3];
    rgbToYuv(in, out);
    return {out[0], out[1], out[2]};
}

Triple toBgr(Triple yuv) {
    uint8_t in[3] = {(uint8_t)yuv[0], (uint8_t)yuv[1], (uint8_t)yuv[2]}, out[3];
    yuvToRgb(in, out);
    return {out[0], out[1], out[2]};
}

TEST(RgbToYuv, KnownColours) {
    struct Case { Triple rgb, yuv; };
    const Case cases[] = {
        {{0, 0, 0}, {16, 128, 128}},     {{255, 255, 255}, {235, 128, 128}},
        {{255, 0, 0}, {81, 90, 239}},    {{0, 255, 0}, {144, 53, 34}},
        {{0, 0, 255}, {40, 239, 109}},   {{1, 0, 0}, {16, 127, 128}},
    };
    for (const Case& t : cases)
        EXPECT_EQ(toYuv(t.rgb), t.yuv) << t.rgb[0] << "," << t.rgb[1] << "," << t.rgb[2];
}

// Output is blue, green, red.
TEST(YuvToRgb, KnownColoursBlueFirst) {
    struct Case { Triple yuv, bgr; };
    const Case cases[] = {
        {{16, 128, 128}, {0, 0, 0}},     {{235, 128, 128}, {255, 255, 255}},
        {{81, 90, 239}, {0, 0, 252}},    {{15, 128, 128}, {0, 0, 0}},
        {{0, 0, 0}, {0, 154, 0}},        {{255, 255, 255}, {255, 125, 255}},
        {{40, 239, 109}, {251, 0, 0}},
    };
    for (const Case& t : cases)
        EXPECT_EQ(toBgr(t.yuv), t.bgr) << t.yuv[0] << "," << t.yuv[1] << "," << t.yuv[2];
}

// Every RGB input on a grid that includes both ends, against the plain
// formula, and always inside the studio range.
TEST(RgbToYuv, GridMatchesFormula) {
    for (int r = 0; r < 256; r += (r == 250 ? 5 : 10))
        for (int g = 0; g < 256; g += (g == 250 ? 5 : 10))
            for (int b = 0; b < 256; b += (b == 250 ? 5 : 10)) {
                Triple got = toYuv({r, g, b});
                ASSERT_EQ(got, refRgbToYuv({r, g, b})) << r << "," << g << "," << b;
                ASSERT_TRUE(got[0] >= 16 && got[0] <= 235 && got[1] >= 16 && got[1] <= 239 &&
                            got[2] >= 16 && got[2] <= 239);
            }
}

// Every sample triple on a grid, including the out-of-range corners where
// the saturation decides the result.
TEST(YuvToRgb, GridMatchesFormula) {
    for (int y = 0; y < 256; y += (y == 250 ? 5 : 10))
        for (int cb = 0; cb < 256; cb += (cb == 250 ? 5 : 10))
            for (int cr = 0; cr < 256; cr += (cr == 250 ? 5 : 10)) {
                Triple rgb = refYuvToRgb({y, cb, cr});
                ASSERT_EQ(toBgr({y, cb, cr}), Triple({rgb[2], rgb[1], rgb[0]}))
                    << y << "," << cb << "," << cr;
            }
}

}  // namespace
