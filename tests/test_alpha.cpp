// The alpha-mask engine on its own, driven by masks made in the test.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "effects/effects.h"
#include "tests/alpha_pictures.h"
#include "tests/alpha_reference.h"
#include "tests/support/inplace.h"
#include "tests/support/levels.h"
#include "yuv8/yuv8.h"

// Each mask plug-in's table defines this; here the tests set it.
static const uint8_t* testMask = 0;
AlphaSettings alphaSettings = {&testMask, 0};

namespace {

using alpharef::MN;
using alpharef::MW;

Pic makePic(int w, int h, uint8_t luma, uint8_t cb, uint8_t cr) {
    Pic p;
    p.buf.assign((size_t)yuv8FrameSize(w, h), 0);
    for (int i = 0; i < w * h; ++i) {
        p.buf[i] = luma;
        int c = cbAt(w, h, i);
        p.buf[c] = cb;
        p.buf[c + 8] = cr;
    }
    p.f = {p.buf.data(), w, h};
    return p;
}


// Every test starts with an empty cache and the mask it names.
class Alpha : public ::testing::Test {
protected:
    void SetUp() override { alphaRelease(); }
    void TearDown() override {
        alphaRelease();
        alphaSettings = {&testMask, 0};
        testMask = 0;
    }
    void use(const uint8_t* mask, int writeSecond) {
        testMask = mask;
        alphaSettings = {&testMask, writeSecond};
    }
};

// Mask value k % 256 at index k: a 285 x 228 picture maps one to one onto
// the mask (scale 1000, fractions 0), so every level occurs in the cache.
std::vector<uint8_t> levelMask() {
    std::vector<uint8_t> m(MN);
    for (int k = 0; k < MN; ++k) m[k] = (uint8_t)(k % 256);
    return m;
}

// ---- threshold and band -----------------------------------------------

struct ThresholdCase {
    int start, end, position, reverse, writeSecond;
    int t, band;  // the threshold and band the case must show
};

class AlphaThreshold : public Alpha, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(AlphaThreshold, LevelsSplitIntoFirstMixAndSecond) {
    const ThresholdCase& c = GetParam();
    std::vector<uint8_t> mask = levelMask();
    use(mask.data(), c.writeSecond);
    const int w = MW, h = 228;
    Pic in = makePic(w, h, 200, 100, 100);
    Pic out = makePic(w, h, 50, 100, 100);
    Pic dest = makePic(w, h, 77, 100, 100);  // stands for the core's prefill
    Yuv8Region r = makeRegion(w, h, 0, 0, w, h);
    ASSERT_EQ(0, alphaEffect(c.start, c.end, c.position, &in.f, &out.f, &dest.f, &r, c.reverse,
                             yuv8SimdLevel()));
    int firstLuma = c.reverse ? 50 : 200, secondLuma = c.reverse ? 200 : 50;
    for (int i = 0; i < w * h; ++i) {
        int m = mask[i];
        int want = m < c.t ? firstLuma : m < c.t + c.band ? 125 : c.writeSecond ? secondLuma : 77;
        ASSERT_EQ(want, dest.buf[i]) << "mask level " << m;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlphaThreshold,
    ::testing::Values(
        // span 25, position 10: 0-101 incoming, 102-111 mixed, 112-255 left
        ThresholdCase{0, 25, 10, 0, 0, 102, 10},
        ThresholdCase{0, 25, 10, 0, 1, 102, 10},
        // position 0: nothing incoming, levels below the band already mixed
        ThresholdCase{0, 25, 0, 0, 0, 0, 10},
        // position = span: all but 255 incoming, 255 mixed while band >= 1
        ThresholdCase{0, 25, 25, 0, 0, 255, 10},
        ThresholdCase{0, 255, 255, 0, 0, 255, 1},
        ThresholdCase{0, 128, 64, 0, 1, 127, 1},
        // span above 255: band 0, a hard edge, 255 stays outgoing at the end
        ThresholdCase{0, 256, 256, 0, 0, 255, 0},
        ThresholdCase{0, 1000, 500, 0, 1, 127, 0},
        // reverse: p = span - position, the outgoing picture comes first
        ThresholdCase{0, 25, 0, 1, 1, 255, 10},
        ThresholdCase{0, 25, 0, 1, 0, 255, 10},
        ThresholdCase{0, 25, 25, 1, 1, 0, 10},
        ThresholdCase{0, 25, 10, 1, 1, 153, 10},
        ThresholdCase{0, 25, 10, 7, 1, 153, 10},  // any nonzero flag reverses
        // the threshold takes the position itself, the span end - start
        ThresholdCase{5, 30, 10, 0, 0, 102, 10},
        // positions beyond the span: every level is past the threshold or
        // none is, without overflow
        ThresholdCase{0, 25, 26, 0, 1, 265, 10},
        ThresholdCase{0, 25, 0x7fffffff, 0, 1, 256, 10},
        ThresholdCase{0, 25, -3, 0, 1, -30, 10},
        ThresholdCase{0, 25, -0x7fffffff - 1, 0, 1, -256, 10},
        ThresholdCase{0, 0x7fffffff, 0x7fffffff, 1, 1, 0, 0},
        ThresholdCase{0, 0x7fffffff, 0x40000000, 0, 1, 127, 0}));

// ---- failures ---------------------------------------------------------

TEST_F(Alpha, SpanOfZeroOrLessFailsAndLeavesTheOutput) {
    std::vector<uint8_t> mask = levelMask();
    use(mask.data(), 1);
    Pic in = makePic(32, 8, 200, 90, 90), out = makePic(32, 8, 50, 60, 60);
    Yuv8Region r = makeRegion(32, 8, 0, 0, 32, 8);
    const int spans[][2] = {{0, 0}, {10, 10}, {0, -5}, {20, 3}};
    for (auto& s : spans) {
        Pic dest = makePic(32, 8, 77, 70, 70);
        std::vector<uint8_t> before = dest.buf;
        EXPECT_NE(0, alphaEffect(s[0], s[1], 0, &in.f, &out.f, &dest.f, &r, 0, yuv8SimdLevel()))
            << s[0] << " " << s[1];
        EXPECT_EQ(before, dest.buf);
    }
}

TEST_F(Alpha, NoMaskHeldFailsAndLeavesTheOutput) {
    Pic in = makePic(32, 8, 200, 90, 90), out = makePic(32, 8, 50, 60, 60);
    Pic dest = makePic(32, 8, 77, 70, 70);
    std::vector<uint8_t> before = dest.buf;
    Yuv8Region r = makeRegion(32, 8, 0, 0, 32, 8);
    use(0, 0);  // the pointer holds no mask
    EXPECT_NE(0, alphaEffect(0, 25, 10, &in.f, &out.f, &dest.f, &r, 0, yuv8SimdLevel()));
    alphaSettings.mask = 0;  // no pointer at all
    EXPECT_NE(0, alphaEffect(0, 25, 10, &in.f, &out.f, &dest.f, &r, 0, yuv8SimdLevel()));
    EXPECT_EQ(before, dest.buf);
    // A cache built earlier does not stand in for the missing mask.
    std::vector<uint8_t> mask = levelMask();
    use(mask.data(), 0);
    ASSERT_EQ(0, alphaEffect(0, 25, 0, &in.f, &out.f, &dest.f, &r, 0, yuv8SimdLevel()));
    before = dest.buf;
    testMask = 0;
    EXPECT_NE(0, alphaEffect(0, 25, 10, &in.f, &out.f, &dest.f, &r, 0, yuv8SimdLevel()));
    EXPECT_EQ(before, dest.buf);
}

// ---- sample values ------------------------------------------------------

TEST_F(Alpha, MixedPixelsAreClampedCopiedOnesAreNot) {
    std::vector<uint8_t> mask(MN, 0);
    use(mask.data(), 0);
    struct Case {
        uint8_t a, b;         // both pictures' samples (luma and chroma alike)
        uint8_t luma, chroma; // stored for a mixed pixel
    } cases[] = {{0, 0, 16, 16}, {255, 255, 235, 240}, {101, 104, 102, 102},
                 {240, 232, 235, 236}, {10, 30, 20, 20}};
    for (const Case& c : cases) {
        const int w = 32, h = 2;
        Pic in = makePic(w, h, c.a, c.a, c.a), out = makePic(w, h, c.b, c.b, c.b);
        Yuv8Region r = makeRegion(w, h, 0, 0, w, h);
        // Position 0: every pixel has m = 0 < band 10, so it is mixed.
        Pic dest = makePic(w, h, 77, 77, 77);
        alphaRelease();
        ASSERT_EQ(0, alphaEffect(0, 25, 0, &in.f, &out.f, &dest.f, &r, 0, yuv8SimdLevel()));
        int cb = cbAt(w, h, 2);
        EXPECT_EQ(c.luma, dest.buf[2]) << int(c.a) << "+" << int(c.b);
        EXPECT_EQ(c.chroma, dest.buf[cb]);
        EXPECT_EQ(c.chroma, dest.buf[cb + 8]);
        // Position = span: m = 0 < T = 255, the incoming pixel is copied as
        // it stands, luma 0 included.
        dest = makePic(w, h, 77, 77, 77);
        ASSERT_EQ(0, alphaEffect(0, 25, 25, &in.f, &out.f, &dest.f, &r, 0, yuv8SimdLevel()));
        EXPECT_EQ(c.a, dest.buf[2]);
        EXPECT_EQ(c.a, dest.buf[cb]);
        EXPECT_EQ(c.a, dest.buf[cb + 8]);
    }
}

// Even pixel switches to the first picture, odd pixel of the same pair lies
// above the band: the pair keeps the first picture's chroma when nothing is
// written above the band, and takes the second's under Dreamland's setting.
TEST_F(Alpha, PairChromaFollowsTheLastWrite) {
    struct Case {
        int writeSecond, reverse;
        int m0, m1;                 // mask levels of the even and odd pixel
        int position;
        uint8_t cb, cr;             // the pair afterwards
    } cases[] = {
        {0, 0, 0, 200, 10, 11, 12},   // even incoming, odd untouched
        {1, 0, 0, 200, 10, 51, 52},   // odd writes the outgoing chroma
        {0, 0, 200, 0, 10, 11, 12},   // odd incoming decides
        {1, 0, 200, 0, 10, 11, 12},
        {0, 0, 102, 200, 10, 31, 32}, // even mixed, odd untouched
        {1, 1, 0, 250, 10, 11, 12},   // reversed: odd above the band, second = incoming
        {0, 1, 0, 250, 10, 51, 52},   // reversed: even first = outgoing, odd untouched
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> mask(MN, 255);
        mask[0] = (uint8_t)c.m0;
        mask[1] = (uint8_t)c.m1;
        use(mask.data(), c.writeSecond);
        alphaRelease();
        const int w = MW, h = 228;
        Pic in = makePic(w, h, 200, 11, 12), out = makePic(w, h, 50, 51, 52);
        Pic dest = makePic(w, h, 77, 71, 72);
        Yuv8Region r = makeRegion(w, h, 0, 0, w, h);
        ASSERT_EQ(0, alphaEffect(0, 25, c.position, &in.f, &out.f, &dest.f, &r, c.reverse,
                                 yuv8SimdLevel()));
        int cb = cbAt(w, h, 0);
        EXPECT_EQ(c.cb, dest.buf[cb]) << c.writeSecond << c.reverse << " " << c.m0 << "/" << c.m1;
        EXPECT_EQ(c.cr, dest.buf[cb + 8]);
    }
}

// ---- mask coordinates and resampling ----------------------------------

// Picture (x, y) shows mask (mx, my) with fractions (fx, fy): a mask that is
// 0 at the sample and 255 at the neighbour in question makes the cached
// value floor(f * 255 / 1024).
TEST_F(Alpha, MaskCoordinatesOfA720x576Picture) {
    const int w = 720, h = 576;
    struct Case {
        int x, y;
        int lo, hi;     // mask indices set to 0 and 255
        int expected;   // cached value
    } cases[] = {
        // column 719: mask column 284, fraction 655; its right neighbour is
        // the next row's first sample
        {719, 0, 284, 285, 655 * 255 / 1024},
        // row 572: mask row 226, fraction 455
        {0, 572, 226 * MW, 227 * MW, 455 * 255 / 1024},
        // row 575: mask row 227 (the last); its lower neighbours repeat it
        {0, 575, 227 * MW, 226 * MW, 0},
        {0, 575, 226 * MW, 227 * MW, 255},
        // column 2: 1000 * 2 / 2526 = 0, fraction 810
        {2, 0, 0, 1, 810 * 255 / 1024},
    };
    Pic in = makePic(w, h, 200, 128, 128), out = makePic(w, h, 50, 128, 128);
    for (const Case& c : cases) {
        std::vector<uint8_t> mask(MN, 128);
        mask[c.lo] = 0;
        mask[c.hi] = 255;
        use(mask.data(), 1);
        alphaRelease();
        // One pixel region; p = v + 1 with span 255 puts the value just
        // below the threshold, p = v just at it (band 1: mixed).
        Yuv8Region r = makeRegion(w, h, c.x, c.y, 1, 1);
        int i = c.y * w + c.x;
        Pic dest = makePic(w, h, 77, 128, 128);
        ASSERT_EQ(
            0, alphaEffect(0, 255, c.expected + 1, &in.f, &out.f, &dest.f, &r, 0, yuv8SimdLevel()));
        EXPECT_EQ(200, dest.buf[i]) << c.x << "," << c.y;
        ASSERT_EQ(0,
                  alphaEffect(0, 255, c.expected, &in.f, &out.f, &dest.f, &r, 0, yuv8SimdLevel()));
        EXPECT_EQ(125, dest.buf[i]) << c.x << "," << c.y;
    }
}

// The bottom rows and the very last pixel never read beyond the mask: the
// bytes after it are poison that would show in the result.
TEST_F(Alpha, LastMaskRowAndSampleRepeatThemselves) {
    std::vector<uint8_t> store(MN + 2 * MW, 255);
    for (int k = 0; k < MN; ++k) store[k] = (uint8_t)(k / MW < 227 ? 200 : 0);
    use(store.data(), 1);
    const int w = 720, h = 576;
    Pic in = makePic(w, h, 200, 128, 128), out = makePic(w, h, 50, 128, 128);
    Pic dest = makePic(w, h, 77, 128, 128);
    // Rows 572..575: 572 and 573 lie between mask rows 226 and 227, 574 and
    // 575 in row 227. Span 255, position 1: value 0 is incoming.
    Yuv8Region r = makeRegion(w, h, 0, 574, w, 2);
    ASSERT_EQ(0, alphaEffect(0, 255, 1, &in.f, &out.f, &dest.f, &r, 0, yuv8SimdLevel()));
    for (int y = 574; y < 576; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(200, dest.buf[y * w + x]) << x << "," << y;
}

TEST_F(Alpha, EngineMatchesThePlainRuleOnRandomPictures) {
    unsigned seed = 12345;
    struct Size {
        int w, h;
    } sizes[] = {{720, 576}, {576, 720}, {285, 228}, {16, 2}, {48, 600}, {1, 1},
                 {4800, 3}, {16, 4400}, {352, 288}};
    std::vector<uint8_t> mask(MN);
    for (auto& v : mask) v = (uint8_t)(rand_r(&seed) & 255);
    use(mask.data(), 0);
    for (const Size& s : sizes) {
        alphaRelease();  // 576 x 720 would reuse 720 x 576's cache
        std::vector<uint8_t> cache = alpharef::resample(mask.data(), s.w, s.h);
        Pic in = randomPic(s.w, s.h, &seed), out = randomPic(s.w, s.h, &seed);
        for (int run = 0; run < 6; ++run) {
            int x = rand_r(&seed) % s.w, y = rand_r(&seed) % s.h;
            int aw = run == 0 ? s.w - x : rand_r(&seed) % (s.w - x + 1);
            int ah = run == 0 ? s.h - y : rand_r(&seed) % (s.h - y + 1);
            if (run == 0) x = y = 0, aw = s.w, ah = s.h;
            Yuv8Region r = makeRegion(s.w, s.h, x, y, aw, ah);
            int start = rand_r(&seed) % 5, span = 1 + rand_r(&seed) % 400;
            int position = rand_r(&seed) % (span + 3) - 1;
            int reverse = rand_r(&seed) % 2, writeSecond = rand_r(&seed) % 2;
            alphaSettings.writeSecond = writeSecond;
            Pic dest = randomPic(s.w, s.h, &seed);
            std::vector<uint8_t> expected = dest.buf;
            alpharef::compose(cache, in.buf.data(), out.buf.data(), expected.data(), s.w, s.h, x,
                              y, x + aw, y + ah, start, start + span, position, reverse,
                              writeSecond);
            ASSERT_EQ(0, alphaEffect(start, start + span, position, &in.f, &out.f, &dest.f, &r,
                                     reverse, yuv8SimdLevel()));
            ASSERT_TRUE(expected == dest.buf)
                << s.w << "x" << s.h << " region " << x << "," << y << " " << aw << "x" << ah
                << " span " << span << " pos " << position << " rev " << reverse;
        }
    }
}

// Drawn into the outgoing picture's own buffer, as the operator does, the
// picture the host gets back is the one drawn into a scratch copy of the
// outgoing area and written back: both masks kinds (stripes mix most
// groups, a ramp gives runs of copied and skipped groups), both directions,
// with and without the second picture, areas that start and end inside
// pairs and groups, positions before, in and past the span.
TEST_F(Alpha, InPlaceMatchesScratch) {
    unsigned seed = 4242;
    std::vector<uint8_t> stripes(MN), ramp(MN);
    for (auto& v : stripes) v = (uint8_t)(rand_r(&seed) & 255);
    for (int k = 0; k < MN; ++k) ramp[k] = (uint8_t)(k % MW * 255 / (MW - 1));
    struct Area {
        int w, h, x, y, aw, ah;
    } areas[] = {{96, 6, 0, 0, 96, 6}, {96, 6, 3, 1, 77, 4}, {96, 6, 17, 0, 63, 6},
                 {64, 4, 5, 1, 1, 2},  {64, 4, 2, 0, 13, 4}, {128, 3, 1, 0, 127, 3},
                 {96, 6, 4, 2, 62, 3}};
    std::vector<Yuv8Level> levels = fastLevels();
    levels.insert(levels.begin(), YUV8_PLAIN);
    for (const std::vector<uint8_t>* mask : {&stripes, &ramp})
        for (const Area& g : areas) {
            alphaRelease();
            Pic in = randomPic(g.w, g.h, &seed), out = randomPic(g.w, g.h, &seed);
            const Yuv8Region r = makeRegion(g.w, g.h, g.x, g.y, g.aw, g.ah);
            for (Yuv8Level level : levels)
                for (int reverse = 0; reverse < 2; ++reverse)
                    for (int writeSecond = 0; writeSecond < 2; ++writeSecond)
                        for (int position : {-1, 0, 3, 7, 12}) {
                            use(mask->data(), writeSecond);
                            InPlaceResult got = inPlaceCompare(
                                out.buf, g.w, g.h, r, true,
                                [&](const Yuv8Frame* f0, Yuv8Frame* dest) {
                                    return alphaEffect(0, 12, position, &in.f, f0, dest, &r,
                                                       reverse, level);
                                });
                            ASSERT_EQ(got.scratchResult, 0);
                            ASSERT_EQ(got.directResult, 0);
                            int diff = -1;
                            for (size_t k = 0; k < got.direct.size() && diff < 0; ++k)
                                if (got.direct[k] != got.viaScratch[k]) diff = (int)k;
                            ASSERT_EQ(diff, -1)
                                << levelName(level) << " " << g.w << "x" << g.h << " area "
                                << g.x << "," << g.y << " " << g.aw << "x" << g.ah << " pos "
                                << position << " rev " << reverse << " second " << writeSecond
                                << (mask == &ramp ? " ramp" : " stripes");
                        }
        }
}

// ---- the cache ----------------------------------------------------------

// Two masks that give different caches: which one a render shows tells
// whether the cache was rebuilt.
TEST_F(Alpha, CacheIsKeptPerPixelCountAndRebuiltOtherwise) {
    std::vector<uint8_t> dark(MN, 0), bright(MN, 255);
    use(dark.data(), 0);
    auto render = [&](int w, int h) {
        Pic in = makePic(w, h, 200, 128, 128), out = makePic(w, h, 50, 128, 128);
        Pic dest = makePic(w, h, 77, 128, 128);
        Yuv8Region r = makeRegion(w, h, 0, 0, w, h);
        EXPECT_EQ(0, alphaEffect(0, 25, 12, &in.f, &out.f, &dest.f, &r, 0, yuv8SimdLevel()));
        return (int)dest.buf[w * h - 1];  // 200: built from dark, 77: bright
    };
    EXPECT_EQ(200, render(720, 576));
    testMask = bright.data();
    EXPECT_EQ(200, render(720, 576));  // same size: reused
    EXPECT_EQ(200, render(576, 720));  // same pixel count: reused
    EXPECT_EQ(77, render(720, 288));   // another count: rebuilt
    testMask = dark.data();
    EXPECT_EQ(77, render(720, 288));
    alphaRelease();                    // emptied: the next render rebuilds
    EXPECT_EQ(200, render(720, 288));
    alphaRelease();
    alphaRelease();                    // releasing an empty cache is harmless
}

// A small region first, then the whole picture of the same size: the
// cache must hold values for pixels the first region did not cover, and
// only region pixels change, anchored to the full picture.
TEST_F(Alpha, RegionsShareOneCacheAnchoredToThePicture) {
    unsigned seed = 99;
    std::vector<uint8_t> mask(MN);
    for (auto& v : mask) v = (uint8_t)(rand_r(&seed) & 255);
    use(mask.data(), 1);
    const int w = 352, h = 288;
    std::vector<uint8_t> cache = alpharef::resample(mask.data(), w, h);
    Pic in = randomPic(w, h, &seed), out = randomPic(w, h, &seed);
    struct Area {
        int x, y, aw, ah;
    } areas[] = {{100, 50, 17, 9}, {0, 0, w, h}, {351, 287, 1, 1}, {3, 0, 5, h}};
    for (const Area& a : areas) {
        Pic dest = randomPic(w, h, &seed);
        std::vector<uint8_t> expected = dest.buf;
        alpharef::compose(cache, in.buf.data(), out.buf.data(), expected.data(), w, h, a.x, a.y,
                          a.x + a.aw, a.y + a.ah, 0, 60, 31, 0, 1);
        Yuv8Region r = makeRegion(w, h, a.x, a.y, a.aw, a.ah);
        ASSERT_EQ(0, alphaEffect(0, 60, 31, &in.f, &out.f, &dest.f, &r, 0, yuv8SimdLevel()));
        ASSERT_TRUE(expected == dest.buf) << a.x << "," << a.y << " " << a.aw << "x" << a.ah;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (x < a.x || x >= a.x + a.aw || y < a.y || y >= a.y + a.ah) {
                    ASSERT_EQ(expected[y * w + x], dest.buf[y * w + x]);
                }
    }
}

}  // namespace
