// The Waves effect against a plain per-pixel reference written from its
// rules, and the cases where the picture is known without it.
#include <gtest/gtest.h>
#include <math.h>

#include <limits.h>
#include <random>
#include <vector>

#include "effects/effects.h"
#include "tests/support/inplace.h"
#include "tests/support/picture.h"

namespace {

const double kPi = 3.141592653589793;

// Shifts are kept as truncated doubles, so the reference needs no guard for
// shifts far beyond the picture.
struct Shifts {
    std::vector<double> dy;  // per region column
    std::vector<double> dx;  // per region row
};

Shifts refShifts(int W, int H, int m, float s) {
    Shifts sh;
    const float amp = (float)H * (float)m * s / 25.0f;
    const double a = amp;
    const float fx = (float)((double)(64.0f * s) * kPi / (double)(W * m));
    const float px = (float)(32.0 * (double)s * kPi);
    for (int x = 0; x < W; x++) sh.dy.push_back(trunc(a * sin(x * (double)fx - (double)px)));
    const float f48 = 48.0f * s;
    const float fy = (float)(kPi * (double)f48 / (double)(H * m));
    const float py = (float)(24.0 * (double)s * kPi);
    for (int y = 0; y < H; y++) sh.dx.push_back(trunc(2.0 * a * sin(y * (double)fy - (double)py)));
    return sh;
}

void refClear(Pic& p, const Yuv8Region& r) {
    for (int y = r.y0; y < r.y_end; y++)
        for (int x = r.x0; x < r.x_end; x++) {
            p.Y(x, y) = 16;
            p.Cb(x, y) = 128;
            p.Cr(x, y) = 128;
        }
}

// Shifts one row: the pixel at region column x takes the former pixel at
// x - s. Moving right, the left pixel of a pair is written last; moving left,
// the right one.
void refShiftRow(Pic& p, const Yuv8Region& r, int y, double s) {
    const int W = r.w, Y = r.y0 + y;
    std::vector<uint8_t> oy(p.w), ob(p.w), oc(p.w);
    for (int x = 0; x < p.w; x++) {
        oy[x] = p.Y(x, Y);
        ob[x] = p.Cb(x, Y);
        oc[x] = p.Cr(x, Y);
    }
    for (int j = 0; j < W; j++) {
        int x = s > 0 ? W - 1 - j : j;
        double from = x - s;
        if (from < 0 || from >= W) continue;
        int X = r.x0 + x, F = r.x0 + (int)from;
        p.Y(X, Y) = oy[F];
        p.Cb(X, Y) = ob[F];
        p.Cr(X, Y) = oc[F];
    }
}

// The wave pass into a destination whose region is black.
void refPass(Pic& src, Pic& dst, const Yuv8Region& r, int m, float s, bool horizontal = true) {
    const int W = r.w, H = r.h;
    Shifts sh = refShifts(W, H, m, s);
    for (int x = 0; x < W; x++)
        for (int e = 0; e < H; e++) {
            double i = e - sh.dy[x];
            if (i >= 0 && i < H) dst.copyFrom(src, r.x0 + x, r.y0 + (int)i, r.x0 + x, r.y0 + e);
        }
    if (!horizontal) return;
    for (int y = 0; y < H; y++) refShiftRow(dst, r, y, sh.dx[y]);
}

uint8_t clampY(int v) { return v < 16 ? 16 : v > 235 ? 235 : (uint8_t)v; }
uint8_t clampC(int v) { return v < 16 ? 16 : v > 240 ? 240 : (uint8_t)v; }

// The whole effect; m < 0 picks the factor from the width.
void refWaves(int start, int end, int pos, Pic& in0, Pic& in1, Pic& out, const Yuv8Region& r,
              int m = -1) {
    float t = 1.0f;
    if (end != start) t = (float)((double)pos / (double)(end - start));
    refClear(out, r);
    if (m < 0) m = r.w <= 199 ? 3 : 1;
    if ((double)t < 0.4) {
        refPass(in0, out, r, m, t);
    } else if ((double)t < 0.6) {
        Pic tmp(out.w, out.h);
        tmp.pattern(99);
        refClear(tmp, r);
        refPass(in0, tmp, r, m, t);
        refPass(in1, out, r, m, 1.0f - t);
        float u = (float)(((double)t - 0.4) * 5.0);
        int wB = (int)(u * 256.0f), wA = 256 - wB;
        for (int y = r.y0; y < r.y_end; y++)
            for (int x = r.x0; x < r.x_end; x++) {
                int y_ = (tmp.Y(x, y) * wA + out.Y(x, y) * wB) >> 8;
                int b_ = (tmp.Cb(x, y) * wA + out.Cb(x, y) * wB) >> 8;
                int c_ = (tmp.Cr(x, y) * wA + out.Cr(x, y) * wB) >> 8;
                out.Y(x, y) = clampY(y_);
                out.Cb(x, y) = clampC(b_);
                out.Cr(x, y) = clampC(c_);
            }
    } else {
        refPass(in1, out, r, m, 1.0f - t);
    }
}

struct Geometry {
    const char* what;
    int pw, ph, x, y, w, h;
};

const Geometry kGeometries[] = {
    {"64 x 32 whole, m = 3", 64, 32, 0, 0, 64, 32},
    {"200 wide at an odd column, m = 1", 240, 80, 17, 3, 200, 70},
    {"199 wide, m = 3", 224, 120, 16, 2, 199, 110},
    {"16 wide and tall", 32, 300, 8, 0, 16, 300},
};

struct WavesRun {
    Pic in0, in1, out;
    Yuv8Region r;
    explicit WavesRun(const Geometry& g)
        : in0(g.pw, g.ph), in1(g.pw, g.ph), out(g.pw, g.ph),
          r(makeRegion(g.pw, g.ph, g.x, g.y, g.w, g.h)) {
        in0.pattern(1);
        in1.pattern(2);
        out.pattern(3);
    }
    int effect(int start, int end, int pos) {
        Yuv8Frame f0 = in0.frame(), f1 = in1.frame(), fo = out.frame();
        return wavesEffect(start, end, pos, &f0, &f1, &fo, &r, yuv8SimdLevel(), WAVES_FORM_CHEAPER,
                           wavesWide());
    }
};

TEST(Waves, MatchesReference) {
    const int positions[] = {0, 7, 25, 39, 40, 41, 45, 50, 55, 59, 60, 61, 75, 99, 100};
    for (const Geometry& g : kGeometries) {
        for (int pos : positions) {
            SCOPED_TRACE(std::string(g.what) + " at " + std::to_string(pos));
            WavesRun run(g);
            Pic want = run.out, in0 = run.in0, in1 = run.in1;
            ASSERT_EQ(0, run.effect(0, 100, pos));
            refWaves(0, 100, pos, run.in0, run.in1, want, run.r);
            ASSERT_EQ(want.buf, run.out.buf);
            ASSERT_EQ(in0.buf, run.in0.buf);
            ASSERT_EQ(in1.buf, run.in1.buf);
        }
    }
}

// Lengths other than 100, and positions outside the transition, whose
// shifts reach far beyond the picture.
TEST(Waves, MatchesReferenceForOtherLengthsAndStrayPositions) {
    struct { int start, end, pos; } cases[] = {
        {0, 25, 0}, {0, 25, 9}, {0, 25, 10}, {0, 25, 12}, {0, 25, 15}, {0, 25, 24},
        {0, 1, 0}, {0, 3, 1}, {0, 3, 2}, {0, 100, -10}, {0, 100, 130}, {0, 100, -1000000},
        {0, 100, INT_MAX}, {0, -50, 20}, {10, 110, 50},
    };
    for (const Geometry& g : kGeometries) {
        for (auto& c : cases) {
            SCOPED_TRACE(std::string(g.what) + " at " + std::to_string(c.pos) + " of " +
                         std::to_string(c.end));
            WavesRun run(g);
            Pic want = run.out;
            ASSERT_EQ(0, run.effect(c.start, c.end, c.pos));
            refWaves(c.start, c.end, c.pos, run.in0, run.in1, want, run.r);
            ASSERT_EQ(want.buf, run.out.buf);
        }
    }
}

// 64-wide pictures in which one shift of one pass lands so close to an
// integer that rounding any single intermediate differently (amplitude,
// frequencies, phases, the sine's argument, 48 x s) flips it.
TEST(Waves, MatchesReferenceWhereRoundingDecidesAShift) {
    struct { int h, pos; } cases[] = {
        {100, 50}, {107, 53}, {123, 44}, {129, 48}, {161, 59}, {182, 58},
    };
    for (auto& c : cases) {
        SCOPED_TRACE("height " + std::to_string(c.h) + " at " + std::to_string(c.pos));
        const Geometry g = {"", 64, c.h, 0, 0, 64, c.h};
        WavesRun run(g);
        Pic want = run.out;
        ASSERT_EQ(0, run.effect(0, 100, c.pos));
        refWaves(0, 100, c.pos, run.in0, run.in1, want, run.r);
        EXPECT_EQ(want.buf, run.out.buf);
    }
}

// Luma of every region pixel, and chroma of every pair wholly inside.
void expectRegionEqual(Pic& want, Pic& got, const Yuv8Region& r) {
    for (int y = r.y0; y < r.y_end; y++)
        for (int x = r.x0; x < r.x_end; x++) {
            ASSERT_EQ(want.Y(x, y), got.Y(x, y)) << x << "," << y;
            bool pairInside = (x & 1) ? x - 1 >= r.x0 : x + 1 < r.x_end;
            if (!pairInside) continue;
            ASSERT_EQ(want.Cb(x, y), got.Cb(x, y)) << x << "," << y;
            ASSERT_EQ(want.Cr(x, y), got.Cr(x, y)) << x << "," << y;
        }
}

TEST(Waves, EndsShowTheInputsUnchanged) {
    for (const Geometry& g : kGeometries) {
        SCOPED_TRACE(g.what);
        WavesRun start(g);
        ASSERT_EQ(0, start.effect(0, 100, 0));
        expectRegionEqual(start.in0, start.out, start.r);
        WavesRun end(g);
        ASSERT_EQ(0, end.effect(0, 100, 100));
        expectRegionEqual(end.in1, end.out, end.r);
        // No length: shown as the finished transition.
        WavesRun none(g);
        ASSERT_EQ(0, none.effect(0, 0, 0));
        expectRegionEqual(none.in1, none.out, none.r);
        WavesRun none2(g);
        ASSERT_EQ(0, none2.effect(5, 5, 3));
        expectRegionEqual(none2.in1, none2.out, none2.r);
    }
}

// Inputs with samples outside the studio range show which phase ran: only
// the cross-fade clamps.
TEST(Waves, PhaseBoundariesFollowTheSinglePrecisionProgress) {
    const Geometry& g = kGeometries[0];
    struct { int pos; int input; bool clamped; } cases[] = {
        {39, 0, false},  // phase 1
        {40, 0, true},   // 0.4f lies above 0.4: phase 2, and wB = 0
        {60, 1, false},  // 0.6f lies above 0.6: phase 3
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.pos);
        WavesRun run(g);
        for (size_t k = 0; k < run.in0.buf.size(); k++) {
            run.in0.buf[k] = (uint8_t)(k * 37 % 7 < 3 ? 250 : 5 + k % 200);
            run.in1.buf[k] = (uint8_t)(k * 11 % 5 < 2 ? 3 : 20 + k % 235);
        }
        ASSERT_EQ(0, run.effect(0, 100, c.pos));
        Pic want = run.out;
        refClear(want, run.r);
        float t = (float)c.pos / 100.0f;
        float s = c.input == 0 ? t : 1.0f - t;
        refPass(c.input == 0 ? run.in0 : run.in1, want, run.r, 3, s);
        int outOfRange = 0;
        for (int y = run.r.y0; y < run.r.y_end; y++)
            for (int x = run.r.x0; x < run.r.x_end; x++) {
                if (c.clamped) {
                    want.Y(x, y) = clampY(want.Y(x, y));
                    want.Cb(x, y) = clampC(want.Cb(x, y));
                    want.Cr(x, y) = clampC(want.Cr(x, y));
                }
                outOfRange += run.out.Y(x, y) > 235 || run.out.Y(x, y) < 16;
            }
        EXPECT_EQ(want.buf, run.out.buf);
        if (c.clamped)
            EXPECT_EQ(0, outOfRange);
        else
            EXPECT_GT(outOfRange, 0);
    }
}

// The first cross-fade positions: u = (t - 0.4) * 5 gives wB = 0 at 40 and
// wB > 0 at 41, where input 1 starts to show.
TEST(Waves, CrossFadeWeightsAtTheStartOfTheMiddlePhase) {
    float u40 = (float)(((double)(float)(40 / 100.0) - 0.4) * 5.0);
    float u41 = (float)(((double)(float)(41 / 100.0) - 0.4) * 5.0);
    EXPECT_EQ(0, (int)(256.0f * u40));
    EXPECT_EQ(12, (int)(256.0f * u41));
    const Geometry& g = kGeometries[1];
    WavesRun a(g), b(g);
    b.in1.pattern(77);  // a different input 1
    ASSERT_EQ(0, a.effect(0, 100, 40));
    ASSERT_EQ(0, b.effect(0, 100, 40));
    EXPECT_EQ(a.out.buf, b.out.buf);
    WavesRun c(g), d(g);
    d.in1.pattern(77);
    ASSERT_EQ(0, c.effect(0, 100, 41));
    ASSERT_EQ(0, d.effect(0, 100, 41));
    EXPECT_NE(c.out.buf, d.out.buf);
}

// Regions up to 199 wide ripple with three times the amplitude and a third
// of the frequencies; from 200 the factor is 1.
TEST(Waves, SmallPictureFactor) {
    const int positions[] = {20, 50, 80};
    for (int gi : {2, 1}) {
        const Geometry& g = kGeometries[gi];
        const int m = g.w <= 199 ? 3 : 1;
        for (int pos : positions) {
            SCOPED_TRACE(std::string(g.what) + " at " + std::to_string(pos));
            WavesRun run(g);
            ASSERT_EQ(0, run.effect(0, 100, pos));
            Pic right = run.out, wrong = run.out;
            refWaves(0, 100, pos, run.in0, run.in1, right, run.r, m);
            refWaves(0, 100, pos, run.in0, run.in1, wrong, run.r, 4 - m);
            EXPECT_EQ(right.buf, run.out.buf);
            EXPECT_NE(wrong.buf, run.out.buf);
        }
    }
}

// In a narrow, tall region the sideways shift can exceed the width; such a
// row keeps what the vertical ripple left in it.
TEST(Waves, RowsShiftedBeyondANarrowRegionKeepTheirValues) {
    const Geometry& g = kGeometries[3];
    for (int pos : {30, 35, 39, 65, 70}) {
        SCOPED_TRACE(pos);
        WavesRun run(g);
        ASSERT_EQ(0, run.effect(0, 100, pos));
        float t = (float)pos / 100.0f;
        float s = pos < 40 ? t : 1.0f - t;
        Pic& src = pos < 40 ? run.in0 : run.in1;
        Shifts sh = refShifts(g.w, g.h, 3, s);
        Pic vertical = run.out;
        refClear(vertical, run.r);
        refPass(src, vertical, run.r, 3, s, false);
        int wide = 0;
        for (int y = 0; y < g.h; y++) {
            if (fabs(sh.dx[y]) < g.w) continue;
            wide++;
            for (int x = run.r.x0; x < run.r.x_end; x++)
                ASSERT_EQ(vertical.Y(x, run.r.y0 + y), run.out.Y(x, run.r.y0 + y)) << y;
        }
        EXPECT_GT(wide, 0);
    }
}

// An empty region has nothing to draw in any phase.
TEST(Waves, EmptyRegionWritesNothing) {
    const Geometry empties[] = {
        {"no columns", 32, 8, 16, 1, 0, 6},
        {"no rows", 32, 8, 16, 1, 8, 0},
    };
    for (const Geometry& g : empties)
        for (int pos : {0, 20, 50, 80, 100}) {
            SCOPED_TRACE(std::string(g.what) + " at " + std::to_string(pos));
            WavesRun run(g);
            Pic before = run.out;
            ASSERT_EQ(0, run.effect(0, 100, pos));
            EXPECT_EQ(before.buf, run.out.buf);
        }
}

TEST(Waves, ShiftRowMovesWithinTheRegionInPlace) {
    const int W = 24;
    const int shifts[] = {0, 1, 2, 5, -1, -2, -5, W - 1, -(W - 1), W, -W, W + 3, -(W + 3)};
    for (int x0 : {16, 17}) {
        for (int s : shifts) {
            SCOPED_TRACE("x0 " + std::to_string(x0) + " shift " + std::to_string(s));
            Pic p(64, 4);
            p.pattern(5);
            Pic want = p, old = p;
            Yuv8Region r = makeRegion(64, 4, x0, 1, W, 2);
            Yuv8Frame f = p.frame();
            wavesShiftRow(&f, &r, 1, s);
            refShiftRow(want, r, 1, s);
            EXPECT_EQ(want.buf, p.buf);
            for (int x = 0; x < 64; x++) {
                int rel = x - x0;
                bool moved = rel >= 0 && rel < W && rel - s >= 0 && rel - s < W;
                EXPECT_EQ(moved ? old.Y(x - s, 2) : old.Y(x, 2), p.Y(x, 2)) << x;
            }
        }
    }
}

// The row form against the per-pixel form on random pictures, areas (odd
// starts and widths, areas smaller than the picture, both sides of the
// small-picture width) and positions in all three phases, including ones
// far outside the transition: both forms of the vertical ripple, with the
// SSE2 and (where the machine has it) the AVX2 kernels, and the form the
// width picks.
// PLAIN stands for the machine's own level with the form the width picks.
struct Kernel {
    const char* what;
    Yuv8Level level;
    int form;
    int wide;  // with AVX2, the rings' 64-byte transposes
};
const Kernel kKernels[] = {
    {"columns, SSE2", YUV8_SSE2, WAVES_FORM_RING, 0},
    {"masks, SSE2", YUV8_SSE2, WAVES_FORM_MASK, 0},
    {"columns, AVX2", YUV8_AVX2, WAVES_FORM_RING, 0},
    {"masks, AVX2", YUV8_AVX2, WAVES_FORM_MASK, 0},
    {"columns, AVX-512BW", YUV8_AVX2, WAVES_FORM_RING, 1},
    {"masks, AVX-512BW", YUV8_AVX2, WAVES_FORM_MASK, 1},
    {"by width", YUV8_PLAIN, WAVES_FORM_CHEAPER, 0},
};
// Kernels the processor cannot run.
bool kernelMissing(const Kernel& k) {
    return (k.level == YUV8_AVX2 && yuv8SimdLevel() != YUV8_AVX2) || (k.wide && !wavesWide());
}

TEST(Waves, RowFormMatchesPerPixelForm) {
    for (const Kernel& kernel : kKernels) {
        SCOPED_TRACE(kernel.what);
        if (kernelMissing(kernel)) continue;
        std::mt19937 g(41);
        auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
        const int widths[] = {16, 48, 64, 208, 240, 40};  // 40: the per-pixel form only
        for (int iter = 0; iter < 300; iter++) {
            const int pw = widths[in(0, 5)], ph = in(1, 90);
            const int x = in(0, pw - 1), y = in(0, ph - 1);
            const int w = in(iter % 4 ? 1 : 0, pw - x), h = in(iter % 5 ? 1 : 0, ph - y);
            const Geometry geo = {"", pw, ph, x, y, w, h};
            WavesRun fast(geo);
            fast.in0.pattern(3 * iter + 1);
            fast.in1.pattern(3 * iter + 2);
            WavesRun plain = fast;
            int length = in(1, 100), pos = in(0, length);
            if (iter % 17 == 0) pos = in(-3 * length, 4 * length);
            Yuv8Frame f0 = fast.in0.frame(), f1 = fast.in1.frame(), fo = fast.out.frame();
            Yuv8Frame p0 = plain.in0.frame(), p1 = plain.in1.frame(), po = plain.out.frame();
            if (kernel.level == YUV8_PLAIN)
                ASSERT_EQ(0, wavesEffect(0, length, pos, &f0, &f1, &fo, &fast.r, yuv8SimdLevel(),
                                         WAVES_FORM_CHEAPER, wavesWide()));
            else
                ASSERT_EQ(0, wavesEffect(0, length, pos, &f0, &f1, &fo, &fast.r,
                                         kernel.level, kernel.form, kernel.wide));
            ASSERT_EQ(0, wavesEffectPlain(0, length, pos, &p0, &p1, &po, &plain.r));
            ASSERT_EQ(plain.out.buf, fast.out.buf)
                << "iteration " << iter << ": " << pw << "x" << ph << " area " << x << "," << y
                << " " << w << "x" << h << " at " << pos << " of " << length;
            ASSERT_EQ(plain.in0.buf, fast.in0.buf);
            ASSERT_EQ(plain.in1.buf, fast.in1.buf);
        }
    }
}

// Waves draws in place at every position: drawing into input 0's own
// buffer gives the host the picture that drawing into a scratch picture and
// writing it back gives, in every phase, with every form and level. Among
// the cases: areas one block wide whose shifts all point one way (the
// forms refuse those in place and draw through a picture of their own) and
// positions far outside the transition, whose shifts reach beyond what the
// forms keep.
TEST(Waves, InPlaceInEveryPhase) {
    std::mt19937 g(43);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
    const int widths[] = {16, 48, 64, 208, 240};
    int checked = 0;
    for (int iter = 0; iter < 300; iter++) {
        const int pw = widths[in(0, 4)], ph = in(1, 60);
        const int x = in(0, pw - 1), y = in(0, ph - 1);
        int w = in(1, pw - x);
        if ((x & 1) && !(w & 1)) w--;  // always through scratch
        if (w == 0) continue;
        const Yuv8Region r = makeRegion(pw, ph, x, y, w, in(1, ph - y));
        Pic in0(pw, ph), in1(pw, ph);
        in0.pattern(5 * iter + 1);
        in1.pattern(5 * iter + 2);
        const int length = in(1, 100);
        const int pos = iter % 9 == 0 ? in(-3 * length, 4 * length) : in(0, length + 2);
        EXPECT_EQ(wavesDrawsInPlace(0, length, pos), 1);
        checked++;
        Yuv8Frame f1 = in1.frame();
        const Kernel perPixel = {"per pixel", YUV8_PLAIN, WAVES_FORM_CHEAPER};
        std::vector<Kernel> kernels(kKernels, kKernels + sizeof kKernels / sizeof kKernels[0]);
        kernels.push_back(perPixel);
        for (const Kernel& kernel : kernels) {
            if (kernelMissing(kernel)) continue;
            // "by width": the machine's level; "per pixel": the rule itself.
            const bool byWidth = kernel.level == YUV8_PLAIN && &kernel != &kernels.back();
            const Yuv8Level level = byWidth ? yuv8SimdLevel() : kernel.level;
            InPlaceResult got = inPlaceCompare(
                in0.buf, pw, ph, r, false, [&](const Yuv8Frame* f0, Yuv8Frame* out) {
                    return wavesEffect(0, length, pos, f0, &f1, out, &r, level, kernel.form,
                                       byWidth ? wavesWide() : kernel.wide);
                });
            ASSERT_EQ(got.scratchResult, 0);
            ASSERT_EQ(got.directResult, 0);
            ASSERT_TRUE(got.direct == got.viaScratch)
                << kernel.what << ", iteration " << iter << ": " << pw << "x" << ph << " area "
                << x << "," << y << " " << w << "x" << r.h << " at " << pos << " of " << length;
        }
    }
    EXPECT_GT(checked, 250);
}

// Pictures as wide as the host's and tall areas, whose rings wrap many
// times, at every position of a short transition: every form and level
// against the per-pixel form. In the tall, narrow area the shifts change by
// up to three rows from a column to the next in the middle, so every
// column of a group takes a shift of its own, and its rows go down in many
// strips of rows with a short one at the end.
TEST(Waves, RowFormMatchesPerPixelFormOnLargePictures) {
    const Geometry geos[] = {
        {"720 x 288 whole", 720, 288, 0, 0, 720, 288},
        {"1920 x 64, odd area", 1920, 64, 3, 5, 1913, 57},
        {"256 x 400, steep shifts in an odd area", 256, 400, 5, 3, 245, 391},
    };
    for (const Geometry& geo : geos) {
        for (int pos = 0; pos <= 10; pos++) {
            SCOPED_TRACE(std::string(geo.what) + " at " + std::to_string(pos));
            WavesRun plain(geo);
            Yuv8Frame p0 = plain.in0.frame(), p1 = plain.in1.frame(), po = plain.out.frame();
            ASSERT_EQ(0, wavesEffectPlain(0, 10, pos, &p0, &p1, &po, &plain.r));
            for (const Kernel& kernel : kKernels) {
                SCOPED_TRACE(kernel.what);
                if (kernelMissing(kernel)) continue;
                WavesRun fast(geo);
                Yuv8Frame f0 = fast.in0.frame(), f1 = fast.in1.frame(), fo = fast.out.frame();
                if (kernel.level == YUV8_PLAIN)
                    ASSERT_EQ(0, wavesEffect(0, 10, pos, &f0, &f1, &fo, &fast.r, yuv8SimdLevel(),
                                             WAVES_FORM_CHEAPER, wavesWide()));
                else
                    ASSERT_EQ(0, wavesEffect(0, 10, pos, &f0, &f1, &fo, &fast.r,
                                             kernel.level, kernel.form, kernel.wide));
                ASSERT_EQ(plain.out.buf, fast.out.buf);
            }
        }
    }
}

// In place on pictures as wide as the host's and on tall areas, at every
// position of a transition of 25, every form and level. The one column of
// 400 rows shifts by 17 rows at position 9, all one way: more than a chunk
// of the rings, which then cannot hold the rows still to be read.
TEST(Waves, InPlaceOnLargePictures) {
    const Geometry geos[] = {
        {"720 x 288 whole", 720, 288, 0, 0, 720, 288},
        {"1920 x 64, odd area", 1920, 64, 3, 5, 1913, 57},
        {"256 x 400, steep shifts in an odd area", 256, 400, 5, 3, 245, 391},
        {"one column of 400 rows", 16, 400, 5, 0, 1, 400},
    };
    for (const Geometry& geo : geos) {
        const Yuv8Region r = makeRegion(geo.pw, geo.ph, geo.x, geo.y, geo.w, geo.h);
        Pic in0(geo.pw, geo.ph), in1(geo.pw, geo.ph);
        in0.pattern(1);
        in1.pattern(2);
        Yuv8Frame f1 = in1.frame();
        for (int pos = 0; pos <= 25; pos++) {
            for (const Kernel& kernel : kKernels) {
                if (kernelMissing(kernel)) continue;
                const Yuv8Level level = kernel.level == YUV8_PLAIN ? yuv8SimdLevel() : kernel.level;
                InPlaceResult got = inPlaceCompare(
                    in0.buf, geo.pw, geo.ph, r, false, [&](const Yuv8Frame* f0, Yuv8Frame* out) {
                        return wavesEffect(0, 25, pos, f0, &f1, out, &r, level, kernel.form,
                                           kernel.level == YUV8_PLAIN ? wavesWide() : kernel.wide);
                    });
                ASSERT_EQ(got.scratchResult, 0);
                ASSERT_EQ(got.directResult, 0);
                ASSERT_TRUE(got.direct == got.viaScratch)
                    << geo.what << ", " << kernel.what << " at " << pos;
            }
        }
    }
}

// The shift tables against the formula with the run-time sine, including
// amplitudes chosen so that a product lands on or next to an integer, where
// the table has to fall back to sin itself.
TEST(Waves, ShiftTableMatchesTheSineFormula) {
    std::mt19937 g(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int iter = 0; iter < 400; iter++) {
        const int n = 1 + (int)(unit(g) * 700);
        double amp = (unit(g) - 0.5) * 200.0;
        const float f = (float)((unit(g) - 0.5) * 2.0);
        const float phase = (float)((unit(g) - 0.5) * 400.0);
        if (iter % 3 == 0) {
            // amp * sin(v) at some i equal to an integer, give or take a
            // rounding.
            const int i = (int)(unit(g) * n);
            const double v = (double)i * (double)f - (double)phase;
            const double sv = sin(v);
            if (fabs(sv) > 1e-3) amp = (double)(1 + iter % 40) / sv;
            if (iter % 2) amp = nextafter(amp, 0.0);
        }
        if (iter == 1) amp = 0.0;
        std::vector<int> got(n);
        wavesShiftTable(amp, f, phase, n, got.data());
        for (int i = 0; i < n; i++) {
            const double want = trunc(amp * sin((double)i * (double)f - (double)phase));
            ASSERT_EQ((int)want, got[i]) << "iteration " << iter << " i " << i;
        }
    }
}

}  // namespace
