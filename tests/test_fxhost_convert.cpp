// The direct conversions between Y4M frames and YUV8 pictures: every level
// gives the bytes of the full-resolution Planar path on random pictures of
// every chroma mode and many odd sizes, and 4:2:2 clips go through the
// tool byte for byte where a position copies an input.
#include <gtest/gtest.h>

#include <sched.h>
#include <string.h>

#include <random>

#include "host/kit/convert.h"
#include "host/kit/picture.h"
#include "host/kit/source.h"
#include "host/kit/y4m.h"
#include "host/kit/y4mframe.h"
#include "tests/test_fxhost_util.h"
#include "yuv8/yuv8.h"

namespace {

std::vector<Yuv8Level> levels() {
    std::vector<Yuv8Level> v = {YUV8_PLAIN, YUV8_SSE2};
    if (yuv8SimdLevel() == YUV8_AVX2) v.push_back(YUV8_AVX2);
    return v;
}

template <class Bytes>
void randomBytes(Bytes* v, std::mt19937* rng) {
    for (uint8_t& b : *v) b = (uint8_t)(*rng)();
}

// Sizes: every width to 67 (the SIMD steps and all their tails), a few
// wider ones that take several vector steps, odd and even heights.
std::vector<std::pair<int, int>> sizes() {
    std::vector<std::pair<int, int>> v;
    const int heights[] = {1, 2, 3, 7};
    for (int w = 1; w <= 67; w++) v.push_back({w, heights[w % 4]});
    for (int w : {95, 130, 257, 723}) v.push_back({w, 5});
    return v;
}

TEST(FxhostConvert, FramesToPicturesMatchThePlanarPathAtEveryLevel) {
    std::mt19937 rng(19);
    const std::string path = scratchDir() + "/frame.y4m";
    const char* const modes[] = {"420jpeg", "420mpeg2", "420paldv", "422", "444", "mono"};
    for (const char* mode : modes)
        for (bool full : {false, true})
            for (auto [w, h] : sizes()) {
                Y4mFrame f;
                y4mFrameShape(&f, w, h, mode, full);
                randomBytes(&f.data, &rng);
                Planar p;
                y4mFrameToPlanar(f, &p);
                HostPicture want;
                planarToPicture(p, &want);
                for (Yuv8Level level : levels()) {
                    // Stale bytes everywhere: padding must be written too.
                    HostPicture got;
                    got.pixels.resize(want.pixels.size());
                    randomBytes(&got.pixels, &rng);
                    frameToPictureLevel(f, &got, level);
                    std::string at = std::string(mode) + (full ? " full " : " ") +
                                     std::to_string(w) + "x" + std::to_string(h) +
                                     " level " + std::to_string(level);
                    ASSERT_EQ(got.pixels, want.pixels) << at;
                    EXPECT_EQ(got.image.data, got.pixels.data()) << at;
                    EXPECT_EQ(got.image.width, want.image.width) << at;
                    EXPECT_EQ(got.image.w, w) << at;
                    EXPECT_EQ(got.image.h, h) << at;
                }
                // Read straight into a picture of stale bytes: from a pipe-like
                // stream in one block, and from a file in bands of all sizes.
                // (Files for one size in five: writing them is the slow part.)
                std::string stream = "FRAME\n" + std::string(f.data.begin(), f.data.end());
                bool file = w % 5 == 0 || w > 67;
                if (file) writeBytes(path, stream);
                for (int band : {0, 1, 64, 1 << 15}) {
                    if (band && !file) continue;
                    Y4mReader r;
                    r.file = band ? fopen(path.c_str(), "rb")
                                  : fmemopen((void*)stream.data(), stream.size(), "rb");
                    ASSERT_NE(r.file, nullptr);
                    r.ownsFile = true;
                    r.bandBytes = band;
                    r.info.width = w;
                    r.info.height = h;
                    r.info.chroma = mode;
                    r.info.fullRange = full;
                    HostPicture got;
                    got.pixels.resize(want.pixels.size());
                    randomBytes(&got.pixels, &rng);
                    Y4mFrame scratch;
                    std::string error;
                    ASSERT_EQ(y4mReadPicture(&r, &got, &scratch, &error), 1) << error;
                    EXPECT_TRUE(y4mAtEnd(&r));
                    y4mClose(&r);
                    ASSERT_EQ(got.pixels, want.pixels) << mode << (full ? " full " : " ") << w
                                                       << "x" << h << " read, band " << band;
                }
            }
}

// The active area as 4:2:2 the way the Planar path writes it: each pixel
// takes its pair's chroma, and sample x of a row is that of pixel 2x.
void referenceFrame(const HostPicture& pic, std::vector<uint8_t>* out) {
    Planar p;
    pictureToPlanar(pic, &p);
    int w = p.width, h = p.height, cw = (w + 1) / 2;
    *out = p.y;
    for (const std::vector<uint8_t>* s : {&p.cb, &p.cr})
        for (int y = 0; y < h; y++)
            for (int x = 0; x < cw; x++) out->push_back((*s)[(size_t)y * w + 2 * x]);
}

// A picture of random bytes whose w x h area starts at x0 on row 1, with
// more pixels to its right and a row below.
HostPicture randomArea(int w, int h, int x0, int right, std::mt19937* rng) {
    HostPicture pic;
    pictureShape(&pic, w + x0 + right, h + 2);
    randomBytes(&pic.pixels, rng);
    pic.image.x = (int16_t)x0;
    pic.image.y = 1;
    pic.image.w = (int16_t)w;
    pic.image.h = (int16_t)h;
    return pic;
}

TEST(FxhostConvert, PicturesToFramesMatchThePlanarPathAtEveryLevel) {
    std::mt19937 rng(20);
    for (auto [w, h] : sizes())
        // Areas at the top left, inside the first block (also at an odd
        // pixel) and a whole block in.
        for (int x0 : {0, 1, 6, 16}) {
            HostPicture pic = randomArea(w, h, x0, 5, &rng);
            std::vector<uint8_t> want;
            referenceFrame(pic, &want);
            for (Yuv8Level level : levels()) {
                Y4mFrame f;
                f.data.assign(want.size(), 0xA5);
                pictureToFrameLevel(pic, &f, level);
                std::string at = std::to_string(w) + "x" + std::to_string(h) + " at " +
                                 std::to_string(x0) + " level " + std::to_string(level);
                ASSERT_EQ(std::vector<uint8_t>(f.data.begin(), f.data.end()), want) << at;
                EXPECT_EQ(f.chroma, "422") << at;
                EXPECT_EQ(f.chromaWidth, (w + 1) / 2) << at;
            }
            // Written out: luma straight from the picture, then chroma.
            char* buf = nullptr;
            size_t len = 0;
            FILE* mem = open_memstream(&buf, &len);
            ASSERT_TRUE(y4mWriteFrame(mem, pic));
            fclose(mem);
            std::string written(buf, len);
            free(buf);
            ASSERT_EQ(written, "FRAME\n" + std::string(want.begin(), want.end()))
                << w << "x" << h << " at " << x0 << " written";
        }
}

TEST(FxhostConvert, Frames422RoundTripByteForByte) {
    std::mt19937 rng(21);
    for (auto [w, h] : sizes()) {
        Y4mFrame f, back;
        y4mFrameShape(&f, w, h, "422", false);
        randomBytes(&f.data, &rng);
        HostPicture pic;
        frameToPicture(f, &pic);
        pictureToFrame(pic, &back);
        ASSERT_EQ(back.data, f.data) << w << "x" << h;
    }
}

// Y4M above 8 bits: the tags ffmpeg writes, their frame sizes, and the
// two rules between them and the plug-ins' 8 bits (down rounds and stops
// at 255, up shifts, and down(up(v)) is v).
TEST(FxhostConvert, HighDepthFramesMeetEightBitsByOneRule) {
    struct Tag {
        const char* tag;
        bool ok;
        const char* chroma;
        int depth;
        uint64_t bytes;  // a 5x3 frame
    } tags[] = {
        {"C420p10", true, "420jpeg", 10, 2 * (15 + 2 * 3 * 2)},
        {"C422p10", true, "422", 10, 2 * (15 + 2 * 3 * 3)},
        {"C444p12", true, "444", 12, 2 * 45},
        {"Cmono16", true, "mono", 16, 2 * 15},
        {"C422", true, "422", 8, 15 + 2 * 3 * 3},
        {"C422p8", false, "", 0, 0},
        {"C420p17", false, "", 0, 0},
        {"C411p10", false, "", 0, 0},
    };
    for (const Tag& t : tags) {
        SCOPED_TRACE(t.tag);
        Y4mInfo shallow;
        std::string refused;
        EXPECT_EQ(y4mParseHeader(std::string("YUV4MPEG2 W5 H3 ") + t.tag, &shallow, &refused),
                  t.depth == 8);
        Y4mInfo info;
        std::string error;
        ASSERT_EQ(y4mParseHeader(std::string("YUV4MPEG2 W5 H3 F25:1 ") + t.tag, &info, &error,
                                 true),
                  t.ok) << error;
        if (!t.ok) continue;
        EXPECT_EQ(info.chroma, t.chroma);
        EXPECT_EQ(info.depth, t.depth);
        EXPECT_EQ(y4mFrameBytes(info), t.bytes);
        EXPECT_EQ("C" + y4mChromaTag(info.chroma, info.depth), t.tag);
        Y4mFrame f;
        y4mFrameShape(&f, 5, 3, info.chroma, false, info.depth);
        EXPECT_EQ(f.data.size(), t.bytes);
    }
    // 10 bits down: round(v / 4), at most 255.
    struct Down {
        unsigned v, want;
    } downs[] = {{0, 0}, {1, 0}, {2, 1}, {5, 1}, {6, 2}, {64, 16}, {940, 235}, {1021, 255},
                 {1023, 255}};
    Y4mFrame high, low, back;
    y4mFrameShape(&high, 9, 1, "mono", false, 10);
    for (size_t k = 0; k < 9; k++) {
        high.data[2 * k] = (uint8_t)downs[k].v;
        high.data[2 * k + 1] = (uint8_t)(downs[k].v >> 8);
    }
    y4mFrameTo8(high, &low);
    ASSERT_EQ(low.depth, 8);
    for (size_t k = 0; k < 9; k++) EXPECT_EQ(low.data[k], downs[k].want) << downs[k].v;
    for (int depth : {10, 12, 16}) {
        y4mFrameShape(&low, 256, 1, "mono", false, 8);
        for (int v = 0; v < 256; v++) low.data[v] = (uint8_t)v;
        y4mFrameToDepth(low, depth, &high);
        ASSERT_EQ(high.depth, depth);
        EXPECT_EQ(high.data[2 * 235] | high.data[2 * 235 + 1] << 8, 235 << (depth - 8));
        y4mFrameTo8(high, &back);
        EXPECT_EQ(back.data, low.data) << depth;
    }
}

// Full range: the way down goes straight to studio 8 bits from any depth,
// the way up from studio 8 bits to full range of any depth, by the
// depth's full scale 2^d - 1. Every studio level comes back, the ends of
// both scales meet, and values past studio range are clamped, not wrapped.
TEST(FxhostConvert, FullRangeMeetsStudioEightBitsBothWays) {
    auto sample = [](const Y4mFrame& f, size_t i) {
        return f.depth > 8 ? (unsigned)f.data[2 * i] | (unsigned)f.data[2 * i + 1] << 8
                           : (unsigned)f.data[i];
    };
    // One row of luma then one of each chroma plane (4:4:4, 256 wide):
    // every 8-bit value in both.
    Y4mFrame low, high, back;
    y4mFrameShape(&low, 256, 1, "444", false, 8);
    for (int v = 0; v < 256; v++)
        for (int plane = 0; plane < 3; plane++) low.data[plane * 256 + v] = (uint8_t)v;
    for (int depth = 8; depth <= 16; depth++) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        const unsigned m = (1u << depth) - 1, mid = 1u << (depth - 1);
        y4mFrameToFull(low, depth, &high);
        ASSERT_EQ(high.depth, depth);
        ASSERT_TRUE(high.fullRange);
        EXPECT_EQ(sample(high, 16), 0u);
        EXPECT_EQ(sample(high, 235), m);
        EXPECT_EQ(sample(high, 0), 0u);      // below black: clamped
        EXPECT_EQ(sample(high, 255), m);     // above white: clamped
        EXPECT_EQ(sample(high, 256 + 128), mid);
        EXPECT_EQ(sample(high, 256 + 16), 0u);
        EXPECT_EQ(sample(high, 256 + 240), m);
        if (depth == 8) continue;  // 8-bit full range comes down on conversion to a picture
        y4mFrameTo8(high, &back);
        ASSERT_EQ(back.depth, 8);
        EXPECT_FALSE(back.fullRange);
        for (int v = 16; v <= 235; v++) EXPECT_EQ(back.data[v], v) << "luma " << v;
        for (int v = 16; v <= 240; v++) EXPECT_EQ(back.data[256 + v], v) << "chroma " << v;
    }
    // Worked values at 10 bits: luma 126 is 110 / 219 of the way up,
    // 513.8 of 1023; full-range 1023 and 0 are studio white and black.
    y4mFrameToFull(low, 10, &high);
    EXPECT_EQ(sample(high, 126), 514u);
    EXPECT_EQ(sample(high, 256 + 200), 512u + 329u);  // 72 * 1023 / 224 = 328.8
    Y4mFrame full;
    y4mFrameShape(&full, 4, 1, "mono", true, 10);
    const unsigned in[] = {0, 1023, 514, 2};
    const uint8_t want[] = {16, 235, 126, 16};
    for (int k = 0; k < 4; k++) {
        full.data[2 * k] = (uint8_t)in[k];
        full.data[2 * k + 1] = (uint8_t)(in[k] >> 8);
    }
    y4mFrameTo8(full, &back);
    for (int k = 0; k < 4; k++) EXPECT_EQ(back.data[k], want[k]) << in[k];
}

// Stored formats to the format they are decoded in: their own where Y4M
// holds it, the planar form of semi-planar and packed ones, 4:4:4 of the
// same depth for deep RGB; "" (8-bit 4:2:2) for the rest.
TEST(FxhostConvert, EveryStoredFormatIsDecodedAtItsDepth) {
    const std::pair<const char*, const char*> cases[] = {
        {"yuv420p", "yuv420p"},          {"yuv422p", "yuv422p"},
        {"yuv444p", "yuv444p"},          {"gray", "gray"},
        {"yuv420p9le", "yuv420p9le"},    {"yuv422p10le", "yuv422p10le"},
        {"yuv444p12be", "yuv444p12le"},  {"yuv420p14le", "yuv420p14le"},
        {"yuv444p16le", "yuv444p16le"},  {"gray10le", "gray10le"},
        {"gray16be", "gray16le"},        {"yuva444p10le", "yuv444p10le"},
        {"yuvj420p", "yuvj420p"},        {"yuvj444p", "yuvj444p"},
        {"nv12", "yuv420p"},             {"p010le", "yuv420p10le"},
        {"p216le", "yuv422p16le"},       {"y210le", "yuv422p10le"},
        {"gbrp10le", "yuv444p10le"},     {"gbrap12le", "yuv444p12le"},
        {"rgb48le", "yuv444p16le"},      {"bgra64be", "yuv444p16le"},
        {"x2rgb10le", "yuv444p10le"},    {"rgb24", ""},
        {"gbrp", ""},                    {"yuyv422", ""},
        {"pal8", ""},                    {"yuv410p", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeFormatFor(c.first), c.second) << c.first;
}

// Pictures back into the chroma mode a clip came in: chroma that does not
// change along the direction a mode subsamples comes back as it was, for
// every mode and odd sizes; 4:2:0 by fields takes each sample from its
// own field's rows.
TEST(FxhostConvert, PicturesGoBackToEveryChromaMode) {
    std::mt19937 rng(5);
    for (const char* mode : {"420jpeg", "420mpeg2", "420paldv", "444", "mono", "422"}) {
        for (auto [w, h] : {std::pair<int, int>{1, 1}, {7, 5}, {16, 8}, {33, 6}}) {
            SCOPED_TRACE(std::string(mode) + " " + std::to_string(w) + "x" + std::to_string(h));
            Y4mFrame f, back;
            y4mFrameShape(&f, w, h, mode, false);
            randomBytes(&f.data, &rng);
            // 4:2:0: the same down each column; 4:4:4: along each row.
            const int cw = f.chromaWidth, ch = f.chromaHeight;
            uint8_t* c = f.data.data() + (size_t)w * h;
            for (int p = 0; p < 2 && cw > 0; p++, c += (size_t)cw * ch)
                for (int y = 0; y < ch; y++)
                    for (int x = 0; x < cw; x++)
                        c[(size_t)y * cw + x] = std::string(mode) == "444" ? c[(size_t)y * cw]
                                                                          : c[x];
            HostPicture pic;
            frameToPicture(f, &pic);
            pictureToFrameAs(pic, mode, false, &back);
            EXPECT_EQ(back.chroma, mode);
            EXPECT_EQ(back.data, f.data);
        }
    }
    // Rows of the top field carry one chroma, the bottom field's another.
    Y4mFrame f, frames, fields;
    y4mFrameShape(&f, 4, 8, "422", false);
    for (int y = 0; y < 8; y++) {
        memset(f.data.data() + y * 4, 100, 4);
        memset(f.data.data() + 32 + y * 2, y & 1 ? 200 : 60, 2);
        memset(f.data.data() + 48 + y * 2, y & 1 ? 90 : 150, 2);
    }
    HostPicture pic;
    frameToPicture(f, &pic);
    pictureToFrameAs(pic, "420mpeg2", true, &fields);
    pictureToFrameAs(pic, "420mpeg2", false, &frames);
    const uint8_t* cb = fields.data.data() + 32;
    for (int j = 0; j < 4; j++) {
        EXPECT_EQ(cb[j * 2], j & 1 ? 200 : 60) << j;
        EXPECT_EQ(cb[8 + j * 2], j & 1 ? 90 : 150) << j;
        EXPECT_EQ(frames.data[32 + j * 2], 130) << j;
    }
}

// A random 4:2:2 clip of odd width, its frames as stored.
std::vector<std::string> writeClip(const std::string& path, int w, int h, int frames,
                                   unsigned seed) {
    std::mt19937 rng(seed);
    std::string all = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) +
                      " F25:1 Ip A1:1 C422 XCOLORRANGE=LIMITED\n";
    std::vector<std::string> v;
    for (int k = 0; k < frames; k++) {
        std::string data((size_t)w * h + 2 * (size_t)((w + 1) / 2) * h, '\0');
        for (char& c : data) c = (char)(16 + rng() % 220);
        v.push_back(data);
        all += "FRAME\n" + data;
    }
    writeBytes(path, all);
    return v;
}

// Clip sources: frames go straight into the picture handed in, which the
// caller then changes (as a render does); the last frame repeats.
TEST(FxhostConvert, SourcesFetchEachPositionsFrameAndRepeatTheLast) {
    struct Case {
        int frames;
        std::vector<long> positions;
        int width, height;  // fetched at this size (another one scales)
    } cases[] = {
        {1, {0, 1, 2}, 37, 5},        {2, {0, 1, 2, 3}, 37, 5}, {3, {0, 1, 2, 3, 4}, 37, 5},
        {4, {1, 3, 6}, 37, 5},        {3, {2, 4}, 37, 5},       {3, {0, 1, 2}, 37, 5},
        {3, {0, 1, 3, 4}, 20, 7},
    };
    std::string dir = scratchDir();
    for (const Case& c : cases) {
        std::string path = dir + "/clip.y4m";
        std::vector<std::string> frames = writeClip(path, 37, 5, c.frames, 3);
        InputSource s;
        std::string error;
        ASSERT_TRUE(sourceOpen(path, 0, &s, &error)) << error;
        s.lastPosition = c.positions.back();
        HostPicture out;
        for (long k : c.positions) {
            std::string at = std::to_string(c.frames) + " frames, position " + std::to_string(k);
            ASSERT_TRUE(sourceFetch(&s, k, c.width, c.height, &out, &error)) << at << error;
            Y4mFrame f;
            y4mFrameShape(&f, 37, 5, "422", false);
            const std::string& bytes = frames[std::min<long>(k, c.frames - 1)];
            memcpy(f.data.data(), bytes.data(), bytes.size());
            HostPicture want;
            if (c.width == 37) {
                frameToPicture(f, &want);
            } else {
                Planar p, scaled;
                y4mFrameToPlanar(f, &p);
                planarScale(p, c.width, c.height, &scaled);
                planarToPicture(scaled, &want);
            }
            ASSERT_EQ(out.pixels, want.pixels) << at;
            ASSERT_EQ(out.image.data, out.pixels.data()) << at;
            std::fill(out.pixels.begin(), out.pixels.end(), 0x5A);
        }
        sourceClose(&s);
    }
}

TEST(FxhostConvert, Y4m422ThroughTheToolCopiesInputsExactly) {
    // The test plug-in copies A at position 0 and B at the last position.
    std::string dir = scratchDir();
    const int w = 37, h = 9, n = 4;
    std::vector<std::string> a = writeClip(dir + "/a.y4m", w, h, n, 1);
    std::vector<std::string> b = writeClip(dir + "/b.y4m", w, h, n, 2);
    RunResult r = runTool({"render", "testfadefx", "--plugins", FXHOST_TESTPLUGINS, "--from",
                           dir + "/a.y4m", "--to", dir + "/b.y4m", "--frames",
                           std::to_string(n), "-o", dir + "/out.y4m"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string out = readBytes(dir + "/out.y4m");
    size_t header = out.find('\n') + 1;
    size_t frame = 6 + a[0].size();
    ASSERT_EQ(out.size(), header + n * frame);
    EXPECT_EQ(out.substr(header, frame), "FRAME\n" + a[0]);
    EXPECT_EQ(out.substr(header + (n - 1) * frame, frame), "FRAME\n" + b[n - 1]);
}

// Runs f, and the tool it starts, on one core (no reader or writer
// threads) or on all of them.
template <class F>
void onCores(bool oneCore, F f) {
    cpu_set_t all, one;
    sched_getaffinity(0, sizeof all, &all);
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (oneCore) sched_setaffinity(0, sizeof one, &one);
    f();
    sched_setaffinity(0, sizeof all, &all);
}

TEST(FxhostConvert, ThreadsGiveTheBytesOfOneCore) {
    std::string dir = scratchDir();
    writeClip(dir + "/a.y4m", 45, 11, 5, 4);
    writeClip(dir + "/b.y4m", 45, 11, 3, 5);  // runs out: its last frame repeats
    writeClip(dir + "/c.y4m", 32, 8, 4, 6);   // another size: scaled with --fit
    const std::vector<std::string> base = {"render", "testfadefx", "--plugins",
                                           FXHOST_TESTPLUGINS};
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::string output;  // file to compare, or "" for standard output
    } cases[] = {
        {"clips to a file", {"--from", dir + "/a.y4m", "--to", dir + "/b.y4m", "--frames", "7",
                             "-o", dir + "/out.y4m"}, dir + "/out.y4m"},
        {"clips to stdout", {"--from", dir + "/a.y4m", "--to", dir + "/b.y4m", "--frames", "4",
                             "-o", "-"}, ""},
        {"clip and still", {"--from", dir + "/a.y4m", "--fit", "--frames", "6", "-o", "-"}, ""},
        {"fit", {"--from", dir + "/a.y4m", "--to", dir + "/c.y4m", "--fit", "--frames", "5",
                 "-o", "-"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = base;
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("-y");  // the second run writes the same output again
        std::string got[2];
        for (int one = 0; one < 2; one++) {
            RunResult r;
            onCores(one, [&] { r = runTool(args); });
            ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
            got[one] = c.output.empty() ? r.out : readBytes(c.output);
        }
        EXPECT_GT(got[0].size(), 100u) << c.what;
        EXPECT_EQ(got[0], got[1]) << c.what;
    }
    // A write that fails is one line and a failure, however it is written.
    for (int one = 0; one < 2; one++) {
        int status;
        onCores(one, [&] {
            status = runShell(std::string(FXHOST_BIN) + " render testfadefx --plugins " +
                              FXHOST_TESTPLUGINS + " --from " + dir + "/a.y4m --to " + dir +
                              "/b.y4m --frames 5 -o - >/dev/full 2>" + dir + "/err");
        });
        std::string err = readBytes(dir + "/err");
        EXPECT_EQ(status, 1) << err;
        EXPECT_NE(err.find("writing failed"), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        // A reader that goes away ends the run quietly, as SIGPIPE would.
        onCores(one, [&] {
            runShell("(" + std::string(FXHOST_BIN) + " render testfadefx --plugins " +
                     FXHOST_TESTPLUGINS + " --from " + dir + "/a.y4m --to " + dir +
                     "/b.y4m --frames 300 -o - 2>" + dir + "/err; echo $? >" + dir +
                     "/status) | head -c 10 >/dev/null");
        });
        EXPECT_EQ(readBytes(dir + "/status"), "141\n");
        EXPECT_EQ(readBytes(dir + "/err"), "");
    }
}

// A dense sample of all 2^24 triples: every first and second value, and
// for each such pair 32 third values, offset so that all 256 are covered.
std::vector<uint8_t> denseTriples() {
    std::vector<uint8_t> v;
    v.reserve((size_t)3 << 21);
    for (int a = 0; a < 256; a++)
        for (int b = 0; b < 256; b++)
            for (int j = 0; j < 32; j++)
                v.insert(v.end(), {(uint8_t)a, (uint8_t)b, (uint8_t)(8 * j + ((a * 7 + b) & 7))});
    return v;
}

// Largest difference, and how many differ at all.
void compareBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int* worst,
                  size_t* differ) {
    *worst = 0;
    *differ = 0;
    for (size_t i = 0; i < a.size(); i++) {
        int d = abs(a[i] - b[i]);
        if (d > *worst) *worst = d;
        if (d) (*differ)++;
    }
}

TEST(FxhostConvert, IntegerRgbStaysWithinOneLevelOfTheDoubleForm) {
    const std::vector<uint8_t> triples = denseTriples();
    const int n = (int)(triples.size() / 3);
    for (ColorMatrix m : {MATRIX_601, MATRIX_709}) {
        Planar fixed, exact;
        rgbToPlanar(triples.data(), n, 1, &fixed, m);
        rgbToPlanarDouble(triples.data(), n, 1, &exact, m);
        int worst;
        size_t differ = 0, d;
        for (auto plane : {&Planar::y, &Planar::cb, &Planar::cr}) {
            compareBytes(fixed.*plane, exact.*plane, &worst, &d);
            EXPECT_LE(worst, 1) << matrixName(m) << " RGB to YUV";
            differ += d;
        }
        // Rounding the same way, they part only next to a half.
        EXPECT_LT(differ, (size_t)n / 1000) << matrixName(m) << " RGB to YUV";

        // Every Y, Cb, Cr triple (out of studio range too) back to RGB.
        Planar yuv;
        planarResize(&yuv, n, 1);
        for (int i = 0; i < n; i++) {
            yuv.y[i] = triples[3 * i];
            yuv.cb[i] = triples[3 * i + 1];
            yuv.cr[i] = triples[3 * i + 2];
        }
        std::vector<uint8_t> a, b;
        planarToRgb(yuv, &a, m);
        planarToRgbDouble(yuv, &b, m);
        compareBytes(a, b, &worst, &d);
        EXPECT_LE(worst, 1) << matrixName(m) << " YUV to RGB";
        EXPECT_LT(d, (size_t)n / 1000) << matrixName(m) << " YUV to RGB";
    }
}

TEST(FxhostConvert, PicturesGoStraightToRgbAsThroughPlanar) {
    std::mt19937 rng(22);
    for (auto [w, h] : sizes())
        for (int x0 : {0, 3, 16})
            for (ColorMatrix m : {MATRIX_601, MATRIX_709}) {
                HostPicture pic = randomArea(w, h, x0, 1, &rng);
                Planar p;
                std::vector<uint8_t> want, got;
                pictureToPlanar(pic, &p);
                planarToRgb(p, &want, m);
                pictureToRgb(pic, &got, m);
                ASSERT_EQ(got, want) << w << "x" << h << " at " << x0 << " " << matrixName(m);
            }
}

}  // namespace

// Picture memory of every size class: below the size that gets a mapping of
// its own, around it, around the 2 MB pages (rounded up to whole ones or
// not) and well above. Every byte of each block can be written and read
// back while the others live, and giving them back, in another order,
// leaves the rest intact.
TEST(FxhostPictureMemory, BlocksOfEverySizeHoldEveryByte) {
    const size_t M = 1u << 20;
    const size_t sizes[] = {4096,   M - 1,     M,       M + 1,   2 * M - 1, 2 * M,
                            2 * M + 1, 4147200, 4 * M + 1, 9 * M + 12345};
    std::vector<PictureBytes> blocks;
    for (size_t n : sizes) {
        blocks.emplace_back(n);
        PictureBytes& b = blocks.back();
        ASSERT_EQ(b.size(), n);
        size_t set = 0;
        for (size_t i = 0; i < n; i++) set += b[i] != 0;
        EXPECT_EQ(set, 0u) << n;
        for (size_t i = 0; i < n; i++) b[i] = (uint8_t)(i * 7 + n);
    }
    for (size_t k = 0; k < blocks.size(); k += 2) PictureBytes().swap(blocks[k]);
    for (size_t k = 1; k < blocks.size(); k += 2) {
        const size_t n = sizes[k];
        size_t wrong = 0;
        for (size_t i = 0; i < n; i++) wrong += blocks[k][i] != (uint8_t)(i * 7 + n);
        EXPECT_EQ(wrong, 0u) << n;
    }
}
