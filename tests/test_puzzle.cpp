// Puzzle: the knob and rank tables, the piece mask (pieces, strips, knobs,
// their random directions and guards), the mask cache and the composition.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>

#include <functional>
#include <set>
#include <vector>

#include "core/operator.h"
#include "effects/effects.h"
#include "tests/test_puzzle_support.h"
#include "tests/support/layout.h"

namespace {

// ---- fixtures -------------------------------------------------------------

struct Pic {
    std::vector<uint8_t> buf;
    Yuv8Frame frame;
};

// Input 0 keeps every byte below 0x80, input 1 above: a luma byte tells
// which input a pixel shows.
void fill(Pic& p, int w, int h, int salt, uint8_t high) {
    p.buf.resize(yuv8FrameSize(w, h));
    for (size_t k = 0; k < p.buf.size(); ++k)
        p.buf[k] = (uint8_t)((((k * 37u) ^ (k >> 4)) + salt) & 0x7f) | high;
    p.frame = {p.buf.data(), w, h};
}

struct Scene {
    int width, height;
    Pic in0, in1, out;
    Yuv8Region region;

    Scene(int pw, int ph, int x, int y, int w, int h) : width(pw), height(ph) {
        fill(in0, pw, ph, 3, 0);
        fill(in1, pw, ph, 5, 0x80);
        fill(out, pw, ph, 11, 0x40);
        setRegion(x, y, w, h);
    }
    // A whole picture as the region.
    Scene(int w, int h) : Scene(w, h, 0, 0, w, h) {}

    void setRegion(int x, int y, int w, int h) {
        HostImage img = {nullptr, (int16_t)width, (int16_t)height, (int16_t)x,
                         (int16_t)y,  (int16_t)w,     (int16_t)h};
        regionFromImage(&region, &img);
    }
    int render(int nc, int nr, int start = 0, int end = 100, int position = 0) {
        return puzzleEffect(start, end, position, &in1.frame, &in0.frame, &out.frame, &region, nc,
                            nr, yuv8SimdLevel());
    }
    // The rank the mask holds for a region pixel.
    int mask(int x, int y) const { return puzzleCache.mask[y * region.w + x]; }
    bool showsInput0(int x, int y) const {
        int i = (region.y0 + y) * width + region.x0 + x;
        return out.buf[i] == in0.buf[i];
    }
};

// Values of the generator's sequence after srand(seed).
std::vector<int> sequence(unsigned seed, int n) {
    srand(seed);
    std::vector<int> v;
    for (int k = 0; k < n; ++k) v.push_back(rand());
    return v;
}

// The knob directions (bit 8) of the first n draws after srand(seed).
std::vector<int> directions(unsigned seed, int n) {
    std::vector<int> d;
    for (int v : sequence(seed, n)) d.push_back((v >> 8) & 1);
    return d;
}

bool cacheIsInitial() {
    return puzzleCache.mask == nullptr && puzzleCache.pixelCount == 0 &&
           puzzleCache.columns == -1 && puzzleCache.rows == -1;
}

void copyPixelPlain(const Pic& src, Pic& dst, int w, int h, int i) {
    int cb = cbAt(w, h, i);
    dst.buf[i] = src.buf[i];
    dst.buf[cb] = src.buf[cb];
    dst.buf[cb + 8] = src.buf[cb + 8];
}

// The output the composition must give from `before` with threshold t:
// input 1 over the region, then input 0 wherever the rank is below t.
std::vector<uint8_t> composeReference(const Scene& s, const Pic& before, const uint8_t* mask,
                                      long long t) {
    Pic ref = before;
    const Yuv8Region& r = s.region;
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) {
                int i = (r.y0 + y) * s.width + r.x0 + x;
                if (pass == 0)
                    copyPixelPlain(s.in1, ref, s.width, s.height, i);
                else if (mask[y * r.w + x] < t)
                    copyPixelPlain(s.in0, ref, s.width, s.height, i);
            }
    return ref.buf;
}

class Puzzle : public ::testing::Test {
protected:
    void SetUp() override { puzzleRelease(); }
    void TearDown() override {
        allocstub::failAt = -1;
        puzzleRelease();
    }
};

// ---- tables ---------------------------------------------------------------

TEST(PuzzleTables, KnobShapeIsTheMirroredRowRuns) {
    // First and last column set in rows 0 to 39; rows 19 and 20 also have column 0.
    struct Run { int first, last, from, to; };
    const Run runs[] = {{0, 0, 18, 20},   {1, 1, 16, 22},   {2, 2, 15, 23},   {3, 3, 14, 24},
                        {4, 5, 13, 25},   {6, 6, 12, 25},   {7, 7, 12, 26},   {8, 8, 11, 26},
                        {9, 9, 11, 27},   {10, 11, 10, 27}, {12, 13, 9, 28},  {14, 15, 8, 28},
                        {16, 16, 7, 29},  {17, 17, 6, 29},  {18, 18, 5, 29},  {19, 19, 4, 29},
                        {20, 20, 3, 29},  {21, 26, 0, 30},  {27, 39, 0, 31}};
    uint8_t want[80][80] = {};
    for (const Run& r : runs)
        for (int row = r.first; row <= r.last; ++row) {
            for (int c = r.from; c <= r.to; ++c) want[row][c] = want[79 - row][c] = 1;
            if (row == 19 || row == 20) want[row][0] = want[79 - row][0] = 1;
        }
    int ones = 0;
    for (int row = 0; row < 80; ++row)
        for (int c = 0; c < 80; ++c) {
            ASSERT_EQ(puzzleKnobShape[row][c], want[row][c]) << "row " << row << " column " << c;
            ASSERT_EQ(puzzleKnobShape[row][c], puzzleKnobShape[79 - row][c]);
            if (c >= 32) {
                ASSERT_EQ(puzzleKnobShape[row][c], 0);
            }
            ones += puzzleKnobShape[row][c];
        }
    EXPECT_EQ(ones, 1930);
}

TEST(PuzzleTables, PieceRanks) {
    ASSERT_EQ(sizeof(puzzlePieceRank), 423u);
    // Entries 0-255: every value but 66, 236 and 253; 0, 255 and 135 twice.
    int seen[256] = {};
    for (int k = 0; k < 256; ++k) ++seen[puzzlePieceRank[k]];
    for (int v = 0; v < 256; ++v) {
        int want = (v == 66 || v == 236 || v == 253) ? 0 : (v == 0 || v == 255 || v == 135) ? 2 : 1;
        EXPECT_EQ(seen[v], want) << "value " << v;
    }
    for (int k = 259; k <= 398; ++k) EXPECT_EQ(puzzlePieceRank[k], puzzlePieceRank[k - 256]) << k;
    // The entries not covered by the two rules above, and the first four.
    const struct { int index, value; } spots[] = {
        {0, 0},     {1, 255},   {2, 135},   {3, 191},   {256, 66},  {257, 253}, {258, 236},
        {399, 34},  {400, 87},  {401, 244}, {402, 75},  {403, 131}, {404, 74},  {405, 98},
        {406, 145}, {407, 4},   {408, 145}, {409, 176}, {410, 243}, {411, 74},  {412, 229},
        {413, 52},  {414, 231}, {415, 238}, {416, 121}, {417, 248}, {418, 27},  {419, 210},
        {420, 77},  {421, 252}, {422, 143}};
    for (const auto& s : spots) EXPECT_EQ(puzzlePieceRank[s.index], s.value) << s.index;
}

TEST(PuzzleTables, KnobLookupRoundsTheScaleToFloat) {
    // Where 80 * offset / box is whole, the float scale lies just below it.
    const struct { int box, offset, cell; } cases[] = {
        {6, 3, 39},  {12, 3, 19}, {12, 9, 59}, {24, 9, 29}, {24, 21, 69}, {6, 0, 0},
        {6, 5, 66},  {3, 2, 53},  {7, 6, 68},  {51, 20, 31}, {80, 79, 79}, {1, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(puzzleKnobCell(c.offset, puzzleKnobScale(c.box)), c.cell)
            << "box " << c.box << " offset " << c.offset;
}

TEST(PuzzleTables, IdString) {
    EXPECT_STREQ(puzzleId, "$Id: Puzzle.cpp,v 1.1 2001/03/22 12:25:00 fxteam Exp $");
}

// ---- composition ----------------------------------------------------------

TEST_F(Puzzle, DefaultGridSwapsPiecesInRankOrder) {
    // Ranks 0 (top left), 255 (top right), 135 (bottom left), 191 (bottom
    // right); the corners lie clear of every knob.
    Scene s(80, 48, 8, 8, 64, 32);
    const struct { int end, position; bool tl, tr, bl, br; } cases[] = {
        {100, 0, true, false, true, true},      // T 255: rank 255 shows input 1 at once
        {100, 25, true, false, true, true},     // T 192
        {100, 26, true, false, true, false},    // T 190: bottom right swapped
        {100, 47, true, false, true, false},    // T 137
        {100, 48, true, false, false, false},   // T 135: bottom left swapped
        {100, 100, true, false, false, false},  // T 5: rank 0 still input 0 at the end
        {509, 508, true, false, false, false},  // T 1
        {509, 509, false, false, false, false}, // T 0
        {100, -1, true, true, true, true},      // T 257, before the start
    };
    for (const auto& c : cases) {
        ASSERT_EQ(s.render(2, 2, 0, c.end, c.position), 0);
        SCOPED_TRACE(testing::Message() << "L " << c.end << " p " << c.position);
        EXPECT_EQ(s.showsInput0(2, 2), c.tl);
        EXPECT_EQ(s.showsInput0(61, 2), c.tr);
        EXPECT_EQ(s.showsInput0(2, 29), c.bl);
        EXPECT_EQ(s.showsInput0(61, 29), c.br);
    }
    EXPECT_EQ(s.mask(2, 2), 0);
    EXPECT_EQ(s.mask(61, 2), 255);
    EXPECT_EQ(s.mask(2, 29), 135);
    EXPECT_EQ(s.mask(61, 29), 191);
}

TEST_F(Puzzle, CompositionMatchesPlainReference) {
    // An odd region left edge, a bottom strip, and thresholds over and
    // beyond the transition, including lengths that need no trapping division.
    Scene s(64, 40, 3, 5, 50, 30);
    const std::vector<uint8_t> in0 = s.in0.buf, in1 = s.in1.buf;
    const struct { int start, end, position; long long t; } cases[] = {
        {0, 100, 0, 255},        {0, 100, 37, 162},     {0, 100, 100, 5},
        {10, 60, 35, 83},        {0, 509, 509, 0},      {0, 100, -20, 305},
        {0, 100, 150, -120},     {0, 0, 0, 255},        {0, -1, 0, 255},
        {0, 1000000, 999999, 0}, {0, -3, 0, 255},       {0, -2, 5, 0},
        {0, -3, INT_MAX, INT_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " p " << c.position);
        const Pic before = s.out;
        ASSERT_EQ(s.render(3, 4, c.start, c.end, c.position), 0);
        ASSERT_NE(puzzleCache.mask, nullptr);
        EXPECT_TRUE(s.out.buf == composeReference(s, before, puzzleCache.mask, c.t));
        fill(s.out, s.width, s.height, c.position & 0x3f, 0x40);
    }
    EXPECT_TRUE(s.in0.buf == in0);
    EXPECT_TRUE(s.in1.buf == in1);
}

// ---- mask -----------------------------------------------------------------

// One knob line across a side at `side` (the first column or row of the
// strip piece). When the strip's own knob reaches over (d = 0) it covers
// exactly `strip` cells, held back by the guard on the far side; otherwise
// the neighbour's knob fills the strip.
void expectGuardedReach(const std::function<int(int)>& cell, int side, int strip, int stripRank,
                        int otherRank, int d) {
    ASSERT_NE(stripRank, otherRank);
    if (d == 0) {
        for (int k = 0; k < strip; ++k) EXPECT_EQ(cell(side - k), stripRank) << k;
        EXPECT_EQ(cell(side - strip), otherRank);
    } else {
        for (int k = 0; k < strip; ++k) EXPECT_EQ(cell(side + k), otherRank) << k;
    }
}

TEST_F(Puzzle, RightStripOf720WideRegion) {
    // nc 7: pw 102, a 6-pixel strip at 714 with grid column 7; nr 10, ph 40.
    Scene s(720, 400);
    std::set<int> seen;
    for (unsigned seed : {1u, 2u, 3u}) {
        puzzleRelease();
        std::vector<int> d = directions(seed, 7 * 10);
        srand(seed);
        ASSERT_EQ(s.render(7, 10), 0);
        for (int r = 0; r < 10; ++r) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " row " << r);
            int by = r * 40;
            EXPECT_EQ(s.mask(716, by + 2), puzzlePieceRank[7 + 7 * r]);
            // Knob line j = 9: y = by + kh/2 + 9, shape row 36 (columns 0-31).
            int y = by + 19, dir = d[r * 7 + 6];
            expectGuardedReach([&](int x) { return s.mask(x, y); }, 714, 6,
                               puzzlePieceRank[7 + 7 * r], puzzlePieceRank[6 + 7 * r], dir);
            seen.insert(dir);
        }
    }
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Puzzle, BottomStripOf720HighRegion) {
    // nr 7: ph 102, a 6-row strip at 714 with grid row 7; nc 2, pw 32.
    Scene s(64, 720);
    std::set<int> seen;
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        puzzleRelease();
        // 8 piece rows with one side each, then 7 sides of two columns.
        std::vector<int> d = directions(seed, 8 + 7 * 2);
        srand(seed);
        ASSERT_EQ(s.render(2, 7), 0);
        for (int c = 0; c < 2; ++c) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " column " << c);
            EXPECT_EQ(s.mask(c * 32 + 2, 716), puzzlePieceRank[c + 2 * 7]);
            // Knob line i = 8: x = bx + kw/2 + 8, shape row 40.
            int x = c * 32 + 16, dir = d[8 + 6 * 2 + c];
            expectGuardedReach([&](int y) { return s.mask(x, y); }, 714, 6,
                               puzzlePieceRank[c + 2 * 7], puzzlePieceRank[c + 2 * 6], dir);
            seen.insert(dir);
        }
    }
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Puzzle, KnobDirectionsFollowTheSeededDraws) {
    // 64 x 32 in 2 x 2: draws for the sides at x 32 (rows 0, 1), then at
    // y 16 (columns 0, 1). Each probe pair straddles its side.
    Scene s(64, 32);
    std::set<int> seen;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        puzzleRelease();
        std::vector<int> d = directions(seed, 4);
        srand(seed);
        ASSERT_EQ(s.render(2, 2), 0);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // d 1: the left or upper piece reaches over; d 0: the right or lower one.
        const struct { int x0, y0, x1, y1, d, over, under; } probes[] = {
            {29, 8, 35, 8, d[0], 0, 255},
            {29, 24, 35, 24, d[1], 135, 191},
            {16, 14, 16, 18, d[2], 0, 135},
            {48, 14, 48, 18, d[3], 255, 191},
        };
        for (const auto& p : probes) {
            int want = p.d ? p.over : p.under;
            EXPECT_EQ(s.mask(p.x0, p.y0), want);
            EXPECT_EQ(s.mask(p.x1, p.y1), want);
            seen.insert(p.d);
        }
        EXPECT_EQ(drawsSince(seed), 4);
    }
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Puzzle, KnobEdgeFollowsTheFloatScale) {
    // kw = kh = 24: offset 9 maps to shape column 29 (set in shape row 16),
    // not 30; offset 10 to 33 (clear).
    Scene s(96, 96);
    std::set<int> seen;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        puzzleRelease();
        int d = directions(seed, 1)[0];
        seen.insert(d);
        srand(seed);
        ASSERT_EQ(s.render(2, 2), 0);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // Knob line j = 5: y = 12 + 5, shape row 16.
        if (d) {
            EXPECT_EQ(s.mask(48 + 9, 17), 0);
            EXPECT_EQ(s.mask(48 + 10, 17), 255);
        } else {
            EXPECT_EQ(s.mask(48 - 9, 17), 255);
            EXPECT_EQ(s.mask(48 - 10, 17), 0);
        }
    }
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Puzzle, FullGridUsesIndex420ForTheCornerStrip) {
    // 164 x 123 in 20 x 20: pw 8 with a 4-column strip, ph 6 with a 3-row one.
    // The probes lie clear of every knob, whatever their directions.
    Scene s(176, 128, 5, 2, 164, 123);
    for (unsigned seed = 1; seed <= 4; ++seed) {
        puzzleRelease();
        srand(seed);
        ASSERT_EQ(s.render(20, 20), 0);
        const struct { int x, y; } probes[] = {{162, 121}, {162, 122}, {163, 122}};
        for (const auto& p : probes)
            EXPECT_EQ(s.mask(p.x, p.y), puzzlePieceRank[420]) << p.x << "," << p.y;
        EXPECT_EQ(s.mask(2, 122), puzzlePieceRank[400]);  // grid column 0, row 20
    }
}

TEST_F(Puzzle, KnobsStopAtTheRegionEdge) {
    // Right strip 6 columns, bottom strip 3 rows. Knobs beyond the right edge
    // must not wrap into the next row's left edge, which keeps its pieces'
    // ranks up to the first knob (kw/2 = 25).
    Scene s(736, 300, 9, 7, 720, 283);
    for (unsigned seed = 1; seed <= 3; ++seed) {
        puzzleRelease();
        srand(seed);
        ASSERT_EQ(s.render(7, 7), 0);
        for (int y = 0; y < 283; ++y)
            for (int x = 0; x < 25; ++x)
                ASSERT_EQ(s.mask(x, y), puzzlePieceRank[7 * (y / 40)]) << x << "," << y;
    }
}

TEST_F(Puzzle, OnePixelPiecesHaveNoKnobsButDrawOncePerSide) {
    const struct { int w, h, nc, nr, pw, ph, draws; } cases[] = {
        {2, 20, 2, 2, 1, 10, 2 * 1 + 1 * 2},
        {3, 20, 2, 2, 1, 10, 2 * 2 + 1 * 3},   // an extra column 1 wide
        {20, 3, 2, 2, 10, 1, 3 * 1 + 2 * 2},   // an extra row 1 high
        {40, 39, 20, 20, 2, 1, 39 * 19 + 38 * 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Scene s(48, 40, 0, 0, c.w, c.h);
        puzzleRelease();
        srand(77);
        ASSERT_EQ(s.render(c.nc, c.nr), 0);
        EXPECT_EQ(drawsSince(77), c.draws);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
            {
                int index = x / c.pw + c.nc * (y / c.ph);
                ASSERT_EQ(s.mask(x, y), puzzlePieceRank[index > 422 ? 422 : index])
                    << x << "," << y;
            }
    }
}

TEST_F(Puzzle, SameSeedSameKnobsOtherSeedOthers) {
    Scene s(320, 240);
    auto build = [&](unsigned seed) {
        puzzleRelease();
        srand(seed);
        EXPECT_EQ(s.render(20, 20), 0);
        return std::vector<uint8_t>(puzzleCache.mask, puzzleCache.mask + 320 * 240);
    };
    std::vector<uint8_t> a = build(5), b = build(5), c = build(6);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
}

// ---- cache ----------------------------------------------------------------

TEST_F(Puzzle, CacheReusesAndRebuilds) {
    Scene s(96, 96);
    const struct { const char* what; int w, h, nc, nr, draws; bool release; } steps[] = {
        {"first build", 64, 32, 2, 2, 4, false},
        {"same size and grid", 64, 32, 2, 2, 0, false},
        {"other shape, same pixel count", 32, 64, 2, 2, 0, false},
        {"columns changed", 64, 32, 3, 2, 2 * 3 + 1 * 4, false},  // pw 21, a 1-wide strip
        {"rows changed", 64, 32, 3, 3, 4 * 3 + 3 * 4, false},     // ph 10, a 2-high strip
        {"pixel count changed", 64, 33, 3, 3, 3 * 3 + 2 * 4, false},
        {"after release", 64, 33, 3, 3, 3 * 3 + 2 * 4, true},
    };
    uint8_t* last = nullptr;
    std::vector<uint8_t> lastMask;
    for (const auto& st : steps) {
        SCOPED_TRACE(st.what);
        if (st.release) {
            puzzleRelease();
            EXPECT_TRUE(cacheIsInitial());
        }
        s.setRegion(0, 0, st.w, st.h);
        srand(900);
        ASSERT_EQ(s.render(st.nc, st.nr), 0);
        EXPECT_EQ(drawsSince(900), st.draws);
        EXPECT_EQ(puzzleCache.pixelCount, st.w * st.h);
        EXPECT_EQ(puzzleCache.columns, st.nc);
        EXPECT_EQ(puzzleCache.rows, st.nr);
        std::vector<uint8_t> mask(puzzleCache.mask, puzzleCache.mask + st.w * st.h);
        if (st.draws == 0) {
            EXPECT_EQ(puzzleCache.mask, last);
            EXPECT_TRUE(mask == lastMask);
        }
        last = puzzleCache.mask;
        lastMask = mask;
    }
}

TEST_F(Puzzle, ReleaseReturnsTheCacheToItsInitialState) {
    EXPECT_TRUE(cacheIsInitial());
    puzzleRelease();  // nothing held: no-op
    EXPECT_TRUE(cacheIsInitial());
    Scene s(64, 32);
    int live = allocstub::live;
    ASSERT_EQ(s.render(5, 4), 0);
    EXPECT_EQ(allocstub::live, live + 1);
    puzzleRelease();
    EXPECT_TRUE(cacheIsInitial());
    EXPECT_EQ(allocstub::live, live);
    puzzleRelease();
    EXPECT_TRUE(cacheIsInitial());
}

TEST_F(Puzzle, MaskAllocationFailure) {
    Scene s(64, 32);
    ASSERT_EQ(s.render(2, 2), 0);
    // A rebuild that cannot allocate leaves no mask and the output untouched.
    s.setRegion(0, 0, 48, 32);
    fill(s.out, 64, 32, 1, 0x40);
    const std::vector<uint8_t> before = s.out.buf;
    int live = allocstub::live;
    allocstub::failAt = 0;
    EXPECT_EQ(s.render(2, 2), 1);
    EXPECT_EQ(puzzleCache.mask, nullptr);
    EXPECT_EQ(allocstub::live, live - 1);  // the old mask was released
    EXPECT_TRUE(s.out.buf == before);
    // The next render builds again, with the same key.
    srand(3);
    EXPECT_EQ(s.render(2, 2), 0);
    EXPECT_NE(puzzleCache.mask, nullptr);
    EXPECT_EQ(drawsSince(3), 4);
}

// ---- out-of-range parameters and small regions ----------------------------

TEST_F(Puzzle, GridParametersAreClampedToTheirRange) {
    Scene s(200, 160);
    const struct { int nc, nr, wantC, wantR; } cases[] = {
        {0, 0, 2, 2},     {-5, 1, 2, 2},        {21, 20, 20, 20},
        {1000, 3, 20, 3}, {INT_MIN, INT_MAX, 2, 20}, {7, 9, 7, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nc << " x " << c.nr);
        puzzleRelease();
        srand(41);
        ASSERT_EQ(s.render(c.nc, c.nr), 0);
        EXPECT_EQ(puzzleCache.columns, c.wantC);
        EXPECT_EQ(puzzleCache.rows, c.wantR);
        int draws = drawsSince(41);
        std::vector<uint8_t> got(puzzleCache.mask, puzzleCache.mask + 200 * 160);
        puzzleRelease();
        srand(41);
        ASSERT_EQ(s.render(c.wantC, c.wantR), 0);
        EXPECT_EQ(drawsSince(41), draws);
        EXPECT_TRUE(got == std::vector<uint8_t>(puzzleCache.mask, puzzleCache.mask + 200 * 160));
    }
}

TEST_F(Puzzle, SmallRegionsGetBoundedGrids) {
    // Narrower or lower than the grid: one-pixel pieces, as many as fit.
    // Grid indices past the table take its last rank.
    const struct { int w, h, nc, nr, gridC, pw, ph; } cases[] = {
        {1, 1, 2, 2, 1, 1, 1},     {5, 3, 20, 20, 5, 1, 1},  {1, 40, 20, 20, 1, 1, 2},
        {39, 39, 20, 20, 20, 1, 1}, {3, 3, 2, 2, 2, 1, 1},   {25, 2, 20, 2, 20, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " grid " << c.nc << "x" << c.nr);
        Scene s(48, 48, 1, 2, c.w, c.h);
        puzzleRelease();
        const Pic before = s.out;
        ASSERT_EQ(s.render(c.nc, c.nr, 0, 100, 40), 0);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                int index = x / c.pw + c.gridC * (y / c.ph);
                ASSERT_EQ(s.mask(x, y), puzzlePieceRank[index > 422 ? 422 : index])
                    << x << "," << y;
            }
        EXPECT_TRUE(s.out.buf == composeReference(s, before, puzzleCache.mask, 155));
    }
}

TEST_F(Puzzle, EmptyRegionComposesNothing) {
    for (int empty = 0; empty < 2; ++empty) {
        Scene s(32, 16, 4, 4, empty ? 0 : 8, empty ? 8 : 0);
        const std::vector<uint8_t> before = s.out.buf;
        srand(8);
        EXPECT_EQ(s.render(2, 2), 0);
        EXPECT_EQ(drawsSince(8), 0);
        EXPECT_TRUE(cacheIsInitial());
        EXPECT_TRUE(s.out.buf == before);
    }
}

}  // namespace
