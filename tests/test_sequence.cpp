// fxhost sequence end to end, with media made by ffmpeg's lavfi sources:
// every transition against `fxhost render` of the same pictures, the rest
// against the sources, two items against join, the timeline as --dry-run
// prints it, the refusals, the audio of an encoded programme measured
// sample by sample, and the MLT export rendered by melt.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <math.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/kit/json.h"
#include "tests/test_fxhost_util.h"

namespace {

const int W = 128, H = 72;

std::string q(const std::string& s) { return "'" + s + "'"; }

std::string tool() { return q(FXHOST_BIN) + " --plugins " + q(FXHOST_PLUGINS) + " -q "; }

struct Clip {
    std::string header;
    std::vector<std::string> frames;  // each frame's bytes after its FRAME line
};

Clip readFrames(const std::string& path) {
    Clip c;
    std::string d = readBytes(path);
    size_t eol = d.find('\n');
    if (d.compare(0, 10, "YUV4MPEG2 ") != 0 || eol == std::string::npos) {
        ADD_FAILURE() << path << ": not Y4M";
        return c;
    }
    c.header = d.substr(0, eol);
    int w = atoi(c.header.c_str() + c.header.find(" W") + 2);
    int h = atoi(c.header.c_str() + c.header.find(" H") + 2);
    if (c.header.find(" C422") == std::string::npos) ADD_FAILURE() << path << ": " << c.header;
    size_t n = (size_t)w * h * 2;
    for (size_t at = eol + 1; at < d.size();) {
        size_t e = d.find('\n', at);
        if (e == std::string::npos || d.compare(at, 5, "FRAME") != 0 || e + 1 + n > d.size()) {
            ADD_FAILURE() << path << ": truncated at frame " << c.frames.size();
            break;
        }
        c.frames.push_back(d.substr(e + 1, n));
        at = e + 1 + n;
    }
    return c;
}

void writeFrames(const std::string& path, const Clip& c, size_t from, size_t count) {
    std::string d = c.header + "\n";
    for (size_t k = from; k < from + count; k++) d += "FRAME\n" + c.frames[k];
    writeBytes(path, d);
}

// The sources, made once.
struct Media {
    std::string dir;
    bool ok = false;
};

const Media& media() {
    static Media m;
    if (!m.dir.empty()) return m;
    m.dir = scratchDir();
    const std::string d = m.dir + "/";
    const std::string ff = "ffmpeg -nostdin -v error -y ";
    const std::string s = "s=" + std::to_string(W) + "x" + std::to_string(H);
    const std::string y4m = " -pix_fmt yuv422p ";
    auto tone = [](int hz, double secs) {
        return "-f lavfi -i sine=frequency=" + std::to_string(hz) +
               ":sample_rate=48000:duration=" + std::to_string(secs) + " ";
    };
    struct Make {
        std::string out, args;
    } makes[] = {
        {"c1.y4m", "-f lavfi -i testsrc2=" + s + ":r=25 -frames:v 50" + y4m},
        {"c2.y4m", "-f lavfi -i mandelbrot=" + s + ":r=25 -frames:v 40" + y4m},
        {"c3.y4m", "-f lavfi -i testsrc=" + s + ":r=25 -frames:v 30" + y4m},
        {"c4.y4m", "-f lavfi -i rgbtestsrc=" + s + ":r=25 -frames:v 40" + y4m},
        {"m1.y4m", "-f lavfi -i testsrc2=s=168x96:r=25 -frames:v 50" + y4m},
        {"m2.y4m", "-f lavfi -i mandelbrot=s=168x96:r=25 -frames:v 50" + y4m},
        {"m3.y4m", "-f lavfi -i testsrc=s=168x96:r=25 -frames:v 50" + y4m},
        // Mixed rates, sizes and sounds for the audio.
        {"a25.mp4", "-f lavfi -i testsrc2=" + s + ":r=25:d=3 " + tone(440, 3) +
                        "-c:v libx264 -preset ultrafast -c:a aac -shortest"},
        {"b30.mp4", "-f lavfi -i testsrc=" + s + ":r=30:d=2 " + tone(660, 2) +
                        "-c:v libx264 -preset ultrafast -c:a aac -shortest"},
        {"c24.mkv", "-f lavfi -i mandelbrot=s=160x90:r=24 -t 2 " + tone(1320, 2) +
                        "-c:v libx264 -preset ultrafast -c:a flac -t 2"},
        {"d25.mp4", "-f lavfi -i rgbtestsrc=" + s + ":r=25:d=2 -c:v libx264 -preset ultrafast"},
        {"e2997.mp4", "-f lavfi -i testsrc2=" + s + ":r=30000/1001:d=2 " + tone(990, 2) +
                          "-c:v libx264 -preset ultrafast -c:a aac -shortest"},
        {"photo.jpg", "-f lavfi -i smptebars=s=200x300 -frames:v 1"},
        {"bed.wav", tone(3000, 30)},
        {"a.mp4", "-f lavfi -i testsrc2=" + s + ":r=25:d=2 " + tone(440, 2) +
                      "-c:v libx264 -preset ultrafast -c:a aac -shortest"},
        {"b.mp4", "-f lavfi -i testsrc=" + s + ":r=25:d=2 " + tone(880, 2) +
                      "-c:v libx264 -preset ultrafast -c:a aac -shortest"},
    };
    m.ok = true;
    for (const Make& k : makes) m.ok = m.ok && runShell(ff + k.args + " " + q(d + k.out)) == 0;
    writeBytes(d + "notapicture.png", "this is text\n");
    return m;
}

// The timeline as the tool reports it with --json.
struct Placed {
    long in = 0, out = 0, start = 0, cut = 0;
    std::string transition, source;
};
struct Report {
    long frames = -1;
    std::vector<Placed> items;
};

Report parseReport(const std::string& text) {
    Report r;
    JsonValue v;
    std::string error;
    if (!jsonParse(text, &v, &error)) {
        ADD_FAILURE() << error << ": " << text;
        return r;
    }
    r.frames = (long)jsonMember(v, "frames")->number;
    for (const JsonValue& it : jsonMember(v, "timeline")->items) {
        Placed p;
        p.source = jsonMember(it, "source")->text;
        p.in = (long)jsonMember(it, "in")->number;
        p.out = (long)jsonMember(it, "out")->number;
        p.start = (long)jsonMember(it, "start")->number;
        if (const JsonValue* t = jsonMember(it, "transition")) p.transition = t->text;
        if (const JsonValue* t = jsonMember(it, "transition_frames")) p.cut = (long)t->number;
        r.items.push_back(p);
    }
    return r;
}

// Every output frame is either a source frame (outside the transitions) or
// the render of the overlap by the same plug-in, settings, length and
// easing (the list's default, or the cut's own).
TEST(Sequence, TransitionsEqualRenderAndTheRestEqualTheSources) {
    REQUIRE_FFMPEG();
    const Media& m = media();
    ASSERT_TRUE(m.ok);
    std::string dir = scratchDir();
    std::string list = dir + "/edit.json";
    writeBytes(list, "{\"duration\": \"10f\", \"ease\": \"quad-in\", \"items\": [\n"
                     " {\"clip\": \"" + m.dir + "/c1.y4m\", \"in\": \"5f\", \"out\": \"45f\",\n"
                     "  \"cut\": {\"transition\": \"wavesfx\", \"ease\": \"ease-in-out\"}},\n"
                     " {\"clip\": \"" + m.dir + "/c2.y4m\", \"cut\": {\"transition\": \"cut\"}},\n"
                     " {\"clip\": \"" + m.dir + "/c3.y4m\", \"in\": 0.2,\n"
                     "  \"cut\": {\"transition\": \"puzzle\", \"duration\": \"8f\",\n"
                     "           \"set\": {\"columns\": 3}, \"ease\": \"linear\"}},\n"
                     " {\"clip\": \"" + m.dir + "/c4.y4m\", \"in\": \"2f\",\n"
                     "  \"cut\": {\"transition\": \"fx.crosszoom\", \"duration\": \"6f\"}},\n"
                     " {\"clip\": \"" + m.dir + "/c1.y4m\"}]}\n");
    std::string out = dir + "/seq.y4m";
    RunResult r = runTool({"--plugins", FXHOST_PLUGINS, "-q", "sequence", "--list", list, "-o",
                           out, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    Report rep = parseReport(r.out);
    ASSERT_EQ(rep.items.size(), 5u);
    // 40 + 40 + 25 + 38 + 50 frames, less 10 + 0 + 8 + 6.
    EXPECT_EQ(rep.frames, 40 + 40 + 25 + 38 + 50 - 24);
    Clip got = readFrames(out);
    ASSERT_EQ((long)got.frames.size(), rep.frames);
    const std::vector<std::string> names = {"c1", "c2", "c3", "c4", "c1"};
    std::vector<Clip> src;
    for (const std::string& n : names) src.push_back(readFrames(m.dir + "/" + n + ".y4m"));
    const char* plugins[] = {"wavesfx", "cut", "puzzlefx", "crosszoomfx"};
    const std::vector<std::string> sets[] = {{}, {}, {"columns=3"}, {}};
    const char* eases[] = {"ease-in-out", "", "linear", "quad-in"};
    for (size_t k = 0; k < rep.items.size(); k++) {
        const Placed& p = rep.items[k];
        long din = k ? rep.items[k - 1].cut : 0, dout = p.cut;
        for (long f = din; f < p.out - p.in - dout; f++)
            EXPECT_TRUE(got.frames[(size_t)(p.start + f)] == src[k].frames[(size_t)(p.in + f)])
                << "item " << k + 1 << " frame " << f;
        if (k + 1 == rep.items.size()) break;
        EXPECT_EQ(p.transition, plugins[k]);
        if (!dout) continue;
        // The render of the same overlap.
        const Placed& n = rep.items[k + 1];
        std::string a = dir + "/a" + std::to_string(k) + ".y4m";
        std::string b = dir + "/b" + std::to_string(k) + ".y4m";
        writeFrames(a, src[k], (size_t)(p.out - dout), (size_t)dout);
        writeFrames(b, src[k + 1], (size_t)n.in, (size_t)dout);
        std::string want = dir + "/want" + std::to_string(k) + ".y4m";
        std::vector<std::string> args = {"--plugins", FXHOST_PLUGINS, "-q", "render", plugins[k],
                                         "--from", a, "--to", b, "--frames",
                                         std::to_string(dout), "-o", want};
        for (const std::string& s : sets[k]) args.insert(args.end(), {"--set", s});
        if (*eases[k]) args.insert(args.end(), {"--ease", eases[k]});
        RunResult rr = runTool(args);
        ASSERT_EQ(rr.status, 0) << rr.err;
        Clip w = readFrames(want);
        ASSERT_EQ((long)w.frames.size(), dout);
        for (long f = 0; f < dout; f++)
            EXPECT_TRUE(got.frames[(size_t)(n.start + f)] == w.frames[(size_t)f])
                << plugins[k] << " position " << f;
    }
}

// Two items are what join makes of them, from Y4M and from decoded media.
TEST(Sequence, TwoItemsEqualJoin) {
    REQUIRE_FFMPEG();
    const Media& m = media();
    ASSERT_TRUE(m.ok);
    const struct {
        const char *a, *b, *plugin, *duration, *ease;
    } cases[] = {
        {"c1.y4m", "c2.y4m", "wavesfx", "10f", "linear"},
        {"a.mp4", "b.mp4", "zebrafx", "0.4", "linear"},
        {"c2.y4m", "c4.y4m", "netfx", "40f", "linear"},  // all of B is transition
        {"c1.y4m", "c2.y4m", "flyonfx", "00:00:00.4", "bounce-out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        std::string dir = scratchDir();
        std::string a = m.dir + "/" + c.a, b = m.dir + "/" + c.b;
        RunResult s = runTool({"--plugins", FXHOST_PLUGINS, "-q", "sequence", a, b,
                               "--transition", c.plugin, "--duration", c.duration, "--ease",
                               c.ease, "-o", dir + "/s.y4m"});
        ASSERT_EQ(s.status, 0) << s.err;
        RunResult j = runTool({"--plugins", FXHOST_PLUGINS, "-q", "join", c.plugin, "--from", a,
                               "--to", b, "--duration", c.duration, "--ease", c.ease, "-o",
                               dir + "/j.y4m"});
        ASSERT_EQ(j.status, 0) << j.err;
        Clip cs = readFrames(dir + "/s.y4m"), cj = readFrames(dir + "/j.y4m");
        ASSERT_EQ(cs.frames.size(), cj.frames.size());
        for (size_t k = 0; k < cs.frames.size(); k++)
            EXPECT_TRUE(cs.frames[k] == cj.frames[k]) << "frame " << k;
    }
}

// The figures of --dry-run follow the formula, for stills, in and out
// points and plain cuts; nothing is decoded into an output or written.
TEST(Sequence, DryRunPrintsTheTimelineAndWritesNothing) {
    REQUIRE_FFMPEG();
    const Media& m = media();
    ASSERT_TRUE(m.ok);
    std::string dir = scratchDir();
    const struct {
        std::string args;
        std::vector<long> lengths, cuts;
    } cases[] = {
        {"@/c1.y4m @/c2.y4m @/c3.y4m --transition wavesfx --duration 10f", {50, 40, 30},
         {10, 10}},
        {"@/c1.y4m @/photo.jpg @/c3.y4m --transition wavesfx,cut --duration 0.4 --still 2",
         {50, 50, 30}, {10, 0}},
        {"@/a25.mp4 @/b30.mp4 @/photo.jpg --transition cut --still 12f", {75, 50, 12}, {0, 0}},
        {"@/c1.y4m @/c1.y4m --transition random --seed 7 --duration 50f", {50, 50}, {50}},
        {"--list @/dry.json", {20, 24, 40, 30}, {5, 12, 0}},
    };
    writeBytes(m.dir + "/dry.json",
               "{\"transition\": \"netfx\", \"duration\": \"5f\", \"still\": 1, \"items\": ["
               "{\"clip\": \"c1.y4m\", \"in\": \"10f\", \"out\": \"30f\"},"
               "{\"still\": \"photo.jpg\", \"duration\": 0.96, \"cut\": {\"duration\": \"12f\"}},"
               "{\"clip\": \"c4.y4m\", \"cut\": {\"transition\": \"cut\"}},"
               "{\"clip\": \"c3.y4m\"}]}");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string args = c.args;
        for (size_t k; (k = args.find('@')) != std::string::npos;) args.replace(k, 1, m.dir);
        std::string out = dir + "/never.mp4";
        std::string text = shellOutput(tool() + "sequence " + args + " -o " + q(out) +
                                       " --dry-run --json");
        Report r = parseReport(text);
        ASSERT_EQ(r.items.size(), c.lengths.size()) << text;
        long total = 0, start = 0;
        for (size_t k = 0; k < c.lengths.size(); k++) {
            EXPECT_EQ(r.items[k].out - r.items[k].in, c.lengths[k]) << "item " << k + 1;
            EXPECT_EQ(r.items[k].start, start) << "item " << k + 1;
            total += c.lengths[k];
            if (k < c.cuts.size()) {
                EXPECT_EQ(r.items[k].cut, c.cuts[k]);
                start += c.lengths[k] - c.cuts[k];
                total -= c.cuts[k];
            }
        }
        EXPECT_EQ(r.frames, total);
        EXPECT_FALSE(fileExists(out));
        EXPECT_EQ(listDir(dir).size(), 0u);
    }
    // The table for people, and the seed of random transitions, the same
    // transitions for the same seed.
    RunResult r = runTool({"--plugins", FXHOST_PLUGINS, "sequence", m.dir + "/c1.y4m",
                           m.dir + "/c2.y4m", m.dir + "/c3.y4m", "--transition", "random",
                           "--seed", "42", "--duration", "5f", "-o", dir + "/x.mp4",
                           "--dry-run"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("random transitions from --seed 42"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("total 110 frames, 4.400000 s at 25 fps, 128x72"), std::string::npos)
        << r.out;
    RunResult again = runTool({"--plugins", FXHOST_PLUGINS, "sequence", m.dir + "/c1.y4m",
                               m.dir + "/c2.y4m", m.dir + "/c3.y4m", "--transition=random",
                               "--seed=42", "--duration", "5f", "-o", dir + "/x.mp4",
                               "--dry-run"});
    EXPECT_EQ(again.out, r.out);
}

// One refusal per rule, each before anything is written, with one line
// naming the item, its number and the figures.
TEST(Sequence, RefusalsNameTheItemAndTheFigures) {
    REQUIRE_FFMPEG();
    const Media& m = media();
    ASSERT_TRUE(m.ok);
    writeBytes(m.dir + "/typo.json", "{\"items\": [{\"clip\": \"c1.y4m\"},\n"
                                     "  {\"clip\": \"c2.y4m\", \"ouy\": 1}]}");
    writeBytes(m.dir + "/past.json", "{\"items\": [{\"clip\": \"c1.y4m\", \"out\": \"60f\"},"
                                     "{\"clip\": \"c2.y4m\"}]}");
    writeBytes(m.dir + "/inout.json", "{\"items\": [{\"clip\": \"c1.y4m\", \"in\": \"30f\", "
                                      "\"out\": \"30f\"}]}");
    const struct {
        std::string args;
        int status;
        std::string error;
    } cases[] = {
        {"@/c1.y4m @/nope.mp4", 1, "item 2 (@/nope.mp4): No such file or directory"},
        {"@/c1.y4m @/c2.y4m --transition nosuchfx", 1,
         "the cut after item 1 (@/c1.y4m): "},
        {"@/c1.y4m @/c2.y4m --transition puzzlefx --set nosuch=1", 1,
         "the cut after item 1 (@/c1.y4m): puzzlefx has no parameter 'nosuch'"},
        {"@/c1.y4m @/c3.y4m @/c2.y4m --transition wavesfx --duration 20f", 1,
         "item 2 (@/c3.y4m): 30 frames is shorter than the transitions that touch it (20 in + "
         "20 out = 40 frames)"},
        {"@/c1.y4m @/notapicture.png", 1, "item 2 (@/notapicture.png): has no picture ffmpeg can decode"},
        {"--list @/typo.json", 2,
         "@/typo.json:2:29: unknown key \"ouy\" in item 2 (a clip) (known: clip, in, out, cut)"},
        {"--list @/past.json", 1,
         "item 1 (@/c1.y4m): in 0 frames + 60 frames runs past its end (50 frames)"},
        {"--list @/inout.json", 1, "item 1 (@/c1.y4m) at @/inout.json:1:12: out 30 frames is "
                                   "not after in 30 frames"},
        {"@/c1.y4m @/c2.y4m --transition wavesfx --duration 2x", 2,
         "--duration takes seconds (4, 1.5), frames (100f) or a timecode (00:00:04.5), got '2x'"},
        {"@/c1.y4m @/c2.y4m --fit squash", 2, "--fit takes pad, crop or stretch, got 'squash'"},
        {"@/c1.y4m @/c2.y4m --curve linear", 2, "unknown curve 'linear'"},
        {"@/c1.y4m --list @/past.json", 2, "give the items either on the command line or in --list, not both"},
        {"@/c1.y4m @/c2.y4m --size 101x50", 2, "--size takes WIDTHxHEIGHT with an even width"},
        {"@/c1.y4m @/c2.y4m --audio @/nope.wav", 1, "--audio @/nope.wav: No such file"},
    };
    std::string dir = scratchDir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string args = c.args, error = c.error;
        for (size_t k; (k = args.find('@')) != std::string::npos;) args.replace(k, 1, m.dir);
        for (size_t k; (k = error.find('@')) != std::string::npos;) error.replace(k, 1, m.dir);
        std::string out = dir + "/out.mp4";
        std::string cmd = tool() + "sequence " + args + " -o " + q(out) + " 2>" +
                          q(dir + "/err") + "; echo $?";
        std::string status = shellOutput(cmd);
        std::string err = readBytes(dir + "/err");
        EXPECT_EQ(atoi(status.c_str()), c.status) << err;
        EXPECT_NE(err.find("fxhost: " + error), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_FALSE(fileExists(out));
    }
    // No output named: the programme would be large.
    RunResult r = runTool({"sequence", m.dir + "/c1.y4m", m.dir + "/c2.y4m"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("sequence needs -o OUT"), std::string::npos) << r.err;
}

// A clip that holds no frames, reached only when its "out" is given, stops
// the job with one line naming the item, however it is decoded.
TEST(Sequence, AClipWithNoFramesIsNamedInOneLine) {
    REQUIRE_FFMPEG();
    const Media& m = media();
    ASSERT_TRUE(m.ok);
    const struct {
        const char* what;
        int width, height;
        std::string out;
    } cases[] = {
        {"the programme's shape, read by our own reader", W, H, "out.y4m"},
        {"another size, decoded by ffmpeg", 96, 64, "out.y4m"},
        {"another size, for an encoder", 96, 64, "out.mkv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = scratchDir();
        std::string empty = dir + "/empty.y4m";
        writeBytes(empty, "YUV4MPEG2 W" + std::to_string(c.width) + " H" +
                              std::to_string(c.height) + " F25:1 Ip A1:1 C422\n");
        writeBytes(dir + "/list.json", "{\"items\": [{\"clip\": \"" + m.dir +
                                           "/c1.y4m\"}, {\"clip\": \"" + empty +
                                           "\", \"out\": \"30f\"}]}");
        std::string out = dir + "/" + c.out;
        std::string status = shellOutput(tool() + "sequence --list " + q(dir + "/list.json") +
                                         " -o " + q(out) + " 2>" + q(dir + "/err") + "; echo $?");
        std::string err = readBytes(dir + "/err");
        EXPECT_EQ(atoi(status.c_str()), 1) << err;
        EXPECT_EQ(err, "fxhost: item 2 (" + empty + "): the clip holds no frames\n");
        EXPECT_FALSE(fileExists(out));
    }
}

// Mono samples of a file's audio at 48 kHz, as ffmpeg decodes them.
std::vector<float> decodeAudio(const std::string& path) {
    std::string raw = shellOutput("ffmpeg -nostdin -v error -i " + q(path) +
                                  " -map 0:a:0 -ac 1 -ar 48000 -f f32le -");
    std::vector<float> s(raw.size() / 4);
    memcpy(s.data(), raw.data(), s.size() * 4);
    return s;
}

// ffmpeg's sine source has an amplitude of 1/8: this power in tonePower.
const double kTone = (1 / 16.0) * (1 / 16.0);

// The strength of a tone in a window of samples (Goertzel): the square of
// half its amplitude.
double tonePower(const std::vector<float>& s, double fromSec, double toSec, double hz) {
    long a = lround(fromSec * 48000), b = lround(toSec * 48000);
    if (a < 0) a = 0;
    if (b > (long)s.size()) b = (long)s.size();
    double w = 2 * M_PI * hz / 48000, coeff = 2 * cos(w), s1 = 0, s2 = 0;
    for (long k = a; k < b; k++) {
        double s0 = s[(size_t)k] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    double n = (double)(b - a);
    return n > 0 ? (s1 * s1 + s2 * s2 - coeff * s1 * s2) / (n * n) : 0;
}

long countFrames(const std::string& path) {
    return atol(shellOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                            "stream=nb_read_frames -of default=nw=1:nk=1 " + q(path))
                    .c_str());
}

// Six items at four rates, a still and an item without sound, to mp4: the
// audio lasts as long as the video within one audio frame, and each item's
// tone holds its span, giving way to the next one's over exactly each
// cross-fade.
TEST(Sequence, AudioFollowsTheTimelineOnEncodedOutput) {
    REQUIRE_FFMPEG();
    const Media& m = media();
    ASSERT_TRUE(m.ok);
    std::string dir = scratchDir();
    std::string out = dir + "/show.mp4";
    const char* files[] = {"a25.mp4", "b30.mp4", "photo.jpg", "c24.mkv", "d25.mp4", "e2997.mp4"};
    const double tones[] = {440, 660, 0, 1320, 0, 990};
    std::vector<std::string> args = {"--plugins", FXHOST_PLUGINS, "-q", "sequence"};
    for (const char* f : files) args.push_back(m.dir + "/" + f);
    args.insert(args.end(), {"--transition", "wavesfx,cut,crosszoomfx", "--duration", "0.48",
                             "--still", "1.6", "-o", out, "--json"});
    RunResult r = runTool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    Report rep = parseReport(r.out);
    ASSERT_EQ(rep.items.size(), 6u);
    EXPECT_EQ(countFrames(out), rep.frames);
    std::vector<float> s = decodeAudio(out);
    const double seconds = rep.frames / 25.0;
    EXPECT_NEAR((double)s.size(), seconds * 48000, 1024) << "audio and video lengths";
    const double frame = 1 / 25.0, margin = 0.04, win = 0.04;
    auto strong = [&](double t, double hz) { return tonePower(s, t, t + win, hz); };
    for (size_t k = 0; k < 6; k++) {
        SCOPED_TRACE(files[k]);
        const Placed& p = rep.items[k];
        double begin = p.start * frame, end = (p.start + p.out - p.in) * frame;
        double solo0 = begin + (k ? rep.items[k - 1].cut * frame : 0) + margin;
        double solo1 = end - p.cut * frame - margin - win;
        for (double t = solo0; t <= solo1; t += 0.1) {
            for (size_t o = 0; o < 6; o++) {
                if (!tones[o]) continue;
                double power = strong(t, tones[o]);
                if (o == k) {
                    EXPECT_GT(power, kTone / 2) << "its tone at " << t;
                } else {
                    EXPECT_LT(power, kTone / 100) << tones[o] << " Hz at " << t;
                }
            }
        }
        if (k == 5) break;
        // The cross-fade: the next tone rises from the transition's first
        // frame and this one falls to its last.
        const double ts = rep.items[k + 1].start * frame, te = ts + p.cut * frame;
        const double mine = tones[k], next = tones[k + 1];
        if (next) {
            EXPECT_LT(strong(ts - margin - win, next), kTone / 100) << "before the cut";
        }
        if (mine) {
            EXPECT_LT(strong(te + margin, mine), kTone / 100) << "after the cut";
        }
        if (p.cut > 0 && mine && next) {
            double mid = (ts + te) / 2 - win / 2;
            // Equal power: each at half its power half way.
            EXPECT_NEAR(strong(mid, mine), kTone / 2, kTone / 8) << "half way";
            EXPECT_NEAR(strong(mid, next), kTone / 2, kTone / 8) << "half way";
        }
    }
}

// A bed replaces the items' sound or, mixed, lies under it; it ends with
// the video, faded out over the last second.
TEST(Sequence, MusicBedIsTrimmedAndFadedOut) {
    REQUIRE_FFMPEG();
    const Media& m = media();
    ASSERT_TRUE(m.ok);
    for (bool mix : {false, true}) {
        SCOPED_TRACE(mix ? "mixed" : "replacing");
        std::string dir = scratchDir();
        std::string out = dir + "/bed.mkv";
        std::vector<std::string> args = {"--plugins", FXHOST_PLUGINS, "-q", "sequence",
                                         m.dir + "/a.mp4", m.dir + "/photo.jpg", m.dir + "/b.mp4",
                                         "--transition", "wavesfx", "--duration", "0.4",
                                         "--audio", m.dir + "/bed.wav", "-o", out};
        if (mix) args.push_back("--audio-mix");
        RunResult r = runTool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        long frames = countFrames(out);
        EXPECT_EQ(frames, 50 + 75 + 50 - 20);
        std::vector<float> s = decodeAudio(out);
        double secs = frames / 25.0;
        EXPECT_NEAR((double)s.size(), secs * 48000, 1024);
        double full = tonePower(s, 1.0, 1.04, 3000);
        EXPECT_GT(full, kTone / 2);
        EXPECT_LT(tonePower(s, secs - 0.04, secs, 3000), full / 100) << "faded out";
        EXPECT_GT(tonePower(s, secs - 0.54, secs - 0.50, 3000), full / 20) << "still fading";
        if (mix) {
            EXPECT_GT(tonePower(s, 0.5, 0.54, 440), kTone / 2);
        } else {
            EXPECT_LT(tonePower(s, 0.5, 0.54, 440), kTone / 100);
        }
    }
}

// A programme that fails or is interrupted half way leaves nothing behind:
// not the output, not its temporary file, for an encoded output and Y4M.
TEST(Sequence, FailureOrInterruptLeavesNothing) {
    REQUIRE_FFMPEG();
    const Media& m = media();
    ASSERT_TRUE(m.ok);
    std::string dir = scratchDir();
    // ffmpeg refuses an option: one line quoting it, nothing written.
    RunResult r = runTool({"--plugins", FXHOST_PLUGINS, "-q", "sequence", m.dir + "/a.mp4",
                           m.dir + "/b.mp4", "--transition", "wavesfx", "--ffmpeg-args",
                           "-nosuchoption 1", "-o", dir + "/out.mp4"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("encoding failed"), std::string::npos) << r.err;
    EXPECT_EQ(listDir(dir).size(), 0u);
    // A long programme of many cuts, stopped while it is being written.
    std::vector<std::string> argv = {FXHOST_BIN, "--plugins", FXHOST_PLUGINS, "-q", "sequence"};
    for (int k = 0; k < 40; k++) argv.push_back(m.dir + (k % 2 ? "/c1.y4m" : "/c2.y4m"));
    argv.insert(argv.end(), {"--transition", "xtcfx,wavesfx", "--duration", "10f"});
    for (const char* out : {"/out.mkv", "/out.y4m"}) {
        for (int sig : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(out);
            std::vector<std::string> args = argv;
            args.insert(args.end(), {"-o", dir + out});
            pid_t pid = fork();
            if (pid == 0) {
                int null = open("/dev/null", O_RDWR);
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
                signal(SIGINT, SIG_DFL);
                std::vector<char*> cargs;
                for (std::string& a : args) cargs.push_back(&a[0]);
                cargs.push_back(nullptr);
                execv(FXHOST_BIN, cargs.data());
                _exit(127);
            }
            bool started = false;
            for (int k = 0; k < 20000 && !started; k++) {
                for (const std::string& n : listDir(dir)) {
                    struct stat st;
                    if (stat((dir + "/" + n).c_str(), &st) == 0 && st.st_size > 100000)
                        started = true;
                }
                if (waitpid(pid, nullptr, WNOHANG) == pid) break;
                usleep(1000);
            }
            ASSERT_TRUE(started) << "the sequence never got under way";
            kill(pid, sig);
            int st = 0;
            while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 128 + sig) << st;
            EXPECT_EQ(listDir(dir).size(), 0u) << "signal " << sig;
        }
    }
}

// A still of another shape: padded with black bars (aspect kept), cropped
// to fill or stretched, by --fit. The still is red, green and blue thirds,
// top to bottom.
TEST(Sequence, FitPadsCropsOrStretchesAStill) {
    REQUIRE_FFMPEG();
    std::string dir = scratchDir();
    const int w = 200, h = 300;
    std::vector<uint8_t> rows((size_t)w * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) rows[((size_t)y * w + x) * 3 + (size_t)(y * 3 / h)] = 255;
    writeTestPng(dir + "/thirds.png", w, h, 2, 8, rows);
    const int red = 81, green = 145, blue = 41, black = 16;  // studio-range luma, BT.601
    const struct {
        const char* fit;
        int left;                 // column 0, row 36
        int row0, row10, row71;   // column 64
    } cases[] = {
        {"pad", black, red, red, blue},        // 48x72 in the middle
        {"crop", green, red, green, blue},     // 128x192, rows 60 to 131 of it
        {"stretch", green, red, red, blue},    // the whole picture, squeezed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fit);
        std::string out = dir + "/" + c.fit + ".y4m";
        RunResult r = runTool({"-q", "sequence", dir + "/thirds.png", "--size", "128x72",
                               "--still", "2f", "--fit", c.fit, "-o", out});
        ASSERT_EQ(r.status, 0) << r.err;
        Clip clip = readFrames(out);
        ASSERT_EQ(clip.frames.size(), 2u);
        EXPECT_TRUE(clip.frames[0] == clip.frames[1]) << "a still holds";
        auto luma = [&](int x, int y) { return (int)(uint8_t)clip.frames[0][(size_t)y * 128 + x]; };
        EXPECT_NEAR(luma(0, 36), c.left, 3);
        EXPECT_NEAR(luma(64, 0), c.row0, 3);
        EXPECT_NEAR(luma(64, 10), c.row10, 3);
        EXPECT_NEAR(luma(64, 71), c.row71, 3);
    }
    // Stills alone: the first one's size at 25 frames a second.
    RunResult r = runTool({"-q", "sequence", dir + "/thirds.png", dir + "/thirds.png",
                           "--still", "1", "-o", dir + "/x.mp4", "--dry-run"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("total 50 frames, 2.000000 s at 25 fps, 200x300"), std::string::npos)
        << r.out;
}

// An encoded programme takes the first clip's pixel format (a still before
// it does not count), its fields and its colour tags; --pix-fmt chooses;
// PCM sound in .mov stays PCM. Checked with ffprobe on the output.
TEST(SequenceMedia, EncodedProgrammesTakeTheFirstClipsFormat) {
    REQUIRE_FFMPEG();
    std::string src = scratchDir();
    const std::string ff = "ffmpeg -nostdin -v error -y -f lavfi -i ";
    const std::string small = "=size=96x64:rate=25:duration=2 ";
    const std::string h264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p ";
    struct Make {
        std::string file, args;
    } makes[] = {
        {"a.mp4", "testsrc2" + small + h264},
        {"b.mp4", "testsrc" + small + h264},
        {"a709.mp4", "testsrc2" + small + h264 +
                         "-color_primaries bt709 -color_trc bt709 -colorspace bt709"},
        {"b709.mp4", "testsrc" + small + h264 +
                         "-color_primaries bt709 -color_trc bt709 -colorspace bt709"},
        // 1080i, top field first, coded as fields.
        {"atff.mp4", "testsrc2=size=1920x1080:rate=25:duration=1 -vf setfield=tff -flags "
                     "+ildct+ilme -x264opts tff=1 " + h264},
        {"btff.mp4", "testsrc=size=1920x1080:rate=25:duration=1 -vf setfield=tff -flags "
                     "+ildct+ilme -x264opts tff=1 " + h264},
        {"apcm.mov", "testsrc2" + small + "-f lavfi -i sine=frequency=440:sample_rate=48000:"
                     "duration=2 " + h264 + "-c:a pcm_s16le -shortest"},
        {"bpcm.mov", "testsrc" + small + "-f lavfi -i sine=frequency=880:sample_rate=48000:"
                     "duration=2 " + h264 + "-c:a pcm_s16le -shortest"},
        {"still.png", "smptebars=size=96x64 -frames:v 1"},
    };
    for (const Make& k : makes)
        ASSERT_EQ(runShell(ff + k.args + " " + q(src + "/" + k.file)), 0) << k.file;
    struct Case {
        const char* what;
        std::vector<std::string> items;
        std::string out, options;
        std::string pixFmt, profile, fieldOrder, space, primaries, transfer;
        bool interlaced;
        long frames;
        std::string audio;  // the codec of the output's sound, "" for none
    } cases[] = {
        {"4:2:0 H.264 stays 4:2:0 High", {"a.mp4", "b.mp4"}, "out.mp4", "", "yuv420p", "High",
         "progressive", "smpte170m", "", "", false, 90, ""},
        {"a still first: the first clip's format all the same", {"still.png", "a.mp4", "b.mp4"},
         "out.mp4", "--still 1", "yuv420p", "High", "progressive", "smpte170m", "", "", false,
         105, ""},
        {"bt709 tags carried", {"a709.mp4", "b709.mp4"}, "out.mkv", "", "yuv420p", "High",
         "progressive", "bt709", "bt709", "bt709", false, 90, ""},
        {"1080i top field first", {"atff.mp4", "btff.mp4"}, "out.mp4", "--duration 0.2",
         "yuv420p", "High", "tt", "bt709", "", "", true, 45, ""},
        {"--pix-fmt chooses", {"a.mp4", "b.mp4"}, "out.mp4", "--pix-fmt yuv444p", "yuv444p",
         "High 4:4:4 Predictive", "progressive", "smpte170m", "", "", false, 90, ""},
        {"PCM in .mov stays PCM", {"apcm.mov", "bpcm.mov"}, "out.mov", "", "yuv420p", "High",
         "progressive", "smpte170m", "", "", false, 90, "pcm_s16le"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = scratchDir();
        std::string out = dir + "/" + c.out;
        std::string cmd = tool() + "sequence";
        for (const std::string& it : c.items) cmd += " " + q(src + "/" + it);
        cmd += " --transition wavesfx --duration 0.4 " + c.options + " -o " + q(out) + " 2>" +
               q(dir + "/err");
        ASSERT_EQ(runShell(cmd), 0) << cmd << "\n" << readBytes(dir + "/err");
        expectVideoTags(out, {c.pixFmt, c.profile, c.fieldOrder, c.space, c.primaries,
                              c.transfer, c.interlaced},
                        c.frames);
        EXPECT_EQ(shellOutput("ffprobe -v error -select_streams a -show_entries stream=codec_name "
                              "-of default=nw=1:nk=1 " + q(out)),
                  c.audio.empty() ? "" : c.audio + "\n");
    }
}

// Three clips above 8 bits to a lossless output: the frames outside the two
// transitions are the sources' decoded frames bit for bit, in their depth
// and chroma mode (more than 256 luma levels), and the transitions' 8-bit
// pictures come back as v << 2 (multiples of 4).
TEST(SequenceMedia, TenBitClipsKeepTheirDepthOutsideTheTransitions) {
    REQUIRE_FFMPEG();
    std::string src = scratchDir();
    // ProRes is lossy: its pictures hold hundreds of luma levels, which the
    // other sources are made from.
    const char* const pattern[] = {"testsrc2", "testsrc", "mandelbrot"};
    for (int k = 0; k < 3; k++)
        ASSERT_EQ(runShell("ffmpeg -nostdin -v error -y -f lavfi -i " + std::string(pattern[k]) +
                           "=size=96x64:rate=25 -t 2 -c:v prores_ks -pix_fmt yuv422p10le " +
                           q(src + "/src" + std::to_string(k) + ".mov")),
                  0);
    struct Case {
        const char* what;
        std::string file, make, pixFmt;
        size_t chromaSamples;  // a plane's, for 96x64
    } cases[] = {
        {"10-bit 4:2:2 ProRes", "prores.mov", "-c:v copy", "yuv422p10le", 48 * 64},
        {"10-bit 4:2:0 FFV1", "420.mkv", "-c:v ffv1 -pix_fmt yuv420p10le", "yuv420p10le",
         48 * 32},
        {"10-bit 4:4:4 Y4M, read by our own reader", "444.y4m",
         "-pix_fmt yuv444p10le -strict -1", "yuv444p10le", 96 * 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> items;
        for (int k = 0; k < 3; k++) {
            items.push_back(src + "/" + std::to_string(k) + c.file);
            ASSERT_EQ(runShell("ffmpeg -nostdin -v error -y -i " +
                               q(src + "/src" + std::to_string(k) + ".mov") + " " + c.make + " " +
                               q(items.back())),
                      0);
        }
        std::string dir = scratchDir();
        std::string out = dir + "/out.mkv";
        std::string cmd = tool() + "sequence " + q(items[0]) + " " + q(items[1]) + " " +
                          q(items[2]) + " --transition wavesfx --duration 0.4 --codec ffv1 -o " +
                          q(out) + " 2>" + q(dir + "/err");
        ASSERT_EQ(runShell(cmd), 0) << cmd << "\n" << readBytes(dir + "/err");
        EXPECT_EQ(shellOutput("ffprobe -v error -select_streams v:0 -show_entries "
                              "stream=pix_fmt -of default=nw=1:nk=1 " + q(out)),
                  c.pixFmt + "\n");
        const std::string raw = " -pix_fmt " + c.pixFmt + " -f rawvideo -";
        std::string got = shellOutput("ffmpeg -nostdin -v error -i " + q(out) + raw);
        std::vector<std::string> in;
        for (const std::string& it : items)
            in.push_back(shellOutput("ffmpeg -nostdin -v error -i " + q(it) + raw));
        const size_t luma = 96 * 64, frame = 2 * (luma + 2 * c.chromaSamples);
        // 40 frames of the first, 10 of transition, 30 of the second, 10 of
        // transition, the third's last 40.
        ASSERT_EQ(got.size(), 130 * frame);
        for (const std::string& s : in) ASSERT_EQ(s.size(), 50 * frame);
        EXPECT_TRUE(got.compare(0, 40 * frame, in[0], 0, 40 * frame) == 0);
        EXPECT_TRUE(got.compare(50 * frame, 30 * frame, in[1], 10 * frame, 30 * frame) == 0);
        EXPECT_TRUE(got.compare(90 * frame, 40 * frame, in[2], 10 * frame, 40 * frame) == 0);
        auto transition = [](size_t k) { return (k >= 40 && k < 50) || (k >= 80 && k < 90); };
        EXPECT_GT(lumaLevels10(got, frame, luma, [&](size_t k) { return !transition(k); }), 256u);
        EXPECT_EQ(lumaOffGrid10(got, frame, luma, transition), 0u);
    }
    // Items of another format in a 10-bit programme: an 8-bit 4:2:0 clip and
    // a still come as 8-bit pictures scaled up (multiples of 4), never as
    // their own frames written into the 10-bit stream; the 10-bit clip is
    // still itself bit for bit.
    ASSERT_EQ(runShell("ffmpeg -nostdin -v error -y -i " + q(src + "/src1.mov") +
                       " -c:v libx264 -preset ultrafast -pix_fmt yuv420p " + q(src + "/8bit.mp4")),
              0);
    ASSERT_EQ(runShell("ffmpeg -nostdin -v error -y -f lavfi -i smptebars=size=120x80 "
                       "-frames:v 1 " + q(src + "/still.png")),
              0);
    std::string dir = scratchDir();
    std::string out = dir + "/mixed.mkv";
    std::string cmd = tool() + "sequence " + q(src + "/src0.mov") + " " + q(src + "/8bit.mp4") +
                      " " + q(src + "/still.png") + " --still 1 --transition wavesfx --duration "
                      "0.4 --codec ffv1 -o " + q(out) + " 2>" + q(dir + "/err");
    ASSERT_EQ(runShell(cmd), 0) << cmd << "\n" << readBytes(dir + "/err");
    const std::string raw = " -pix_fmt yuv422p10le -f rawvideo -";
    std::string got = shellOutput("ffmpeg -nostdin -v error -i " + q(out) + raw);
    std::string first = shellOutput("ffmpeg -nostdin -v error -i " + q(src + "/src0.mov") + raw);
    const size_t luma = 96 * 64, frame = 2 * 2 * luma;
    // 40 frames of the first, 10 of transition, 30 of the clip, 10 of
    // transition, 15 of the still.
    ASSERT_EQ(got.size(), 105 * frame);
    EXPECT_TRUE(got.compare(0, 40 * frame, first, 0, 40 * frame) == 0);
    size_t offGrid = 0;
    for (size_t k = 40; k < 105; k++)
        for (size_t i = 0; i < frame / 2; i++) {
            unsigned v = (unsigned)(uint8_t)got[k * frame + 2 * i] |
                         (unsigned)(uint8_t)got[k * frame + 2 * i + 1] << 8;
            offGrid += v % 4 != 0;
        }
    EXPECT_EQ(offGrid, 0u);
}

// An item tagged with another colour description than the first clip's
// comes out converted to the first clip's, exactly as ffmpeg's colorspace
// filter converts it from its tags to the programme's, for a Y4M and an
// encoded programme; decoded as it is, it would differ.
TEST(SequenceMedia, ItemsOfAnotherColourDescriptionAreConverted) {
    REQUIRE_FFMPEG();
    std::string src = scratchDir();
    const std::string ff = "ffmpeg -nostdin -v error -y -f lavfi -i ";
    const std::string h264 = "=size=96x64:rate=25:duration=2 -c:v libx264 -preset ultrafast "
                             "-pix_fmt yuv420p ";
    ASSERT_EQ(runShell(ff + "testsrc2" + h264 + "-color_primaries bt709 -color_trc bt709 "
                       "-colorspace bt709 " + q(src + "/a709.mp4")),
              0);
    // Saturated bars, where the two descriptions differ most.
    ASSERT_EQ(runShell(ff + "smptebars" + h264 + "-color_primaries bt470bg -color_trc smpte170m "
                       "-colorspace bt470bg " + q(src + "/b470.mp4")),
              0);
    const std::string toProgramme =
        " -vf colorspace=space=bt709:primaries=bt709:trc=bt709:range=tv:ispace=bt470bg:"
        "iprimaries=bt470bg:itrc=smpte170m:irange=tv";
    struct Case {
        const char* what;
        std::string out, options, pixFmt;
        size_t frame;  // bytes of a 96x64 frame in pixFmt
    } cases[] = {
        {"Y4M, 8-bit 4:2:2", "out.y4m", "", "yuv422p", 2 * 96 * 64},
        {"lossless encoder, the first clip's 4:2:0", "out.mkv", "--codec ffv1", "yuv420p",
         96 * 64 * 3 / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = scratchDir();
        std::string out = dir + "/" + c.out;
        std::string cmd = tool() + "sequence " + q(src + "/a709.mp4") + " " +
                          q(src + "/b470.mp4") + " --transition wavesfx --duration 0.4 " +
                          c.options + " -o " + q(out) + " 2>" + q(dir + "/err");
        ASSERT_EQ(runShell(cmd), 0) << cmd << "\n" << readBytes(dir + "/err");
        const std::string raw = " -pix_fmt " + c.pixFmt + " -f rawvideo -";
        std::string got = shellOutput("ffmpeg -nostdin -v error -i " + q(out) + raw);
        std::string want = shellOutput("ffmpeg -nostdin -v error -i " + q(src + "/b470.mp4") +
                                       toProgramme + raw);
        std::string plain =
            shellOutput("ffmpeg -nostdin -v error -i " + q(src + "/b470.mp4") + raw);
        // 40 frames of the first, 10 of transition, the second's last 40.
        ASSERT_EQ(got.size(), 90 * c.frame);
        ASSERT_EQ(want.size(), 50 * c.frame);
        ASSERT_EQ(plain.size(), 50 * c.frame);
        EXPECT_TRUE(got.compare(50 * c.frame, 40 * c.frame, want, 10 * c.frame, 40 * c.frame) ==
                    0);
        size_t far = 0;
        for (size_t i = 10 * c.frame; i < 50 * c.frame; i++)
            far += abs((int)(uint8_t)want[i] - (int)(uint8_t)plain[i]) > 2;
        EXPECT_GT(far, c.frame / 10);
    }
}

// A 10-bit item that needs converting (another size, chroma mode or rate)
// in a 10-bit programme is converted by ffmpeg in the programme's depth:
// its frames outside the transitions hold more than 256 luma levels, where
// 8-bit pictures scaled up would hold multiples of 4 only.
TEST(SequenceMedia, TenBitItemsConvertedKeepTheirDepth) {
    REQUIRE_FFMPEG();
    std::string src = scratchDir();
    const std::string ff = "ffmpeg -nostdin -v error -y -f lavfi -i ";
    const std::string prores = " -t 2 -c:v prores_ks -pix_fmt yuv422p10le ";
    ASSERT_EQ(runShell(ff + "testsrc2=size=96x64:rate=25" + prores + q(src + "/first.mov")), 0);
    struct Case {
        const char* what;
        std::string file, make;
    } cases[] = {
        {"another size", "big.mov", ff + "testsrc=size=128x80:rate=25" + prores},
        {"another chroma mode", "420.mkv",
         ff + "testsrc=size=96x64:rate=25" + prores + "-f matroska - | ffmpeg -nostdin -v error -y "
              "-i - -c:v ffv1 -pix_fmt yuv420p10le"},
        {"another rate", "30.mov", ff + "testsrc=size=96x64:rate=30" + prores},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = scratchDir();
        std::string item = dir + "/" + c.file;
        ASSERT_EQ(runShell(c.make + " " + q(item)), 0) << c.make;
        std::string out = dir + "/out.mkv";
        std::string cmd = tool() + "sequence " + q(src + "/first.mov") + " " + q(item) +
                          " --transition wavesfx --duration 0.4 --codec ffv1 -o " + q(out) +
                          " 2>" + q(dir + "/err");
        ASSERT_EQ(runShell(cmd), 0) << cmd << "\n" << readBytes(dir + "/err");
        EXPECT_EQ(shellOutput("ffprobe -v error -select_streams v:0 -show_entries "
                              "stream=pix_fmt -of default=nw=1:nk=1 " + q(out)),
                  "yuv422p10le\n");
        std::string got = shellOutput("ffmpeg -nostdin -v error -i " + q(out) +
                                      " -pix_fmt yuv422p10le -f rawvideo -");
        const size_t luma = 96 * 64, frame = 2 * 2 * luma;
        // 40 frames of the first, 10 of transition, the item's last 40.
        ASSERT_EQ(got.size(), 90 * frame);
        EXPECT_GT(lumaLevels10(got, frame, luma, [](size_t k) { return k >= 50; }), 256u);
    }
}

// The MLT document renders in melt to the frames fxhost renders itself. Only
// where the build has the module: the sanitized build has none, as melt
// cannot load an instrumented library, and the plain build runs it.
#ifdef FXHOST_MLT_REPOSITORY
TEST(Sequence, MltExportRendersTheSameInMelt) {
    REQUIRE_FFMPEG();
    if (runShell("command -v melt >/dev/null") != 0) {
        if (getenv("CI")) FAIL() << "melt is needed in CI";
        GTEST_SKIP() << "melt not installed";
    }
    const Media& m = media();
    ASSERT_TRUE(m.ok);
    std::string dir = scratchDir();
    // In and out points, settings, a plain cut, a transition from the
    // second track to the first.
    writeBytes(dir + "/list.json",
               "{\"duration\": \"10f\", \"items\": ["
               "{\"clip\": \"" + m.dir + "/m1.y4m\", \"in\": \"5f\", \"out\": \"40f\","
               " \"cut\": {\"transition\": \"puzzlefx\", \"set\": {\"columns\": 4}}},"
               "{\"clip\": \"" + m.dir + "/m2.y4m\", \"in\": \"10f\","
               " \"cut\": {\"transition\": \"wavesfx\", \"duration\": \"12f\"}},"
               "{\"clip\": \"" + m.dir + "/m3.y4m\", \"out\": \"30f\","
               " \"cut\": {\"transition\": \"cut\"}},"
               "{\"clip\": \"" + m.dir + "/m1.y4m\", \"in\": \"3f\"}]}");
    std::vector<std::string> args = {"--plugins", FXHOST_PLUGINS, "-q", "sequence", "--list",
                                     dir + "/list.json"};
    std::vector<std::string> mlt = args, y4m = args;
    mlt.insert(mlt.end(), {"-o", dir + "/edit.mlt"});
    y4m.insert(y4m.end(), {"-o", dir + "/host.y4m"});
    RunResult r = runTool(mlt);
    ASSERT_EQ(r.status, 0) << r.err;
    RunResult h = runTool(y4m);
    ASSERT_EQ(h.status, 0) << h.err;
    std::string text = readBytes(dir + "/edit.mlt");
    EXPECT_NE(text.find("fx.waves"), std::string::npos);
    EXPECT_NE(text.find("<property name=\"columns\">4</property>"), std::string::npos) << text;
    int rc = runShell("cd " + q(dir) + " && timeout 120 env MLT_REPOSITORY=" +
                      q(FXHOST_MLT_REPOSITORY) + " melt edit.mlt -consumer avformat:melt.y4m " +
                      "f=yuv4mpegpipe pix_fmt=yuv422p real_time=-1 >melt.log 2>&1");
    ASSERT_EQ(rc, 0) << readBytes(dir + "/melt.log");
    Clip got = readFrames(dir + "/melt.y4m"), want = readFrames(dir + "/host.y4m");
    ASSERT_EQ(got.frames.size(), want.frames.size());
    ASSERT_EQ(want.frames.size(), 35u + 40 + 30 + 47 - 10 - 12);
    for (size_t k = 0; k < want.frames.size(); k++)
        EXPECT_TRUE(got.frames[k] == want.frames[k]) << "frame " << k;
}
#endif

}  // namespace
