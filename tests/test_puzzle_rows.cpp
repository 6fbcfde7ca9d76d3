// Puzzle's row form against its per-pixel rule: random pictures, masks,
// areas (odd starts and widths, areas smaller than the picture) and
// thresholds on both sides of every rank.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <vector>

#include "core/operator.h"
#include "effects/effects.h"
#include "tests/support/inplace.h"
#include "tests/support/levels.h"

namespace {

struct Pic {
    std::vector<uint8_t> buf;
    Yuv8Frame frame;
};

Pic randomPic(int w, int h, unsigned* seed) {
    Pic p;
    p.buf.resize((size_t)yuv8FrameSize(w, h));
    for (auto& b : p.buf) b = (uint8_t)(rand_r(seed) & 255);
    p.frame = {p.buf.data(), w, h};
    return p;
}

Yuv8Region regionOf(int w, int h, int x, int y, int aw, int ah) {
    HostImage img = {nullptr, (int16_t)w, (int16_t)h, (int16_t)x, (int16_t)y,
                     (int16_t)aw, (int16_t)ah};
    Yuv8Region r;
    regionFromImage(&r, &img);
    return r;
}

class PuzzleRows : public ::testing::Test {
protected:
    void SetUp() override { puzzleRelease(); }
    void TearDown() override { puzzleRelease(); }
};

TEST_F(PuzzleRows, RowFormMatchesThePerPixelRule) {
    unsigned seed = 4242;
    struct Size {
        int w, h;
    } sizes[] = {{720, 576}, {64, 40}, {16, 5}, {1920, 20}, {100, 30}};  // 100: not 16-wide
    // Pairs whose two pixels fall on either side of the threshold, met
    // inside whole 16-pixel groups.
    int split = 0;
    for (const Size& s : sizes) {
        Pic in0 = randomPic(s.w, s.h, &seed), in1 = randomPic(s.w, s.h, &seed);
        for (int run = 0; run < 20; ++run) {
            int x = rand_r(&seed) % s.w, y = rand_r(&seed) % s.h;
            int aw = 1 + rand_r(&seed) % (s.w - x), ah = 1 + rand_r(&seed) % (s.h - y);
            if (run == 0) x = y = 0, aw = s.w, ah = s.h;
            if (run == 1) x = 1, y = 0, aw = s.w - 2, ah = s.h;
            const Yuv8Region r = regionOf(s.w, s.h, x, y, aw, ah);
            const int nc = 2 + rand_r(&seed) % 19, nr = 2 + rand_r(&seed) % 19;
            const int end = 1 + rand_r(&seed) % 120, position = rand_r(&seed) % (end + 8) - 4;
            Pic fast = randomPic(s.w, s.h, &seed), plain = fast;
            plain.frame.data = plain.buf.data();
            // The mask of this area and grid, then made random in every
            // pixel so that pieces meet at every column.
            ASSERT_EQ(0, puzzleEffectPlain(0, end, position, &in1.frame, &in0.frame, &plain.frame,
                                           &r, nc, nr));
            if (run % 2)
                for (int k = 0; k < aw * ah; ++k) puzzleCache.mask[k] = (uint8_t)rand_r(&seed);
            plain.buf = fast.buf;
            ASSERT_EQ(0, puzzleEffect(0, end, position, &in1.frame, &in0.frame, &fast.frame, &r, nc,
                                      nr, yuv8SimdLevel()));
            ASSERT_EQ(0, puzzleEffectPlain(0, end, position, &in1.frame, &in0.frame, &plain.frame,
                                           &r, nc, nr));
            ASSERT_TRUE(fast.buf == plain.buf)
                << s.w << "x" << s.h << " area " << x << "," << y << " " << aw << "x" << ah
                << " grid " << nc << "x" << nr << " L " << end << " p " << position;
            const int t = (255 * (end - position) + 510) / (end + 2);
            for (int yy = 0; yy < ah; ++yy)
                for (int g = (x + 15) & ~15; g + 16 <= x + aw; g += 2) {
                    const uint8_t* m = puzzleCache.mask + yy * aw + (g - x);
                    split += (m[0] < t) != (m[1] < t);
                }
        }
    }
    EXPECT_GT(split, 1000);
}

// Drawn into input 0's own buffer, as the operator does, the picture the
// host gets back is the one drawn into a scratch copy of input 0's area and
// written back: random ranks, so that pairs split at every column, areas
// with odd starts and ends, thresholds below, among and above the ranks.
TEST_F(PuzzleRows, InPlaceMatchesScratch) {
    unsigned seed = 99;
    struct Size {
        int w, h;
    } sizes[] = {{64, 40}, {16, 5}, {720, 8}};
    std::vector<Yuv8Level> levels = fastLevels();
    levels.insert(levels.begin(), YUV8_PLAIN);
    for (const Size& s : sizes) {
        Pic in0 = randomPic(s.w, s.h, &seed), in1 = randomPic(s.w, s.h, &seed);
        for (int run = 0; run < 12; ++run) {
            int x = rand_r(&seed) % s.w, y = rand_r(&seed) % s.h;
            int aw = 1 + rand_r(&seed) % (s.w - x), ah = 1 + rand_r(&seed) % (s.h - y);
            if (run == 0) x = y = 0, aw = s.w, ah = s.h;
            if ((x & 1) && !(aw & 1)) aw--;  // such areas always go through scratch
            if (aw == 0) aw = 1;
            const Yuv8Region r = regionOf(s.w, s.h, x, y, aw, ah);
            for (int position : {-3, 2, 7, 30}) {
                for (Yuv8Level level : levels) {
                    puzzleRelease();
                    auto draw = [&](const Yuv8Frame* f0, Yuv8Frame* out) {
                        int result = puzzleEffect(0, 24, position, &in1.frame, f0, out, &r, 4, 3,
                                                  level);
                        return result;
                    };
                    // Random ranks in the cached mask, the same for both draws.
                    Pic scratch = randomPic(s.w, s.h, &seed);
                    ASSERT_EQ(0, draw(&in0.frame, &scratch.frame));
                    for (int k = 0; k < aw * ah; ++k)
                        puzzleCache.mask[k] = (uint8_t)rand_r(&seed);
                    InPlaceResult got = inPlaceCompare(in0.buf, s.w, s.h, r, true, draw);
                    ASSERT_EQ(got.scratchResult, 0);
                    ASSERT_EQ(got.directResult, 0);
                    ASSERT_TRUE(got.direct == got.viaScratch)
                        << levelName(level) << " " << s.w << "x" << s.h << " area " << x << ","
                        << y << " " << aw << "x" << ah << " p " << position;
                }
            }
        }
    }
}

}  // namespace
