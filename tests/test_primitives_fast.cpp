// The row and block forms of the run, row, column, stretch and fill
// functions against their per-pixel forms, on random pictures, areas and
// arguments: odd starts and widths, areas smaller than the picture, runs
// reaching outside the frames, and widths that are not multiples of 16.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/picture.h"
#include "tests/support/random.h"
#include "yuv8/yuv8.h"

namespace {

// Runs each optimized function and its Plain counterpart on identical copies of a random picture,
// then compares the whole buffers, so a stray write outside the intended area fails as well as a
// wrong pixel. The copy named want is taken before either call and receives the Plain result.
// Where source and destination are one picture, each form must read from its own copy. The tests
// draw indices 0 to 5 from this table, so a new width needs those bounds changed too.
const int kWidths[] = {16, 32, 48, 80, 96, 40};  // 40: the per-pixel fallback

// The region stays inside the picture: with pw 48 and x 40 the width is at most 8. Width and
// height may be 0, so tests that need a row or column inside it must check first.
Yuv8Region randomRegion(Rng& rng, int pw, int ph) {
    int x = rng.in(0, pw - 1), y = rng.in(0, ph - 1);
    int w = rng.in(0, pw - x), h = rng.in(0, ph - y);
    return makeRegion(pw, ph, x, y, w, h);
}

// Runs between two pictures, one picture's two rows, and a far-off run.
TEST(PrimitivesFast, LineRunsMatchPerPixelForm) {
    Rng rng(11);
    for (int iter = 0; iter < 4000; iter++) {
        const int sw = kWidths[rng.in(0, 5)], dw = kWidths[rng.in(0, 5)];
        const int sh = rng.in(1, 5), dh = rng.in(1, 5);
        const bool same = rng.in(0, 3) == 0;
        Pic s(sw, sh), d(same ? sw : dw, same ? sh : dh);
        s.pattern(iter);
        d.pattern(iter + 7);
        // In this mode both pictures have the same size, and d takes the source's content because
        // it then serves as source and destination.
        if (same) d = s;
        Pic want = d;
        // The run may start left of the frame, and an end before the start gives an empty run: sx1
        // = sx0 - 1 holds no pixels.
        int sx0 = rng.in(-20, 100), sx1 = sx0 + rng.in(-2, 110), dx = rng.in(-30, 100);
        // Far-off columns test the clipping arithmetic. A run has at most 111 pixels, so even
        // 2000000000 plus its length still fits in an int.
        if (rng.in(0, 9) == 0) dx = rng.in(-2000000000, 2000000000);
        int sy = rng.in(-1, sh), dy = rng.in(-1, d.h);
        // Keeps a copy within one picture off its own row where there is another: sy = dy = 2 of 5
        // rows gives dy 3, and the last row wraps to 0.
        if (same && sy == dy) dy = (dy + 1) % d.h;
        const bool backward = rng.in(0, 1);
        SCOPED_TRACE("iteration " + std::to_string(iter));
        Yuv8Frame sf = s.frame(), df = d.frame(), wf = want.frame();
        const Yuv8Frame* src = &sf;
        // The Plain form must read from want, as the other form reads from d, so that each sees
        // its own earlier writes.
        Yuv8Frame wsrc = wf;
        if (same) src = &df;
        (backward ? yuv8CopyLineBackward : yuv8CopyLineForward)(src, &df, sx0, sy, sx1, dx, dy);
        (backward ? yuv8CopyLineBackwardPlain : yuv8CopyLineForwardPlain)(same ? &wsrc : &sf, &wf, sx0,
                                                                      sy, sx1, dx, dy);
        ASSERT_EQ(want.buf, d.buf) << sw << " " << d.w << " " << sx0 << ".." << sx1 << " -> " << dx
                                   << (backward ? " backward" : " forward");
    }
}

// In-place moves within one row, as the row shift makes them.
TEST(PrimitivesFast, LineInRegionInPlaceMatchesPerPixelForm) {
    Rng rng(12);
    for (int iter = 0; iter < 1000; iter++) {
        const int pw = kWidths[rng.in(0, 5)], ph = rng.in(1, 4);
        Pic p(pw, ph);
        p.pattern(iter);
        Pic want = p;
        Yuv8Region r = randomRegion(rng, pw, ph);
        // Without a row there is no valid y to draw. A zero width may stay, as it only gives empty
        // runs.
        if (r.h == 0) continue;
        // Shifts reach past the full width on both sides. At s = W the source run is 0..-1 and at
        // s = -W it is W..W-1, both empty.
        const int W = r.w, s = rng.in(-W - 2, W + 2), y = rng.in(0, r.h - 1);
        Yuv8Frame f = p.frame(), wf = want.frame();
        if (s > 0)
            yuv8CopyLineInRegion(&f, &f, &r, 0, y, W - 1 - s, s, y);
        else
            yuv8CopyLineInRegion(&f, &f, &r, -s, y, W - 1, 0, y);
        // The Plain line functions take picture coordinates, so the region's origin is added here.
        const int X0 = r.x0, Y = r.y0 + y;
        // A move to the right must run backward. With W 8 and s 2, columns 0..5 go to 2..7; going
        // forward, column 2 would be overwritten before it is read. Moves to the left run forward
        // for the same reason, and s = 0 copies the row onto itself.
        if (s > 0)
            yuv8CopyLineBackwardPlain(&wf, &wf, X0, Y, X0 + W - 1 - s, X0 + s, Y);
        else
            yuv8CopyLineForwardPlain(&wf, &wf, X0 - s, Y, X0 + W - 1, X0, Y);
        ASSERT_EQ(want.buf, p.buf) << "iteration " << iter;
    }
}

TEST(PrimitivesFast, RegionRowsAndColumnsMatchPerPixelForm) {
    Rng rng(13);
    for (int iter = 0; iter < 2000; iter++) {
        const int pw = kWidths[rng.in(0, 5)], sh = rng.in(1, 6), dh = rng.in(1, 6);
        // One region serves both pictures, so it is drawn within the lower of the two heights. It
        // therefore still fits when d is replaced by s below.
        const int ph = sh < dh ? sh : dh;
        Pic s(pw, sh), d(pw, dh);
        s.pattern(iter);
        d.pattern(iter + 3);
        Yuv8Region r = randomRegion(rng, pw, ph);
        const bool same = rng.in(0, 4) == 0;
        if (same) d = s;
        Pic want = d;
        Yuv8Frame sf = s.frame(), df = d.frame(), wf = want.frame();
        const Yuv8Frame* src = same ? &df : &sf;
        const Yuv8Frame* wsrc = same ? &wf : &sf;
        SCOPED_TRACE("iteration " + std::to_string(iter));
        if (rng.in(0, 1)) {
            if (r.h == 0) continue;
            // The two rows are drawn independently and may be equal, which copies a row onto
            // itself when both sides are one picture.
            int sr = rng.in(0, r.h - 1), dr = rng.in(0, r.h - 1);
            yuv8CopyRegionRow(src, &df, &r, sr, dr);
            yuv8CopyRegionRowPlain(wsrc, &wf, &r, sr, dr);
        } else {
            if (r.w == 0) continue;
            int sc = rng.in(0, r.w - 1), dc = rng.in(0, r.w - 1);
            yuv8CopyRegionColumn(src, &df, &r, sc, dc);
            yuv8CopyRegionColumnPlain(wsrc, &wf, &r, sc, dc);
        }
        ASSERT_EQ(want.buf, d.buf);
    }
}

// Equal lengths both ways (the shifted copies), and other lengths.
TEST(PrimitivesFast, StretchColumnMatchesPerPixelForm) {
    Rng rng(14);
    for (int iter = 0; iter < 4000; iter++) {
        const int pw = kWidths[rng.in(0, 5)], sh = rng.in(1, 12), dh = rng.in(1, 12);
        const int ph = sh < dh ? sh : dh;
        Pic s(pw, sh), d(pw, dh);
        s.pattern(iter);
        d.pattern(iter + 5);
        Pic want = d;
        Yuv8Region r = randomRegion(rng, pw, ph);
        // Columns go up to two outside the region on either side, where nothing may be copied.
        int sx = rng.in(-2, r.w + 1), dx = rng.in(-2, r.w + 1);
        // The pictures have at most 12 rows, so these ranges also reach above and below them, and
        // either end may be the larger.
        int sy0 = rng.in(-14, 14), sy1 = rng.in(-14, 14);
        int dy0 = rng.in(-14, 14), dy1;
        const int kind = rng.in(0, 2);
        // With source rows 2..5 and dy0 1, the first kind gives 1..4 and the second 1..-2, four
        // rows each; the third leaves the length to chance.
        if (kind == 0) dy1 = dy0 + (sy1 - sy0);      // same length and direction
        else if (kind == 1) dy1 = dy0 - (sy1 - sy0);  // same length, opposite direction
        else dy1 = rng.in(-14, 14);
        Yuv8Frame sf = s.frame(), df = d.frame(), wf = want.frame();
        yuv8StretchColumn(&sf, &df, &r, sx, sy0, sy1, dx, dy0, dy1);
        yuv8StretchColumnPlain(&sf, &wf, &r, sx, sy0, sy1, dx, dy0, dy1);
        ASSERT_EQ(want.buf, d.buf) << "iteration " << iter << ": " << sy0 << ".." << sy1
                                   << " -> " << dy0 << ".." << dy1;
    }
}

TEST(PrimitivesFast, FillMatchesPerPixelForm) {
    Rng rng(15);
    for (int iter = 0; iter < 1000; iter++) {
        const int pw = kWidths[rng.in(0, 5)], ph = rng.in(1, 5);
        Pic p(pw, ph);
        p.pattern(iter);
        Pic want = p;
        // An empty region is kept here: both forms must then leave the picture as it was.
        Yuv8Region r = randomRegion(rng, pw, ph);
        const uint8_t color[3] = {(uint8_t)rng.in(0, 255), (uint8_t)rng.in(0, 255),
                                  (uint8_t)rng.in(0, 255)};
        Yuv8Frame f = p.frame(), wf = want.frame();
        yuv8FillRegion(&f, &r, color);
        yuv8FillRegionPlain(&wf, &r, color);
        ASSERT_EQ(want.buf, p.buf) << "iteration " << iter;
    }
}

}  // namespace
