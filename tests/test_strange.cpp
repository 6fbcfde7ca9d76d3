// The Strange effect against a per-pixel reference of its direction table,
// and the boundary rows and columns the advances give.
#include <gtest/gtest.h>

#include <limits.h>

#include <random>
#include <string>

#include "effects/effects.h"
#include "tests/support/inplace.h"
#include "tests/support/levels.h"
#include "tests/support/picture.h"

namespace {

int refAdvance(int extent, int length, int position) {
    int n = length + 2;
    int v = (extent - 1) * (position + 1) / n;
    return v <= 0 ? 1 : v;
}

// Each output pixel of the region from the source pixel the direction table
// names; pixels are written row by row, left to right, so the right pixel of
// a chroma pair decides it, as in every direction of the effect.
void refStrange(Pic& in, Pic& out, const Yuv8Region& r, int length, int position, int dir) {
    const int w = r.w, h = r.h;
    const int a = refAdvance(h, length, position), b = refAdvance(w, length, position);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int sx = x, sy = y;
            switch (dir) {
            case 1: sx = x <= b ? x : b; break;
            case 2: sy = y <= a ? y : a; break;
            case 3: sx = x <= w - b ? w - b : x; break;
            default: sy = y <= h - a ? h - a : y; break;
            }
            out.copyFrom(in, r.x0 + sx, r.y0 + sy, r.x0 + x, r.y0 + y);
        }
}

struct StrangeRun {
    Pic in, out;
    Yuv8Region r;
    StrangeRun(int pw, int ph, int x, int y, int w, int h)
        : in(pw, ph), out(pw, ph), r(makeRegion(pw, ph, x, y, w, h)) {
        in.pattern(21);
        out.pattern(22);
    }
    int effect(int length, int position, int dir) {
        Yuv8Frame fi = in.frame(), fo = out.frame();
        return strangeEffect(0, length, position, &fi, &fo, &r, dir, yuv8SimdLevel());
    }
};

TEST(Strange, AdvancesFor720x576AndLength25) {
    EXPECT_EQ(21, refAdvance(576, 25, 0));
    EXPECT_EQ(26, refAdvance(720, 25, 0));
    EXPECT_EQ(532, refAdvance(576, 25, 24));
    EXPECT_EQ(665, refAdvance(720, 25, 24));
}

// Boundary rows and columns read off the picture: direction 0 at position 0
// smears row 555 over rows 0..555; direction 3 at position 24 smears column
// 55 over columns 0..55; 2 and 1 smear row 21 and column 665 the other way.
TEST(Strange, BoundariesFor720x576AndLength25) {
    struct { int dir, pos, boundary; bool rows, before; } cases[] = {
        {0, 0, 555, true, true},
        {0, 24, 44, true, true},
        {2, 0, 21, true, false},
        {2, 24, 532, true, false},
        {1, 0, 26, false, false},
        {1, 24, 665, false, false},
        {3, 0, 694, false, true},
        {3, 24, 55, false, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE("direction " + std::to_string(c.dir) + " at " + std::to_string(c.pos));
        StrangeRun run(720, 576, 0, 0, 720, 576);
        ASSERT_EQ(0, run.effect(25, c.pos, c.dir));
        for (int y = 0; y < 576; y += 5)
            for (int x = 0; x < 720; x += 3) {
                int sx = x, sy = y;
                if (c.rows) {
                    if (c.before ? y <= c.boundary : y >= c.boundary) sy = c.boundary;
                } else {
                    if (c.before ? x <= c.boundary : x >= c.boundary) sx = c.boundary;
                }
                ASSERT_EQ(run.in.Y(sx, sy), run.out.Y(x, y)) << x << "," << y;
            }
        Pic want = run.out;
        refStrange(run.in, want, run.r, 25, c.pos, c.dir);
        EXPECT_EQ(want.buf, run.out.buf);
    }
}

TEST(Strange, EveryDirectionMatchesReference) {
    struct { const char* what; int pw, ph, x, y, w, h; } geometries[] = {
        {"region inside a larger picture", 64, 32, 16, 3, 40, 20},
        {"one row", 48, 6, 16, 2, 32, 1},
        {"one column", 48, 6, 17, 1, 1, 4},
        {"two by two", 32, 4, 16, 1, 2, 2},
        {"empty", 32, 4, 16, 1, 0, 3},
    };
    struct { int length, pos; } steps[] = {
        {25, 0}, {25, 1}, {25, 12}, {25, 24}, {25, 25}, {25, 40}, {25, -3},
        {1, 0}, {3, 2}, {100, 57}, {0, 0}, {-1, 0}, {-5, -7},
    };
    for (auto& g : geometries)
        for (auto& s : steps)
            for (int dir = 0; dir < 4; dir++) {
                SCOPED_TRACE(std::string(g.what) + ", length " + std::to_string(s.length) +
                             " at " + std::to_string(s.pos) + ", direction " +
                             std::to_string(dir));
                StrangeRun run(g.pw, g.ph, g.x, g.y, g.w, g.h);
                Pic want = run.out, in = run.in;
                ASSERT_EQ(0, run.effect(s.length, s.pos, dir));
                refStrange(run.in, want, run.r, s.length, s.pos, dir);
                ASSERT_EQ(want.buf, run.out.buf);
                ASSERT_EQ(in.buf, run.in.buf);
            }
}

// One row high: a is 1, and the rows copy unchanged in directions 0 and 2.
TEST(Strange, OneRowRegionCopiesTheRow) {
    for (int dir : {0, 2}) {
        for (int pos : {0, 12, 24}) {
            StrangeRun run(48, 6, 16, 2, 32, 1);
            ASSERT_EQ(0, run.effect(25, pos, dir));
            for (int x = 16; x < 48; x++) {
                ASSERT_EQ(run.in.Y(x, 2), run.out.Y(x, 2)) << x;
                ASSERT_EQ(run.in.Cb(x, 2), run.out.Cb(x, 2)) << x;
                ASSERT_EQ(run.in.Cr(x, 2), run.out.Cr(x, 2)) << x;
            }
        }
    }
}

// Values the choice list cannot give draw as direction 0.
TEST(Strange, OtherValuesDrawAsDirectionZero) {
    for (int dir : {4, 7, -1, 1000}) {
        SCOPED_TRACE(dir);
        StrangeRun run(64, 32, 16, 3, 40, 20), zero(64, 32, 16, 3, 40, 20);
        ASSERT_EQ(0, run.effect(25, 6, dir));
        ASSERT_EQ(0, zero.effect(25, 6, 0));
        EXPECT_EQ(zero.out.buf, run.out.buf);
    }
}

// Length -2 leaves no divisor: the effect fails and writes nothing.
TEST(Strange, LengthMinusTwoFails) {
    for (int dir = 0; dir < 4; dir++) {
        StrangeRun run(64, 32, 16, 3, 40, 20);
        Pic before = run.out;
        EXPECT_NE(0, run.effect(-2, 0, dir));
        EXPECT_EQ(before.buf, run.out.buf);
    }
    StrangeRun run(64, 32, 16, 3, 40, 20);
    Yuv8Frame fi = run.in.frame(), fo = run.out.frame();
    EXPECT_NE(0, strangeEffect(5, 3, 1, &fi, &fo, &run.r, 0, yuv8SimdLevel()));
}

// The row form of directions 1 and 3 against the line-by-line form, on
// random pictures and areas (odd starts and widths, areas smaller than the
// picture), including boundaries outside the area and a width the row form
// does not take.
TEST(Strange, RowFormMatchesLineByLineForm) {
    std::mt19937 g(31);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
    const int widths[] = {16, 32, 48, 64, 96, 40};
    for (int iter = 0; iter < 1500; iter++) {
        const int pw = widths[in(0, 5)], ph = in(1, 12);
        const int x = in(0, pw - 1), y = in(0, ph - 1);
        StrangeRun fast(pw, ph, x, y, in(0, pw - x), in(0, ph - y));
        fast.in.pattern(iter);
        StrangeRun plain = fast;
        int length = in(-1, 60), pos = in(-3, length + 3);
        if (in(0, 19) == 0) pos = in(0, 1) ? INT_MAX - 1 : INT_MIN + 1;
        const int dir = in(0, 1) ? 1 : 3;
        Yuv8Frame fi = fast.in.frame(), fo = fast.out.frame();
        Yuv8Frame pi = plain.in.frame(), po = plain.out.frame();
        ASSERT_EQ(0, strangeEffect(0, length, pos, &fi, &fo, &fast.r, dir, yuv8SimdLevel()));
        ASSERT_EQ(0, strangeEffectPlain(0, length, pos, &pi, &po, &plain.r, dir));
        ASSERT_EQ(plain.out.buf, fast.out.buf)
            << "iteration " << iter << ": " << pw << "x" << ph << " area " << x << "," << y << " "
            << fast.r.w << "x" << fast.r.h << ", length " << length << " at " << pos
            << ", direction " << dir;
    }
}

// Drawn into input 0's own buffer, as the operator does, the picture the
// host gets back is the one drawn into a scratch picture and written back:
// every direction (and a value past them), boundaries inside and beyond the
// area, areas from odd and even columns, at every level.
TEST(Strange, InPlaceMatchesScratch) {
    std::mt19937 g(57);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
    const int widths[] = {16, 32, 48, 64, 96};
    std::vector<Yuv8Level> levels = fastLevels();
    levels.insert(levels.begin(), YUV8_PLAIN);
    for (int iter = 0; iter < 600; iter++) {
        const int pw = widths[in(0, 4)], ph = in(1, 12);
        const int x = in(0, pw - 1), y = in(0, ph - 1);
        int w = in(1, pw - x);
        if ((x & 1) && !(w & 1)) w--;  // such areas always go through scratch
        if (w == 0) continue;
        const Yuv8Region r = makeRegion(pw, ph, x, y, w, in(1, ph - y));
        Pic src(pw, ph);
        src.pattern(iter);
        const int length = in(0, 60), pos = in(-3, length + 3), dir = in(0, 4);
        for (Yuv8Level level : levels) {
            InPlaceResult got = inPlaceCompare(
                src.buf, pw, ph, r, false, [&](const Yuv8Frame* f0, Yuv8Frame* out) {
                    return strangeEffect(0, length, pos, f0, out, &r, dir, level);
                });
            ASSERT_EQ(got.scratchResult, 0);
            ASSERT_EQ(got.directResult, 0);
            ASSERT_TRUE(got.direct == got.viaScratch)
                << levelName(level) << " iteration " << iter << ": " << pw << "x" << ph
                << " area " << x << "," << y << " " << r.w << "x" << r.h << ", length "
                << length << " at " << pos << ", direction " << dir;
        }
    }
}

}  // namespace
