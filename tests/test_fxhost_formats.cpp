// The host tool's picture modules: colour conversion, YUV8 packing and
// padding, Y4M and PNG reading and writing, sheet positions, built-ins.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include "host/kit/picture.h"
#include "host/kit/png.h"
#include "host/kit/sheet.h"
#include "host/kit/y4m.h"
#include "host/kit/y4mframe.h"
#include "tests/support/layout.h"
#include "tests/test_fxhost_util.h"

namespace {

// Each case pushes one pixel through rgbToPlanar, compares the three stored bytes exactly, then
// converts back through planarToRgb with the same matrix. Black maps to luma 16 and white to 235
// under both matrices, and greys have both chroma samples at 128, so a mistake in scaling shows
// apart from a mistake in the matrix weights.
TEST(FxhostPicture, Bt601AndBt709StudioRange) {
    struct Case {
        // The matrix goes into both conversions. Red tells the two apart: its luma is 81 under
        // MATRIX_601 and 63 under MATRIX_709.
        ColorMatrix m;
        uint8_t r, g, b, y, cb, cr;
    } cases[] = {
        {MATRIX_601, 0, 0, 0, 16, 128, 128},     {MATRIX_601, 255, 255, 255, 235, 128, 128},
        {MATRIX_601, 255, 0, 0, 81, 90, 240},    {MATRIX_601, 0, 255, 0, 145, 54, 34},
        {MATRIX_601, 0, 0, 255, 41, 240, 110},   {MATRIX_601, 128, 128, 128, 126, 128, 128},
        {MATRIX_709, 0, 0, 0, 16, 128, 128},     {MATRIX_709, 255, 255, 255, 235, 128, 128},
        {MATRIX_709, 255, 0, 0, 63, 102, 240},   {MATRIX_709, 0, 255, 0, 173, 42, 26},
        {MATRIX_709, 0, 0, 255, 32, 240, 118},   {MATRIX_709, 128, 128, 128, 126, 128, 128},
    };
    for (const Case& c : cases) {
        uint8_t rgb[3] = {c.r, c.g, c.b};
        Planar p;
        rgbToPlanar(rgb, 1, 1, &p, c.m);
        std::string at = std::string(matrixName(c.m)) + ": " + std::to_string(c.r) + "," +
                         std::to_string(c.g) + "," + std::to_string(c.b);
        EXPECT_EQ(p.y[0], c.y) << at;
        EXPECT_EQ(p.cb[0], c.cb) << at;
        EXPECT_EQ(p.cr[0], c.cr) << at;
        std::vector<uint8_t> back;
        planarToRgb(p, &back, c.m);
        // The way back can only be near, since the stored samples are rounded to whole bytes.
        // BT.601 red is stored as 81, 90, 240, which works out to a red of about 254.4 rather than
        // 255, so two levels are allowed.
        for (int k = 0; k < 3; k++) EXPECT_NEAR(back[k], rgb[k], 2) << at << " channel " << k;
    }
    // These two heights pin the boundary: 576 is the last height that takes MATRIX_601, and 577
    // the first that takes MATRIX_709.
    EXPECT_EQ(matrixForHeight(576), MATRIX_601);
    EXPECT_EQ(matrixForHeight(577), MATRIX_709);
}

// Packs small pictures and checks every byte of the result, padding included, then unpacks them
// and checks that only the real columns return. The widths sit on and around multiples of 16,
// where the padded width changes, and the odd ones leave the last pixel of a row without a
// partner.
TEST(FxhostPicture, PaddingAndPairAveraging) {
    struct Case {
        int width, padded;
    } cases[] = {{1, 16}, {15, 16}, {16, 16}, {17, 32}, {33, 48}};
    for (const Case& c : cases) {
        const int h = 3;
        Planar p;
        planarResize(&p, c.width, h);
        // The index runs over the whole picture, so neighbours differ in every plane. The chroma
        // formulas pass the ends of a byte and wrap at the larger widths, which does no harm
        // because the expected values are read back from p.
        for (int i = 0; i < c.width * h; i++) {
            p.y[i] = (uint8_t)(30 + i);
            p.cb[i] = (uint8_t)(i * 7);
            p.cr[i] = (uint8_t)(255 - i * 5);
        }
        HostPicture pic;
        planarToPicture(p, &pic);
        const HostImage& im = pic.image;
        ASSERT_EQ(im.width, c.padded);
        ASSERT_EQ(im.height, h);
        EXPECT_EQ(im.x, 0);
        EXPECT_EQ(im.y, 0);
        EXPECT_EQ(im.w, c.width);
        EXPECT_EQ(im.h, h);
        // Two planes of equal size: luma first, then one chroma plane that holds Cb and Cr
        // together.
        ASSERT_EQ(pic.pixels.size(), (size_t)2 * c.padded * h);
        // The image header must point into the picture's own vector, since the checks below read
        // the pixels through the vector and not through the header.
        ASSERT_EQ(im.data, pic.pixels.data());
        const uint8_t* d = pic.pixels.data();
        for (int y = 0; y < h; y++)
            for (int x = 0; x < c.padded; x++) {
                int i = y * c.padded + x;
                // The chroma plane starts after c.padded * h luma bytes. cbOffset gives the place
                // of the Cb sample within the row, and the matching Cr sample lies 8 bytes further
                // on.
                int cb = c.padded * h + y * c.padded + cbOffset(x);
                if (x >= c.width) {
                    EXPECT_EQ(d[i], 16) << "padding luma " << x;
                    // A padding pixel can share its chroma with a real one. At width 17, column 17
                    // is padding but its pair starts at the real column 16, so neutral chroma is
                    // demanded only from column 18 on.
                    if ((x & ~1) >= c.width) {
                        EXPECT_EQ(d[cb], 128);
                        EXPECT_EQ(d[cb + 8], 128);
                    }
                    continue;
                }
                int s = y * c.width + x;
                EXPECT_EQ(d[i], p.y[s]);
                // Both pixels of a pair look at the even column on the left, so s0 is the index of
                // the pair's first pixel in the unpadded source.
                int s0 = y * c.width + (x & ~1);
                // False only for the last pixel of an odd width, whose chroma must be taken as it
                // is and not averaged with padding or with the next row.
                bool pair = (x & ~1) + 1 < c.width;
                // The average rounds halves up. In the first row, Cb values 0 and 7 give (0 + 7 +
                // 1) >> 1 = 4.
                int ecb = pair ? (p.cb[s0] + p.cb[s0 + 1] + 1) >> 1 : p.cb[s0];
                int ecr = pair ? (p.cr[s0] + p.cr[s0 + 1] + 1) >> 1 : p.cr[s0];
                EXPECT_EQ(d[cb], ecb) << "width " << c.width << " x " << x << " y " << y;
                EXPECT_EQ(d[cb + 8], ecr) << "width " << c.width << " x " << x << " y " << y;
            }
        // Unpacking gives back the real picture only, each pixel its pair.
        Planar back;
        pictureToPlanar(pic, &back);
        ASSERT_EQ(back.width, c.width);
        EXPECT_EQ(back.y, p.y);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < c.width; x++) {
                // The unpacked chroma is compared with the packed bytes and not with p, because
                // averaging cannot be undone: Cb values 0 and 7 both come back as 4.
                int cb = c.padded * h + y * c.padded + cbOffset(x);
                EXPECT_EQ(back.cb[y * c.width + x], d[cb]);
                EXPECT_EQ(back.cr[y * c.width + x], d[cb + 8]);
            }
    }
}

// Guards the two built-in pictures as material: they must differ from each other, and each must
// hold sharp edges and a wide range of colour. The sizes are asserted first because the loops
// index both pictures with the same fixed 720 x 576 layout.
TEST(FxhostPicture, BuiltinsAreFullOfDetailAndClearlyDifferent) {
    Planar a, b;
    builtinPicture(0, &a);
    builtinPicture(1, &b);
    ASSERT_EQ(a.width, 720);
    ASSERT_EQ(a.height, 576);
    ASSERT_EQ(b.width, 720);
    ASSERT_EQ(b.height, 576);
    // Sums the luma and Cb differences of all pixels. The division below is by whole numbers, so
    // the mean has to reach 21 per pixel to pass.
    long diff = 0;
    for (size_t i = 0; i < a.y.size(); i++) diff += abs(a.y[i] - b.y[i]) + abs(a.cb[i] - b.cb[i]);
    EXPECT_GT(diff / (long)a.y.size(), 20) << "the two pictures look alike";
    for (const Planar* p : {&a, &b}) {
        // Fine detail: many strong steps between neighbours; colour: a wide
        // spread of chroma.
        long steps = 0;
        int cbMin = 255, cbMax = 0, crMin = 255, crMax = 0;
        // Columns start at 1, so each pixel has a left neighbour in its own row and no step is
        // counted across a row end.
        for (int y = 0; y < 576; y++)
            for (int x = 1; x < 720; x++) {
                size_t i = (size_t)y * 720 + x;
                if (abs(p->y[i] - p->y[i - 1]) > 100) steps++;
                cbMin = std::min(cbMin, (int)p->cb[i]), cbMax = std::max(cbMax, (int)p->cb[i]);
                crMin = std::min(crMin, (int)p->cr[i]), crMax = std::max(crMax, (int)p->cr[i]);
            }
        EXPECT_GT(steps, 2000);
        EXPECT_GT(cbMax - cbMin, 120);
        EXPECT_GT(crMax - crMin, 120);
    }
}

// Y4M fixtures: a 5 x 3 picture with luma 10 + i and two chroma levels per
// plane, laid out as the colour space says.
std::string y4mFixture(const std::string& cs, int frames, const std::string& tags = "") {
    // Chroma sizes round up for the odd picture: width 5 gives 3 columns and height 3 gives 2
    // rows. A 4:2:2 frame therefore holds 15 + 2 * 9 = 33 bytes and a 4:2:0 frame 15 + 2 * 6 = 27.
    int w = 5, h = 3, cw = w, ch = h;
    if (cs == "422") cw = 3;
    // Comparing only the first three characters lets every 4:2:0 variant, such as 420jpeg and
    // 420paldv, share one layout. They differ only in how the reader places the chroma rows.
    if (cs.compare(0, 3, "420") == 0) cw = 3, ch = 2;
    std::string s = "YUV4MPEG2 W5 H3 F25:1" + tags + " C" + cs + "\n";
    for (int f = 0; f < frames; f++) {
        s += "FRAME\n";
        // Adding the frame number makes successive frames differ in luma, so a reader that
        // returned the same frame twice would be noticed.
        for (int i = 0; i < w * h; i++) s += (char)(10 + i + f);
        // A mono frame ends after its luma plane; chroma bytes here would be taken for the next
        // frame header.
        if (cs == "mono") continue;
        for (int plane = 0; plane < 2; plane++)
            for (int y = 0; y < ch; y++)
                for (int x = 0; x < cw; x++)
                    s += (char)(plane == 0 ? (y == 0 ? 100 : 200) + x : (y == 0 ? 60 : 20));
    }
    return s;
}

// Reads two frames of each colour space and checks the chroma brought up to full size. The
// fixture's first chroma row has Cb 100 and the later ones 200, so the values expected in between
// show where the reader places the chroma rows.
TEST(FxhostY4m, ReadsEveryChromaMode) {
    // Expected Cb of luma rows 0..2 at column 0 (column x adds x / 2 for
    // subsampled modes, x for 4:4:4), and Cr.
    struct Case {
        const char* cs;
        // For most 4:2:0 variants a chroma row lies midway between two luma rows, so luma row 1
        // gets (3 * 100 + 200) / 4 = 125 and row 2 gets 175. For 420paldv the chroma rows lie on
        // luma rows 0 and 2, so row 1 is their mean, 150. Cr follows the same weights between 60
        // and 20.
        int cb[3];
        int cr[3];
        int xstep;  // 2: chroma shared by pixel pairs, 1: per pixel, 0: none
    } cases[] = {
        {"422", {100, 200, 200}, {60, 20, 20}, 2},
        {"420jpeg", {100, 125, 175}, {60, 50, 30}, 2},
        {"420", {100, 125, 175}, {60, 50, 30}, 2},
        {"420mpeg2", {100, 125, 175}, {60, 50, 30}, 2},
        {"420paldv", {100, 150, 200}, {60, 40, 20}, 2},
        {"444", {100, 200, 200}, {60, 20, 20}, 1},
        {"mono", {128, 128, 128}, {128, 128, 128}, 0},
    };
    std::string dir = scratchDir();
    for (const Case& c : cases) {
        std::string path = dir + "/in-" + c.cs + ".y4m";
        writeBytes(path, y4mFixture(c.cs, 2));
        Y4mReader r;
        std::string error;
        ASSERT_TRUE(y4mOpen(path, &r, &error)) << c.cs << ": " << error;
        EXPECT_EQ(r.info.width, 5);
        EXPECT_EQ(r.info.height, 3);
        Planar p;
        for (int f = 0; f < 2; f++) {
            ASSERT_EQ(y4mRead(&r, &p, &error), 1) << c.cs << ": " << error;
            for (int i = 0; i < 15; i++) EXPECT_EQ(p.y[i], 10 + i + f) << c.cs;
            for (int y = 0; y < 3; y++)
                for (int x = 0; x < 5; x++) {
                    // Subsampled columns are repeated and not blended: x = 4 uses chroma column 2,
                    // so its Cb is 2 above that of column 0.
                    int add = c.xstep == 2 ? x / 2 : c.xstep == 1 ? x : 0;
                    int cb = c.cb[y] + add;
                    EXPECT_EQ(p.cb[y * 5 + x], cb) << c.cs << " x " << x << " y " << y;
                    EXPECT_EQ(p.cr[y * 5 + x], c.cr[y]) << c.cs << " x " << x << " y " << y;
                }
        }
        // The return value separates three outcomes: 1 for a frame, 0 for an end exactly between
        // frames, and -1 for a damaged stream.
        EXPECT_EQ(y4mRead(&r, &p, &error), 0) << c.cs << " clean end";
        y4mClose(&r);
    }
}

// The XCOLORRANGE=FULL tag must make the reader squeeze luma to 16..235 and chroma to 16..240.
TEST(FxhostY4m, BringsFullRangeIntoStudioRange) {
    std::string dir = scratchDir();
    std::string path = dir + "/full.y4m";
    // Two pixels, plane by plane: luma 0 and 255, Cb 0 and 255, Cr 128 and 64. The list form keeps
    // the zero bytes, at which a string built from a literal would end.
    std::string frame = {0, (char)255, 0, (char)255, (char)128, 64};
    writeBytes(path, "YUV4MPEG2 W2 H1 C444 XCOLORRANGE=FULL\nFRAME\n" + frame);
    Y4mReader r;
    std::string error;
    ASSERT_TRUE(y4mOpen(path, &r, &error)) << error;
    Planar p;
    ASSERT_EQ(y4mRead(&r, &p, &error), 1) << error;
    EXPECT_EQ(p.y, (std::vector<uint8_t>{16, 235}));
    EXPECT_EQ(p.cb, (std::vector<uint8_t>{16, 240}));
    // Chroma is scaled about its neutral value: 128 stays put, and 64 becomes 128 - 64 * 224 /
    // 255, about 71.8, rounded to 72.
    EXPECT_EQ(p.cr, (std::vector<uint8_t>{128, 72}));
    y4mClose(&r);
}

// Each stream has one thing wrong, and the message must name it. Header faults have to be caught
// by y4mOpen; faults in a frame or its header show only when frames are counted or read.
TEST(FxhostY4m, RefusesMalformedStreams) {
    std::string good = y4mFixture("422", 1);
    struct Case {
        const char* what;
        std::string bytes;
        bool failsAtOpen;
        // A piece of text the error must contain, not the whole message.
        const char* message;
    } cases[] = {
        {"empty", "", true, "empty"},
        {"bad magic", "YUV4MPEG3 W5 H3\n", true, "magic"},
        {"long header", "YUV4MPEG2 W5 H3 X" + std::string(100, 'a') + "\n", true, "96"},
        {"no newline", "YUV4MPEG2 W5 H3", true, "cut off"},
        {"zero width", "YUV4MPEG2 W0 H3\n", true, "outside"},
        {"absurd width", "YUV4MPEG2 W9000 H3\n", true, "9000x3"},
        {"absurd height", "YUV4MPEG2 W16 H100000000\n", true, "16x100000000"},
        {"missing height", "YUV4MPEG2 W16\n", true, "W or H"},
        {"garbage width", "YUV4MPEG2 W1x H3\n", true, "W or H"},
        {"unknown colour space", "YUV4MPEG2 W5 H3 C411\n", true, "C411"},
        {"deep colour space", "YUV4MPEG2 W5 H3 C420p10\n", true, "C420p10"},
        {"bad interlacing", "YUV4MPEG2 W5 H3 Ix\n", true, "interlacing"},
        {"mixed interlacing", "YUV4MPEG2 W5 H3 Im\n", true, "interlacing Im"},
        {"bad rate", "YUV4MPEG2 W5 H3 F25\n", true, "rate"},
        {"truncated frame", good.substr(0, good.size() - 3), false, "truncated"},
        {"bad frame header", "YUV4MPEG2 W5 H3 C422\nFRAMX\n" + std::string(27, 'a'), false,
         "frame header"},
        {"frame header cut off", "YUV4MPEG2 W5 H3 C422\nFRA", false, "cut off"},
        {"long frame header", "YUV4MPEG2 W5 H3 C422\nFRAME " + std::string(120, 'x'), false,
         "96"},
    };
    std::string dir = scratchDir();
    for (const Case& c : cases) {
        std::string path = dir + "/bad.y4m";
        writeBytes(path, c.bytes);
        Y4mReader r;
        std::string error;
        bool opened = y4mOpen(path, &r, &error);
        if (c.failsAtOpen) {
            EXPECT_FALSE(opened) << c.what;
        } else {
            ASSERT_TRUE(opened) << c.what << ": " << error;
            // Counting the frames of a file finds the same fault as reading them.
            std::string counted;
            // Counting comes before reading and must leave the stream in place, so that y4mRead
            // below meets the same damage. Here y4mCount answers -2 while y4mRead answers -1.
            EXPECT_EQ(y4mCount(&r, &counted), -2) << c.what;
            EXPECT_NE(counted.find(c.message), std::string::npos) << c.what << ": " << counted;
            Planar p;
            EXPECT_EQ(y4mRead(&r, &p, &error), -1) << c.what;
            y4mClose(&r);
        }
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        // Errors must stay on one line, even when they quote a header that ends in a newline.
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
    }
    Y4mReader r;
    std::string error;
    EXPECT_FALSE(y4mOpen(dir + "/missing.y4m", &r, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

// Counting reads the frame headers where they lie: the stream stays where
// it was, headers with tags count, and a frame whose header was read ahead
// (as at open) still counts and reads.
TEST(FxhostY4m, CountsFramesWithoutMovingTheStream) {
    // That is 18 luma bytes and two chroma planes of 3 x 3 bytes.
    const size_t frame = 6 * 3 * 2;  // 6 x 3, C422
    std::string bytes = "YUV4MPEG2 W6 H3 C422\n";
    // The second header is longer than the others, so frames do not start at equal distances and
    // the count cannot come from dividing the file size.
    const char* headers[] = {"FRAME\n", "FRAME Ip XTAG=1\n", "FRAME\n"};
    for (int k = 0; k < 3; k++) bytes += headers[k] + std::string(frame, (char)('a' + k));
    std::string path = scratchDir() + "/three.y4m";
    writeBytes(path, bytes);
    Y4mReader r;
    std::string error;
    ASSERT_TRUE(y4mOpen(path, &r, &error)) << error;
    EXPECT_EQ(y4mCount(&r, &error), 3) << error;
    // Peeking takes in the next frame header but not its data. The count that follows must still
    // be 3, with that frame included.
    EXPECT_EQ(y4mPeekFrame(&r, &error), 1) << error;
    EXPECT_EQ(y4mCount(&r, &error), 3) << error;
    Y4mFrame f;
    for (int k = 0; k < 3; k++) {
        ASSERT_EQ(y4mReadFrame(&r, &f, &error), 1) << k << ": " << error;
        EXPECT_EQ(std::string(f.data.begin(), f.data.end()), std::string(frame, (char)('a' + k)));
        // The count covers the frames still to come, not the whole file: 2, 1 and 0 after the
        // three reads.
        EXPECT_EQ(y4mCount(&r, &error), 2 - k) << k << ": " << error;
    }
    EXPECT_EQ(y4mReadFrame(&r, &f, &error), 0);
    y4mClose(&r);
}

// Writes a padded picture twice and checks the exact header, the file size and a full round trip.
// The size check shows that none of the padding up to column 32 reaches the file.
TEST(FxhostY4m, WritesActiveArea422AndPassesTagsThrough) {
    std::string dir = scratchDir();
    Planar p;
    planarResize(&p, 21, 4);  // padded to 32
    for (int i = 0; i < 21 * 4; i++) {
        p.y[i] = (uint8_t)(16 + i);
        p.cb[i] = (uint8_t)(40 + (i / 2) * 2);  // equal within each pair
        p.cr[i] = (uint8_t)(200 - (i / 2));
    }
    // Odd width: the last pixel of each row is alone in its pair, and rows
    // start at odd indices, so make the pairs per row explicit.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 21; x++) {
            // Both pixels of a pair get the same value because x / 2 is the same for them, so
            // averaging on packing changes nothing and the chroma can be compared exactly after
            // the round trip.
            p.cb[y * 21 + x] = (uint8_t)(40 + y * 20 + x / 2);
            p.cr[y * 21 + x] = (uint8_t)(200 - y * 20 - x / 2);
        }
    HostPicture pic;
    planarToPicture(p, &pic);
    Y4mInfo info;
    info.width = 21;
    info.height = 4;
    info.rate = "30000:1001";
    info.interlace = "t";
    info.aspect = "16:15";
    std::string path = dir + "/out.y4m";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_TRUE(y4mWriteHeader(f, info));
    ASSERT_TRUE(y4mWriteFrame(f, pic));
    ASSERT_TRUE(y4mWriteFrame(f, pic));
    // Closing flushes the buffered output; the file is read back by its path right after.
    fclose(f);
    std::string bytes = readBytes(path);
    std::string header = "YUV4MPEG2 W21 H4 F30000:1001 It A16:15 C422 XCOLORRANGE=LIMITED\n";
    ASSERT_EQ(bytes.compare(0, header.size(), header), 0) << bytes.substr(0, 60);
    // Each frame is 6 bytes of "FRAME\n", 84 of luma and two chroma planes of 11 x 4, where 11 is
    // 21 / 2 rounded up: 178 bytes in all.
    EXPECT_EQ(bytes.size(), header.size() + 2 * (6 + 21 * 4 + 2 * 11 * 4));
    Y4mReader r;
    std::string error;
    ASSERT_TRUE(y4mOpen(path, &r, &error)) << error;
    EXPECT_EQ(r.info.chroma, "422");
    EXPECT_EQ(r.info.interlace, "t");
    EXPECT_EQ(r.info.aspect, "16:15");
    EXPECT_EQ(r.info.rate, "30000:1001");
    Planar back;
    for (int k = 0; k < 2; k++) {
        ASSERT_EQ(y4mRead(&r, &back, &error), 1) << error;
        EXPECT_EQ(back.y, p.y);
        EXPECT_EQ(back.cb, p.cb);
        EXPECT_EQ(back.cr, p.cr);
    }
    EXPECT_EQ(y4mRead(&r, &back, &error), 0);
    y4mClose(&r);
}

// PNG fixtures of every kind, each of a 3 x 2 picture, with the RGB the
// reader must give.
TEST(FxhostPng, ReadsEveryKind) {
    struct Case {
        const char* what;
        int colorType, depth;
        // The raw row bytes as PNG packs them, with samples of fewer than 8 bits starting at the
        // high end of the byte. In the 1-bit case 0xA0 begins 1, 0, 1, which gives white, black,
        // white.
        std::vector<uint8_t> rows;
        std::vector<uint8_t> expect;  // 3 x 2 RGB
        bool interlace;
        // The palette holds RGB triples, and trns one alpha value per palette entry. Partly
        // transparent colours are expected blended onto black: grey 200 with alpha 128 gives 100.
        std::vector<uint8_t> palette, trns;
    };
    auto grey = [](std::vector<int> v) {
        std::vector<uint8_t> o;
        for (int g : v) o.insert(o.end(), {(uint8_t)g, (uint8_t)g, (uint8_t)g});
        return o;
    };
    std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 200, 100, 50, 1, 2, 3};
    std::vector<uint8_t> rgb16;
    // A 16-bit PNG sample has its high byte first. The low byte 0x7F keeps the result within one
    // level of c whether a reader drops the low byte or scales the whole sample.
    for (uint8_t c : rgb) rgb16.insert(rgb16.end(), {c, 0x7F});
    std::vector<Case> cases = {
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, {0, 128, 255, 7, 8, 9}, grey({0, 128, 255, 7, 8, 9}),
         false, {}, {}},
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16, {0, 0, 128, 0x80, 255, 255, 7, 1, 8, 0, 9, 200},
         grey({0, 128, 255, 7, 8, 9}), false, {}, {}},
        {"grey 1", PNG_COLOR_TYPE_GRAY, 1, {0xA0, 0x40}, grey({255, 0, 255, 0, 255, 0}), false,
         {}, {}},
        {"grey 4", PNG_COLOR_TYPE_GRAY, 4, {0x0F, 0x80, 0x12, 0x30},
         grey({0, 255, 136, 17, 34, 51}), false, {}, {}},
        {"grey alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {200, 255, 200, 0, 200, 128, 100, 255, 0, 0,
                                                     255, 51},
         grey({200, 0, 100, 100, 0, 51}), false, {}, {}},
        {"rgb 8", PNG_COLOR_TYPE_RGB, 8, rgb, rgb, false, {}, {}},
        {"rgb 16", PNG_COLOR_TYPE_RGB, 16, rgb16, rgb, false, {}, {}},
        {"rgb interlaced", PNG_COLOR_TYPE_RGB, 8, rgb, rgb, true, {}, {}},
        {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8,
         {255, 255, 255, 255, 255, 255, 255, 0, 200, 100, 50, 128, 10, 20, 30, 255, 0, 0, 0, 0,
          255, 255, 255, 51},
         {255, 255, 255, 0, 0, 0, 100, 50, 25, 10, 20, 30, 0, 0, 0, 51, 51, 51}, false, {}, {}},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 2, 1, 0},
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0}, false,
         {255, 0, 0, 0, 255, 0, 0, 0, 255}, {}},
        {"palette 2-bit with transparency", PNG_COLOR_TYPE_PALETTE, 2, {0x1B, 0x00},
         {0, 0, 0, 0, 255, 0, 100, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false,
         {255, 0, 0, 0, 255, 0, 200, 200, 200, 9, 9, 9}, {0, 255, 128}},
    };
    std::string dir = scratchDir();
    for (const Case& c : cases) {
        std::string path = dir + "/in.png";
        writeTestPng(path, 3, 2, c.colorType, c.depth, c.rows, c.interlace, c.palette, c.trns);
        std::vector<uint8_t> out;
        int w = 0, h = 0;
        std::string error;
        ASSERT_TRUE(pngRead(path, &out, &w, &h, &error)) << c.what << ": " << error;
        EXPECT_EQ(w, 3) << c.what;
        EXPECT_EQ(h, 2) << c.what;
        ASSERT_EQ(out.size(), c.expect.size()) << c.what;
        // One level of slack covers the rounding in alpha blending and in the step from 16 to 8
        // bits.
        for (size_t k = 0; k < out.size(); k++)
            EXPECT_NEAR(out[k], c.expect[k], 1) << c.what << " byte " << k;
    }
}

TEST(FxhostPng, RefusesBadFilesAndRoundTrips) {
    std::string dir = scratchDir();
    std::vector<uint8_t> img(3 * 40 * 30);
    // The added k >> 5 keeps the bytes from simply repeating every 256, so misplaced rows or
    // channels would show in the exact comparison below.
    for (size_t k = 0; k < img.size(); k++) img[k] = (uint8_t)(k * 37 + (k >> 5));
    std::string good = dir + "/good.png";
    std::string error;
    FILE* f = fopen(good.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_TRUE(pngWriteRgb(f, img.data(), 40, 30, &error)) << error;
    fclose(f);
    std::vector<uint8_t> back;
    int w, h;
    ASSERT_TRUE(pngRead(good, &back, &w, &h, &error)) << error;
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(back, img);

    std::string bytes = readBytes(good);
    // An IHDR claiming 9000 x 16 (its CRC fixed up so only the size is bad).
    std::string huge = bytes;
    // The width field is bytes 16 to 19, after the 8-byte signature, the chunk length and the
    // chunk type. 0x2328 is 9000; the height bytes that follow keep their value of 30.
    huge[16] = 0, huge[17] = 0, huge[18] = 0x23, huge[19] = 0x28;
    uint32_t crc = 0xFFFFFFFFu;
    // A PNG checksum covers the chunk type and data but not the length: 4 + 13 bytes, from 12 to
    // 28. With the old checksum the file would be refused for that alone, and the size would not
    // be what is tested.
    for (int k = 12; k < 29; k++) {
        crc ^= (uint8_t)huge[k];
        // The mask 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied only when a 1 is shifted out.
        for (int b = 0; b < 8; b++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFFu;
    // The checksum is stored high byte first, so k = 0 takes the top 8 bits.
    for (int k = 0; k < 4; k++) huge[29 + k] = (char)(crc >> (24 - 8 * k));
    // Most cases are cut from the good file: 8 bytes is the signature alone, and the last 12 are
    // the empty end chunk. The corrupt case overwrites 200 bytes from offset 60 and keeps the
    // file's length, so it is told apart from truncation.
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"not a png", "GIF89a and more bytes", "not a PNG"},
        {"empty", "", "not a PNG"},
        {"signature only", bytes.substr(0, 8), "truncated"},
        {"cut in half", bytes.substr(0, bytes.size() / 2), "truncated"},
        {"last chunk missing", bytes.substr(0, bytes.size() - 12), "truncated"},
        {"corrupt data", bytes.substr(0, 60) + std::string(200, '\x55') + bytes.substr(260),
         "corrupt"},
        {"absurd size", huge, "corrupt"},
    };
    for (const Case& c : cases) {
        std::string path = dir + "/bad.png";
        writeBytes(path, c.bytes);
        EXPECT_FALSE(pngRead(path, &back, &w, &h, &error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
    }
    EXPECT_FALSE(pngRead(dir + "/missing.png", &back, &w, &h, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

// Positions are k * (length - 1) / (count - 1) rounded to the nearest. For length 25 and count 12,
// k = 3 gives 72 / 11, about 6.5, hence 7. A count above the length yields each position once, and
// a count of 1 yields only position 0, where the divisor would be zero.
TEST(FxhostSheet, PositionsAreEvenlySpacedAndCoverBothEnds) {
    struct Case {
        int length, count;
        std::vector<int> expect;
    } cases[] = {
        {25, 5, {0, 6, 12, 18, 24}},
        {25, 12, {0, 2, 4, 7, 9, 11, 13, 15, 17, 20, 22, 24}},
        {4, 12, {0, 1, 2, 3}},
        {1, 12, {0}},
        {10, 1, {0}},
        {2, 2, {0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sheetPositions(c.length, c.count), c.expect) << c.length << " " << c.count;
}

}  // namespace
