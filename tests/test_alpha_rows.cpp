// The engine's row form against its per-pixel rule: random pictures, masks,
// areas (odd starts and widths, areas smaller than the picture) and
// positions, under both settings of what is written above the band.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "effects/effects.h"
#include "tests/alpha_pictures.h"
#include "tests/alpha_reference.h"
#include "yuv8/yuv8.h"

namespace {


// 0 first picture, 1 mix, 2 above the band.
int classOf(int m, int t, int band) { return m < t ? 0 : m < t + band ? 1 : 2; }

// The row form at each vector level.
class AlphaRows : public ::testing::TestWithParam<Yuv8Level> {
protected:
    const uint8_t* held = 0;
    AlphaSettings saved = alphaSettings;
    void SetUp() override { alphaRelease(); }
    void TearDown() override {
        alphaRelease();
        alphaSettings = saved;
    }
};

TEST_P(AlphaRows, RowFormMatchesThePerPixelRule) {
    const Yuv8Level level = GetParam();
    if (level > yuv8SimdLevel()) GTEST_SKIP() << "no AVX2 here";
    unsigned seed = 777;
    // Smooth runs with noise, so that pairs straddle every class boundary
    // and whole groups of one class neighbour mixed ones; and bytes at
    // random, so that nearly every group is mixed.
    std::vector<uint8_t> masks[2];
    for (int k = 0; k < alpharef::MN; ++k) {
        masks[0].push_back((uint8_t)((k * 3 + (rand_r(&seed) & 31)) & 255));
        masks[1].push_back((uint8_t)(rand_r(&seed) & 255));
    }
    alphaSettings.mask = &held;
    struct Size {
        int w, h;
    } sizes[] = {{720, 576}, {64, 40}, {16, 3}, {1920, 24}, {48, 600}, {100, 30}};  // 100: not a multiple of 16
    // Pairs of classes (even pixel, odd pixel) met inside whole groups.
    bool seen[2][3][3] = {};
    for (const std::vector<uint8_t>& mask : masks) {
        for (const Size& s : sizes) {
            held = mask.data();
            alphaRelease();
            const std::vector<uint8_t> cache = alpharef::resample(mask.data(), s.w, s.h);
            Pic in = randomPic(s.w, s.h, &seed), out = randomPic(s.w, s.h, &seed);
            for (int run = 0; run < 24; ++run) {
                int x = rand_r(&seed) % s.w, y = rand_r(&seed) % s.h;
                int aw = rand_r(&seed) % (s.w - x + 1), ah = rand_r(&seed) % (s.h - y + 1);
                if (run == 0) x = y = 0, aw = s.w, ah = s.h;
                if (run == 1) x = 1, y = 0, aw = s.w - 2, ah = s.h;
                const Yuv8Region r = makeRegion(s.w, s.h, x, y, aw, ah);
                const int spans[] = {1, 2, 3, 7, 25, 100, 255, 256, 1000};
                const int span = spans[rand_r(&seed) % 9], start = rand_r(&seed) % 4 - 1;
                const int position = rand_r(&seed) % (span + 3) - 1;
                const int reverse = rand_r(&seed) % 2, writeSecond = rand_r(&seed) % 2;
                alphaSettings.writeSecond = writeSecond;
                Pic fast = randomPic(s.w, s.h, &seed);
                Pic plain = fast;
                plain.f.data = plain.buf.data();
                ASSERT_EQ(0, alphaEffect(start, start + span, position, &in.f, &out.f, &fast.f, &r,
                                         reverse, level));
                ASSERT_EQ(0, alphaEffectPlain(start, start + span, position, &in.f, &out.f,
                                              &plain.f, &r, reverse));
                ASSERT_TRUE(fast.buf == plain.buf)
                    << s.w << "x" << s.h << " area " << x << "," << y << " " << aw << "x" << ah
                    << " span " << span << " pos " << position << " rev " << reverse << " second "
                    << writeSecond;
                const int band = 255 / span;
                const int p = reverse ? span - position : position;
                const int t = 255 * p / span;
                for (int yy = y; yy < y + ah; ++yy)
                    for (int g = (x + 15) & ~15; g + 16 <= x + aw; g += 16)
                        for (int k = g; k < g + 16; k += 2)
                            seen[writeSecond][classOf(cache[yy * s.w + k], t, band)]
                                [classOf(cache[yy * s.w + k + 1], t, band)] = true;
            }
        }
    }
    for (int ws = 0; ws < 2; ++ws)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                EXPECT_TRUE(seen[ws][a][b]) << "setting " << ws << " pair " << a << "/" << b;
}

INSTANTIATE_TEST_SUITE_P(Levels, AlphaRows, ::testing::Values(YUV8_SSE2, YUV8_AVX2));

}  // namespace
