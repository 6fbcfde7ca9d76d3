// The row form of the scaler and Mega zoom's row composition against their
// per-pixel forms on random pictures and geometries, and positions outside
// the transition giving a defined picture.
#include <algorithm>

#include "effects/effects.h"
#include "yuv8/yuv8Area_rows.h"
#include "tests/support/random.h"
#include "tests/test_area_support.h"
#include "tests/support/inplace.h"
#include "tests/support/layout.h"

namespace {

// A region anywhere in a picture: odd starts and widths, margins or none.
Yuv8Region randomRegion(Rng& g, int pw, int ph) {
    int x0 = g.in(0, 3) == 0 ? 0 : g.in(0, pw - 1);
    int y0 = g.in(0, 3) == 0 ? 0 : g.in(0, ph - 1);
    int w = g.in(0, 3) == 0 ? pw - x0 : g.in(1, pw - x0);
    int h = g.in(0, 3) == 0 ? ph - y0 : g.in(1, ph - y0);
    return makeRegion(pw, ph, x0, y0, w, h);
}

// One coordinate pair of a rectangle: inside the region mostly, sometimes
// reaching past it or before it, sometimes reversed (mirrored).
void randomSpan(Rng& g, int len, int* a, int* b) {
    int lo = -3, hi = len + 6;
    *a = g.in(0, 5) == 0 ? g.in(lo, hi) : g.in(0, len > 0 ? len - 1 : 0);
    *b = g.in(0, 2) == 0 ? *a + g.in(-len - 4, len + 4) : g.in(lo, hi);
}

struct FrameShape {
    int w, h;
};

// One random case of a two-input effect: patterned inputs and output (tags
// tag to tag + 2), the output's copy for the reference, a region anywhere,
// and a transition length that is now and then zero or negative (one in
// `odds`; -2, whose divisor would vanish, becomes `instead`), with a
// position now and then outside the transition.
struct RandomCase {
    Picture in0, in1, out, ref;
    Yuv8Region r;
    int L, p;
};

void drawCase(RandomCase& c, Rng& g, const FrameShape& f, int tag, int odds, int longest,
              int instead) {
    fillPattern(c.in0, f.w, f.h, tag);
    fillPattern(c.in1, f.w, f.h, tag + 1);
    fillPattern(c.out, f.w, f.h, tag + 2);
    copyPicture(c.ref, c.out);
    c.r = randomRegion(g, f.w, f.h);
    c.L = g.in(0, odds - 1) == 0 ? g.in(-5, 3) : g.in(4, longest);
    if (c.L == -2) c.L = instead;
    c.p = g.in(0, 5) == 0 ? g.in(-4, c.L + 4) : g.in(0, c.L > 0 ? c.L : 0);
}

::testing::Message describeCase(const RandomCase& c, const FrameShape& f, int iter) {
    return ::testing::Message() << "case " << iter << ": " << f.w << "x" << f.h << " region "
                                << c.r.x0 << "," << c.r.y0 << " " << c.r.w << "x" << c.r.h
                                << " L " << c.L << " p " << c.p;
}

TEST(AreaScaleRowForm, MatchesThePerPixelWalkOnRandomCases) {
    // Aligned widths, the pictures' case; odd and other widths, as Mega
    // zoom's tile picture has them (pairs then straddle rows).
    const FrameShape shapes[] = {{48, 20}, {64, 33}, {37, 21}, {30, 17}, {16, 1}, {33, 2}};
    for (Yuv8Level level : fastLevels()) {
        SCOPED_TRACE(::testing::Message() << "level " << level);
        Rng g{12345};
        for (int iter = 0; iter < 4000; iter++) {
            const FrameShape& fs = shapes[g.in(0, 5)];
            const FrameShape& fd = g.in(0, 2) ? fs : shapes[g.in(0, 5)];
            Picture src, dst, ref;
            fillPattern(src, fs.w, fs.h, iter);
            fillPattern(dst, fd.w, fd.h, iter + 7);
            copyPicture(ref, dst);
            // The region belongs to the destination's picture; the source is
            // addressed with it too, as the effects do.
            Yuv8Region r = randomRegion(g, std::min(fs.w, fd.w), std::min(fs.h, fd.h));
            r.margin_right = fd.w - r.x_end;
            Yuv8Rect s, d;
            randomSpan(g, r.w, &s.x0, &s.x1);
            randomSpan(g, r.h, &s.y0, &s.y1);
            randomSpan(g, r.w, &d.x0, &d.x1);
            randomSpan(g, r.h, &d.y0, &d.y1);
            if (g.in(0, 3) == 0) {
                // Strong enlargement: a few source pixels over the whole region.
                s.x1 = s.x0 + g.in(0, 2);
                s.y1 = s.y0 + g.in(0, 2);
                d = {0, 0, r.w, r.h};
            }
            ASSERT_EQ(0, yuv8AreaScale(&src.frame, &s, &dst.frame, &d, &r, level));
            yuv8AreaScalePlain(&src.frame, &s, &ref.frame, &d, &r);
            ASSERT_TRUE(bytesEqual(dst, ref))
                << "case " << iter << ": src " << fs.w << "x" << fs.h << " dst " << fd.w << "x"
                << fd.h << " region " << r.x0 << "," << r.y0 << " " << r.w << "x" << r.h << " s {"
                << s.x0 << "," << s.y0 << "," << s.x1 << "," << s.y1 << "} d {" << d.x0 << ","
                << d.y0 << "," << d.x1 << "," << d.y1 << "}";
        }
    }
    SKIP_WITHOUT_AVX2();
}

// Repeated source rows are drawn as copies of the row above or below; a row
// clipped away between two drawn rows must not be copied from.
TEST(AreaScaleRowForm, RepeatedRowsAroundClippedRows) {
    const int W = 32, H = 12;
    Picture src, dst, ref;
    fillPattern(src, W, H, 40);
    Yuv8Region r = makeRegion(W, H, 3, 2, 20, 8);
    const struct {
        const char* name;
        Yuv8Rect s, d;
    } cases[] = {
        {"downward, past the bottom", {0, 0, 5, 2}, {0, 0, 19, 14}},
        {"upward, past the top", {0, 0, 5, 2}, {0, 8, 19, -6}},
        {"source rows past the bottom", {0, 5, 5, 12}, {0, 0, 19, 9}},
        {"mirrored source rows", {5, 4, 0, 0}, {0, 0, 19, 9}},
        {"one source row", {2, 3, 9, 3}, {0, 0, 19, 7}},
    };
    for (Yuv8Level level : fastLevels()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", level " << level);
            fillPattern(dst, W, H, 41);
            copyPicture(ref, dst);
            yuv8AreaScale(&src.frame, &c.s, &dst.frame, &c.d, &r, level);
            refScale(src.frame, c.s, ref.frame, c.d, r);
            EXPECT_TRUE(bytesEqual(dst, ref));
        }
    }
    SKIP_WITHOUT_AVX2();
}

// Enlarged rightward runs, the zoom effects' common case, are placed in
// blocks of 16 columns and chroma groups of eight pairs by byte shifts:
// scales from 1 to 4 at every start phase, runs ending in a partial block,
// region starts off a group, a source rectangle in the last rows (whose
// block loads stay inside the picture) and destinations of unaligned width.
TEST(AreaScaleRowForm, EnlargedRunsMatchThePerPixelWalk) {
    const FrameShape shapes[] = {{720, 24}, {208, 13}, {96, 9}, {101, 12}};
    for (Yuv8Level level : fastLevels()) {
        SCOPED_TRACE(::testing::Message() << "level " << level);
        Rng g{9090};
        for (int iter = 0; iter < 1500; iter++) {
            const FrameShape& f = shapes[g.in(0, 3)];
            const FrameShape& fs = f.w == 101 ? shapes[g.in(0, 2)] : f;
            Picture src, dst, ref;
            fillPattern(src, fs.w, fs.h, iter);
            fillPattern(dst, f.w, f.h, iter + 3);
            copyPicture(ref, dst);
            int pw = std::min(fs.w, f.w), ph = std::min(fs.h, f.h);
            int x0 = g.in(0, 1) ? 0 : g.in(0, pw / 3), y0 = g.in(0, 1) ? 0 : g.in(0, ph / 3);
            Yuv8Region r = makeRegion(pw, ph, x0, y0, g.in(std::min(16, pw - x0), pw - x0),
                                      g.in(1, ph - y0));
            r.margin_right = f.w - r.x_end;
            // Destination: the whole region (one column and row past it, as
            // the effects draw) or a part of it.
            Yuv8Rect d = g.in(0, 1) ? Yuv8Rect{0, 0, r.w, r.h}
                                    : Yuv8Rect{g.in(0, 5), g.in(0, 2), r.w - g.in(0, 9), r.h - 1};
            int n = d.x1 - d.x0 + 1;
            // Source: n / scale columns, anywhere, also flush with the source's
            // right and bottom edges.
            int m = std::max(1, (int)(n / (1.0 + 3.0 * (g.next() % 1000) / 1000.0)));
            int sx = g.in(0, 3) == 0 ? r.w + r.margin_right - m : g.in(0, std::max(0, r.w - m));
            int sh = g.in(1, r.h);
            int sy = g.in(0, 3) == 0 ? fs.h - r.y0 - sh : g.in(0, r.h - sh);
            Yuv8Rect s = {sx, sy, sx + m - 1, sy + sh - 1};
            yuv8AreaScale(&src.frame, &s, &dst.frame, &d, &r, level);
            yuv8AreaScalePlain(&src.frame, &s, &ref.frame, &d, &r);
            ASSERT_TRUE(bytesEqual(dst, ref))
                << "case " << iter << ": src " << fs.w << "x" << fs.h << " dst " << f.w << "x"
                << f.h << " region " << r.x0 << "," << r.y0 << " " << r.w << "x" << r.h << " s {"
                << s.x0 << "," << s.y0 << "," << s.x1 << "," << s.y1 << "} d {" << d.x0 << ","
                << d.y0 << "," << d.x1 << "," << d.y1 << "}";
        }
    }
    SKIP_WITHOUT_AVX2();
}

// Enlarged runs far to the right of a wide row: the row form's tables are
// kept per run, wherever in the row it lies.
TEST(AreaScaleRowForm, EnlargedRunsFarRightInWideRows) {
    const struct { int w, x0, aw, m; } cases[] = {
        {5664, 2401, 2750, 1375}, {5664, 4400, 1200, 500}, {8192, 4160, 4000, 2100},
        {8192, 8000, 160, 70},
    };
    for (Yuv8Level level : fastLevels()) {
        for (const auto& c : cases) {
            Picture src, dst, ref;
            fillPattern(src, c.w, 3, c.x0);
            fillPattern(dst, c.w, 3, c.x0 + 1);
            copyPicture(ref, dst);
            Yuv8Region r = makeRegion(c.w, 3, c.x0, 1, c.aw, 1);
            Yuv8Rect d = {0, 0, c.aw - 1, 0};
            Yuv8Rect s = {c.aw / 3, 0, c.aw / 3 + c.m - 1, 0};
            yuv8AreaScale(&src.frame, &s, &dst.frame, &d, &r, level);
            yuv8AreaScalePlain(&src.frame, &s, &ref.frame, &d, &r);
            EXPECT_TRUE(bytesEqual(dst, ref))
                << c.w << " wide, area at " << c.x0 << ", level " << level;
        }
    }
    SKIP_WITHOUT_AVX2();
}

// The shuffle gather against its rule on its own: column tables that rise,
// fall or jump about within a few windows, and blocks it leaves to the byte
// by byte gather (spans of more than four windows, or a few wide blocks
// among narrow ones). Bytes outside the blocks stay as they were.
TEST(AreaGather, MatchesTheTableRule) {
    if (!yuv8SimdLevel()) GTEST_SKIP() << "no AVX2 here: the gather is not used";
    Rng g{2024};
    std::vector<uint8_t> src(6000), out(3000), ref(3000);
    for (auto& b : src) b = (uint8_t)g.next();
    static Yuv8Gather gather;
    int slow = 0, wide = 0;
    for (int iter = 0; iter < 3000; iter++) {
        const int n = g.in(16, 600);
        // Step per column: enlarging (0 or 1), shrinking by up to 4, mirrored,
        // or any jump within 70 bytes.
        const int kind = g.in(0, 3), top = g.in(1, 5);
        std::vector<int> col(n);
        int c = g.in(0, 2000);
        for (int k = 0; k < n; k++) {
            col[k] = c;
            int step = kind == 0   ? g.in(0, 1)
                       : kind == 1 ? g.in(0, top)
                       : kind == 2 ? -g.in(0, top)
                                   : 0;
            c = kind == 3 ? col[0] + g.in(0, 70) : c + step;
            if (c < 0) c = 0;
        }
        SCOPED_TRACE(::testing::Message() << "case " << iter << " kind " << kind << " n " << n);
        const bool luma = g.in(0, 1);
        int groups = 0, first = 0;
        std::vector<int> off;
        if (luma) {
            ASSERT_TRUE(yuv8GatherLuma(&gather, col.data(), n));
        } else {
            // Pairs: the Cb offset of each source column, whole groups of 8.
            groups = n / 8 > 160 ? 160 : n / 8;
            first = g.in(0, 10);
            for (int q = 0; q < 8 * groups; q++)
                off.push_back(cbOffset(col[q]));
            if (groups == 0) continue;
            ASSERT_TRUE(yuv8GatherGroups(&gather, off.data(), first, groups));
        }
        ASSERT_LE(gather.reach, (int)src.size());
        slow += gather.slow > 0;
        wide += gather.windows > 2;
        for (size_t i = 0; i < out.size(); i++) out[i] = ref[i] = (uint8_t)(i * 7);
        yuv8GatherRow(&gather, src.data(), out.data());
        if (luma) {
            for (int k = 0; k < n; k++) ref[k] = src[col[k]];
        } else {
            for (int q = 0; q < 8 * groups; q++) {
                int o = 16 * (first + q / 8) + q % 8;
                ref[o] = src[off[q]];
                ref[o + 8] = src[off[q] + 8];
            }
        }
        ASSERT_TRUE(out == ref);
    }
    // Every way was taken: blocks byte by byte, blocks of three or four windows.
    EXPECT_GT(slow, 0);
    EXPECT_GT(wide, 0);
}

TEST(MegazoomRows, MatchesThePerPixelCompositionOnRandomCases) {
    const FrameShape shapes[] = {{48, 32}, {64, 40}, {32, 18}, {80, 9}, {40, 24}};
    for (Yuv8Level level : fastLevels()) {
        Rng g{777};
        for (int iter = 0; iter < 600; iter++) {
            const FrameShape& f = shapes[g.in(0, 4)];
            RandomCase c;
            drawCase(c, g, f, 3 * iter, 5, 120, 8);
            int choice = g.in(0, 1);
            SCOPED_TRACE(describeCase(c, f, iter) << " choice " << choice << " level " << level);
            ASSERT_EQ(0, megazoomEffect(0, c.L, c.p, &c.in1.frame, &c.in0.frame, &c.out.frame, &c.r,
                                        choice, level));
            ASSERT_EQ(0, megazoomEffectPlain(0, c.L, c.p, &c.in1.frame, &c.in0.frame,
                                             &c.ref.frame, &c.r, choice));
            ASSERT_TRUE(bytesEqual(c.out, c.ref));
        }
    }
    SKIP_WITHOUT_AVX2();
}

// Where Mega zoom says a render may draw in place (choice 0 without zoom,
// choice 1 with zoom), drawing into input 0's own buffer gives the host the
// picture that drawing into a scratch picture and writing it back gives,
// also where the zoom's corners reach past the area inside the frame; such
// renders occur for both choices, and renders that zoom input 0 or take
// its mosaic without zoom are never among them.
TEST(MegazoomRows, InPlaceWhereInput0IsReadFirstOrNotAtAll) {
    const FrameShape shapes[] = {{48, 32}, {64, 40}, {80, 9}};
    std::vector<Yuv8Level> levels = fastLevels();
    levels.insert(levels.begin(), YUV8_PLAIN);
    int inPlace[2] = {0, 0}, notInPlace = 0;
    Rng g{4711};
    for (int iter = 0; iter < 300; iter++) {
        const FrameShape& f = shapes[g.in(0, 2)];
        RandomCase c;
        drawCase(c, g, f, 5 * iter, 5, 60, 8);
        if ((c.r.x0 & 1) && !(c.r.w & 1)) continue;  // always through scratch
        for (int choice = 0; choice < 2; choice++) {
            const int asked = megazoomDrawsInPlace(0, c.L, c.p, choice);
            if (!asked) {
                notInPlace++;
                continue;
            }
            double tp = (double)(c.p + 1) / (double)(c.L + 2);
            if (choice == 0) tp = 1.0 - tp;
            EXPECT_EQ(tp > 2.0 / 3.0, choice == 1);
            inPlace[choice]++;
            for (Yuv8Level level : levels) {
                SCOPED_TRACE(describeCase(c, f, iter) << " level " << level);
                InPlaceResult got = inPlaceCompare(
                    c.in0.bytes, f.w, f.h, c.r, false, [&](const Yuv8Frame* f0, Yuv8Frame* out) {
                        return megazoomEffect(0, c.L, c.p, &c.in1.frame, f0, out, &c.r, choice,
                                              level);
                    });
                ASSERT_EQ(got.scratchResult, got.directResult);
                ASSERT_TRUE(got.direct == got.viaScratch);
            }
        }
    }
    EXPECT_GT(inPlace[0], 20);
    EXPECT_GT(inPlace[1], 20);
    EXPECT_GT(notInPlace, 20);
    // Zooming positions of choice 0: the first third of t' = 1 - t.
    EXPECT_EQ(megazoomDrawsInPlace(0, 100, 0, 0), 0);
    EXPECT_EQ(megazoomDrawsInPlace(0, 100, 33, 0), 0);
    EXPECT_EQ(megazoomDrawsInPlace(0, 100, 34, 0), 1);
    EXPECT_EQ(megazoomDrawsInPlace(0, 100, 99, 0), 1);
    EXPECT_EQ(megazoomDrawsInPlace(0, -2, 5, 0), 0);
    EXPECT_EQ(megazoomDrawsInPlace(0, 100, 67, 1), 0);  // t' exactly 2/3: no zoom
    EXPECT_EQ(megazoomDrawsInPlace(0, 100, 68, 1), 1);
    EXPECT_EQ(megazoomDrawsInPlace(0, 100, 99, 1), 1);
}

// Fly on's rectangles through the scaler's row form against the per-pixel
// walk, over positions, corners and modes, in and outside the transition.
TEST(FlyonRows, MatchesThePerPixelScalerOnRandomCases) {
    const FrameShape shapes[] = {{48, 32}, {64, 40}, {32, 18}, {80, 9}, {720, 64}};
    for (Yuv8Level level : fastLevels()) {
        Rng g{4242};
        for (int iter = 0; iter < 800; iter++) {
            const FrameShape& f = shapes[g.in(0, 4)];
            RandomCase c;
            drawCase(c, g, f, 5 * iter, 6, 150, 9);
            int direction = g.in(0, 5), mode = g.in(0, 1);
            SCOPED_TRACE(describeCase(c, f, iter)
                         << " d " << direction << " mode " << mode << " level " << level);
            flyonEffect(0, c.L, c.p, &c.in1.frame, &c.in0.frame, &c.out.frame, &c.r, direction,
                        mode, level);
            flyonEffectPlain(0, c.L, c.p, &c.in1.frame, &c.in0.frame, &c.ref.frame, &c.r,
                             direction, mode);
            ASSERT_TRUE(bytesEqual(c.out, c.ref));
        }
    }
    SKIP_WITHOUT_AVX2();
}

// The blend of full chroma groups against the per-pixel rule at the weights'
// ends and across the region's group edges, at 720 x 576 as well.
TEST(MegazoomRows, BlendAtEveryWeightRange) {
    const struct {
        const char* name;
        int pw, ph, x0, y0, w, h, L;
    } cases[] = {
        {"full PAL, long transition", 720, 576, 0, 0, 720, 576, 100},
        {"odd area in a PAL picture", 720, 576, 7, 3, 701, 555, 37},
        {"area inside one chroma group", 48, 16, 17, 1, 13, 9, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture in0, in1, out, ref;
        fillPattern(in0, c.pw, c.ph, 50);
        fillPattern(in1, c.pw, c.ph, 51);
        Yuv8Region r = makeRegion(c.pw, c.ph, c.x0, c.y0, c.w, c.h);
        // First, last and a middle position of the zoomed third, both ways.
        const int positions[] = {0, c.L / 8, c.L / 4, c.L - c.L / 4, c.L - c.L / 8, c.L};
        for (Yuv8Level level : fastLevels()) {
            for (int choice = 0; choice < 2; choice++) {
                for (int p : positions) {
                    SCOPED_TRACE(::testing::Message()
                                 << "choice " << choice << " p " << p << " level " << level);
                    fillPattern(out, c.pw, c.ph, 52);
                    copyPicture(ref, out);
                    megazoomEffect(0, c.L, p, &in1.frame, &in0.frame, &out.frame, &r, choice,
                                   level);
                    megazoomEffectPlain(0, c.L, p, &in1.frame, &in0.frame, &ref.frame, &r,
                                        choice);
                    ASSERT_TRUE(bytesEqual(out, ref));
                }
            }
        }
    }
    SKIP_WITHOUT_AVX2();
}

// Whatever the output held before must not show through: the same render
// over two different initial contents gives the same area.
template <typename Render>
::testing::AssertionResult definedArea(const Yuv8Region& r, int pw, int ph, Render render) {
    Picture a, b;
    fillBytes(a, pw, ph, 0x00);
    fillBytes(b, pw, ph, 0xFF);
    render(&a.frame);
    render(&b.frame);
    return areaEqual(a.frame, b.frame, r);
}

TEST(AreaEffects, PositionsOutsideTheTransitionAreDefined) {
    const int pw = 64, ph = 40;
    Picture in0, in1;
    fillPattern(in0, pw, ph, 60);
    fillPattern(in1, pw, ph, 61);
    const Yuv8Region regions[] = {makeRegion(pw, ph, 0, 0, pw, ph),
                                  makeRegion(pw, ph, 3, 2, 45, 31)};
    const struct {
        int n, p;
    } cases[] = {{10, -2}, {10, -50}, {10, 12}, {10, 1000}, {9, 10}, {9, 11},
                 {0, 5},   {1, -3},   {-1, 0},  {-1, 7},   {-3, 4}, {-5, -9}};
    for (const auto& r : regions) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "n " << c.n << " p " << c.p << " region x0 "
                                              << r.x0);
            EXPECT_TRUE(definedArea(r, pw, ph, [&](Yuv8Frame* out) {
                crosszoomEffect(0, c.n, c.p, &in1.frame, &in0.frame, out, &r, yuv8SimdLevel());
            })) << "crosszoom";
            for (int choice = 0; choice < 2; choice++) {
                EXPECT_TRUE(definedArea(r, pw, ph,
                                        [&](Yuv8Frame* out) {
                                            megazoomEffect(0, c.n, c.p, &in1.frame, &in0.frame, out,
                                                           &r, choice, yuv8SimdLevel());
                                        }))
                    << "megazoom choice " << choice;
            }
            for (int mode = 0; mode < 2; mode++) {
                EXPECT_TRUE(definedArea(r, pw, ph,
                                        [&](Yuv8Frame* out) {
                                            flyonEffect(0, c.n, c.p, &in1.frame, &in0.frame, out,
                                                        &r, 1, mode, yuv8SimdLevel());
                                        }))
                    << "flyon mode " << mode;
            }
        }
    }
}

// Before the start and past the end, Cross zoom shows its first and its last
// picture; Mega zoom past its end shows the picture at t' = 1.
TEST(AreaEffects, PositionsOutsideShowTheNearestEnd) {
    const int pw = 48, ph = 32;
    Picture in0, in1, out, ref;
    fillPattern(in0, pw, ph, 70);
    fillPattern(in1, pw, ph, 71);
    Yuv8Region r = makeRegion(pw, ph, 5, 1, 37, 29);
    const struct {
        int n, p, shown;
    } cases[] = {{10, -2, 0}, {10, -40, 0}, {10, 12, 10}, {10, 500, 10}, {9, 11, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "n " << c.n << " p " << c.p);
        fillBytes(out, pw, ph, 0);
        fillBytes(ref, pw, ph, 0);
        crosszoomEffect(0, c.n, c.p, &in1.frame, &in0.frame, &out.frame, &r, yuv8SimdLevel());
        crosszoomEffect(0, c.n, c.shown, &in1.frame, &in0.frame, &ref.frame, &r, yuv8SimdLevel());
        EXPECT_TRUE(areaEqual(out.frame, ref.frame, r));
    }
    // Forwards with L = 6, position 7: t' = 8/8 = 1 exactly; position 9 goes
    // past it. Backwards, position -3 gives t' = 1 + 2/8.
    const struct {
        int choice, p, shown;
    } mz[] = {{1, 9, 7}, {1, 40, 7}, {0, -3, -1}};
    for (const auto& c : mz) {
        SCOPED_TRACE(::testing::Message() << "choice " << c.choice << " p " << c.p);
        fillBytes(out, pw, ph, 0);
        fillBytes(ref, pw, ph, 0);
        megazoomEffect(0, 6, c.p, &in1.frame, &in0.frame, &out.frame, &r, c.choice,
                       yuv8SimdLevel());
        megazoomEffect(0, 6, c.shown, &in1.frame, &in0.frame, &ref.frame, &r, c.choice,
                       yuv8SimdLevel());
        EXPECT_TRUE(areaEqual(out.frame, ref.frame, r));
    }
}

}  // namespace
