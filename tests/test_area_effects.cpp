// Cross zoom, Mega zoom and Fly on, each held against a plain reference
// written straight from its rules, plus the cases that are easy to get
// wrong: the worked geometry, the blend's chroma order, the 2/3 threshold,
// corners and modes, wide regions and zero divisors.
#include <algorithm>
#include <cmath>

#include "effects/effects.h"
#include "tests/test_area_support.h"

namespace {

const double kPi = 3.141592653589793;

struct Geometry {
    const char* name;
    int pw, ph, x0, y0, w, h;
};

// Odd start and width, a region smaller than the picture on every side, a
// region that fills its picture, and a narrow one with an odd start row.
const Geometry kGeometries[] = {
    {"odd region in margins", 64, 40, 3, 2, 45, 31},
    {"whole picture", 48, 32, 0, 0, 48, 32},
    {"narrow region", 48, 20, 17, 5, 14, 9},
};

struct Inputs {
    Picture in0, in1;
    Yuv8Region region;
};

// Patterns 10 and 11 make the inputs differ, so an effect that takes the wrong one is caught. One
// region serves both inputs and the output, which all have the same size.
void makeInputs(Inputs& s, const Geometry& g) {
    fillPattern(s.in0, g.pw, g.ph, 10);
    fillPattern(s.in1, g.pw, g.ph, 11);
    s.region = makeRegion(g.pw, g.ph, g.x0, g.y0, g.w, g.h);
}

// ---------------------------------------------------------------- cross zoom

Yuv8Rect refCrossRect(int n, int p, int w, int h, bool* second) {
    *second = p >= n / 2;
    // First half: input 0 is shown from a shrinking rectangle, inset equally from both sides. With
    // n = 10 on 720 x 576, p = 0 gives ix = 720 * 1 / 12 = 60 and iy = 48, so {60, 48, 660, 528}.
    // The product has to come before the integer division, as (p + 1) / (n + 2) alone would be 0.
    if (!*second) {
        int ix = w * (p + 1) / (n + 2), iy = h * (p + 1) / (n + 2);
        return {ix, iy, w - ix, h - iy};
    }
    // Second half: the rectangle opens again from the centre of input 1. k is 0 at the switch
    // whether n is odd or even: n = 9, p = 4 gives 4 - 5 + 1 = 0. With n = 10 and p = 10, k = 5
    // and ix = 720 * 5 / 12 = 300, so the left edge is 360 - 300 = 60.
    int k = p - (n + 2) / 2 + 1;
    int ix = w * k / (n + 2), iy = h * k / (n + 2);
    return {w / 2 - ix, h / 2 - iy, w / 2 + ix, h / 2 + iy};
}

void refCrosszoom(int n, int p, const Inputs& s, Picture& out) {
    bool second;
    Yuv8Rect r = refCrossRect(n, p, s.region.w, s.region.h, &second);
    // Both ends of a rectangle count, so 0 to w spans w + 1 columns and the last one falls outside
    // the region. The scale depends on that extra column and row, so they must stay.
    Yuv8Rect d = {0, 0, s.region.w, s.region.h};
    refScale(second ? s.in1.frame : s.in0.frame, r, out.frame, d, s.region);
}

TEST(Crosszoom, WorkedGeometry720x576) {
    Geometry g = {"full PAL", 720, 576, 0, 0, 720, 576};
    Inputs s;
    makeInputs(s, g);
    const struct {
        int p;
        int input;
        Yuv8Rect rect;
    } rows[] = {
        {0, 0, {60, 48, 660, 528}},
        {4, 0, {300, 240, 420, 336}},
        {5, 1, {360, 288, 360, 288}},
        {10, 1, {60, 48, 660, 528}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.p);
        Picture out, ref;
        fillPattern(out, g.pw, g.ph, 12);
        copyPicture(ref, out);
        Yuv8Rect d = {0, 0, 720, 576};
        // The table's own rectangle is used rather than refCrossRect, so this test holds the
        // effect to fixed numbers even if the reference is changed.
        refScale(row.input ? s.in1.frame : s.in0.frame, row.rect, ref.frame, d, s.region);
        EXPECT_EQ(0, crosszoomEffect(0, 10, row.p, &s.in1.frame, &s.in0.frame, &out.frame,
                                     &s.region, yuv8SimdLevel()));
        EXPECT_TRUE(bytesEqual(out, ref));
    }
}

TEST(Crosszoom, MatchesReferenceAndCoversTheAreaAtEveryPosition) {
    for (const auto& g : kGeometries) {
        for (int n : {0, 1, 2, 9, 10}) {
            Inputs s;
            makeInputs(s, g);
            for (int p = 0; p <= n; p++) {
                SCOPED_TRACE(::testing::Message() << g.name << " n=" << n << " p=" << p);
                Picture zeros, ones, ref;
                fillBytes(zeros, g.pw, g.ph, 0x00);
                fillBytes(ones, g.pw, g.ph, 0xFF);
                copyPicture(ref, zeros);
                refCrosszoom(n, p, s, ref);
                EXPECT_EQ(0, crosszoomEffect(0, n, p, &s.in1.frame, &s.in0.frame, &zeros.frame,
                                             &s.region, yuv8SimdLevel()));
                EXPECT_EQ(0, crosszoomEffect(0, n, p, &s.in1.frame, &s.in0.frame, &ones.frame,
                                             &s.region, yuv8SimdLevel()));
                // The whole picture is compared, so a write into the margins fails too; ref
                // started from the same zeros.
                EXPECT_TRUE(bytesEqual(zeros, ref));
                // Nothing of the output's initial content shows in the area.
                EXPECT_TRUE(areaEqual(zeros.frame, ones.frame, s.region));
            }
        }
    }
}

TEST(Crosszoom, MiddleOfAnOddLengthIsTheCentrePixel) {
    const Geometry& g = kGeometries[0];
    Inputs s;
    makeInputs(s, g);
    const Yuv8Region& r = s.region;
    // k is 0 for both lengths, which leaves a source rectangle of one point, {22, 15, 22, 15}. In
    // the picture that is pixel (3 + 22, 2 + 15) = (25, 17), and the scaler spreads it over the
    // whole region.
    Yuv centre = pixelAt(s.in1.frame, r.x0 + r.w / 2, r.y0 + r.h / 2);
    for (int n : {0, 9}) {
        SCOPED_TRACE(n);
        Picture out;
        fillBytes(out, g.pw, g.ph, 0);
        crosszoomEffect(0, n, n / 2, &s.in1.frame, &s.in0.frame, &out.frame, &r, yuv8SimdLevel());
        for (int y = r.y0; y < r.y_end; y++)
            for (int x = r.x0; x < r.x_end; x++)
                ASSERT_EQ(centre, pixelAt(out.frame, x, y)) << x << "," << y;
    }
}

// ------------------------------------------------------------------ mega zoom

void refMegazoom(int L, int pos, const Inputs& s, Picture& out, int choice) {
    const Yuv8Region& g = s.region;
    int W = g.w, H = g.h;
    double t = (double)(pos + 1) / (double)(L + 2);
    // Choice 0 runs the effect backwards with the inputs' roles swapped; each other value counts
    // as forwards, which the reference test tries with choice 5.
    double tp = choice == 0 ? 1.0 - t : t;
    const Yuv8Frame& zoomSrc = choice == 0 ? s.in0.frame : s.in1.frame;
    const Yuv8Frame& tileSrc = choice == 0 ? s.in1.frame : s.in0.frame;
    // Rounded to float before the sizes are cut to int, since a last-bit difference could change a
    // tile's size by a pixel. With L = 1, p = 1: t = 2/3, the cosine is -0.5, sc = 0.25, and a 45
    // x 31 region gets tiles of 11 x 7.
    float sc = (float)((std::cos(tp * kPi) + 1.0) * 0.5);
    // Near the end the product drops below 1: L = 100, p = 100 forwards and W = 720 give about
    // 0.17. Without the lower bound of 1 the modulo by tw further down would divide by zero.
    int tw = std::max(1, (int)(W * (double)sc));
    int th = std::max(1, (int)(H * (double)sc));

    bool zoom = tp > 2.0 / 3.0;
    float z = zoom ? (float)(3.0 * (tp - 2.0 / 3.0)) : 0.0f;
    if (zoom) {
        // Half sizes of a source rectangle around the centre, growing with z. L = 100, p = 100
        // forwards gives z = 99/102, so a = 349, b = 279 and the rectangle is {11, 9, 709, 567} on
        // 720 x 576. It is drawn into out first because the blend below reads it from there.
        int a = (int)(W * (double)z * 0.5), b = (int)(H * (double)z * 0.5);
        Yuv8Rect zs = {W / 2 - a, H / 2 - b, W / 2 + a, H / 2 + b};
        refScale(zoomSrc, zs, out.frame, {0, 0, W, H}, g);
    }
    Picture tile;
    // The tile picture keeps the region's margins around the smaller tile, so that the region's x0
    // and y0 address it as they do a full picture.
    fillBytes(tile, tw + g.margin_h, th + g.margin_v, 0);
    refScale(tileSrc, {0, 0, W, H}, tile.frame, {0, 0, tw, th}, g);

    int ox = (W - tw) / 2, oy = (H - th) / 2;
    int k = (int)((double)z * 255.0);
    const Yuv8Frame& tf = tile.frame;
    const Yuv8Frame& of = out.frame;
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            // In C++ the result of % keeps the sign of the left operand, so tw is added and the
            // remainder taken again for pixels left of or above the centred tile. With ox = 6 and
            // tw = 33, x = 5 gives -1, then 32: the last tile column.
            int u = ((x - ox) % tw + tw) % tw, v = ((y - oy) % th + th) % th;
            int ti = (g.y0 + v) * tf.width + g.x0 + u;
            int oi = (g.y0 + y) * of.width + g.x0 + x;
            int tc = yuv8CbIndex(tf.width, tf.height, ti);
            int oc = yuv8CbIndex(of.width, of.height, oi);
            int at[3] = {ti, tc, tc + 8}, ot[3] = {oi, oc, oc + 8};
            for (int c = 0; c < 3; c++) {
                int A = tf.data[at[c]], B = of.data[ot[c]];
                // With zoom, B is read from out and overwritten in place, so a chroma byte shared
                // by two pixels is mixed twice and the walk must go left to right. The weights add
                // up to 255 but the shift divides by 256, so even equal inputs lose a little: 255
                // becomes 65025 >> 8 = 254.
                of.data[ot[c]] = zoom ? (uint8_t)((A * (255 - k) + B * k) >> 8) : (uint8_t)A;
            }
        }
    }
}

TEST(Megazoom, MatchesReferenceAndCoversTheAreaAtEveryPosition) {
    for (const auto& g : kGeometries) {
        Inputs s;
        makeInputs(s, g);
        for (int choice : {0, 1, 5}) {
            for (int L : {0, 1, 4, 10}) {
                for (int p = 0; p <= L; p++) {
                    SCOPED_TRACE(::testing::Message()
                                 << g.name << " choice=" << choice << " L=" << L << " p=" << p);
                    Picture zeros, ones, ref;
                    fillBytes(zeros, g.pw, g.ph, 0x00);
                    fillBytes(ones, g.pw, g.ph, 0xFF);
                    copyPicture(ref, zeros);
                    refMegazoom(L, p, s, ref, choice);
                    EXPECT_EQ(0, megazoomEffect(0, L, p, &s.in1.frame, &s.in0.frame, &zeros.frame,
                                                &s.region, choice, yuv8SimdLevel()));
                    EXPECT_EQ(0, megazoomEffect(0, L, p, &s.in1.frame, &s.in0.frame, &ones.frame,
                                                &s.region, choice, yuv8SimdLevel()));
                    EXPECT_TRUE(bytesEqual(zeros, ref));
                    EXPECT_TRUE(areaEqual(zeros.frame, ones.frame, s.region));
                }
            }
        }
    }
}

TEST(Megazoom, MatchesReferenceAt720x576) {
    Geometry g = {"full PAL", 720, 576, 0, 0, 720, 576};
    Inputs s;
    makeInputs(s, g);
    for (int choice : {0, 1}) {
        // On L = 100 the threshold 2/3 is 68/102: position 67 lands on it forwards and 33
        // backwards (1 - 34/102). There the effect must round to the same side as the reference.
        for (int p : {0, 33, 66, 67, 90, 100}) {
            SCOPED_TRACE(::testing::Message() << "choice=" << choice << " p=" << p);
            Picture out, ref;
            fillBytes(out, g.pw, g.ph, 0);
            copyPicture(ref, out);
            refMegazoom(100, p, s, ref, choice);
            megazoomEffect(0, 100, p, &s.in1.frame, &s.in0.frame, &out.frame, &s.region, choice,
                           yuv8SimdLevel());
            EXPECT_TRUE(areaEqual(out.frame, ref.frame, s.region));
        }
    }
}

// Flat pictures make the blend visible byte by byte: every luma is M, and
// each chroma group blends twice, the right pixel reading the chroma that
// the left one has just stored.
TEST(Megazoom, BlendRuleAndChromaOrder) {
    const struct {
        uint8_t tile[3], zoom[3];
        int L, p;  // forwards: tile source input 0, zoom source input 1
    } cases[] = {
        {{200, 100, 50}, {16, 240, 128}, 100, 100},
        {{16, 16, 16}, {235, 240, 240}, 100, 80},
        {{255, 255, 255}, {255, 255, 255}, 100, 100},
        {{0, 0, 0}, {255, 255, 255}, 10, 9},
    };
    const Geometry g = {"odd region", 64, 40, 3, 2, 45, 31};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "L=" << c.L << " p=" << c.p);
        Inputs s;
        fillColor(s.in0, g.pw, g.ph, c.tile);
        fillColor(s.in1, g.pw, g.ph, c.zoom);
        s.region = makeRegion(g.pw, g.ph, g.x0, g.y0, g.w, g.h);
        Picture out;
        fillBytes(out, g.pw, g.ph, 0x5A);
        EXPECT_EQ(0, megazoomEffect(0, c.L, c.p, &s.in1.frame, &s.in0.frame, &out.frame, &s.region,
                                    1, yuv8SimdLevel()));
        double tp = (double)(c.p + 1) / (c.L + 2);
        // The cast to float repeats the rounding of the weight in refMegazoom. L = 100, p = 100
        // gives 99/102 * 255 = 247.5, cut to 247; L = 10, p = 9 gives 0.5 * 255, cut to 127.
        int k = (int)((double)(float)(3.0 * (tp - 2.0 / 3.0)) * 255.0);
        auto mix = [k](int a, int b) { return (a * (255 - k) + b * k) >> 8; };
        int lumaM = mix(c.tile[0], c.zoom[0]);
        int cbLeft = mix(c.tile[1], c.zoom[1]), crLeft = mix(c.tile[2], c.zoom[2]);
        // Full pairs mix the tile's chroma with the value already mixed once. In the last case k =
        // 127, so 255 over 0 gives 255 * 127 >> 8 = 126, then 126 * 127 >> 8 = 62.
        Yuv pair = {lumaM, mix(c.tile[1], cbLeft), mix(c.tile[2], crLeft)};
        // Column 3 starts the region and its pair partner, column 2, lies outside, so its chroma
        // is mixed once.
        Yuv single = {lumaM, cbLeft, crLeft};
        // Region columns 3 and 47 are alone in their pairs; 4/5 is a full pair.
        EXPECT_EQ(single, pixelAt(out.frame, 3, 10));
        EXPECT_EQ(pair, pixelAt(out.frame, 4, 10));
        EXPECT_EQ(pair, pixelAt(out.frame, 46, 20));
        EXPECT_EQ(lumaM, pixelAt(out.frame, 47, 20).y);
        if (c.tile[0] == 255 && c.zoom[0] == 255) {
            EXPECT_EQ(254, lumaM);
        }
    }
}

// t' exactly 2/3 does not zoom: the mosaic is copied and the zoom source
// plays no part. Just above it the blend runs even with weight 0.
TEST(Megazoom, TwoThirdsThreshold) {
    const Geometry g = {"odd region", 64, 40, 3, 2, 45, 31};
    const uint8_t tileColor[3] = {200, 100, 50};
    const uint8_t zoomA[3] = {16, 128, 128}, zoomB[3] = {235, 16, 240};
    const struct {
        int L, p;
        Yuv expected;
    } cases[] = {
        {1, 1, {200, 100, 50}},      // t' = 2/3: plain copy of the tile
        {4, 3, {200, 100, 50}},      // t' = 4/6
        {1000, 668, {199, 99, 49}},  // t' just above: k = 0, (A * 255) >> 8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "L=" << c.L << " p=" << c.p);
        // Two very different zoom sources must give the same picture, which shows that the zoom
        // source has no weight at all. With k = 0 the second chroma mix also repeats the first
        // result, so one expected colour fits both pixels of a pair.
        for (const uint8_t* zc : {zoomA, zoomB}) {
            Inputs s;
            fillColor(s.in0, g.pw, g.ph, tileColor);
            fillColor(s.in1, g.pw, g.ph, zc);
            s.region = makeRegion(g.pw, g.ph, g.x0, g.y0, g.w, g.h);
            Picture out;
            fillBytes(out, g.pw, g.ph, 0x77);
            megazoomEffect(0, c.L, c.p, &s.in1.frame, &s.in0.frame, &out.frame, &s.region, 1,
                           yuv8SimdLevel());
            for (int y = g.y0; y < g.y0 + g.h; y++)
                for (int x = g.x0; x < g.x0 + g.w; x++)
                    ASSERT_EQ(c.expected, pixelAt(out.frame, x, y)) << x << "," << y;
        }
    }
}

// Forwards, L = 10, p = 3: s = 0.75, tiles 33 x 23 starting at region
// column 6 and row 4.
TEST(Megazoom, TilePhase) {
    const Geometry g = {"odd region", 64, 40, 3, 2, 45, 31};
    Inputs s;
    makeInputs(s, g);
    Picture out;
    fillBytes(out, g.pw, g.ph, 0);
    megazoomEffect(0, 10, 3, &s.in1.frame, &s.in0.frame, &out.frame, &s.region, 1, yuv8SimdLevel());
    // Tile column u shows source column floor(u * 46 / 34), row v floor(v * 32 / 24).
    const struct {
        // x and y are region pixels, sx and sy the source pixel expected there. For (0, 0), u = -6
        // wraps to 27 and v = -4 to 19, so the source is 27 * 46 / 34 = 36 and 19 * 32 / 24 = 25.
        int x, y, sx, sy;
    } cases[] = {
        {6, 4, 0, 0},   {39, 4, 0, 0},  {6, 27, 0, 0},  {5, 4, 43, 0},
        {6, 3, 0, 29},  {0, 0, 36, 25}, {44, 30, 6, 4}, {38, 26, 43, 29},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pixelAt(s.in0.frame, g.x0 + c.sx, g.y0 + c.sy).y,
                  pixelAt(out.frame, g.x0 + c.x, g.y0 + c.y).y)
            << "region pixel " << c.x << "," << c.y;
    }
}

// -------------------------------------------------------------------- fly on

bool refFlyRect(int W, int H, int L, int p, int mode, int d, Yuv8Rect* out) {
    // n is the step counted from 1, and the picture flying on measures n / (L + 2) of the region.
    // L = 100, p = 0 on 720 x 576 gives 720 / 102 = 7 by 576 / 102 = 5.
    int n = p + 1;
    int gw = W * n / (L + 2), gh = H * n / (L + 2);
    float r = (float)(1.0 - (float)n / (double)(L + 2));
    // Flying on, the corner is turned by two, d = 0 becoming bottom left; the mask keeps c within
    // 0 to 3.
    int c = (d + 2) & 3;
    // Flying off shrinks the picture from nearly full size and takes d as the corner directly,
    // without a mask, so d = 4 matches no case below and gives no rectangle.
    if (mode != 0) {
        r = (float)(1.0 - r);
        gw = W - gw;
        gh = H - gh;
        c = d;
    }
    // k is about 0 when r is 0 or 1 and 1 when r is 0.5, so the path swings towards the middle
    // halfway and hugs the edges at its ends. L = 100, p = 50 gives r = 0.5 and k = 1: xR = 720 -
    // 18 - 180 = 522, and with gw = 360 the left edge is 162.
    double k = std::cos((2.0 * r - 1.0) * kPi * 0.5);
    int xR = (int)((W - W * (double)r / 20.0) - 0.25 * W * k);
    int xL = (int)(W * (double)r / 20.0 + 0.25 * W * k);
    int yT = (int)(H * (double)r / 20.0 + H * k / 5.0);
    int yB = (int)((H - H * (double)r / 20.0) - H * k / 5.0);
    switch (c) {
    case 0: *out = {xR - gw, yT, xR, yT + gh}; return true;
    case 1: *out = {xR - gw, yB - gh, xR, yB}; return true;
    case 2: *out = {xL, yB - gh, xL + gw, yB}; return true;
    case 3: *out = {xL, yT, xL + gw, yT + gh}; return true;
    }
    return false;
}

void refFlyon(int L, int p, const Inputs& s, Picture& out, int d, int mode) {
    const Yuv8Region& g = s.region;
    // Mode 0 flies input 1 in over input 0; any other mode flies input 0 off and uncovers input 1.
    const Yuv8Frame& flying = mode == 0 ? s.in1.frame : s.in0.frame;
    const Yuv8Frame& back = mode == 0 ? s.in0.frame : s.in1.frame;
    for (int y = g.y0; y < g.y_end; y++)
        for (int x = g.x0; x < g.x_end; x++)
            yuv8CopyPixel(&back, y * back.width + x, &out.frame, y * out.frame.width + x);
    Yuv8Rect r;
    if (refFlyRect(g.w, g.h, L, p, mode, d, &r))
        refScale(flying, {0, 0, g.w, g.h}, out.frame, r, g);
}

bool operator==(const Yuv8Rect& a, const Yuv8Rect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

TEST(Flyon, RectanglesFor720x576) {
    Geometry g = {"full PAL", 720, 576, 0, 0, 720, 576};
    Inputs s;
    makeInputs(s, g);
    const struct {
        int L, p, mode, d;
        Yuv8Rect rect;
    } cases[] = {
        {100, 0, 0, 2, {671, 32, 678, 37}},   {100, 25, 0, 2, {380, 104, 563, 250}},
        {100, 50, 0, 2, {162, 129, 522, 417}}, {100, 75, 0, 2, {45, 90, 581, 519}},
        {100, 100, 0, 2, {2, 3, 714, 573}},   {143, 0, 1, 0, {-1, 2, 715, 575}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "L=" << c.L << " p=" << c.p << " mode=" << c.mode);
        Yuv8Rect r;
        ASSERT_TRUE(refFlyRect(720, 576, c.L, c.p, c.mode, c.d, &r));
        // The reference formula is checked against fixed numbers first. The expected picture below
        // then uses those numbers, not r, so a mistake shared by formula and effect would still
        // show.
        EXPECT_TRUE(r == c.rect) << r.x0 << "," << r.y0 << "," << r.x1 << "," << r.y1;

        Picture out, ref;
        fillBytes(out, g.pw, g.ph, 0);
        fillBytes(ref, g.pw, g.ph, 0);
        const Yuv8Frame& flying = c.mode == 0 ? s.in1.frame : s.in0.frame;
        const Yuv8Frame& back = c.mode == 0 ? s.in0.frame : s.in1.frame;
        yuv8CopyRegion(&back, &ref.frame, &s.region);
        refScale(flying, {0, 0, 720, 576}, ref.frame, c.rect, s.region);
        EXPECT_EQ(0, flyonEffect(0, c.L, c.p, &s.in1.frame, &s.in0.frame, &out.frame, &s.region,
                                 c.d, c.mode, yuv8SimdLevel()));
        EXPECT_TRUE(bytesEqual(out, ref));
    }
}

// The rectangle starting one column left of the region draws nothing: the
// output is the background, input 1, alone.
TEST(Flyon, FlyOffStartingLeftOfTheRegionShowsTheBackground) {
    Geometry g = {"full PAL", 720, 576, 0, 0, 720, 576};
    Inputs s;
    makeInputs(s, g);
    Picture out;
    fillBytes(out, g.pw, g.ph, 0);
    // Here gw = 720 - 720 / 145 = 716 and xR = 715, which puts the left edge at -1.
    flyonEffect(0, 143, 0, &s.in1.frame, &s.in0.frame, &out.frame, &s.region, 0, 1,
                yuv8SimdLevel());
    EXPECT_TRUE(areaEqual(out.frame, s.in1.frame, s.region));
}

TEST(Flyon, MatchesReferenceForEveryCornerAndMode) {
    for (const auto& g : kGeometries) {
        Inputs s;
        makeInputs(s, g);
        for (int mode : {0, 1}) {
            // d = 4 is outside the four corners: with mode 0 it wraps to c = 2, with mode 1 the
            // background is left alone.
            for (int d : {0, 1, 2, 3, 4}) {
                for (int L : {0, 10}) {
                    for (int p = 0; p <= L; p++) {
                        SCOPED_TRACE(::testing::Message() << g.name << " mode=" << mode
                                                          << " d=" << d << " L=" << L
                                                          << " p=" << p);
                        Picture zeros, ones, ref;
                        fillBytes(zeros, g.pw, g.ph, 0x00);
                        fillBytes(ones, g.pw, g.ph, 0xFF);
                        copyPicture(ref, zeros);
                        refFlyon(L, p, s, ref, d, mode);
                        EXPECT_EQ(0, flyonEffect(0, L, p, &s.in1.frame, &s.in0.frame, &zeros.frame,
                                                 &s.region, d, mode, yuv8SimdLevel()));
                        EXPECT_EQ(0, flyonEffect(0, L, p, &s.in1.frame, &s.in0.frame, &ones.frame,
                                                 &s.region, d, mode, yuv8SimdLevel()));
                        EXPECT_TRUE(bytesEqual(zeros, ref));
                        EXPECT_TRUE(areaEqual(zeros.frame, ones.frame, s.region));
                    }
                }
            }
        }
    }
}

// Which corner the flying picture hugs, seen on a flat flying picture over
// a flat background early in the transition.
TEST(Flyon, AnchorCornerPerDirectionAndMode) {
    const int W = 160, H = 96;
    const uint8_t fly[3] = {200, 60, 60}, back[3] = {30, 180, 180};
    const struct {
        int mode, d;
        bool right, bottom;
    } cases[] = {
        {0, 0, false, true}, {0, 1, false, false}, {0, 2, true, false}, {0, 3, true, true},
        {1, 0, true, false}, {1, 1, true, true},   {1, 2, false, true}, {1, 3, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode=" << c.mode << " d=" << c.d);
        Inputs s;
        fillColor(c.mode == 0 ? s.in1 : s.in0, W, H, fly);
        fillColor(c.mode == 0 ? s.in0 : s.in1, W, H, back);
        s.region = makeRegion(W, H, 0, 0, W, H);
        Picture out;
        fillBytes(out, W, H, 0);
        // Fly on at its start, fly off at its end: the picture is small.
        int p = c.mode == 0 ? 1 : 18;
        flyonEffect(0, 20, p, &s.in1.frame, &s.in0.frame, &out.frame, &s.region, c.d, c.mode,
                    yuv8SimdLevel());
        // The mean position of the pixels showing the flying picture's luma tells the corner. For
        // mode 0, d = 0 the rectangle is {18, 78, 32, 86}, with its mean near column 25 and row
        // 82: left half, lower half.
        int sumX = 0, sumY = 0, count = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                if (out.bytes[y * W + x] == fly[0]) sumX += x, sumY += y, count++;
        ASSERT_GT(count, 0);
        EXPECT_EQ(c.right, sumX / count > W / 2);
        EXPECT_EQ(c.bottom, sumY / count > H / 2);
    }
}

// --------------------------------------------------------- shared edge cases

TEST(AreaEffects, ZeroDivisorFailsWithoutDrawing) {
    const Geometry& g = kGeometries[0];
    Inputs s;
    makeInputs(s, g);
    for (int which = 0; which < 3; which++) {
        for (int p : {-1, 0, 5}) {
            SCOPED_TRACE(::testing::Message() << "effect " << which << " p=" << p);
            Picture out, before;
            fillPattern(out, g.pw, g.ph, 13);
            copyPicture(before, out);
            // The first two arguments, 0 and the length elsewhere, are 3 and 1 here, which makes
            // the length -2 and the divisor length + 2 zero.
            int rc = which == 0   ? crosszoomEffect(3, 1, p, &s.in1.frame, &s.in0.frame, &out.frame,
                                                    &s.region, yuv8SimdLevel())
                     : which == 1 ? megazoomEffect(3, 1, p, &s.in1.frame, &s.in0.frame, &out.frame,
                                                   &s.region, 0, yuv8SimdLevel())
                                  : flyonEffect(3, 1, p, &s.in1.frame, &s.in0.frame, &out.frame,
                                                &s.region, 0, 0, yuv8SimdLevel());
            EXPECT_NE(0, rc);
            EXPECT_TRUE(bytesEqual(out, before));
        }
    }
}

// Areas wider than the scaler's run: every pixel is still defined. Cross
// zoom copies the picture that shows, Mega zoom blends unscaled copies.
TEST(AreaEffects, WideRegionsStayDefined) {
    const int PW = 4112, PH = 6;
    // With the extra column the runs are 4095, 4096 and 4101 columns long; 4095 is the longest
    // that is still scaled, so the three widths lie on both sides of the limit.
    for (int w : {4094, 4095, 4100}) {
        Geometry g = {"wide", PW, PH, 1, 1, w, 4};
        Inputs s;
        makeInputs(s, g);
        for (int p : {0, 4, 5, 10}) {
            SCOPED_TRACE(::testing::Message() << "w=" << w << " p=" << p);
            Picture zeros, ones, ref;
            for (int which = 0; which < 2; which++) {
                fillBytes(zeros, PW, PH, 0x00);
                fillBytes(ones, PW, PH, 0xFF);
                for (Picture* o : {&zeros, &ones}) {
                    if (which == 0)
                        crosszoomEffect(0, 10, p, &s.in1.frame, &s.in0.frame, &o->frame, &s.region,
                                        yuv8SimdLevel());
                    else
                        megazoomEffect(0, 10, p, &s.in1.frame, &s.in0.frame, &o->frame, &s.region,
                                       0, yuv8SimdLevel());
                }
                EXPECT_TRUE(areaEqual(zeros.frame, ones.frame, s.region)) << "effect " << which;
            }
            // Cross zoom draws the picture that would show.
            fillBytes(zeros, PW, PH, 0x00);
            crosszoomEffect(0, 10, p, &s.in1.frame, &s.in0.frame, &zeros.frame, &s.region,
                            yuv8SimdLevel());
            // Past the limit cross zoom copies a whole input unscaled, chosen by the same switch
            // at n / 2 = 5 as in refCrossRect.
            if (w + 1 > 4095) {
                EXPECT_TRUE(areaEqual(zeros.frame, p < 5 ? s.in0.frame : s.in1.frame, s.region));
            } else {
                fillBytes(ref, PW, PH, 0x00);
                refCrosszoom(10, p, s, ref);
                EXPECT_TRUE(bytesEqual(zeros, ref));
            }
        }
    }
}

// Fly on: a flying picture too wide for the scaler is shown unscaled over
// the whole region; narrower ones are drawn as usual.
TEST(AreaEffects, WideFlyingPictureIsShownUnscaled) {
    const int PW = 4112, PH = 6;
    // Flying on, gw is w * (p + 1) / (L + 2), so with L = 10000 and p = L the picture stays just
    // under full size: 4100 * 10001 / 10002 = 4099, a run of 4100 columns.
    const struct {
        int w, L, p, mode, d;
        bool unscaled;
    } cases[] = {
        {4100, 10000, 10000, 0, 2, true},  // gw = 4099
        {4100, 10000, 10000, 0, 1, true},
        {4096, 10000, 10000, 0, 2, true},  // gw = 4095: a run of 4096
        {4100, 10000, 0, 1, 2, true},      // fly off starts at full size
        {4100, 10000, 0, 1, 0, false},     // ... but left of the region here
        {4100, 10000, 9000, 0, 2, false},  // gw = 3689
        {4100, 10, 10, 0, 2, false},
        {4094, 10000, 10000, 0, 2, false},  // run of exactly 4095
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "w=" << c.w << " L=" << c.L << " p=" << c.p << " mode=" << c.mode);
        Geometry g = {"wide", PW, PH, 1, 1, c.w, 4};
        Inputs s;
        makeInputs(s, g);
        Picture zeros, ones, ref;
        fillBytes(zeros, PW, PH, 0x00);
        fillBytes(ones, PW, PH, 0xFF);
        copyPicture(ref, zeros);
        flyonEffect(0, c.L, c.p, &s.in1.frame, &s.in0.frame, &zeros.frame, &s.region, c.d, c.mode,
                    yuv8SimdLevel());
        flyonEffect(0, c.L, c.p, &s.in1.frame, &s.in0.frame, &ones.frame, &s.region, c.d, c.mode,
                    yuv8SimdLevel());
        EXPECT_TRUE(areaEqual(zeros.frame, ones.frame, s.region));
        if (c.unscaled) {
            EXPECT_TRUE(areaEqual(zeros.frame, c.mode == 0 ? s.in1.frame : s.in0.frame, s.region));
        } else {
            // For mode 1, d = 0 the picture is 4100 wide and xR is 4099, so the rectangle starts
            // at -1 and the reference holds the background alone.
            refFlyon(c.L, c.p, s, ref, c.d, c.mode);
            EXPECT_TRUE(bytesEqual(zeros, ref));
        }
    }
}

TEST(AreaEffects, IdentificationStrings) {
    EXPECT_STREQ("$Id: crosszoom.cpp,v 1.1 2001/01/22 10:57:44 fxteam Exp $", crosszoomId);
    EXPECT_STREQ("$Id: megazoom.cpp,v 1.1 2001/01/22 10:57:46 fxteam Exp $", megazoomId);
    EXPECT_STREQ("$Id: flyon.cpp,v 1.4 2001/01/22 15:54:27 fxteam Exp $", flyonId);
}

}  // namespace
