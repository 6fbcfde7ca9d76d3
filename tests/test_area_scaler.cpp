// The area scaler: sampling, mirroring, the run limit, clipping, chroma.
#include "tests/test_area_support.h"

namespace {

// Which source column (or row) each destination column (row) of a one-row
// (one-column) scaling shows, told apart by a luma ramp.
struct AxisCase {
    const char* name;
    // Corners are inclusive and relative to the region origin, so {0, 0, 2, 0} is three columns by
    // one row. Corners given in reverse order mirror that axis.
    Yuv8Rect s, d;
    bool vertical;
    // Offsets count from the region origin, not from the start of s, so the equal-size case, whose
    // source starts at column 1, expects 1 to 5.
    std::vector<int> expected;  // source offsets for destination 0, 1, ...
};

TEST(AreaScale, SamplingOffsetsPerAxis) {
    // Entry k is the source start plus or minus k * source count / destination count, rounded
    // toward the start. For 3 to 5 columns, k * 3 / 5 gives 0, 0, 1, 1, 2; for the mirrored rows,
    // 5 - k * 6 / 3 gives 5, 3, 1.
    const AxisCase cases[] = {
        {"3 to 6 columns", {0, 0, 2, 0}, {0, 0, 5, 0}, false, {0, 0, 1, 1, 2, 2}},
        {"6 to 3 columns", {0, 0, 5, 0}, {0, 0, 2, 0}, false, {0, 2, 4}},
        {"3 to 6 rows", {0, 0, 0, 2}, {0, 0, 0, 5}, true, {0, 0, 1, 1, 2, 2}},
        {"6 to 3 rows", {0, 0, 0, 5}, {0, 0, 0, 2}, true, {0, 2, 4}},
        {"equal size", {1, 1, 5, 1}, {0, 0, 4, 0}, false, {1, 2, 3, 4, 5}},
        {"mirrored source columns", {2, 0, 0, 0}, {0, 0, 2, 0}, false, {2, 1, 0}},
        {"mirrored source rows", {0, 5, 0, 0}, {0, 0, 0, 2}, true, {5, 3, 1}},
        {"3 to 5 columns", {0, 0, 2, 0}, {0, 0, 4, 0}, false, {0, 0, 1, 1, 2}},
        {"one source pixel", {3, 2, 3, 2}, {0, 0, 3, 0}, false, {3, 3, 3, 3}},
    };
    const int W = 32, H = 16;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture src, dst;
        makePicture(src, W, H);
        // The largest luma expected below is 2 + 16 * 6 = 98, so a pixel left at 0xEE (238) cannot
        // pass as a drawn one.
        fillBytes(dst, W, H, 0xEE);
        // Luma carries x + 16*y, unique over the used area.
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) src.bytes[y * W + x] = (uint8_t)(x + 16 * y);
        // The origin is not (0, 0), so taking the rectangles as frame coordinates would fail the
        // test.
        Yuv8Region g = makeRegion(W, H, 2, 1, 24, 12);
        EXPECT_EQ(0, yuv8AreaScale(&src.frame, &c.s, &dst.frame, &c.d, &g, yuv8SimdLevel()));
        for (size_t k = 0; k < c.expected.size(); k++) {
            int dx = g.x0 + c.d.x0 + (c.vertical ? 0 : (int)k);
            int dy = g.y0 + c.d.y0 + (c.vertical ? (int)k : 0);
            int sx = g.x0 + (c.vertical ? c.s.x0 : c.expected[k]);
            int sy = g.y0 + (c.vertical ? c.expected[k] : c.s.y0);
            EXPECT_EQ(sx + 16 * sy, dst.bytes[dy * W + dx]) << "destination " << k;
        }
    }
}

TEST(AreaScale, MirroredDestinationReversesTheCopy) {
    const int W = 32, H = 16;
    Picture src, dst;
    fillPattern(src, W, H, 1);
    fillBytes(dst, W, H, 0);
    Yuv8Region g = makeRegion(W, H, 0, 0, W, H);
    // Both sides are 10 by 5, so no resampling is mixed in: the swapped corners send (x, y) to (9
    // - x, 4 - y), and (0, 0) lands on (9, 4).
    Yuv8Rect s = {0, 0, 9, 4}, d = {9, 4, 0, 0};
    yuv8AreaScale(&src.frame, &s, &dst.frame, &d, &g, yuv8SimdLevel());
    for (int y = 0; y <= 4; y++)
        for (int x = 0; x <= 9; x++)
            EXPECT_EQ(src.bytes[y * W + x], dst.bytes[(4 - y) * W + (9 - x)]) << x << "," << y;
}

// Every case is held against the plain per-pixel rule, and the ones that
// must draw nothing also against the untouched destination.
struct ClipCase {
    const char* name;
    Yuv8Rect s, d;
    bool drawsNothing;
};

TEST(AreaScale, ClippingMatchesThePerPixelRule) {
    const int W = 48, H = 20;
    Yuv8Region g = makeRegion(W, H, 5, 3, 30, 12);  // margins 5/13 and 3/5
    // A start outside its limits rejects the whole call, while an end outside only clips.
    // Horizontal starts are held to the region: column 30 becomes 5 + 30 = 35 = 48 - 13, one past
    // the last allowed. Vertical starts are held to the frame: row 17 becomes 3 + 17 = 20 = H.
    // Ends may reach into a margin, as 5 + 36 = 41 does.
    const ClipCase cases[] = {
        {"enlarge inside", {0, 0, 9, 5}, {0, 0, 29, 11}, false},
        {"source beyond the right frame edge", {20, 0, 60, 4}, {0, 0, 29, 9}, false},
        {"source beyond the bottom frame edge", {0, 5, 8, 30}, {0, 0, 15, 11}, false},
        {"destination beyond the right frame edge", {0, 0, 10, 4}, {10, 0, 60, 4}, false},
        {"destination beyond the bottom frame edge", {0, 0, 10, 4}, {0, 8, 10, 40}, false},
        {"destination running up past the top", {0, 0, 10, 8}, {0, 2, 10, -10}, false},
        {"destination running left past the frame", {0, 0, 10, 4}, {3, 0, -20, 4}, false},
        {"destination starts left of the region", {0, 0, 10, 4}, {-1, 0, 10, 4}, true},
        {"destination starts right of the region", {0, 0, 10, 4}, {30, 0, 35, 4}, true},
        {"source starts left of the region", {-1, 0, 10, 4}, {0, 0, 10, 4}, true},
        {"source starts right of the region", {30, 0, 40, 4}, {0, 0, 10, 4}, true},
        {"destination starts above the frame", {0, 0, 10, 4}, {0, -4, 10, 10}, true},
        {"source starts above the frame", {0, -4, 10, 4}, {0, 0, 10, 4}, true},
        {"destination starts below the frame", {0, 0, 10, 4}, {0, 17, 10, 20}, true},
        {"source starts below the frame", {0, 17, 10, 20}, {0, 0, 10, 4}, true},
        {"destination ends in the right margin", {0, 0, 4, 4}, {20, 0, 36, 4}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture src, dst, ref, before;
        fillPattern(src, W, H, 2);
        fillPattern(dst, W, H, 3);
        // Both copies must be taken before any drawing, so that ref starts from the same old
        // pixels as dst.
        copyPicture(ref, dst);
        copyPicture(before, dst);
        refScale(src.frame, c.s, ref.frame, c.d, g);
        EXPECT_EQ(0, yuv8AreaScale(&src.frame, &c.s, &dst.frame, &c.d, &g, yuv8SimdLevel()));
        EXPECT_TRUE(bytesEqual(dst, ref));
        // A match with ref alone would also pass if both scalers wrongly drew or wrongly skipped,
        // so the old bytes are consulted too.
        if (c.drawsNothing) {
            EXPECT_TRUE(bytesEqual(dst, before));
        } else {
            EXPECT_FALSE(bytesEqual(dst, before));
        }
    }
}

TEST(AreaScale, SourceColumnsPastTheFrameKeepOldPixels) {
    const int W = 32, H = 8;
    Picture src, dst;
    fillPattern(src, W, H, 4);
    fillBytes(dst, W, H, 0xEE);
    Yuv8Region g = makeRegion(W, H, 0, 0, W, H);
    // 40 source columns onto 40 destination columns: 28..31 exist, 32.. do not.
    Yuv8Rect s = {28, 0, 67, 0}, d = {0, 2, 39, 2};
    yuv8AreaScale(&src.frame, &s, &dst.frame, &d, &g, yuv8SimdLevel());
    for (int x = 0; x < W; x++) {
        // Equal counts map destination x to source 28 + x, so x = 3 reads the last source column,
        // 31, and x = 4 would read 32. The skipped columns must keep 0xEE, not repeat the edge
        // pixel.
        if (x < 4) {
            EXPECT_EQ(src.bytes[28 + x], dst.bytes[2 * W + x]) << x;
        } else {
            EXPECT_EQ(0xEE, dst.bytes[2 * W + x]) << x;
        }
    }
}

TEST(AreaScale, RunLimitIs4095Columns) {
    // The frame is wider than the limit, so columns 4094 and 4095 lie inside it and clipping
    // cannot be mistaken for the limit.
    const int W = 4112, H = 2;
    Picture src, dst;
    fillPattern(src, W, H, 5);
    Yuv8Region g = makeRegion(W, H, 0, 0, W, H);
    const struct {
        // Inclusive, so the run has lastColumn + 1 columns: 4094 gives 4095, still drawn, and 4095
        // gives 4096, refused.
        int lastColumn;
        bool drawn;
    } cases[] = {{4093, true}, {4094, true}, {4095, false}, {4200, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastColumn);
        fillBytes(dst, W, H, 0xEE);
        Yuv8Rect s = {0, 0, c.lastColumn, 0}, d = {0, 1, c.lastColumn, 1};
        yuv8AreaScale(&src.frame, &s, &dst.frame, &d, &g, yuv8SimdLevel());
        // Column 4200 lies past the frame, and without this clamp the index would leave the row
        // being checked.
        int last = c.lastColumn < W ? c.lastColumn : W - 1;
        EXPECT_EQ(c.drawn ? src.bytes[0] : 0xEE, dst.bytes[W]);
        EXPECT_EQ(c.drawn ? src.bytes[last] : 0xEE, dst.bytes[W + last]);
        int copied = 0;
        for (int x = 0; x < W; x++) copied += dst.bytes[W + x] == src.bytes[x];
        if (!c.drawn) {
            // An undrawn row is all 0xEE, so copied counts the source bytes that happen to equal
            // it, about 4112 / 256 = 16 if they are evenly spread.
            EXPECT_LT(copied, 64);  // only chance matches
        }
    }
}

TEST(AreaScale, SinglePixelFillsTheRegion) {
    const int W = 48, H = 20;
    Picture src, dst;
    fillPattern(src, W, H, 6);
    fillBytes(dst, W, H, 0xEE);
    Yuv8Region g = makeRegion(W, H, 7, 3, 29, 11);
    // The far corner is inclusive, so g.w and g.h reach one column and one row past the region;
    // the loop below checks the region alone.
    Yuv8Rect s = {4, 5, 4, 5}, d = {0, 0, g.w, g.h};
    yuv8AreaScale(&src.frame, &s, &dst.frame, &d, &g, yuv8SimdLevel());
    Yuv one = pixelAt(src.frame, g.x0 + 4, g.y0 + 5);
    for (int y = g.y0; y < g.y_end; y++)
        for (int x = g.x0; x < g.x_end; x++) ASSERT_EQ(one, pixelAt(dst.frame, x, y)) << x << "," << y;
}

// Of the two pixels of a destination pair, the one drawn later sets the
// pair: the right one on a rightward run, the left one on a leftward run.
TEST(AreaScale, LaterPixelOfAPairSetsItsChroma) {
    const int W = 32, H = 4;
    Picture src, dst;
    fillPattern(src, W, H, 7);
    Yuv8Region g = makeRegion(W, H, 0, 0, W, H);
    for (int leftward = 0; leftward < 2; leftward++) {
        SCOPED_TRACE(leftward);
        fillBytes(dst, W, H, 0);
        // Destination columns 4 and 5 share a pair; they show source 10 and 11.
        Yuv8Rect s = leftward ? Yuv8Rect{11, 0, 10, 0} : Yuv8Rect{10, 0, 11, 0};
        // Swapping the corners of both rectangles keeps each pixel in its place and reverses only
        // the drawing order.
        Yuv8Rect d = leftward ? Yuv8Rect{5, 1, 4, 1} : Yuv8Rect{4, 1, 5, 1};
        yuv8AreaScale(&src.frame, &s, &dst.frame, &d, &g, yuv8SimdLevel());
        Yuv later = pixelAt(src.frame, leftward ? 10 : 11, 0);
        Yuv got = pixelAt(dst.frame, 4, 1);
        EXPECT_EQ(later.cb, got.cb);
        EXPECT_EQ(later.cr, got.cr);
        // Luma is stored per pixel, so it must come out the same in both directions.
        EXPECT_EQ(pixelAt(src.frame, 10, 0).y, got.y);
        EXPECT_EQ(pixelAt(src.frame, 11, 0).y, pixelAt(dst.frame, 5, 1).y);
    }
}

}  // namespace
