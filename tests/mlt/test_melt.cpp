// The module in real melt: mixes of two small lavfi-made clips through each
// transition, compared frame by frame with `fxhost render` of the same
// pictures, positions and length. The clips are 4:2:2 Y4M of a width that
// is not a multiple of 16 with a progressive profile to match, so MLT
// converts nothing (its frames outside the mix come out as they went in)
// and the mix must be byte-identical to the host tool's.
//
// Needs melt and ffmpeg; without them the tests are skipped, except in CI
// (CI=true), where they fail.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mlt/ops.h"
#include "tests/mlt/spawn.h"

namespace {

const int kW = 168, kH = 96;   // padded to 176 for the operators
const int kClip = 50, kMix = 25;

struct Y4m {
    std::string header;
    std::vector<std::vector<uint8_t>> frames;  // Y, Cb, Cr planes of 4:2:2
};

bool readY4m(const std::string& path, Y4m* out, std::string* why) {
    std::ifstream f(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t eol = data.find('\n');
    if (data.compare(0, 10, "YUV4MPEG2 ") != 0 || eol == std::string::npos) {
        *why = path + ": not a Y4M stream";
        return false;
    }
    out->header = data.substr(0, eol);
    if (out->header.find(" W" + std::to_string(kW) + " ") == std::string::npos ||
        out->header.find(" H" + std::to_string(kH) + " ") == std::string::npos ||
        out->header.find(" C422") == std::string::npos) {
        *why = path + ": expected " + std::to_string(kW) + "x" + std::to_string(kH) +
               " 4:2:2, got " + out->header;
        return false;
    }
    const size_t frame = (size_t)kW * kH * 2;
    size_t at = eol + 1;
    while (at < data.size()) {
        size_t e = data.find('\n', at);
        if (data.compare(at, 5, "FRAME") != 0 || e == std::string::npos ||
            e + 1 + frame > data.size()) {
            *why = path + ": truncated frame " + std::to_string(out->frames.size());
            return false;
        }
        out->frames.emplace_back(data.begin() + (long)e + 1, data.begin() + (long)(e + 1 + frame));
        at = e + 1 + frame;
    }
    return true;
}

bool writeY4m(const std::string& path, const Y4m& clip, int from, int count) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fprintf(f, "%s\n", clip.header.c_str());
    for (int k = from; k < from + count; k++) {
        fputs("FRAME\n", f);
        fwrite(clip.frames[(size_t)k].data(), 1, clip.frames[(size_t)k].size(), f);
    }
    return fclose(f) == 0;
}

// "" when equal, else where and by how much the first differing frame differs.
std::string compareFrames(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    if (got.size() != want.size()) return "sizes differ";
    size_t off = 0, first = got.size();
    int worst = 0;
    for (size_t i = 0; i < got.size(); i++) {
        int d = abs((int)got[i] - (int)want[i]);
        if (!d) continue;
        if (first == got.size()) first = i;
        off++;
        worst = d > worst ? d : worst;
    }
    if (!off) return "";
    return std::to_string(off) + " samples differ, by up to " + std::to_string(worst) +
           ", first at byte " + std::to_string(first);
}

std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class Melt : public testing::Test {
public:
    static const std::string& workFolder() { return work; }

protected:
    static std::string work, problem;
    static bool missing;
    static Y4m a, b;

    // Once per program, for every suite.
    static void SetUpTestSuite() {
        static bool prepared = false;
        if (prepared) return;
        prepared = true;
        for (const char* tool : {"melt", "ffmpeg"}) {
            if (!fxtest::onPath(tool)) {
                missing = true;
                problem = std::string(tool) + " is not installed";
                return;
            }
        }
        // Each test program gets a folder of its own: CTest runs them side by side.
        work = std::string(FX_MLT_WORK) + "/" + std::to_string(getpid());
        fxtest::run({"rm", "-rf", work});
        fxtest::run({"mkdir", "-p", work});
        std::ofstream(work + "/profile") << "description=fx test\nframe_rate_num=25\n"
                                            "frame_rate_den=1\nwidth=168\nheight=96\n"
                                            "progressive=1\nsample_aspect_num=1\n"
                                            "sample_aspect_den=1\ndisplay_aspect_num=7\n"
                                            "display_aspect_den=4\ncolorspace=601\n";
        const char* sources[2] = {"testsrc2=s=168x96:r=25", "mandelbrot=s=168x96:r=25"};
        Y4m* clips[2] = {&a, &b};
        for (int k = 0; k < 2; k++) {
            std::string out = work + (k ? "/b.y4m" : "/a.y4m");
            int rc = fxtest::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", sources[k],
                                  "-frames:v", std::to_string(kClip), "-pix_fmt", "yuv422p", out},
                                 "", work + "/ffmpeg.log");
            std::string why;
            if (rc != 0 || !readY4m(out, clips[k], &why) || (int)clips[k]->frames.size() != kClip) {
                problem = "ffmpeg could not make " + out + " " + why + slurp(work + "/ffmpeg.log");
                return;
            }
        }
        // The pictures of the mix, for the host tool: A's last 25 frames, B's first.
        if (!writeY4m(work + "/a-mix.y4m", a, kClip - kMix, kMix) ||
            !writeY4m(work + "/b-mix.y4m", b, 0, kMix))
            problem = "cannot write the host tool's inputs in " + work;
    }

    void SetUp() override {
        if (missing && getenv("CI") && strcmp(getenv("CI"), "true") == 0)
            FAIL() << problem << " (needed in CI)";
        if (missing) GTEST_SKIP() << problem;
        ASSERT_EQ(problem, "");
    }

    // melt with this build's module folder, standard output into stdoutPath;
    // the exit status, and its standard error in *log.
    static int melt(const std::vector<std::string>& args, const std::string& stdoutPath,
                    std::string* log, bool renders = false) {
        std::vector<std::string> argv = {"env", "MLT_REPOSITORY=" FX_MLT_REPOSITORY, "melt"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string err = stdoutPath + ".log";
        // melt now and then loses its consumer thread before the first
        // frame and waits forever with its main thread alone (seen a few
        // times in a hundred runs on a loaded machine, before any frame
        // reaches a transition). A render left with one thread for 10 s is
        // killed and started again; nothing runs longer than 120 s.
        int rc = -2;
        for (int attempt = 0; attempt < 3 && rc == -2; attempt++) {
            pid_t pid = fxtest::spawnArgs(argv, nullptr, stdoutPath, err);
            rc = pid < 0 ? -1 : fxtest::waitChildFor(pid, 120, renders ? 10 : 0);
        }
        if (log) *log = slurp(err);
        return rc;
    }

    // A followed by B with a mix of 25 frames through id, into out (Y4M).
    static int mix(const std::string& id, const std::vector<std::string>& props,
                   const std::string& out, const std::string& realTime, std::string* log) {
        // Without -quiet, which would silence MLT's log too.
        std::vector<std::string> args = {"-profile", work + "/profile",
                                         work + "/a.y4m", "out=" + std::to_string(kClip - 1),
                                         work + "/b.y4m", "in=0",
                                         "out=" + std::to_string(kClip - 1),
                                         "-mix", std::to_string(kMix), "-mixer", id};
        args.insert(args.end(), props.begin(), props.end());
        for (const char* c : {"-consumer", "", "f=yuv4mpegpipe", "pix_fmt=yuv422p"})
            args.push_back(*c ? c : "avformat:" + out);
        args.push_back("real_time=" + realTime);
        return melt(args, out + ".stdout", log, true);
    }

    static bool host(const std::string& plugin, const std::vector<std::string>& sets,
                     const std::string& out, Y4m* clip) {
        std::vector<std::string> argv = {FX_FXHOST, "render", plugin, "--from",
                                         work + "/a-mix.y4m", "--to", work + "/b-mix.y4m",
                                         "--frames", std::to_string(kMix), "-o", out};
        for (const std::string& s : sets) {
            argv.push_back("--set");
            argv.push_back(s);
        }
        std::string why;
        if (fxtest::run(argv, "", out + ".log") != 0) {
            ADD_FAILURE() << "fxhost: " << slurp(out + ".log");
            return false;
        }
        bool ok = readY4m(out, clip, &why);
        EXPECT_TRUE(ok) << why;
        return ok;
    }

    // Renders the mix and checks its shape: 75 frames, the first 25 A's and
    // the last 25 B's untouched.
    static bool mixed(const std::string& id, const std::vector<std::string>& props,
                      const std::string& out, Y4m* clip, const std::string& realTime = "-1",
                      std::string* log = nullptr) {
        std::string why, text;
        int rc = mix(id, props, out, realTime, &text);
        if (log) *log = text;
        EXPECT_EQ(rc, 0) << text;
        if (rc != 0) return false;
        bool ok = readY4m(out, clip, &why);
        EXPECT_TRUE(ok) << why;
        if (!ok) return false;
        EXPECT_EQ(clip->frames.size(), (size_t)(kClip + kClip - kMix));
        if (clip->frames.size() != (size_t)(kClip + kClip - kMix)) return false;
        for (int k = 0; k < kClip - kMix; k++) {
            EXPECT_EQ(compareFrames(clip->frames[(size_t)k], a.frames[(size_t)k]), "")
                << "A frame " << k;
            EXPECT_EQ(compareFrames(clip->frames[(size_t)(kClip + k)],
                                    b.frames[(size_t)(kMix + k)]),
                      "")
                << "B frame " << kMix + k;
        }
        return true;
    }

    static std::string path(const std::string& name) { return work + "/" + name; }
};
std::string Melt::work, Melt::problem;
bool Melt::missing = false;
Y4m Melt::a, Melt::b;

// A program whose tests all passed leaves no work folder behind.
class CleanUp : public testing::Environment {
public:
    void TearDown() override {
        if (!Melt::workFolder().empty() && testing::UnitTest::GetInstance()->Passed())
            fxtest::run({"rm", "-rf", Melt::workFolder()});
    }
};
testing::Environment* const cleanUp = testing::AddGlobalTestEnvironment(new CleanUp);

class MeltMix : public Melt, public testing::WithParamInterface<const char*> {};

TEST_P(MeltMix, MatchesHostRender) {
    const std::string name = GetParam();
    const std::string id = fxCatalogFind(name.c_str())->mltId;
    Y4m got, want;
    ASSERT_TRUE(mixed(id, {}, path(name + "-melt.y4m"), &got));
    ASSERT_TRUE(host(name, {}, path(name + "-host.y4m"), &want));
    ASSERT_EQ(want.frames.size(), (size_t)kMix);
    for (int k = 0; k < kMix; k++)
        EXPECT_EQ(compareFrames(got.frames[(size_t)(kMix + k)], want.frames[(size_t)k]), "")
            << id << " position " << k << " of " << kMix;
}

std::vector<const char*> catalogNames() {
    std::vector<const char*> v;
    for (const FxCatalogEntry& e : fxCatalog) v.push_back(e.name);
    return v;
}

INSTANTIATE_TEST_SUITE_P(Transitions, MeltMix,
                         testing::ValuesIn(catalogNames()),
                         [](const testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param);
                         });

// Keyframed parameters: a choice that holds ("|="), set by its text, and a
// range interpolated linearly: one column more each frame up to 20, and
// from 2 to 3 over the mix, where MLT's fractions round to the nearest
// (halves up). Each position must match the host tool's render
// with that position's value.
TEST_F(Melt, AnimatedParametersFollowTheirKeyframes) {
    struct Case {
        const char* plugin;
        const char* id;
        std::string prop;
        const char* name;
        std::vector<int> values;  // per position
    };
    std::vector<int> mode, columns, halves;
    for (int k = 0; k < kMix; k++) {
        mode.push_back(k < 12 ? 0 : 1);
        columns.push_back(k < 18 ? 2 + k : 20);
        halves.push_back(k < 12 ? 2 : 3);  // 2 + k / 24: 2.5 at 12 rounds up
    }
    const Case cases[] = {
        {"flyonfx", "fx.flyon", "mode=0|=Fly on;12|=Fly off", "mode", mode},
        {"puzzlefx", "fx.puzzle", "columns=0=2;18=20", "columns", columns},
        {"puzzlefx", "fx.puzzle", "columns=0=2;24=3", "columns", halves},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prop);
        Y4m got;
        ASSERT_TRUE(mixed(c.id, {c.prop, "direction=2", "rows=5"}, path(std::string(c.plugin) +
                                                                        "-anim.y4m"),
                          &got));
        std::vector<Y4m> refs(21);
        for (int k = 0; k < kMix; k++) {
            const int v = c.values[(size_t)k];
            Y4m& ref = refs[(size_t)v];
            if (ref.frames.empty()) {
                std::vector<std::string> sets = {std::string(c.name) + "=" + std::to_string(v)};
                sets.push_back(std::string(c.plugin) == "flyonfx" ? "direction=2" : "rows=5");
                ASSERT_TRUE(host(c.plugin, sets,
                                 path(std::string(c.plugin) + "-" + std::to_string(v) + ".y4m"),
                                 &ref));
            }
            EXPECT_EQ(compareFrames(got.frames[(size_t)(kMix + k)], ref.frames[(size_t)k]), "")
                << "position " << k << ", " << c.name << " " << v;
        }
    }
}

// Four render threads, each rendering on an instance of its own, give the
// frames one thread gives, for every operator (caches, masks and the random
// sequence are each instance's).
TEST_F(Melt, SeveralThreadsGiveTheFramesOfOne) {
    for (const FxCatalogEntry& e : fxCatalog) {
        const char* id = e.mltId;
        SCOPED_TRACE(id);
        Y4m one, four;
        ASSERT_TRUE(mixed(id, {"columns=7", "rows=4"}, path(std::string(id) + "-t1.y4m"), &one));
        ASSERT_TRUE(mixed(id, {"columns=7", "rows=4"}, path(std::string(id) + "-t4.y4m"), &four,
                          "-4"));
        for (size_t k = 0; k < one.frames.size(); k++)
            EXPECT_EQ(compareFrames(four.frames[k], one.frames[k]), "") << "frame " << k;
    }
}

// A value the transition cannot use: every mix frame keeps A's picture and
// MLT's log gets one line per frame saying why. A fraction typed as a value
// or a keyframe is refused like any bad value; only MLT's interpolation
// between keyframes rounds.
TEST_F(Melt, FailedRenderKeepsAAndLogsOneLine) {
    struct Case {
        const char* id;
        const char* prop;
        const char* why;
    };
    const Case cases[] = {
        {"fx.flyon", "mode=sideways",
         "bad value 'sideways' for mode; valid: 0 (Fly on), 1 (Fly off)"},
        {"fx.puzzle", "columns=2.5",
         "bad value '2.5' for columns (whole numbers only); valid: integers 2 to 20"},
        {"fx.puzzle", "columns=0x10", "bad value '0x10' for columns; valid: integers 2 to 20"},
        {"fx.puzzle", "columns=0=3;20=4.5",
         "bad value '4.5' for columns (whole numbers only); valid: integers 2 to 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prop);
        Y4m got;
        std::string log;
        ASSERT_TRUE(mixed(c.id, {c.prop}, path("bad.y4m"), &got, "-1", &log));
        for (int k = 0; k < kMix; k++)
            EXPECT_EQ(compareFrames(got.frames[(size_t)(kMix + k)], a.frames[(size_t)(kMix + k)]),
                      "")
                << "position " << k;
        int lines = 0;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);) {
            if (line.find(std::string(c.id) + ": position ") == std::string::npos) continue;
            lines++;
            EXPECT_NE(line.find(c.why), std::string::npos) << line;
        }
        EXPECT_EQ(lines, kMix) << log;
    }
}

// melt lists the ten and shows each parameter by its host name, with its
// choices or range and its default.
TEST_F(Melt, QueryShowsTheTransitionsAndTheirParameters) {
    ASSERT_EQ(melt({"-query", "transitions"}, path("query.txt"), nullptr), 0);
    const std::string text = slurp(path("query.txt"));
    for (FxOperator* op : fxOperators())
        EXPECT_NE(text.find("  - " + op->id + "\n"), std::string::npos) << op->id;

    for (FxOperator* op : fxOperators()) {
        SCOPED_TRACE(op->id);
        const std::string out = path(op->id + ".yml");
        ASSERT_EQ(melt({"-query", "transition=" + op->id}, out, nullptr), 0);
        const std::string yml = slurp(out);
        EXPECT_NE(yml.find("identifier: " + op->id + "\n"), std::string::npos);
        EXPECT_NE(yml.find("one lock per operator"), std::string::npos);
        for (const FxParam& p : op->params) {
            const size_t at = yml.find("  - identifier: " + p.name + "\n");
            ASSERT_NE(at, std::string::npos) << p.name;
            const std::string entry = yml.substr(at, yml.find("  - identifier", at + 4) - at);
            EXPECT_NE(entry.find("title: " + p.text + "\n"), std::string::npos) << entry;
            EXPECT_NE(entry.find("animation: yes"), std::string::npos) << entry;
            if (p.choices.empty()) {
                EXPECT_NE(entry.find("minimum: " + std::to_string(p.minimum) + "\n"),
                          std::string::npos)
                    << entry;
                EXPECT_NE(entry.find("maximum: " + std::to_string(p.maximum) + "\n"),
                          std::string::npos)
                    << entry;
                EXPECT_NE(entry.find("default: " + std::to_string(p.initial) + "\n"),
                          std::string::npos)
                    << entry;
            } else {
                for (const std::string& c : p.choices)
                    EXPECT_NE(entry.find("      - " + c + "\n"), std::string::npos) << entry;
                EXPECT_NE(entry.find("default: " + p.choices[(size_t)p.initial] + "\n"),
                          std::string::npos)
                    << entry;
            }
        }
    }
}

}  // namespace
