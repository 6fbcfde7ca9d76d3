// The row copies and XTC's table form against the per-pixel rules they
// replace, on random pictures and random areas: odd starts and ends, areas
// of one column or one row, empty areas, areas smaller than the picture.
#include <gtest/gtest.h>

#include <stdint.h>

#include <random>
#include <vector>

#include "core/operator.h"
#include "effects/effects.h"
#include "yuv8/yuv8.h"

namespace {

struct Area {
    int width, height, x, y, w, h;
};

// Hand-picked areas that hit every partial-group case, then random ones.
std::vector<Area> areas(unsigned seed, int randomCount) {
    std::vector<Area> a = {
        {16, 1, 0, 0, 16, 1},  {16, 2, 1, 0, 1, 2},   {32, 3, 3, 1, 2, 1},  {32, 3, 15, 0, 2, 3},
        {32, 2, 16, 0, 16, 2}, {48, 4, 7, 1, 33, 2},  {48, 4, 8, 0, 32, 4}, {64, 5, 0, 0, 0, 5},
        {64, 5, 5, 2, 7, 0},   {64, 5, 63, 0, 1, 5},  {80, 6, 2, 1, 77, 4}, {80, 6, 1, 0, 79, 6},
        {96, 3, 17, 0, 14, 3}, {720, 4, 3, 1, 701, 2},
        // Whole rows, copied as blocks: all rows, a band, one row.
        {48, 6, 0, 0, 48, 6},  {48, 6, 0, 2, 48, 3},  {720, 5, 0, 4, 720, 1},
    };
    std::mt19937 rng(seed);
    for (int k = 0; k < randomCount; k++) {
        Area r;
        r.width = 16 * (1 + (int)(rng() % 12));
        r.height = 1 + (int)(rng() % 9);
        r.x = (int)(rng() % r.width);
        r.w = (int)(rng() % (r.width - r.x + 1));
        r.y = (int)(rng() % r.height);
        r.h = (int)(rng() % (r.height - r.y + 1));
        a.push_back(r);
    }
    return a;
}

std::vector<uint8_t> noise(int w, int h, std::mt19937* rng) {
    std::vector<uint8_t> b((size_t)yuv8FrameSize(w, h));
    for (uint8_t& v : b) v = (uint8_t)(*rng)();
    return b;
}

Yuv8Region regionOf(const Area& a) {
    HostImage im = {};
    im.width = (int16_t)a.width;
    im.height = (int16_t)a.height;
    im.x = (int16_t)a.x;
    im.y = (int16_t)a.y;
    im.w = (int16_t)a.w;
    im.h = (int16_t)a.h;
    Yuv8Region r;
    regionFromImage(&r, &im);
    return r;
}

std::string describe(const Area& a) {
    return std::to_string(a.width) + "x" + std::to_string(a.height) + " area " +
           std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(a.w) + "x" +
           std::to_string(a.h);
}

TEST(SpeedPaths, CopyRegionWritesWhatThePixelRuleWrites) {
    std::mt19937 rng(11);
    for (const Area& a : areas(1, 300)) {
        std::vector<uint8_t> src = noise(a.width, a.height, &rng);
        std::vector<uint8_t> fast = noise(a.width, a.height, &rng), plain = fast;
        Yuv8Frame s = {src.data(), a.width, a.height};
        Yuv8Frame f = {fast.data(), a.width, a.height};
        Yuv8Frame p = {plain.data(), a.width, a.height};
        Yuv8Region r = regionOf(a);
        yuv8CopyRegion(&s, &f, &r);
        yuv8CopyRegionPlain(&s, &p, &r);
        ASSERT_EQ(fast, plain) << describe(a);
    }
}

TEST(SpeedPaths, WriteBackWritesWhatThePixelRuleWrites) {
    std::mt19937 rng(12);
    for (const Area& a : areas(2, 300)) {
        std::vector<uint8_t> src = noise(a.width, a.height, &rng);
        std::vector<uint8_t> fast = noise(a.width, a.height, &rng), plain = fast;
        Yuv8Frame s = {src.data(), a.width, a.height};
        HostImage fi = {}, pi = {};
        fi.data = fast.data();
        fi.width = (int16_t)a.width;
        fi.height = (int16_t)a.height;
        fi.x = (int16_t)a.x;
        fi.y = (int16_t)a.y;
        fi.w = (int16_t)a.w;
        fi.h = (int16_t)a.h;
        pi = fi;
        pi.data = plain.data();
        copyAreaToImage(&s, &fi);
        copyAreaToImagePlain(&s, &pi);
        ASSERT_EQ(fast, plain) << describe(a);
    }
}

// Two frames over one buffer: with equal heights the copy changes nothing,
// with different heights the chroma planes lie apart and the rule moves
// chroma from one to the other.
TEST(SpeedPaths, CopyRegionWithinOneBufferFollowsTheRule) {
    std::mt19937 rng(14);
    const int heights[][2] = {{6, 6}, {6, 4}, {4, 6}};
    for (const auto& hs : heights) {
        const int w = 32, big = hs[0] > hs[1] ? hs[0] : hs[1];
        std::vector<uint8_t> fast = noise(w, big, &rng), plain = fast, before = fast;
        Yuv8Region r = regionOf({w, 4, 3, 1, 26, 3});
        Yuv8Frame fs = {fast.data(), w, hs[0]}, fd = {fast.data(), w, hs[1]};
        Yuv8Frame ps = {plain.data(), w, hs[0]}, pd = {plain.data(), w, hs[1]};
        yuv8CopyRegion(&fs, &fd, &r);
        yuv8CopyRegionPlain(&ps, &pd, &r);
        EXPECT_EQ(fast, plain) << hs[0] << " " << hs[1];
        if (hs[0] == hs[1]) {
            EXPECT_EQ(fast, before);
        }
    }
}

// The write-back and the region copy differ on odd areas: the write-back
// takes only the pairs of columns x, x + 2, ..., so an area from column 3 to
// 4 leaves the pair of columns 4 and 5 alone.
TEST(SpeedPaths, WriteBackLeavesThePairOfAnOddAreasLastColumn) {
    const int w = 16, h = 1;
    std::vector<uint8_t> src((size_t)yuv8FrameSize(w, h), 200), dst(src.size(), 7);
    Yuv8Frame s = {src.data(), w, h};
    HostImage im = {};
    im.data = dst.data();
    im.width = w;
    im.height = h;
    im.x = 3;
    im.w = 2;
    im.h = 1;
    copyAreaToImage(&s, &im);
    const int c = w * h;
    EXPECT_EQ(dst[3], 200);
    EXPECT_EQ(dst[4], 200);
    EXPECT_EQ(dst[5], 7);
    EXPECT_EQ(dst[c + 1], 200);  // pair of columns 2, 3
    EXPECT_EQ(dst[c + 9], 200);
    EXPECT_EQ(dst[c + 2], 7);  // pair of columns 4, 5
    EXPECT_EQ(dst[c + 10], 7);

    std::vector<uint8_t> dst2(src.size(), 7);
    Yuv8Frame d = {dst2.data(), w, h};
    Yuv8Region r = regionOf({w, h, 3, 0, 2, 1});
    yuv8CopyRegion(&s, &d, &r);
    EXPECT_EQ(dst2[c + 2], 200);
    EXPECT_EQ(dst2[c + 10], 200);
}

// XTC over pictures with every chroma value present, for each curve and
// positions across the transition, short and long.
TEST(SpeedPaths, XtcTablesGiveThePixelRulesPictures) {
    std::mt19937 rng(13);
    struct Timing {
        int end, position;
    };
    const Timing timings[] = {{10, 0}, {10, 4}, {10, 5}, {10, 9}, {1000, 0}, {49, 24}, {7, 3}};
    int n = 0;
    for (const Area& a : areas(3, 40)) {
        std::vector<uint8_t> in1 = noise(a.width, a.height, &rng);
        std::vector<uint8_t> in0 = noise(a.width, a.height, &rng);
        Yuv8Frame f1 = {in1.data(), a.width, a.height};
        Yuv8Frame f0 = {in0.data(), a.width, a.height};
        Yuv8Region r = regionOf(a);
        const Timing& t = timings[n % 7];
        int mode = n % 3;
        n++;
        std::vector<uint8_t> fast = noise(a.width, a.height, &rng), plain = fast;
        Yuv8Frame ff = {fast.data(), a.width, a.height};
        Yuv8Frame pf = {plain.data(), a.width, a.height};
        int rf = xtcEffect(0, t.end, t.position, &f1, &f0, &ff, &r, mode, yuv8SimdLevel());
        int rp = xtcEffectPlain(0, t.end, t.position, &f1, &f0, &pf, &r, mode);
        ASSERT_EQ(rf, rp);
        ASSERT_EQ(fast, plain) << describe(a) << " mode " << mode << " position " << t.position
                               << " of " << t.end;
    }
}

// Every luma and chroma combination that reaches the conversions: one
// picture holding all 256 x 256 (Cb, Cr) pairs with varied luma, both inputs.
TEST(SpeedPaths, XtcTablesCoverEverySampleValue) {
    const int w = 512, h = 256;
    std::vector<uint8_t> in1((size_t)yuv8FrameSize(w, h)), in0(in1.size());
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int i = y * w + x;
            in1[i] = (uint8_t)(x * 7 + y);
            in0[i] = (uint8_t)(255 - x - y * 3);
            int cb = yuv8CbIndex(w, h, i);
            in1[cb] = (uint8_t)(x >> 1);
            in1[cb + 8] = (uint8_t)y;
            in0[cb] = (uint8_t)y;
            in0[cb + 8] = (uint8_t)(255 - (x >> 1));
        }
    Yuv8Frame f1 = {in1.data(), w, h}, f0 = {in0.data(), w, h};
    Yuv8Region r = regionOf({w, h, 0, 0, w, h});
    for (int mode = 0; mode < 3; mode++)
        for (int pos : {0, 3, 5, 8}) {
            std::vector<uint8_t> fast(in1.size(), 0), plain(in1.size(), 0);
            Yuv8Frame ff = {fast.data(), w, h}, pf = {plain.data(), w, h};
            xtcEffect(0, 10, pos, &f1, &f0, &ff, &r, mode, yuv8SimdLevel());
            xtcEffectPlain(0, 10, pos, &f1, &f0, &pf, &r, mode);
            ASSERT_EQ(fast, plain) << "mode " << mode << " position " << pos;
        }
}

}  // namespace
