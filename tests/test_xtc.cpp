// The XTC effect: weight and threshold per position, and the pictures it
// composes, against the plain reference of one pixel.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "effects/effects.h"
#include "effects/xtc_rows.h"
#include "tests/test_xtc_ref.h"
#include "tests/support/inplace.h"
#include "tests/support/levels.h"
#include "tests/support/layout.h"

namespace {

TEST(XtcWeights, KnownPositions) {
    struct Case { int length, position, mode, k, t; };
    const Case cases[] = {
        {10, 0, 0, 21, 42},   {10, 0, 1, 21, 255},  {10, 0, 2, 21, 42},
        {10, 4, 0, 106, 212}, {10, 4, 1, 106, 255}, {10, 4, 2, 106, 213},
        {10, 5, 0, 128, 255}, {10, 5, 1, 128, 255}, {10, 5, 2, 128, 255},
        {10, 9, 0, 213, 85},  {10, 9, 1, 213, 84},  {10, 9, 2, 213, 255},
        {1000, 0, 0, 0, 0},   {1000, 0, 1, 0, 255}, {1000, 0, 2, 0, 0},
        // mode 0 ends short in short transitions: 510/(L+2) and 1020/(L+2)
        {1, 0, 0, 85, 170},   {2, 1, 0, 128, 255},  {3, 2, 0, 153, 204},
        // no curve for other values: they get mode 0's
        {10, 4, 3, 106, 212}, {10, 4, -1, 106, 212}, {10, 9, 100, 213, 85},
        {10, 0, INT_MIN, 21, 42},
    };
    for (const Case& c : cases) {
        int k = -1, t = -1;
        ASSERT_EQ(xtcWeights(0, c.length, c.position, c.mode, &k, &t), 0)
            << c.length << "/" << c.position << " mode " << c.mode;
        EXPECT_EQ(k, c.k) << c.length << "/" << c.position << " mode " << c.mode;
        EXPECT_EQ(t, c.t) << c.length << "/" << c.position << " mode " << c.mode;
    }
}

// The quotient uses end - start, not end alone.
TEST(XtcWeights, StartCounts) {
    int k, t;
    ASSERT_EQ(xtcWeights(5, 15, 4, 2, &k, &t), 0);
    EXPECT_EQ(k, 106);
    EXPECT_EQ(t, 213);
}

// Over every position of every length up to past 1022 (where mode 1 ends
// just below zero before truncation) k and T stay within a byte, so no fold
// or mix can overflow one.
TEST(XtcWeights, AlwaysWithinAByte) {
    for (int length = 1; length <= 1100; length++)
        for (int position = 0; position < length; position++)
            for (int mode = 0; mode < 3; mode++) {
                int k, t;
                ASSERT_EQ(xtcWeights(0, length, position, mode, &k, &t), 0);
                ASSERT_TRUE(k >= 0 && k <= 255 && t >= 0 && t <= 255)
                    << length << "/" << position << " mode " << mode << ": " << k << " " << t;
            }
}

// A zero divisor, or a quotient outside [0, 1), gives no picture: failure.
TEST(XtcWeights, UnusablePositionsFail) {
    struct Case { int start, end, position; };
    const Case cases[] = {
        {0, -2, 0},          {0, -2, 5},         {3, 1, 0},          // zero divisor
        {0, 10, 11},         {0, 10, 500},        {0, 10, -2},        // p = 1, p > 1, p < 0
        {0, -3, 0},          {0, INT_MIN, 0},     {0, 0, INT_MAX},    // negative divisor, huge p
        {INT_MAX, INT_MIN, 0},                                        // divisor below INT_MIN
    };
    for (const Case& c : cases)
        for (int mode = 0; mode < 3; mode++) {
            int k = 77, t = 77;
            EXPECT_NE(xtcWeights(c.start, c.end, c.position, mode, &k, &t), 0)
                << c.start << " " << c.end << " " << c.position;
        }
    // The ends of the usable range still work: p = 0 and p just below 1.
    int k, t;
    EXPECT_EQ(xtcWeights(0, 10, -1, 0, &k, &t), 0);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(xtcWeights(0, 10, 10, 1, &k, &t), 0);
    EXPECT_EQ(k, 234);
    EXPECT_EQ(t, 41);
    // Extreme arguments whose sums leave the int range still give the exact
    // quotient 2^31 / (2^32 + 1), just below one half.
    EXPECT_EQ(xtcWeights(INT_MIN, INT_MAX, INT_MAX, 0, &k, &t), 0);
    EXPECT_EQ(k, 127);
    EXPECT_EQ(t, 254);
}

// A picture in YUV8 layout with pixel access by column and row.
struct Pic {
    int w, h;
    std::vector<uint8_t> buf;
    Pic(int w_, int h_, uint8_t fill) : w(w_), h(h_), buf(yuv8FrameSize(w_, h_), fill) {}
    Yuv8Frame frame() { return {buf.data(), w, h}; }
    int cb(int x, int y) const {
        int i = y * w + x;
        return cbAt(w, h, i);
    }
    void put(int x, int y, Triple c) {
        buf[y * w + x] = (uint8_t)c[0];
        buf[cb(x, y)] = (uint8_t)c[1];
        buf[cb(x, y) + 8] = (uint8_t)c[2];
    }
    Triple get(int x, int y) const {
        return {buf[y * w + x], buf[cb(x, y)], buf[cb(x, y) + 8]};
    }
    void fill(Triple c) {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) put(x, y, c);
    }
};

Yuv8Region regionOf(int w, int h, int x0, int y0, int rw, int rh) {
    return {x0, y0, rw, rh, x0 + rw, y0 + rh, x0, w - x0 - rw, y0, h - y0 - rh, w - rw, h - rh};
}

// Fills every byte from a fixed pseudo-random sequence: all sample values
// occur, including luma below 16 and chroma at both extremes.
void scramble(Pic& p, uint32_t seed) {
    for (uint8_t& b : p.buf) {
        seed = seed * 1103515245u + 12345u;
        b = (uint8_t)(seed >> 16);
    }
}

// What the effect must leave in out: the region's pixels drawn left to right,
// top to bottom from the reference pixel, everything else as it was.
Pic reference(const Pic& in1, const Pic& in0, const Pic& out, const Yuv8Region& r, int k, int t) {
    Pic want = out;
    for (int y = r.y0; y < r.y_end; y++)
        for (int x = r.x0; x < r.x_end; x++)
            want.put(x, y, refXtcPixel(in1.get(x, y), in0.get(x, y), k, t));
    return want;
}

const Triple kRed = {81, 90, 239}, kGreen = {144, 53, 34}, kBlue = {40, 239, 109},
             kBlack = {16, 128, 128}, kWhite = {235, 128, 128}, kGrey = {126, 128, 128};

// Uniform pictures with results worked out by hand from the formulas.
TEST(XtcEffect, UniformPictures) {
    struct Case { Triple in1, in0; int length, position, mode; Triple want; };
    const Case cases[] = {
        // k = 0, T = 0: input 0 through both conversions, and red stays red
        {kGreen, kRed, 1000, 0, 0, {80, 90, 238}},
        {kRed, kGreen, 1000, 0, 0, {144, 54, 34}},
        {kRed, kBlue, 1000, 0, 0, {40, 238, 110}},
        // the middle: the negative of the plain average
        {kBlack, kWhite, 10, 5, 0, {125, 128, 128}},
        {kBlack, kWhite, 10, 5, 1, {125, 128, 128}},
        {kBlack, kWhite, 10, 5, 2, {125, 128, 128}},
        {kRed, kBlue, 10, 0, 1, {206, 29, 135}},
        {kGrey, kRed, 10, 4, 2, {127, 143, 83}},
        {kRed, kGreen, 10, 9, 0, {113, 113, 152}},
        {kWhite, kRed, 10, 9, 1, {153, 125, 134}},
        {kBlue, kBlack, 10, 4, 0, {191, 96, 133}},
    };
    for (const Case& c : cases) {
        Pic in1(32, 4, 0), in0(32, 4, 0), out(32, 4, 0x5A);
        in1.fill(c.in1);
        in0.fill(c.in0);
        Yuv8Region r = regionOf(32, 4, 0, 0, 32, 4);
        Yuv8Frame f1 = in1.frame(), f0 = in0.frame(), fo = out.frame();
        ASSERT_EQ(xtcEffect(0, c.length, c.position, &f1, &f0, &fo, &r, c.mode, yuv8SimdLevel()),
                  0);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 32; x++)
                ASSERT_EQ(out.get(x, y), c.want)
                    << "pixel " << x << "," << y << " of " << c.length << "/" << c.position
                    << " mode " << c.mode;
    }
}

// Scrambled pictures, an inner region: every byte of the output against the
// reference, nothing outside the region touched, inputs left as they were.
TEST(XtcEffect, MixedPicturesMatchReference) {
    struct Case { int length, position, mode, k, t; };
    const Case cases[] = {
        {10, 0, 0, 21, 42},   {10, 4, 1, 106, 255}, {10, 4, 2, 106, 213},
        {10, 5, 0, 128, 255}, {10, 9, 0, 213, 85},  {10, 9, 1, 213, 84},
        {10, 9, 2, 213, 255}, {1000, 0, 0, 0, 0},   {10, 4, 7, 106, 212},
    };
    const int w = 48, h = 6;
    const Yuv8Region regions[] = {
        regionOf(w, h, 0, 0, w, h),
        regionOf(w, h, 5, 1, 30, 4),
        regionOf(w, h, 16, 2, 17, 3),
    };
    for (const Yuv8Region& r : regions)
        for (const Case& c : cases) {
            Pic in1(w, h, 0), in0(w, h, 0), out(w, h, 0);
            scramble(in1, 1);
            scramble(in0, 2);
            scramble(out, 3);
            const Pic keep1 = in1, keep0 = in0;
            Pic want = reference(in1, in0, out, r, c.k, c.t);
            Yuv8Frame f1 = in1.frame(), f0 = in0.frame(), fo = out.frame();
            ASSERT_EQ(
                xtcEffect(0, c.length, c.position, &f1, &f0, &fo, &r, c.mode, yuv8SimdLevel()), 0);
            EXPECT_EQ(out.buf, want.buf) << "region at " << r.x0 << "," << r.y0 << " of "
                                         << c.length << "/" << c.position << " mode " << c.mode;
            EXPECT_EQ(in1.buf, keep1.buf);
            EXPECT_EQ(in0.buf, keep0.buf);
        }
}

// A region that starts at an odd column or ends after an even one: the chroma
// pair it shares with a pixel outside is written by the boundary pixel alone,
// and the outside pixel's luma is left alone.
TEST(XtcEffect, BoundaryChromaPairs) {
    struct Case { int x0, w, leftOutside, rightOutside; };
    const Case cases[] = {
        {3, 4, 2, 7},    // odd start, even width: columns 3..6
        {2, 5, -1, 7},   // even start, odd width: columns 2..6
        {3, 5, 2, -1},   // odd start, odd width: columns 3..7
        {17, 1, 16, -1}, // one odd column
        {16, 1, -1, 17}, // one even column
    };
    const int w = 32, h = 2;
    for (const Case& c : cases) {
        Pic in1(w, h, 0), in0(w, h, 0), out(w, h, 0x33);
        // A different colour in every column so each pair shows its writer.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                in1.put(x, y, {40 + 6 * x, 60 + 5 * x + y, 200 - 4 * x});
                in0.put(x, y, {220 - 5 * x, 180 - 3 * x, 30 + 6 * x + y});
            }
        Yuv8Region r = regionOf(w, h, c.x0, 0, c.w, h);
        Yuv8Frame f1 = in1.frame(), f0 = in0.frame(), fo = out.frame();
        ASSERT_EQ(xtcEffect(0, 10, 4, &f1, &f0, &fo, &r, 0, yuv8SimdLevel()), 0);
        for (int y = 0; y < h; y++) {
            int last = c.x0 + c.w - 1;
            Triple first = refXtcPixel(in1.get(c.x0, y), in0.get(c.x0, y), 106, 212);
            Triple end = refXtcPixel(in1.get(last, y), in0.get(last, y), 106, 212);
            EXPECT_EQ(out.get(c.x0, y)[0], first[0]) << "first column, row " << y;
            EXPECT_EQ(out.get(last, y)[0], end[0]) << "last column, row " << y;
            if (c.leftOutside >= 0) {
                EXPECT_EQ(out.get(c.x0, y), first) << "first column, row " << y;
                EXPECT_EQ(out.get(c.leftOutside, y), Triple({0x33, first[1], first[2]}))
                    << "left of " << c.x0 << ", row " << y;
            }
            if (c.rightOutside >= 0) {
                EXPECT_EQ(out.get(last, y), end) << "last column, row " << y;
                EXPECT_EQ(out.get(c.rightOutside, y), Triple({0x33, end[1], end[2]}))
                    << "right of " << last << ", row " << y;
            }
        }
    }
}

// A length of -2 has no quotient: failure, and the output is not written.
TEST(XtcEffect, ZeroDivisorFailsWithoutDrawing) {
    Pic in1(16, 2, 0), in0(16, 2, 0), out(16, 2, 0x77);
    in1.fill(kRed);
    in0.fill(kBlue);
    const Pic keep = out;
    Yuv8Region r = regionOf(16, 2, 0, 0, 16, 2);
    Yuv8Frame f1 = in1.frame(), f0 = in0.frame(), fo = out.frame();
    for (int mode = 0; mode < 3; mode++) {
        EXPECT_NE(xtcEffect(0, -2, 0, &f1, &f0, &fo, &r, mode, yuv8SimdLevel()), 0);
        EXPECT_NE(xtcEffect(0, 10, 12, &f1, &f0, &fo, &r, mode, yuv8SimdLevel()), 0);
    }
    EXPECT_EQ(out.buf, keep.buf);
}

// An empty region draws nothing and succeeds.
TEST(XtcEffect, EmptyRegion) {
    Pic in1(16, 2, 1), in0(16, 2, 2), out(16, 2, 0x77);
    const Pic keep = out;
    const Yuv8Region regions[] = {regionOf(16, 2, 4, 0, 0, 2), regionOf(16, 2, 0, 1, 16, 0)};
    for (const Yuv8Region& r : regions) {
        Yuv8Frame f1 = in1.frame(), f0 = in0.frame(), fo = out.frame();
        EXPECT_EQ(xtcEffect(0, 10, 3, &f1, &f0, &fo, &r, 0, yuv8SimdLevel()), 0);
        EXPECT_EQ(out.buf, keep.buf);
    }
}

// The vector kernels of each level against the per-pixel rule, byte for
// byte, on scrambled pictures: runs that start and end inside a group or a
// pair, runs of whole rows (worked end to end), runs shorter than a group,
// and weights and thresholds at their ends.
// The 512-bit kernel runs at the AVX2 level where the processor has it; it
// is checked on its own, and the AVX2 kernel with it held back.
struct XtcKernel {
    Yuv8Level level;
    int wide;
};

void PrintTo(const XtcKernel& k, std::ostream* os) {
    *os << (k.wide ? "512-bit" : levelName(k.level));
}

class XtcLevels : public ::testing::TestWithParam<XtcKernel> {
  protected:
    void SetUp() override {
        if (GetParam().level == YUV8_AVX2 && yuv8SimdLevel() != YUV8_AVX2)
            GTEST_SKIP() << "no AVX2 here";
        if (GetParam().wide && !xtcHasAvx512()) GTEST_SKIP() << "no AVX-512 here";
    }
};

TEST_P(XtcLevels, MatchPlain) {
    const Yuv8Level level = GetParam().level;
    const int wide = GetParam().wide;
    struct Geometry { int w, h, x0, y0, rw, rh; };
    const Geometry geometries[] = {
        {96, 5, 0, 0, 96, 5},    // whole picture: one run of 15 groups
        {80, 6, 0, 1, 80, 4},    // whole rows inside the picture
        {112, 4, 0, 0, 112, 4},  // 7 groups a row, one left after the pairs of groups
        {1104, 2, 0, 0, 1104, 2},  // one run of 138 groups: several whole blocks, then less
        {96, 4, 3, 1, 77, 3},    // odd start, even end inside groups
        {96, 4, 17, 0, 62, 4},   // odd start, odd end
        {96, 3, 16, 0, 48, 3},   // group-aligned inside a row: three single groups
        {96, 3, 32, 1, 64, 2},   // group-aligned, two groups side by side
        {64, 3, 2, 0, 13, 3},    // shorter than a group
        {64, 3, 5, 1, 1, 2},     // a single odd column
        {48, 2, 14, 0, 20, 2},   // a pair, one group, a pair
        {160, 3, 16, 1, 128, 2}, // group-aligned inside a row, four groups twice
        {224, 3, 1, 0, 222, 3},  // odd start: 13 groups between pairs, then a pair
        {40, 3, 3, 0, 30, 3},    // width no multiple of 16: the rule itself
    };
    struct Weights { int length, position, mode; };
    const Weights weights[] = {
        {10, 0, 0}, {10, 4, 1}, {10, 4, 2}, {10, 5, 0}, {10, 9, 0},
        {10, 9, 1}, {10, 9, 2},
        {1000, 0, 0},    // k = 0, T = 0
        {1000, 0, 1},    // k = 0, T = 255
        {1000, 998, 0},  // k = 255, T = 1
        {1000, 998, 2},  // k = 255, T = 255
        {1000, 500, 0},  // k = 127, T = 254
        {1, 0, 0},
    };
    uint32_t seed = 11;
    for (const Geometry& g : geometries)
        for (const Weights& c : weights) {
            Pic in1(g.w, g.h, 0), in0(g.w, g.h, 0), out(g.w, g.h, 0);
            scramble(in1, seed++);
            scramble(in0, seed++);
            scramble(out, seed++);
            Pic want = out;
            const Pic keep1 = in1, keep0 = in0;
            const Yuv8Region r = regionOf(g.w, g.h, g.x0, g.y0, g.rw, g.rh);
            Yuv8Frame f1 = in1.frame(), f0 = in0.frame(), fo = out.frame(), fw = want.frame();
            ASSERT_EQ(xtcEffectPlain(0, c.length, c.position, &f1, &f0, &fw, &r, c.mode), 0);
            ASSERT_EQ(
                xtcEffectWith(0, c.length, c.position, &f1, &f0, &fo, &r, c.mode, level, wide),
                0);
            EXPECT_EQ(out.buf, want.buf)
                << g.w << "x" << g.h << " region " << g.x0 << "," << g.y0 << " " << g.rw << "x"
                << g.rh << ", " << c.length << "/" << c.position << " mode " << c.mode;
            EXPECT_EQ(in1.buf, keep1.buf);
            EXPECT_EQ(in0.buf, keep0.buf);
        }
}

// Every pair of luma values and every chroma pair of both inputs once, in
// whole pictures, at the weights where rounding is tightest.
TEST_P(XtcLevels, AllSampleValues) {
    const Yuv8Level level = GetParam().level;
    const int wide = GetParam().wide;
    const int w = 512, h = 256;
    Pic in1(w, h, 0), in0(w, h, 0), out(w, h, 0);
    // Pixel (x, y): input 1 luma x mod 256, input 0 luma y; the chroma pairs
    // run through all Cb, Cr combinations over the picture.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const int p = (y * w + x) >> 1;
            in1.put(x, y, {x & 255, p & 255, (p >> 8) & 255});
            in0.put(x, y, {y, (p >> 8) & 255, p & 255});
        }
    const Yuv8Region r = regionOf(w, h, 0, 0, w, h);
    const int cases[][3] = {{10, 4, 0}, {1000, 0, 0}, {1000, 998, 2}, {7, 3, 1}};
    for (const auto& c : cases) {
        Pic want = out;
        Yuv8Frame f1 = in1.frame(), f0 = in0.frame(), fo = out.frame(), fw = want.frame();
        ASSERT_EQ(xtcEffectPlain(0, c[0], c[1], &f1, &f0, &fw, &r, c[2]), 0);
        ASSERT_EQ(xtcEffectWith(0, c[0], c[1], &f1, &f0, &fo, &r, c[2], level, wide), 0);
        ASSERT_EQ(out.buf, want.buf) << c[0] << "/" << c[1] << " mode " << c[2];
    }
}

// Drawn into input 0's own buffer, as the operator does, the picture the
// host gets back is the one drawn into a scratch picture and written back:
// at every level (the rule itself hands over to the table form there), for
// areas that start and end inside pairs and groups.
TEST_P(XtcLevels, InPlaceMatchesScratch) {
    const Yuv8Level level = GetParam().level;
    const int wide = GetParam().wide;
    struct Geometry { int w, h, x0, y0, rw, rh; };
    const Geometry geometries[] = {
        {96, 5, 0, 0, 96, 5}, {80, 6, 0, 1, 80, 4}, {96, 4, 3, 1, 77, 3}, {96, 4, 17, 0, 63, 4},
        {64, 3, 2, 0, 13, 3}, {64, 3, 5, 1, 1, 2},  {48, 2, 14, 0, 20, 2}, {224, 2, 1, 0, 223, 2},
    };
    uint32_t seed = 77;
    for (Yuv8Level l : {YUV8_PLAIN, level})
        for (const Geometry& g : geometries)
            for (int position : {0, 3, 9}) {
                Pic in1(g.w, g.h, 0), in0(g.w, g.h, 0);
                scramble(in1, seed++);
                scramble(in0, seed++);
                const Yuv8Region r = regionOf(g.w, g.h, g.x0, g.y0, g.rw, g.rh);
                Yuv8Frame f1 = in1.frame();
                InPlaceResult got = inPlaceCompare(
                    in0.buf, g.w, g.h, r, false, [&](const Yuv8Frame* f0, Yuv8Frame* out) {
                        return xtcEffectWith(0, 10, position, &f1, f0, out, &r, position % 3,
                                             l, wide);
                    });
                ASSERT_EQ(got.scratchResult, 0);
                ASSERT_EQ(got.directResult, 0);
                EXPECT_EQ(got.direct, got.viaScratch)
                    << levelName(l) << " " << g.w << "x" << g.h << " region " << g.x0 << ","
                    << g.y0 << " " << g.rw << "x" << g.rh << " position " << position;
            }
}

INSTANTIATE_TEST_SUITE_P(Kernels, XtcLevels,
                         ::testing::Values(XtcKernel{YUV8_SSE2, 0}, XtcKernel{YUV8_AVX2, 0},
                                           XtcKernel{YUV8_AVX2, 1}),
                         [](const ::testing::TestParamInfo<XtcKernel>& i) {
                             return i.param.wide ? "Avx512" : i.param.level ? "Avx2" : "Sse2";
                         });

TEST(XtcEffect, IdString) {
    EXPECT_STREQ(xtcId, "$Id: xtc.cpp,v 1.1 2001/01/22 10:57:18 fxteam Exp $");
}

}  // namespace
