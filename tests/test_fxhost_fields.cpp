// Interlaced clips rendered field by field: splitting and weaving pictures,
// the positions each field takes in the run, and every real plug-in keeping
// each field's samples to that field.
#include <gtest/gtest.h>

#include <functional>

#include "host/kit/fields.h"
#include "host/kit/picture.h"
#include "host/kit/y4m.h"
#include "tests/test_fxhost_util.h"

namespace {

const std::string testPlugins = FXHOST_TESTPLUGINS;

struct Sample {
    int y, cb, cr;
};
typedef std::function<Sample(int frame, int row)> RowFill;

// A clip whose rows are each of one colour: 4:4:4, or 4:2:0 (chroma "420",
// "420mpeg2", ...) whose chroma row j takes the colour fill gives row j.
std::string writeClip(const std::string& path, int width, int height, const std::string& tag,
                      int frames, const RowFill& fill, const std::string& chroma = "444") {
    std::string s = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) +
                    " F25:1 I" + tag + " A1:1 C" + chroma + "\n";
    bool sub = chroma != "444";
    for (int f = 0; f < frames; f++) {
        s += "FRAME\n";
        for (int plane = 0; plane < 3; plane++)
            for (int r = 0; r < (plane && sub ? (height + 1) / 2 : height); r++) {
                Sample v = fill(f, r);
                s += std::string((size_t)(plane && sub ? (width + 1) / 2 : width),
                                 (char)(plane == 0 ? v.y : plane == 1 ? v.cb : v.cr));
            }
    }
    writeBytes(path, s);
    return path;
}

// Rows r of a and row ar of b hold the same samples in all three planes.
bool sameRow(const Planar& a, int r, const Planar& b, int br) {
    size_t w = (size_t)a.width, ia = (size_t)r * w, ib = (size_t)br * w;
    return a.width == b.width &&
           std::equal(a.y.begin() + ia, a.y.begin() + ia + w, b.y.begin() + ib) &&
           std::equal(a.cb.begin() + ia, a.cb.begin() + ia + w, b.cb.begin() + ib) &&
           std::equal(a.cr.begin() + ia, a.cr.begin() + ia + w, b.cr.begin() + ib);
}

bool samePlanes(const Planar& a, const Planar& b) {
    return a.width == b.width && a.height == b.height && a.y == b.y && a.cb == b.cb &&
           a.cr == b.cr;
}

// A YUV8 picture whose every luma and chroma byte tells its row.
HostPicture rowPicture(int width, int height, int y, int h) {
    HostPicture p;
    size_t plane = (size_t)width * height;
    p.pixels.resize(2 * plane);
    for (size_t i = 0; i < plane; i++) {
        int r = (int)(i / width), c = (int)(i % width);
        p.pixels[i] = (uint8_t)(r * 7 + c);
        p.pixels[plane + i] = (uint8_t)(255 - r * 5 - c);
    }
    p.image.data = p.pixels.data();
    p.image.width = (int16_t)width;
    p.image.height = (int16_t)height;
    p.image.x = 2;
    p.image.w = (int16_t)(width - 3);
    p.image.y = (int16_t)y;
    p.image.h = (int16_t)h;
    return p;
}

}  // namespace

// Each field is every other row of both planes, its active area exactly the
// frame's active rows of its parity, and weaving both gives the frame back.
TEST(FxhostFields, SplitAndWeaveKeepEveryRow) {
    struct Case {
        int width, height, y, h;
    } cases[] = {{32, 2, 0, 2}, {32, 6, 0, 6}, {16, 7, 0, 7}, {16, 9, 1, 6},
                 {48, 8, 2, 5}, {16, 3, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " rows " +
                     std::to_string(c.y) + "+" + std::to_string(c.h));
        HostPicture frame = rowPicture(c.width, c.height, c.y, c.h);
        FieldPair fields;
        fieldsSplit(frame, &fields);
        HostPicture woven = rowPicture(c.width, c.height, c.y, c.h);
        std::fill(woven.pixels.begin(), woven.pixels.end(), 0);
        size_t framePlane = (size_t)c.width * c.height;
        for (int parity = 0; parity < 2; parity++) {
            const HostPicture& f = fields.field[parity];
            ASSERT_EQ(f.image.data, f.pixels.data());
            EXPECT_EQ(f.image.height, (c.height - parity + 1) / 2) << parity;
            EXPECT_EQ(f.image.width, c.width);
            EXPECT_EQ(f.image.x, frame.image.x);
            EXPECT_EQ(f.image.w, frame.image.w);
            ASSERT_EQ(f.pixels.size(), (size_t)2 * c.width * f.image.height);
            size_t fieldPlane = (size_t)c.width * f.image.height;
            for (int r = 0; r < f.image.height; r++)
                for (int x = 0; x < c.width; x++) {
                    size_t fr = (size_t)(parity + 2 * r) * c.width + x, gr = (size_t)r * c.width + x;
                    ASSERT_EQ(f.pixels[gr], frame.pixels[fr]) << parity << " " << r;
                    ASSERT_EQ(f.pixels[fieldPlane + gr], frame.pixels[framePlane + fr])
                        << parity << " " << r;
                }
            std::vector<int> active, expect;
            for (int r = f.image.y; r < f.image.y + f.image.h; r++) active.push_back(2 * r + parity);
            for (int r = c.y; r < c.y + c.h; r++)
                if (r % 2 == parity) expect.push_back(r);
            EXPECT_EQ(active, expect) << parity;
            fieldWeave(f, parity, &woven);
        }
        EXPECT_EQ(fields.frame.height, c.height);
        EXPECT_EQ(fields.frame.y, c.y);
        EXPECT_EQ(fields.frame.h, c.h);
        EXPECT_EQ(woven.pixels, frame.pixels);
    }
}

// Through the test plug-in's cross-fade, each output row shows the position
// and length it was rendered at: fields of frame k at 2k and 2k + 1 of 2N in
// the order they are shown, whole frames at k of N.
TEST(FxhostFields, FieldsTakeTheirPositionsInShowingOrder) {
    struct Case {
        const char* tag;
        int height;
        bool fieldsOff;
        bool byFields;
        int firstParity;  // the field shown first
    } cases[] = {
        {"t", 6, false, true, 0},  {"b", 7, false, true, 1},  {"?", 6, false, true, 0},
        {"b", 6, false, true, 1},  {"t", 7, true, false, 0},  {"p", 6, false, false, 0},
        {"t", 1, false, false, 0},
    };
    const int width = 32, frames = 4;  // the clips hold 3 frames; the last repeats
    RowFill fillA = [](int f, int r) { return Sample{30 + 20 * r + 5 * f, 60 + 9 * r + 3 * f,
                                                     200 - 11 * r - 2 * f}; };
    RowFill fillB = [](int f, int r) { return Sample{220 - 13 * r, 190 - 7 * r - 4 * f,
                                                     40 + 10 * r}; };
    std::string dir = scratchDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("I") + c.tag + " height " + std::to_string(c.height) +
                     (c.fieldsOff ? " --fields off" : ""));
        std::string a = writeClip(dir + "/a.y4m", width, c.height, c.tag, 3, fillA);
        // B is marked as A is: inputs whose interlacing differs are refused.
        std::string b = writeClip(dir + "/b.y4m", width, c.height, c.tag, 3, fillB);
        std::vector<std::string> args = {"render", "testfadefx", "--plugins", testPlugins,
                                         "--from", a, "--to", b, "--frames",
                                         std::to_string(frames), "-o", dir + "/out.y4m", "-y"};
        if (c.fieldsOff) args.insert(args.end(), {"--fields", "off"});
        RunResult run = runTool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        Y4mInfo info;
        std::vector<Planar> out = readClip(dir + "/out.y4m", &info);
        ASSERT_EQ(out.size(), (size_t)frames);
        EXPECT_EQ(info.interlace, c.tag);
        for (int k = 0; k < frames; k++) {
            int f = k < 3 ? k : 2;
            for (int r = 0; r < c.height; r++) {
                int pos = k, n = frames - 1;
                if (c.byFields) {
                    pos = 2 * k + (r % 2 == c.firstParity ? 0 : 1);
                    n = 2 * frames - 1;
                }
                Sample sa = fillA(f, r), sb = fillB(f, r);
                auto fade = [&](int va, int vb) { return (va * (n - pos) + vb * pos) / n; };
                size_t i = (size_t)r * width + 5;
                EXPECT_EQ(out[k].y[i], fade(sa.y, sb.y)) << "frame " << k << " row " << r;
                EXPECT_EQ(out[k].cb[i], fade(sa.cb, sb.cb)) << "frame " << k << " row " << r;
                EXPECT_EQ(out[k].cr[i], fade(sa.cr, sb.cr)) << "frame " << k << " row " << r;
            }
        }
    }

    // A sheet of interlaced material shows the frames woven from fields:
    // with --fields off it is the sheet of the same clip marked progressive.
    std::string a = writeClip(dir + "/a.y4m", width, 6, "t", 3, fillA);
    std::string p = writeClip(dir + "/p.y4m", width, 6, "p", 3, fillA);
    // B is marked as A is: inputs whose interlacing differs are refused.
    std::string b = writeClip(dir + "/b.y4m", width, 6, "p", 3, fillB);
    std::string bt = writeClip(dir + "/bt.y4m", width, 6, "t", 3, fillB);
    auto sheet = [&](const std::string& from, bool off, const std::string& name) {
        std::vector<std::string> args = {"sheet", "testfadefx", "--plugins", testPlugins,
                                         "--from", from, "--to", from == p ? b : bt,
                                         "--frames", "5",
                                         "--count", "3", "-o", dir + "/" + name};
        if (off) args.insert(args.end(), {"--fields", "off"});
        RunResult r = runTool(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return readBytes(dir + "/" + name);
    };
    std::string progressive = sheet(p, false, "p.png");
    EXPECT_EQ(sheet(a, true, "off.png"), progressive);
    EXPECT_NE(sheet(a, false, "fields.png"), progressive);
}

// The field-patterned clip (even rows 235, odd rows 16, the chroma of the
// two fields apart too) as both A and B: every output field is exactly
// what the plug-in renders from that field's own picture at that field's
// position, so no sample of the other field reaches it. --fields off gives
// the whole-frame render of the same clip marked progressive.
TEST(FxhostFields, RealPluginsKeepEachFieldToItself) {
    std::vector<std::string> built = builtPlugins();
    if (built.empty()) {
        GTEST_SKIP() << "no plug-in is built yet";
    }
    struct Case {
        const char* tag;
        int height;
        int firstParity;
    } cases[] = {{"t", 36, 0}, {"b", 35, 1}};
    const Sample fieldColour[2] = {{235, 200, 40}, {16, 50, 210}};
    const int width = 64, frames = 5;
    std::string dir = scratchDir();
    for (const Case& c : cases) {
        auto byField = [&](int, int r) { return fieldColour[r % 2]; };
        std::string clip = writeClip(dir + "/clip.y4m", width, c.height, c.tag, 2, byField);
        std::string prog = writeClip(dir + "/prog.y4m", width, c.height, "p", 2, byField);
        std::string field[2];
        for (int parity = 0; parity < 2; parity++)
            field[parity] = writeClip(dir + "/field" + std::to_string(parity) + ".y4m", width,
                                      (c.height - parity + 1) / 2, "p", 1,
                                      [&](int, int) { return fieldColour[parity]; });
        for (const std::string& p : built) {
            SCOPED_TRACE(p + std::string(" I") + c.tag + " height " + std::to_string(c.height));
            auto render = [&](const std::string& from, int n, const std::string& name,
                              bool off = false) {
                std::vector<std::string> args = {"render", p, "--plugins", FXHOST_PLUGINS,
                                                 "--from", from, "--to", from, "--frames",
                                                 std::to_string(n), "-o", dir + "/" + name, "-y"};
                if (off) args.insert(args.end(), {"--fields", "off"});
                RunResult r = runTool(args);
                EXPECT_EQ(r.status, 0) << r.err;
                return readClip(dir + "/" + name);
            };
            std::vector<Planar> out = render(clip, frames, "out.y4m");
            std::vector<Planar> alone[2] = {render(field[0], 2 * frames, "alone0.y4m"),
                                            render(field[1], 2 * frames, "alone1.y4m")};
            ASSERT_EQ(out.size(), (size_t)frames);
            ASSERT_EQ(alone[0].size(), (size_t)2 * frames);
            ASSERT_EQ(alone[1].size(), (size_t)2 * frames);
            int wrong = 0;
            for (int k = 0; k < frames; k++)
                for (int r = 0; r < c.height; r++) {
                    int parity = r % 2, pos = 2 * k + (parity == c.firstParity ? 0 : 1);
                    if (!sameRow(out[k], r, alone[parity][pos], r / 2)) wrong++;
                }
            EXPECT_EQ(wrong, 0) << "rows unlike their field's own render";

            std::vector<Planar> off = render(clip, frames, "off.y4m", true);
            std::vector<Planar> whole = render(prog, frames, "whole.y4m");
            ASSERT_EQ(off.size(), whole.size());
            for (size_t k = 0; k < off.size(); k++)
                EXPECT_TRUE(samePlanes(off[k], whole[k])) << "--fields off, frame " << k;
        }
    }
}

// Interlaced clips are read and scaled by field. The chroma rows of 4:2:0
// alternate between the fields, so each field's chroma is interpolated
// from its own rows only, and a B of another size (--fit) is scaled field
// by field. So clips whose fields differ in colour give pictures whose
// every row has exactly its field's colour (a fade of two such clips is
// such a clip). Heights that are not a multiple of 4 leave the bottom field
// one chroma row short; it repeats its last. Whole frames (--fields off)
// are read the same way.
TEST(FxhostFields, InterlacedClipsAreReadAndScaledByField) {
    const Sample fieldColour[2] = {{235, 200, 40}, {16, 50, 210}};
    RowFill byField = [&](int, int r) { return fieldColour[r % 2]; };
    struct Case {
        const char* chroma;
        const char* tag;
        int height;
        bool fieldsOff;
        int bWidth, bHeight;  // B's size when it differs from A's
    } cases[] = {{"420mpeg2", "t", 36, false, 0, 0}, {"420jpeg", "b", 7, false, 0, 0},
                 {"420paldv", "?", 6, false, 0, 0},  {"420", "t", 10, true, 0, 0},
                 {"444", "t", 36, false, 20, 11},    {"420mpeg2", "b", 21, false, 50, 64}};
    std::string dir = scratchDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chroma) + " I" + c.tag + " height " +
                     std::to_string(c.height) + (c.fieldsOff ? " --fields off" : "") +
                     (c.bWidth ? " B " + std::to_string(c.bWidth) + "x" +
                                     std::to_string(c.bHeight) : ""));
        std::string a = writeClip(dir + "/a.y4m", 32, c.height, c.tag, 2, byField, c.chroma);
        std::string b = c.bWidth ? writeClip(dir + "/b.y4m", c.bWidth, c.bHeight, c.tag, 2,
                                             byField, c.chroma)
                                 : a;
        std::vector<std::string> args = {"render", "testfadefx", "--plugins", testPlugins,
                                         "--from", a, "--to", b, "--fit", "--frames", "3",
                                         "-o", dir + "/out.y4m", "-y"};
        if (c.fieldsOff) args.insert(args.end(), {"--fields", "off"});
        RunResult r = runTool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<Planar> out = readClip(dir + "/out.y4m");
        ASSERT_EQ(out.size(), 3u);
        for (size_t k = 0; k < out.size(); k++)
            for (int row = 0; row < c.height; row++) {
                const Sample& want = fieldColour[row % 2];
                for (int x : {0, 17, 31}) {
                    size_t i = (size_t)row * 32 + x;
                    ASSERT_EQ(out[k].y[i], want.y) << "frame " << k << " row " << row;
                    ASSERT_EQ(out[k].cb[i], want.cb) << "frame " << k << " row " << row;
                    ASSERT_EQ(out[k].cr[i], want.cr) << "frame " << k << " row " << row;
                }
            }
    }
}
