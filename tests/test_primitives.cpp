// Horizontal runs, row and column copies, the column stretch and the fill.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/picture.h"
#include "yuv8/yuv8.h"

namespace {

typedef void (*LineFn)(const Yuv8Frame*, const Yuv8Frame*, int, int, int, int, int);

// The run copied pixel by pixel in the given order, straight from the rule:
// a pixel is copied only when both columns lie inside their frames.
void refLine(Pic& s, Pic& d, int sx0, int sy, int sx1, int dx, int dy, bool backward) {
    if (sy < 0 || sy >= s.h || dy < 0 || dy >= d.h) return;
    int n = sx1 - sx0 + 1;
    for (int j = 0; j < n; j++) {
        int k = backward ? n - 1 - j : j;
        int xs = sx0 + k, xd = dx + k;
        if (xs >= 0 && xs < s.w && xd >= 0 && xd < d.w) d.copyFrom(s, xs, sy, xd, dy);
    }
}

struct LineCase {
    const char* what;
    int sx0, sy, sx1, dx, dy;
};

// Source 32 x 4 and destination 48 x 6, so each side's own size counts.
TEST(Primitives, LineRunsClipPerPixelAndGuardRows) {
    const LineCase cases[] = {
        {"source row above", 0, -1, 9, 0, 2},
        {"source row at source height", 0, 4, 9, 0, 2},
        {"destination row above", 0, 1, 9, 0, -1},
        {"destination row at destination height", 0, 1, 9, 0, 6},
        {"destination row valid only in the destination", 0, 1, 9, 0, 5},
        {"negative destination column", 0, 1, 9, -3, 2},
        {"source beyond its right edge", 26, 2, 35, 0, 0},
        {"negative source column", -2, 3, 3, 10, 1},
        {"destination beyond its right edge", 0, 0, 31, 40, 3},
        {"empty run", 5, 1, 4, 0, 2},
        {"whole row", 0, 3, 31, 16, 4},
    };
    for (const LineCase& c : cases) {
        for (int backward = 0; backward < 2; backward++) {
            SCOPED_TRACE(std::string(c.what) + (backward ? " backward" : " forward"));
            Pic s(32, 4), d(48, 6), want(48, 6);
            s.pattern(1);
            d.pattern(2);
            want = d;
            Yuv8Frame sf = s.frame(), df = d.frame();
            LineFn fn = backward ? yuv8CopyLineBackward : yuv8CopyLineForward;
            fn(&sf, &df, c.sx0, c.sy, c.sx1, c.dx, c.dy);
            refLine(s, want, c.sx0, c.sy, c.sx1, c.dx, c.dy, backward);
            EXPECT_EQ(want.buf, d.buf);
        }
    }
}

TEST(Primitives, LineRunAnchors) {
    Pic s(32, 4), d(48, 6);
    s.pattern(3);
    d.fill(0);
    Yuv8Frame sf = s.frame(), df = d.frame();
    // Starting at column -3: source columns 3..9 land at 0..6.
    yuv8CopyLineForward(&sf, &df, 0, 1, 9, -3, 2);
    for (int x = 0; x < 7; x++) EXPECT_EQ(s.Y(x + 3, 1), d.Y(x, 2)) << x;
    EXPECT_EQ(0, d.Y(7, 2));
    // Forward: the right pixel of a pair writes last. Destination pair
    // (0, 1) holds source columns 3 and 4; column 4's pair is (4, 5).
    EXPECT_EQ(s.Cb(4, 1), d.Cb(0, 2));
    EXPECT_EQ(s.Cr(4, 1), d.Cr(0, 2));
    d.fill(0);
    yuv8CopyLineBackward(&sf, &df, 0, 1, 9, -3, 2);
    // Backward: the left pixel writes last; column 3's pair is (2, 3).
    EXPECT_EQ(s.Cb(3, 1), d.Cb(0, 2));
    EXPECT_EQ(s.Cr(3, 1), d.Cr(0, 2));
    // Chroma is placed by the destination's own width.
    EXPECT_EQ(s.Cb(9, 1), d.buf[48 * 6 + 2 * 48 + 6 / 2]);
}

// A run moved within one frame by s pixels, region-relative: luma takes
// the old value s columns to the left; each pair takes the pair of the
// source pixel that was written last into it.
TEST(Primitives, InPlaceMovesBothDirections) {
    const int shifts[] = {1, -1, 2, -2, 5, -5, 31, -31};
    for (int s : shifts) {
        SCOPED_TRACE(s);
        Pic p(48, 3);
        p.pattern(4);
        Pic old = p;
        Yuv8Region r = makeRegion(48, 3, 16, 1, 32, 1);
        Yuv8Frame f = p.frame();
        const int W = 32, x0 = 16, y = 1;
        if (s > 0)
            yuv8CopyLineInRegion(&f, &f, &r, 0, 0, W - 1 - s, s, 0);
        else
            yuv8CopyLineInRegion(&f, &f, &r, -s, 0, W - 1, 0, 0);
        for (int x = 0; x < 48; x++) {
            int rel = x - x0;
            bool moved = rel >= 0 && rel < W && rel - s >= 0 && rel - s < W;
            EXPECT_EQ(moved ? old.Y(x - s, y) : old.Y(x, y), p.Y(x, y)) << x;
        }
        // First and last destination columns of the run.
        const int lo = x0 + (s > 0 ? s : 0), hi = x0 + W - 1 + (s < 0 ? s : 0);
        for (int e = 0; e < 48; e += 2) {
            int from = -1;  // source column that set pair (e, e + 1)
            if (s > 0) {
                if (e >= lo && e <= hi) from = e - s;
                else if (e + 1 >= lo && e + 1 <= hi) from = e + 1 - s;
            } else {
                if (e + 1 >= lo && e + 1 <= hi) from = e + 1 - s;
                else if (e >= lo && e <= hi) from = e - s;
            }
            int want = from < 0 ? old.Cb(e, y) : old.Cb(from, y);
            EXPECT_EQ(want, p.Cb(e, y)) << "pair at " << e;
            int wantCr = from < 0 ? old.Cr(e, y) : old.Cr(from, y);
            EXPECT_EQ(wantCr, p.Cr(e, y)) << "pair at " << e;
        }
        // Other rows untouched.
        for (int x = 0; x < 48; x++) {
            EXPECT_EQ(old.Y(x, 0), p.Y(x, 0));
            EXPECT_EQ(old.Y(x, 2), p.Y(x, 2));
        }
    }
}

// The region only shifts the coordinates: the run is clipped to the frames,
// not to the region.
TEST(Primitives, LineInRegionClipsToFramesNotRegion) {
    Pic s(48, 4), d(48, 4), want(48, 4);
    s.pattern(5);
    d.pattern(6);
    want = d;
    Yuv8Region r = makeRegion(48, 4, 16, 1, 16, 1);
    Yuv8Frame sf = s.frame(), df = d.frame();
    // Region-relative columns 0..31 from region row 0 to region row 2.
    yuv8CopyLineInRegion(&sf, &df, &r, 0, 0, 31, 0, 2);
    refLine(s, want, 16, 1, 47, 16, 3, false);
    EXPECT_EQ(want.buf, d.buf);
    for (int x = 16; x < 48; x++) EXPECT_EQ(s.Y(x, 1), d.Y(x, 3));
}

struct StretchCase {
    const char* what;
    int sy0, sy1, dy0, dy1;
    std::vector<int> rows;  // region row read for each destination row, or -1
};

// Source column 3 and destination column 5 of a region at (16, 2), 16 x 8,
// in 32 x 12 pictures: rows outside the region are dropped one by one.
TEST(Primitives, StretchColumnOffsets) {
    const StretchCase cases[] = {
        {"3 to 6", 0, 2, 0, 5, {0, 0, 1, 1, 2, 2}},
        {"6 to 3", 0, 5, 0, 2, {0, 2, 4}},
        {"6 to 3 reversed source", 5, 0, 0, 2, {5, 3, 1}},
        {"3 to 3 reversed destination", 0, 2, 2, 0, {0, 1, 2}},
        {"one row", 4, 4, 7, 7, {4}},
        {"destination above the region", 0, 3, -2, 1, {-1, -1, 2, 3}},
        {"source below the region", 6, 9, 0, 3, {6, 7, -1, -1}},
        {"destination below the region", 0, 3, 6, 9, {0, 1, -1, -1}},
    };
    const int x0 = 16, y0 = 2, sx = 3, dx = 5;
    for (const StretchCase& c : cases) {
        SCOPED_TRACE(c.what);
        Pic s(32, 12), d(32, 12);
        s.pattern(7);
        d.pattern(8);
        Pic want = d;
        for (int y = 0; y < 12; y++) {
            s.Y(x0 + sx, y) = (uint8_t)(100 + y);
            s.Cb(x0 + sx, y) = (uint8_t)(150 + y);
            s.Cr(x0 + sx, y) = (uint8_t)(200 + y);
        }
        Yuv8Region r = makeRegion(32, 12, x0, y0, 16, 8);
        Yuv8Frame sf = s.frame(), df = d.frame();
        yuv8StretchColumn(&sf, &df, &r, sx, c.sy0, c.sy1, dx, c.dy0, c.dy1);
        int step = c.dy0 < c.dy1 ? 1 : -1;
        for (size_t i = 0; i < c.rows.size(); i++) {
            int e = c.dy0 + (int)i * step;
            if (c.rows[i] < 0) continue;
            want.copyFrom(s, x0 + sx, y0 + c.rows[i], x0 + dx, y0 + e);
            EXPECT_EQ(100 + y0 + c.rows[i], d.Y(x0 + dx, y0 + e)) << "destination row " << e;
        }
        EXPECT_EQ(want.buf, d.buf);
    }
}

TEST(Primitives, StretchColumnOutsideRegionCopiesNothing) {
    struct { const char* what; int sx, dx; } cases[] = {
        {"destination at x_end", 3, 16},
        {"destination left of the region", 3, -1},
        {"source at x_end", 16, 3},
        {"source left of the region", -1, 3},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pic s(48, 6), d(48, 6);
        s.pattern(9);
        d.pattern(10);
        Pic want = d;
        Yuv8Region r = makeRegion(48, 6, 16, 1, 16, 4);
        Yuv8Frame sf = s.frame(), df = d.frame();
        yuv8StretchColumn(&sf, &df, &r, c.sx, 0, 3, c.dx, 0, 3);
        EXPECT_EQ(want.buf, d.buf);
    }
}

TEST(Primitives, RegionColumnAndRow) {
    Pic s(48, 5), d(48, 5);
    s.pattern(11);
    d.pattern(12);
    Pic want = d;
    Yuv8Region r = makeRegion(48, 5, 16, 1, 16, 3);
    Yuv8Frame sf = s.frame(), df = d.frame();
    yuv8CopyRegionColumn(&sf, &df, &r, 3, 10);
    for (int y = 1; y < 4; y++) want.copyFrom(s, 19, y, 26, y);
    EXPECT_EQ(want.buf, d.buf);
    EXPECT_EQ(s.Y(19, 2), d.Y(26, 2));

    yuv8CopyRegionRow(&sf, &df, &r, 2, 0);
    for (int x = 16; x < 32; x++) want.copyFrom(s, x, 3, x, 1);
    EXPECT_EQ(want.buf, d.buf);
    // Left to right: the right pixel of each pair sets it.
    EXPECT_EQ(s.Cb(17, 3), d.Cb(16, 1));
}

TEST(Primitives, FillAndClear) {
    struct { const char* what; int x, y, w, h; } cases[] = {
        {"zero width", 16, 1, 0, 3},
        {"zero height", 16, 1, 8, 0},
        {"odd width", 16, 1, 5, 2},
        {"one odd column", 17, 0, 1, 1},
        {"whole picture", 0, 0, 32, 3},
    };
    const uint8_t color[3] = {50, 60, 70};
    for (auto& c : cases) {
        for (int clear = 0; clear < 2; clear++) {
            SCOPED_TRACE(std::string(c.what) + (clear ? " clear" : " fill"));
            Pic p(32, 3);
            p.pattern(13);
            Pic want = p;
            Yuv8Region r = makeRegion(32, 3, c.x, c.y, c.w, c.h);
            Yuv8Frame f = p.frame();
            const uint8_t* col = clear ? yuv8Black : color;
            if (clear)
                yuv8ClearRegion(&f, &r);
            else
                yuv8FillRegion(&f, &r, color);
            for (int y = c.y; y < c.y + c.h; y++)
                for (int x = c.x; x < c.x + c.w; x++) {
                    want.Y(x, y) = col[0];
                    want.Cb(x, y) = col[1];
                    want.Cr(x, y) = col[2];
                }
            EXPECT_EQ(want.buf, p.buf);
        }
    }
    EXPECT_EQ(16, yuv8Black[0]);
    EXPECT_EQ(128, yuv8Black[1]);
    EXPECT_EQ(128, yuv8Black[2]);
}

}  // namespace
