// fxhost --ease end to end: eased pictures against the finer linear render
// they come from, the field rule, the sheet's captions, join's transition
// against render's, and the eased audio cross-fade measured in samples.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ease/ease.h"
#include "host/kit/picture.h"
#include "host/kit/png.h"
#include "host/kit/y4m.h"
#include "tests/test_fxhost_util.h"

namespace {

const std::string testPlugins = FXHOST_TESTPLUGINS;

EaseCurve curve(const char* text) {
    EaseCurve c;
    std::string error;
    EXPECT_TRUE(easeParse(text, &c, &error)) << text << ": " << error;
    return c;
}

// A Y4M clip of 4:2:0 frames, each of constant chroma and the luma that
// luma(frame, x, y) gives.
template <class F>
std::string writeClip(const std::string& path, int w, int h, int frames, const char* interlace,
                      F luma) {
    std::string clip = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) +
                       " F25:1 I" + interlace + " A1:1 C420mpeg2\n";
    for (int f = 0; f < frames; f++) {
        clip += "FRAME\n";
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) clip += (char)luma(f, x, y);
        clip += std::string((size_t)2 * (w / 2) * (h / 2), '\x80');
    }
    writeBytes(path, clip);
    return path;
}

bool samePicture(const Planar& a, const Planar& b) {
    return a.width == b.width && a.height == b.height && a.y == b.y && a.cb == b.cb &&
           a.cr == b.cr;
}

// For every real plug-in and two curves, picture i of an eased render of
// N is picture p of a plain render of M = 16 (N - 1) + 1, p as ease/ maps
// it; --ease linear is today's render byte for byte.
TEST(FxhostEase, EasedPicturesAreRendersOfTheFinerTransition) {
    std::vector<std::string> built = builtPlugins();
    if (built.empty()) GTEST_SKIP() << "no plug-in is built yet";
    std::string dir = scratchDir();
    const int n = 4, m = 16 * (n - 1) + 1;
    // elastic-out overshoots: its clamped positions repeat M - 1.
    const char* curves[] = {"ease-in-out", "elastic-out"};
    for (const std::string& p : built) {
        std::string fine = dir + "/fine.y4m", plain = dir + "/plain.y4m";
        RunResult r = runTool({"render", p, "--plugins", FXHOST_PLUGINS, "--frames",
                               std::to_string(m), "-o", fine});
        ASSERT_EQ(r.status, 0) << p << ": " << r.err;
        std::vector<Planar> fineFrames = readClip(fine);
        ASSERT_EQ(fineFrames.size(), (size_t)m);
        for (const char* c : curves) {
            std::string eased = dir + "/eased.y4m";
            r = runTool({"render", p, "--plugins", FXHOST_PLUGINS, "--frames",
                         std::to_string(n), "--ease", c, "-o", eased});
            ASSERT_EQ(r.status, 0) << p << " " << c << ": " << r.err;
            std::vector<Planar> frames = readClip(eased);
            ASSERT_EQ(frames.size(), (size_t)n);
            for (int i = 0; i < n; i++) {
                EasePosition at;
                ASSERT_TRUE(easePicture(curve(c), n, i, &at));
                ASSERT_EQ(at.length, m);
                EXPECT_TRUE(samePicture(frames[i], fineFrames[at.position]))
                    << p << " " << c << ": picture " << i << " is not position " << at.position
                    << " of " << m;
            }
        }
        r = runTool({"render", p, "--plugins", FXHOST_PLUGINS, "--frames", std::to_string(n),
                     "-o", plain});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string linear = dir + "/linear.y4m";
        r = runTool({"render", p, "--plugins", FXHOST_PLUGINS, "--frames", std::to_string(n),
                     "--ease", "linear", "-o", linear});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readBytes(linear), readBytes(plain)) << p;
    }
}

// Interlaced: a run of N frames is 2N fields, and field j (in time order)
// is at the eased position of picture j of 2N, of 16 (2N - 1) + 1. The test
// plug-in's fade of constant pictures shows each field's position.
TEST(FxhostEase, FieldsLieOnTheCurveInTimeOrder) {
    std::string dir = scratchDir();
    const int w = 20, h = 8, n = 3;
    struct Case {
        const char* interlace;
        const char* fields;
        const char* ease;
    } cases[] = {
        {"t", "on", "quad-in"},   {"b", "on", "quad-in"},   {"t", "on", "steps(2)"},
        {"b", "on", "back-out"},  {"t", "off", "quad-in"},  {"p", "on", "cubic-out"},
        {"t", "on", "linear"},
    };
    for (const Case& c : cases) {
        std::string what = std::string(c.interlace) + " fields " + c.fields + " " + c.ease;
        std::string a = writeClip(dir + "/a.y4m", w, h, n, c.interlace,
                                  [](int, int, int) { return 30; });
        std::string b = writeClip(dir + "/b.y4m", w, h, n, c.interlace,
                                  [](int, int, int) { return 230; });
        std::string out = dir + "/out.y4m";
        RunResult r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--from", a,
                               "--to", b, "--frames", std::to_string(n), "--fields", c.fields,
                               "--ease", c.ease, "-o", out, "--overwrite"});
        ASSERT_EQ(r.status, 0) << what << ": " << r.err;
        std::vector<Planar> frames = readClip(out);
        ASSERT_EQ(frames.size(), (size_t)n) << what;
        bool byFields = std::string(c.fields) == "on" && std::string(c.interlace) != "p";
        // Rows of the field first in time: even rows top first, odd bottom first.
        int firstParity = std::string(c.interlace) == "b" ? 1 : 0;
        EaseCurve e = curve(c.ease);
        for (int i = 0; i < n; i++)
            for (int f = 0; f < (byFields ? 2 : 1); f++) {
                int pos, len;
                if (easeIsLinear(e)) {
                    pos = byFields ? 2 * i + f : i;
                    len = byFields ? 2 * n : n;
                } else {
                    EasePosition at;
                    ASSERT_TRUE(byFields ? easePicture(e, 2 * n, 2 * i + f, &at)
                                         : easePicture(e, n, i, &at));
                    pos = at.position;
                    len = at.length;
                    EXPECT_EQ(len, byFields ? 16 * (2 * n - 1) + 1 : 16 * (n - 1) + 1);
                }
                // The plug-in's fade, byte by byte.
                int expect = (30 * (len - 1 - pos) + 230 * pos) / (len - 1);
                int parity = byFields ? (f == 0 ? firstParity : 1 - firstParity) : 0;
                for (int y = parity; y < h; y += byFields ? 2 : 1)
                    ASSERT_EQ(frames[i].y[(size_t)y * w + 3], expect)
                        << what << ": picture " << i << " field " << f << " row " << y
                        << " should be position " << pos << " of " << len;
            }
    }
}

// Caption ink of text at (x, y) in the sheet, against the same text drawn
// alone on the sheet's background.
bool captionAt(const std::vector<uint8_t>& rgb, int w, int x, int y, const std::string& text) {
    int tw = textWidth(text.c_str(), 2) + 12, th = 14;
    std::vector<uint8_t> ref((size_t)3 * tw * th, 40);
    static const uint8_t ink[3] = {230, 230, 230};
    drawText(ref.data(), tw, th, 0, 0, 2, text.c_str(), ink);
    for (int yy = 0; yy < th; yy++)
        for (int xx = 0; xx < tw && x + xx < w; xx++)
            for (int ch = 0; ch < 3; ch++)
                if (rgb[3 * ((size_t)(y + yy) * w + x + xx) + ch] != ref[3 * ((size_t)yy * tw + xx) + ch])
                    return false;
    return true;
}

// An eased sheet captions each thumbnail "i: position/length" (by fields
// both fields' positions); a linear one is today's sheet.
TEST(FxhostEase, SheetCaptionsNameThePictureAndItsPosition) {
    std::string dir = scratchDir();
    const int thumb = 160, gap = 12, top = 40, caption = 22;
    struct Case {
        std::string from;  // empty: the built-in stills
        const char* ease;
        std::vector<std::string> captions;
    } cases[] = {
        {"", "quad-in", {"0: 0/129", "4: 32/129", "8: 128/129"}},
        {"", "ease-out", {}},
        {writeClip(dir + "/i.y4m", 160, 120, 9, "t", [](int f, int x, int) { return 16 + f + x; }),
         "quad-in", {}},
    };
    // The interlaced case: fields 2i and 2i + 1 of 18, on 16 * 17 + 1.
    for (int i : {0, 4, 8}) {
        EasePosition f0, f1;
        ASSERT_TRUE(easePicture(curve("quad-in"), 18, 2 * i, &f0));
        ASSERT_TRUE(easePicture(curve("quad-in"), 18, 2 * i + 1, &f1));
        cases[2].captions.push_back(std::to_string(i) + ": " + std::to_string(f0.position) + "," +
                                    std::to_string(f1.position) + "/273");
    }
    for (int i : {0, 4, 8}) {
        EasePosition at;
        ASSERT_TRUE(easePicture(curve("ease-out"), 9, i, &at));
        cases[1].captions.push_back(std::to_string(i) + ": " + std::to_string(at.position) +
                                    "/129");
    }
    for (const Case& c : cases) {
        std::string out = dir + "/sheet.png";
        std::vector<std::string> args = {"sheet", "testfadefx", "--plugins", testPlugins,
                                         "--frames", "9", "--count", "3", "--columns", "3",
                                         "--thumb", std::to_string(thumb), "--ease", c.ease,
                                         "-o", out};
        if (!c.from.empty()) args.insert(args.end(), {"--from", c.from, "--to", c.from});
        RunResult r = runTool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<uint8_t> rgb;
        int w, h;
        ASSERT_TRUE(pngRead(out, &rgb, &w, &h, &r.err)) << r.err;
        int th = c.from.empty() ? 128 : 120;
        ASSERT_EQ(h, top + th + caption + gap);
        // Each cell is as wide as its thumbnail or the widest caption.
        int cell = thumb;
        for (const std::string& cap : c.captions) cell = std::max(cell, textWidth(cap.c_str(), 2));
        for (size_t k = 0; k < c.captions.size(); k++)
            EXPECT_TRUE(captionAt(rgb, w, gap + (int)k * (cell + gap), top + th + 4,
                                  c.captions[k]))
                << c.ease << ": no caption '" << c.captions[k] << "'";
    }
    // Linear: the same file as without --ease.
    std::string plain = dir + "/plain.png", linear = dir + "/linear.png";
    ASSERT_EQ(runTool({"sheet", "testfadefx", "--plugins", testPlugins, "-o", plain}).status, 0);
    ASSERT_EQ(runTool({"sheet", "testfadefx", "--plugins", testPlugins, "--ease", "linear", "-o",
                       linear}).status, 0);
    EXPECT_EQ(readBytes(plain), readBytes(linear));
}

// join's transition pictures are render's with the same curve, whole
// frames and by fields; the pictures around it are untouched.
TEST(FxhostEase, JoinTransitionIsTheEasedRender) {
    std::vector<std::string> plugins = {"testfadefx"};
    for (const std::string& p : builtPlugins())
        if (p == "wavesfx") plugins.push_back(p);
    std::string dir = scratchDir();
    const int w = 64, h = 48, d = 5;
    for (const char* interlace : {"p", "t"}) {
        std::string a = writeClip(dir + "/a.y4m", w, h, 8, interlace,
                                  [](int f, int x, int y) { return 20 + 3 * f + x + y; });
        std::string b = writeClip(dir + "/b.y4m", w, h, 8, interlace,
                                  [](int f, int x, int y) { return 200 - 2 * f - x + y; });
        // A's frames from the offset (2) on, for render.
        std::string a2 = writeClip(dir + "/a2.y4m", w, h, d, interlace,
                                   [](int f, int x, int y) { return 20 + 3 * (f + 2) + x + y; });
        std::vector<Planar> aFrames = readClip(a), bFrames = readClip(b);
        for (const std::string& p : plugins) {
            std::string dirs = p == "testfadefx" ? testPlugins : std::string(FXHOST_PLUGINS);
            std::string joined = dir + "/join.y4m", rendered = dir + "/render.y4m";
            RunResult r = runTool({"join", p, "--plugins", dirs, "--from", a, "--to", b,
                                   "--offset", "2f", "--duration", std::to_string(d) + "f",
                                   "--ease", "ease-in-out", "-o", joined});
            ASSERT_EQ(r.status, 0) << p << ": " << r.err;
            r = runTool({"render", p, "--plugins", dirs, "--from", a2, "--to", b, "--frames",
                         std::to_string(d), "--ease", "ease-in-out", "-o", rendered,
                         "--overwrite"});
            ASSERT_EQ(r.status, 0) << p << ": " << r.err;
            std::vector<Planar> out = readClip(joined), tr = readClip(rendered);
            ASSERT_EQ(out.size(), 2u + 8u);
            ASSERT_EQ(tr.size(), (size_t)d);
            EXPECT_TRUE(samePicture(out[0], aFrames[0]) && samePicture(out[1], aFrames[1]));
            for (int k = 0; k < d; k++)
                EXPECT_TRUE(samePicture(out[2 + k], tr[k]))
                    << p << " " << interlace << ": transition picture " << k;
            for (int k = d; k < 8; k++) EXPECT_TRUE(samePicture(out[2 + k], bFrames[k])) << k;
        }
    }
}

// The manual's example: two encoded clips with audio joined by wavesfx on
// a curve into an MP4 of the programme's length.
TEST(FxhostEase, EasedJoinOfTwoMp4s) {
    REQUIRE_FFMPEG();
    std::vector<std::string> built = builtPlugins();
    if (std::find(built.begin(), built.end(), "wavesfx") == built.end())
        GTEST_SKIP() << "wavesfx is not built";
    std::string dir = scratchDir();
    for (const char* clip : {"a", "b"})
        ASSERT_EQ(runShell("ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi "
                           "-i sine=r=48000 -t 2 -pix_fmt yuv420p -y '" + dir + "/" + clip +
                           ".mp4'"), 0);
    RunResult r = runTool({"join", "wavesfx", "--plugins", FXHOST_PLUGINS, "--from",
                           dir + "/a.mp4", "--to", dir + "/b.mp4", "--ease", "ease-in-out", "-o",
                           dir + "/out.mp4"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A's first second, then the transition over B's first second and the rest of B.
    EXPECT_EQ(shellOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=nb_read_frames -of csv=p=0 '" + dir + "/out.mp4'"),
              "75\n");
    EXPECT_NE(shellOutput("ffprobe -v error -select_streams a:0 -show_entries stream=codec_type "
                          "-of csv=p=0 '" + dir + "/out.mp4'").find("audio"),
              std::string::npos);
}

// The audio: with --ease-audio A's gain over the cross-fade is 1 - e(p)
// and B's e(p), e clamped to [0, 1]; without it the cross-fade stays
// linear. B is silent here, so the programme's level over the overlap (1 s
// from 1 s on) is A's gain, measured as the RMS of A's tone over 10 of its
// periods against the RMS that gain gives.
TEST(FxhostEase, EasedAudioCrossFadeFollowsTheCurve) {
    REQUIRE_FFMPEG();
    std::string dir = scratchDir();
    std::string a = dir + "/a.mkv", b = dir + "/b.mkv";
    ASSERT_EQ(runShell("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i "
                       "sine=f=440:r=48000 -t 3 -c:v ffv1 -c:a pcm_s16le -y '" + a + "'"), 0);
    ASSERT_EQ(runShell("ffmpeg -v error -f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i "
                       "anullsrc=r=48000:cl=mono -t 3 -c:v ffv1 -c:a pcm_s16le -y '" + b + "'"),
              0);
    const int rate = 48000, half = 545;
    struct Case {
        const char* ease;
        bool easeAudio;
        std::vector<double> at;  // progress values to measure at
    } cases[] = {
        {"quad-in", false, {0.25, 0.5, 0.75}},  // linear audio
        {"quad-in", true, {0.25, 0.5, 0.75}},
        {"bounce-out", true, {0.2, 0.5, 0.8}},
        {"elastic-out", true, {0.1, 0.25, 0.6}},  // overshoots: A silent where e > 1
        {"steps(4)", true, {0.125, 0.375, 0.625, 0.875}},
    };
    for (const Case& c : cases) {
        std::string what = std::string(c.ease) + (c.easeAudio ? " --ease-audio" : "");
        std::string out = dir + "/out.mkv", raw = dir + "/out.raw";
        std::vector<std::string> args = {"join", "testfadefx", "--plugins", testPlugins,
                                         "--from", a, "--to", b, "--offset", "1",
                                         "--duration", "1", "--ease", c.ease,
                                         "--ffmpeg-args", "-c:a pcm_s16le", "-o", out,
                                         "--overwrite"};
        if (c.easeAudio) args.push_back("--ease-audio");
        RunResult r = runTool(args);
        ASSERT_EQ(r.status, 0) << what << ": " << r.err;
        ASSERT_EQ(runShell("ffmpeg -v error -i '" + out +
                           "' -map 0:a:0 -ac 1 -f s16le -c:a pcm_s16le -y '" + raw + "'"),
                  0);
        std::string bytes = readBytes(raw);
        const int16_t* s = (const int16_t*)bytes.data();
        size_t count = bytes.size() / 2;
        ASSERT_GT(count, (size_t)3 * rate) << what;
        auto rms = [&](double t) {
            double sum = 0;
            size_t mid = (size_t)(t * rate);
            for (size_t k = mid - half; k < mid + half; k++) sum += (double)s[k] * s[k];
            return sqrt(sum / (2 * half));
        };
        double full = rms(0.5);
        ASSERT_GT(full, 1000) << what;
        EaseCurve e = curve(c.ease);
        for (double p : c.at) {
            // The gain over the window, as the rule gives it.
            double g2 = 0;
            for (int k = -half; k < half; k++) {
                double q = p + (double)k / rate;
                double v = c.easeAudio ? easeValue(e, q) : q;
                double g = 1 - std::min(1.0, std::max(0.0, v));
                g2 += g * g;
            }
            EXPECT_NEAR(rms(1 + p) / full, sqrt(g2 / (2 * half)), 0.02) << what << " at p = " << p;
        }
        EXPECT_LT(rms(2.5), 5) << what << ": B is silent";
    }
}

// The help lists the curves and says overshoots are clamped; a bad curve
// is one line and a usage error.
TEST(FxhostEase, HelpListsTheCurvesAndBadCurvesAreUsageErrors) {
    for (const char* command : {"render", "sheet", "join"}) {
        RunResult r = runTool({command, "--help"});
        EXPECT_EQ(r.status, 0);
        for (const char* want : {"--ease CURVE", "ease-in-out", "cubic-bezier(x1,y1,x2,y2)",
                                 "elastic-out", "clamped"})
            EXPECT_NE(r.out.find(want), std::string::npos) << command << ": " << want;
        EXPECT_EQ(r.out.find("--ease-audio") != std::string::npos,
                  std::string(command) == "join");
    }
    for (const char* bad : {"quadratic", "cubic-bezier(2,0,0.5,1)", "steps(0)", ""}) {
        RunResult r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--ease", bad,
                               "-o", "/dev/null.y4m"});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.err.compare(0, 15, "fxhost: --ease:"), 0) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    RunResult r = runTool({"list", "--ease", "quad-in"});
    EXPECT_EQ(r.status, 2);
}

}  // namespace
