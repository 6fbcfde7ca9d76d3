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

#include <cmath>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ease/ease.h"
#include "mlt/ops.h"
#include "tests/mlt/spawn.h"

namespace {

const int kW = 168, kH = 96;   // padded to 176 for the operators
const int kClip = 50, kMix = 25;

struct Y4m {
    std::string header;
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> frames;  // Y, Cb, Cr planes of 4:2:2
};

// A 4:2:2 stream of the size given (any size for 0).
bool readY4m(const std::string& path, Y4m* out, std::string* why, int expectW = kW,
             int expectH = kH) {
    std::ifstream f(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t eol = data.find('\n');
    if (data.compare(0, 10, "YUV4MPEG2 ") != 0 || eol == std::string::npos) {
        *why = path + ": not a Y4M stream";
        return false;
    }
    out->header = data.substr(0, eol);
    out->frames.clear();
    const size_t wAt = out->header.find(" W"), hAt = out->header.find(" H");
    out->width = wAt == std::string::npos ? 0 : atoi(out->header.c_str() + wAt + 2);
    out->height = hAt == std::string::npos ? 0 : atoi(out->header.c_str() + hAt + 2);
    if (out->width < 1 || out->height < 1 || out->header.find(" C422") == std::string::npos ||
        (expectW && (out->width != expectW || out->height != expectH))) {
        *why = path + ": expected " + std::to_string(expectW) + "x" + std::to_string(expectH) +
               " 4:2:2, got " + out->header;
        return false;
    }
    const size_t frame = (size_t)out->width * out->height * 2;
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
                                         "--frames", std::to_string(kMix), "-o", out,
                                         "--overwrite"};  // a reference may be made again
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
        // The catalogue's plain words, and the picture format.
        std::string text = op->entry->description;
        text[0] = (char)toupper((unsigned char)text[0]);
        EXPECT_TRUE(yml.find("\ndescription: " + text + ".\n") != std::string::npos ||
                    yml.find("\ndescription: \"" + text + ".\"\n") != std::string::npos)
            << yml;
        EXPECT_NE(yml.find("image_formats:\n  - yuv422\n"), std::string::npos) << yml;
        for (const char* common : {"reverse", "fields", "ease", "progress"})
            EXPECT_NE(yml.find("  - identifier: " + std::string(common) + "\n"), std::string::npos)
                << common;
        // The curves an editor can offer as they are; the forms with numbers
        // (steps(n), cubic-bezier(...)) are in the description.
        EaseCurve curve;
        for (int k = 0; k < easeCount(); k++) {
            const std::string name = easeSyntax(k);
            const bool listed = yml.find("      - " + name + "\n") != std::string::npos;
            EXPECT_EQ(listed, easeParse(name.c_str(), &curve, nullptr)) << name;
            EXPECT_NE(yml.find(name + ": " + easeHelp(k)), std::string::npos) << name;
        }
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

// ---- Every frame an editor asks for ----------------------------------------
//
// Projects of the forms editors save, compared frame by frame with fxhost
// render at the positions the module documents. The reference pictures come
// from `fxhost render --frames L` over inputs built so that frame p holds the
// pictures rendered at position p: any set of positions of a length, and
// renders of chosen positions with their own pictures.

// One transition frame of a project: the output frame, the A and B pictures
// it is made of, and the position of the length it must render.
struct Expect {
    int out;
    const std::vector<uint8_t>* a;
    const std::vector<uint8_t>* b;
    int position;
};

class MeltFrames : public Melt {
protected:
    // A clip by ffmpeg's lavfi source, of a size and interlace ('p', 't' or
    // 'b'), cached by name.
    static const Y4m& clip(const std::string& source, int w, int h, char interlace,
                           int frames = 30) {
        static std::map<std::string, Y4m> made;
        const std::string name = source + "-" + std::to_string(w) + "x" + std::to_string(h) +
                                 interlace + std::to_string(frames);
        auto it = made.find(name);
        if (it != made.end()) return it->second;
        Y4m& c = made[name];
        std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         source + "=s=" + std::to_string(w) + "x" +
                                             std::to_string(h) + ":r=25",
                                         "-frames:v", std::to_string(frames)};
        if (interlace != 'p') {
            argv.push_back("-vf");
            argv.push_back(interlace == 't' ? "setfield=tff" : "setfield=bff");
        }
        for (const char* x : {"-pix_fmt", "yuv422p"}) argv.push_back(x);
        argv.push_back(path(name + ".y4m"));
        std::string why;
        EXPECT_EQ(fxtest::run(argv, "", path(name + ".log")), 0) << slurp(path(name + ".log"));
        EXPECT_TRUE(readY4m(path(name + ".y4m"), &c, &why, w, h)) << why;
        return c;
    }
    static std::string clipPath(const std::string& source, int w, int h, char interlace,
                                int frames = 30) {
        clip(source, w, h, interlace, frames);
        return path(source + "-" + std::to_string(w) + "x" + std::to_string(h) + interlace +
                    std::to_string(frames) + ".y4m");
    }
    static std::string profile(int w, int h, bool progressive) {
        const std::string out =
            path("profile-" + std::to_string(w) + "x" + std::to_string(h) + (progressive ? "p" : "i"));
        std::ofstream(out) << "description=fx test\nframe_rate_num=25\nframe_rate_den=1\nwidth="
                           << w << "\nheight=" << h << "\nprogressive=" << (progressive ? 1 : 0)
                           << "\nsample_aspect_num=1\nsample_aspect_den=1\ndisplay_aspect_num="
                           << w << "\ndisplay_aspect_den=" << h << "\ncolorspace=601\n";
        return out;
    }

    // melt args to Y4M; the consumer keeps the clips' field order, so MLT
    // moves no rows.
    static bool meltTo(std::vector<std::string> args, const std::string& out, char interlace,
                       int w, int h, Y4m* got, std::string* log = nullptr, int threads = 1) {
        for (const char* c : {"-consumer", "", "f=yuv4mpegpipe", "pix_fmt=yuv422p"})
            args.push_back(*c ? c : "avformat:" + out);
        args.push_back("real_time=-" + std::to_string(threads));
        if (interlace != 'p') args.push_back(interlace == 't' ? "top_field_first=1" : "top_field_first=0");
        std::string text, why;
        const int rc = melt(args, out + ".stdout", &text, true);
        if (log) *log = text;
        EXPECT_EQ(rc, 0) << text;
        if (rc != 0) return false;
        const bool ok = readY4m(out, got, &why, w, h);
        EXPECT_TRUE(ok) << why;
        return ok;
    }

    // fxhost's render of each expected frame at its position of length;
    // collisions of positions take further runs.
    static bool hostAt(const std::string& plugin, const std::vector<std::string>& flags,
                       const std::string& header, const std::vector<Expect>& want, int length,
                       std::vector<std::vector<uint8_t>>* out) {
        out->assign(want.size(), {});
        std::vector<bool> done(want.size(), false);
        for (int pass = 0;; pass++) {
            std::vector<int> at(length, -1);
            for (size_t i = 0; i < want.size(); i++)
                if (!done[i] && at[want[i].position] < 0) at[want[i].position] = (int)i;
            bool any = false;
            Y4m a, b;
            a.header = b.header = header;
            for (int p = 0; p < length; p++) {
                const Expect& e = want[at[p] >= 0 ? at[p] : 0];
                any = any || at[p] >= 0;
                a.frames.push_back(*e.a);
                b.frames.push_back(*e.b);
            }
            if (!any) return true;
            const std::string stem = path(plugin + "-at" + std::to_string(pass));
            if (!writeY4m(stem + "-a.y4m", a, 0, length) || !writeY4m(stem + "-b.y4m", b, 0, length))
                return false;
            std::vector<std::string> argv = {FX_FXHOST, "-q", "render", plugin, "--from",
                                             stem + "-a.y4m", "--to", stem + "-b.y4m", "--frames",
                                             std::to_string(length), "-o", stem + ".y4m", "-y"};
            argv.insert(argv.end(), flags.begin(), flags.end());
            Y4m got;
            std::string why;
            if (fxtest::run(argv, "", stem + ".log") != 0) {
                ADD_FAILURE() << "fxhost: " << slurp(stem + ".log");
                return false;
            }
            if (!readY4m(stem + ".y4m", &got, &why, 0, 0) || (int)got.frames.size() != length) {
                ADD_FAILURE() << why;
                return false;
            }
            for (int p = 0; p < length; p++)
                if (at[p] >= 0) {
                    (*out)[(size_t)at[p]] = got.frames[(size_t)p];
                    done[(size_t)at[p]] = true;
                }
        }
    }

    // The project's frames against fxhost's; "" when all match.
    static std::string check(const Y4m& got, const std::string& plugin,
                             const std::vector<std::string>& flags, const std::string& header,
                             const std::vector<Expect>& want, int length) {
        std::vector<std::vector<uint8_t>> ref;
        if (!hostAt(plugin, flags, header, want, length, &ref)) return "no reference";
        std::string problems;
        for (size_t i = 0; i < want.size(); i++) {
            if ((size_t)want[i].out >= got.frames.size()) return "the output is short";
            const std::string d = compareFrames(got.frames[(size_t)want[i].out], ref[i]);
            if (!d.empty())
                problems += "frame " + std::to_string(want[i].out) + " (position " +
                            std::to_string(want[i].position) + " of " + std::to_string(length) +
                            "): " + d + "\n";
        }
        return problems;
    }

    static std::vector<std::string> sets(const std::vector<std::string>& values) {
        std::vector<std::string> v;
        for (const std::string& s : values) {
            v.push_back("--set");
            v.push_back(s);
        }
        return v;
    }

    static std::string producerXml(const std::string& id, const std::string& resource) {
        return "<producer id=\"" + id + "\"><property name=\"resource\">" + resource +
               "</property></producer>\n";
    }
    static std::string transitionXml(const std::string& id, const std::string& inOut,
                                     const std::vector<std::string>& props, int bTrack = 1) {
        std::string x = "<transition" + inOut + "><property name=\"mlt_service\">" + id +
                        "</property><property name=\"a_track\">0</property>"
                        "<property name=\"b_track\">" + std::to_string(bTrack) + "</property>";
        for (const std::string& p : props) {
            const size_t eq = p.find('=');
            x += "<property name=\"" + p.substr(0, eq) + "\">" + p.substr(eq + 1) + "</property>";
        }
        return x + "</transition>\n";
    }
};

// The same where MLT really renders frames side by side: its noise producer
// makes each picture in the render thread that asks for it (the Y4M clips
// above are read one frame at a time), so with four threads the renders of
// one transition overlap. Each run's trace (melt -verbose) counts the
// renders that ran at once: one thread never has more than one.
TEST_F(MeltFrames, ParallelRendersGiveTheFramesOfOne) {
    const int w = 640, h = 360, frames = 40, mixFrames = 30;
    const std::string prof = profile(w, h, true);
    for (const FxCatalogEntry& e : fxCatalog) {
        SCOPED_TRACE(e.mltId);
        Y4m runs[2];
        int most[2] = {0, 0};
        for (int k = 0; k < 2; k++) {
            const std::string out =
                path(std::string(e.mltId) + "-noise" + (k ? "4" : "1") + ".y4m");
            std::string log;
            ASSERT_TRUE(
                meltTo({"-verbose", "-profile", prof, "noise:", "out=" + std::to_string(frames - 1),
                        "noise:", "in=0", "out=" + std::to_string(frames - 1), "-mix",
                        std::to_string(mixFrames), "-mixer", e.mltId, "columns=7", "rows=4"},
                       out, 'p', w, h, &runs[k], &log, k ? 4 : 1));
            ASSERT_EQ(runs[k].frames.size(), (size_t)(2 * frames - mixFrames));
            const std::string key = std::string(e.mltId) + ": at most ";
            const size_t at = log.find(key);
            ASSERT_NE(at, std::string::npos)
                << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
            most[k] = atoi(log.c_str() + at + key.size());
        }
        EXPECT_EQ(most[0], 1);
        EXPECT_GE(most[1], 1);
        for (size_t k = 0; k < runs[0].frames.size(); k++)
            EXPECT_EQ(compareFrames(runs[1].frames[k], runs[0].frames[k]), "") << "frame " << k;
    }
}

// One-frame transitions render position 0 of 1, with its two pictures: a
// one-frame mix, and an editor's same-track transition (a tractor of one
// frame whose transition has out="0") in a playlist.
TEST_F(MeltFrames, OneFrameTransitionsRenderPositionZeroOfOne) {
    const Y4m& ca = clip("testsrc2", kW, kH, 'p');
    const Y4m& cb = clip("mandelbrot", kW, kH, 'p');
    const std::string pa = clipPath("testsrc2", kW, kH, 'p'), pb = clipPath("mandelbrot", kW, kH, 'p');
    for (const FxCatalogEntry& e : fxCatalog) {
        SCOPED_TRACE(e.mltId);
        Y4m got;
        ASSERT_TRUE(meltTo({"-profile", profile(kW, kH, true), pa, "out=29", pb, "in=0", "out=29",
                            "-mix", "1", "-mixer", e.mltId},
                           path("one-mix.y4m"), 'p', kW, kH, &got));
        ASSERT_EQ(got.frames.size(), 59u);
        EXPECT_EQ(check(got, e.name, {}, ca.header, {{29, &ca.frames[29], &cb.frames[0], 0}}, 1), "");

        const std::string xml = path("one-same-track.mlt");
        std::ofstream(xml) << "<mlt>\n" << producerXml("a", pa) << producerXml("b", pb)
                           << "<playlist id=\"ta\"><entry producer=\"a\" in=\"10\" out=\"10\"/></playlist>\n"
                              "<playlist id=\"tb\"><entry producer=\"b\" in=\"0\" out=\"0\"/></playlist>\n"
                              "<tractor id=\"mix\" in=\"0\" out=\"0\"><multitrack><track producer=\"ta\"/>"
                              "<track producer=\"tb\"/></multitrack>\n"
                           << transitionXml(e.mltId, " in=\"0\" out=\"0\"", {})
                           << "</tractor>\n<playlist id=\"main\"><entry producer=\"a\" in=\"0\" out=\"9\"/>"
                              "<entry producer=\"mix\"/><entry producer=\"b\" in=\"1\" out=\"9\"/></playlist>\n</mlt>\n";
        ASSERT_TRUE(meltTo({"-profile", profile(kW, kH, true), xml}, path("one-same-track.y4m"), 'p',
                           kW, kH, &got));
        ASSERT_EQ(got.frames.size(), 20u);
        EXPECT_EQ(compareFrames(got.frames[9], ca.frames[9]), "");
        EXPECT_EQ(compareFrames(got.frames[11], cb.frames[1]), "");
        EXPECT_EQ(check(got, e.name, {}, ca.header, {{10, &ca.frames[10], &cb.frames[0], 0}}, 1), "");
    }
}

// An always-active transition (no in, no out) in a tractor runs over the A
// clip from its in to its out: A is frames 10..49 of its source from time 0,
// so frame k renders position k of 40 wherever B is there (times 20..39).
TEST_F(MeltFrames, AlwaysActiveTransitionsRunOverTheAClip) {
    const Y4m& ca = clip("testsrc2", kW, kH, 'p', 50);
    const Y4m& cb = clip("mandelbrot", kW, kH, 'p', 50);
    const std::string xml = path("always.mlt");
    for (const char* name : {"xtcfx", "netfx", "zebrafx", "dreamlandfx", "flyonfx"}) {
        SCOPED_TRACE(name);
        std::ofstream(xml) << "<mlt>\n" << producerXml("a", clipPath("testsrc2", kW, kH, 'p', 50))
                           << producerXml("b", clipPath("mandelbrot", kW, kH, 'p', 50))
                           << "<playlist id=\"t0\"><entry producer=\"a\" in=\"10\" out=\"49\"/></playlist>\n"
                              "<playlist id=\"t1\"><blank length=\"20\"/><entry producer=\"b\" in=\"3\" "
                              "out=\"30\"/></playlist>\n<tractor id=\"tr\"><multitrack><track producer=\"t0\"/>"
                              "<track producer=\"t1\"/></multitrack>\n"
                           << transitionXml(fxCatalogFind(name)->mltId, "", {}) << "</tractor>\n</mlt>\n";
        Y4m got;
        std::string log;
        ASSERT_TRUE(meltTo({"-profile", profile(kW, kH, true), xml}, path("always.y4m"), 'p', kW,
                           kH, &got, &log));
        EXPECT_EQ(log.find(std::string(fxCatalogFind(name)->mltId) + ":"), std::string::npos) << log;
        std::vector<Expect> want;
        for (int k = 20; k < 40; k++)
            want.push_back({k, &ca.frames[(size_t)(10 + k)], &cb.frames[(size_t)(3 + k - 20)], k});
        EXPECT_EQ(check(got, name, {}, ca.header, want, 40), "");
    }
}

// Interlaced projects (It and Ib clips, an interlaced profile) render field
// by field as fxhost does; fields=0 renders whole frames as `--fields off`.
class MeltFields : public MeltFrames, public testing::WithParamInterface<const char*> {};

TEST_P(MeltFields, InterlacedFramesRenderByFields) {
    const std::string name = GetParam();
    const std::string id = fxCatalogFind(name.c_str())->mltId;
    for (char order : {'t', 'b'}) {
        SCOPED_TRACE(std::string("field order ") + order);
        const Y4m& ca = clip("testsrc2", kW, kH, order);
        const Y4m& cb = clip("mandelbrot", kW, kH, order);
        for (bool whole : {false, true}) {
            std::vector<std::string> args = {"-profile", profile(kW, kH, false),
                                             clipPath("testsrc2", kW, kH, order), "out=29",
                                             clipPath("mandelbrot", kW, kH, order), "in=0",
                                             "out=29", "-mix", "10", "-mixer", id};
            if (whole) args.push_back("fields=0");
            Y4m got;
            ASSERT_TRUE(meltTo(args, path(name + "-fields.y4m"), order, kW, kH, &got));
            ASSERT_EQ(got.frames.size(), 50u);
            // Outside the transition nothing moves a row.
            EXPECT_EQ(compareFrames(got.frames[19], ca.frames[19]), "");
            EXPECT_EQ(compareFrames(got.frames[30], cb.frames[10]), "");
            std::vector<Expect> want;
            for (int k = 0; k < 10; k++)
                want.push_back({20 + k, &ca.frames[(size_t)(20 + k)], &cb.frames[(size_t)k], k});
            std::vector<std::string> flags;
            if (whole) flags = {"--fields", "off"};
            EXPECT_EQ(check(got, name, flags, ca.header, want, 10), "") << (whole ? "fields=0" : "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Transitions, MeltFields, testing::ValuesIn(catalogNames()),
                         [](const testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param);
                         });

// reverse=1 renders from B to A: what fxhost renders with the clips swapped.
TEST_F(Melt, ReverseRendersFromBToA) {
    for (const FxCatalogEntry& e : fxCatalog) {
        SCOPED_TRACE(e.mltId);
        Y4m got, want;
        ASSERT_TRUE(mixed(e.mltId, {"reverse=1"}, path(std::string(e.name) + "-rev.y4m"), &got));
        std::vector<std::string> argv = {FX_FXHOST, "-q", "render", e.name, "--from",
                                         work + "/b-mix.y4m", "--to", work + "/a-mix.y4m",
                                         "--frames", std::to_string(kMix), "-o",
                                         path(std::string(e.name) + "-rev-host.y4m")};
        ASSERT_EQ(fxtest::run(argv), 0);
        std::string why;
        ASSERT_TRUE(readY4m(path(std::string(e.name) + "-rev-host.y4m"), &want, &why)) << why;
        for (int k = 0; k < kMix; k++)
            EXPECT_EQ(compareFrames(got.frames[(size_t)(kMix + k)], want.frames[(size_t)k]), "")
                << "position " << k;
    }
}

// A bad value is no cut: the render goes on with the nearest valid value (a
// whole number out of range) or the default (anything else), and MLT's log
// gets one line for the transition and property, quoting what the user
// wrote and naming the valid values.
TEST_F(Melt, BadValuesRenderWithTheDocumentedChoiceAndLogOnce) {
    struct Case {
        const char* plugin;
        std::string prop;
        std::vector<std::string> host;  // what fxhost renders the same pictures with
        const char* says;
    };
    const Case cases[] = {
        {"flyonfx", "direction=7", {"direction=3"},
         "direction=7: value 7 out of range for direction; valid: 0 (Up and right)"},
        {"flyonfx", "mode=sideways", {},
         "mode=sideways: bad value 'sideways' for mode; valid: 0 (Fly on), 1 (Fly off); "
         "rendering with the default, 0 (Fly on)"},
        {"puzzlefx", "columns=-4", {"columns=2"},
         "columns=-4: value -4 out of range for columns; valid: integers 2 to 20; rendering "
         "with the nearest valid value, 2"},
        {"puzzlefx", "columns=2.5", {},
         "columns=2.5: bad value '2.5' for columns (whole numbers only); valid: integers 2 to 20"},
        {"puzzlefx", "columns=0x10", {},
         "columns=0x10: bad value '0x10' for columns; valid: integers 2 to 20; rendering with "
         "the default, 2"},
        {"wavesfx", "ease=wobbly", {}, "ease=wobbly: "},
        {"wavesfx", "progress=fast", {}, "progress=fast: bad value 'fast'; valid: numbers 0 to 1"},
        {"zebrafx", "reverse=yes", {}, "reverse=yes: bad value 'yes'; valid: 0, 1; rendering "
                                       "with the default, 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prop);
        const std::string id = fxCatalogFind(c.plugin)->mltId;
        Y4m got, want;
        std::string log;
        ASSERT_TRUE(mixed(id, {c.prop}, path("bad.y4m"), &got, "-1", &log));
        ASSERT_TRUE(host(c.plugin, c.host, path("bad-host.y4m"), &want));
        for (int k = 0; k < kMix; k++)
            EXPECT_EQ(compareFrames(got.frames[(size_t)(kMix + k)], want.frames[(size_t)k]), "")
                << "position " << k;
        int lines = 0;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);) {
            if (line.find(id + ": ") == std::string::npos) continue;
            lines++;
            EXPECT_NE(line.find(id + ": " + c.says), std::string::npos) << line;
        }
        EXPECT_EQ(lines, 1) << log;
    }
}

// A bad keyframe is logged once with the keyframes as the user wrote them
// (a time code, not MLT's frame number), and the frames still render: each
// takes MLT's value at its position, rounded and held within the range.
TEST_F(Melt, BadKeyframeIsLoggedAsWrittenAndFramesRender) {
    struct Case {
        std::string prop;
        std::string says;
        int (*columns)(int k);
    };
    const Case cases[] = {
        // 3 + k / 16: 3.5 rounds up, and the bad 4.5 itself to 5.
        {"columns=0=3;00:00:00.960=4.5",
         "bad value '4.5' for columns (whole numbers only); valid: integers 2 to 20",
         [](int k) { return (int)std::floor(3 + k / 16.0 + 0.5); }},
        // 18 + k / 3 towards the bad 26, held at 20.
        {"columns=0=18;24=26", "value 26 out of range for columns; valid: integers 2 to 20",
         [](int k) { return std::min(20, (int)std::floor(18 + k / 3.0 + 0.5)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prop);
        Y4m got;
        std::string log;
        ASSERT_TRUE(mixed("fx.puzzle", {c.prop, "rows=3"}, path("badkey.y4m"), &got, "-1", &log));
        int lines = 0;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);)
            if (line.find("fx.puzzle: ") != std::string::npos) {
                lines++;
                EXPECT_NE(line.find("fx.puzzle: " + c.prop + ": " + c.says), std::string::npos)
                    << line;
            }
        EXPECT_EQ(lines, 1) << log;
        std::map<int, Y4m> refs;
        for (int k = 0; k < kMix; k++) {
            const int v = c.columns(k);
            if (!refs.count(v)) {
                ASSERT_TRUE(host("puzzlefx", {"columns=" + std::to_string(v), "rows=3"},
                                 path("badkey-" + std::to_string(v) + ".y4m"), &refs[v]));
            }
            EXPECT_EQ(compareFrames(got.frames[(size_t)(kMix + k)], refs[v].frames[(size_t)k]),
                      "")
                << "position " << k << ", columns " << v;
        }
    }
}

// ease= gives the pictures of `fxhost render --ease`, whole frames and by
// fields (where both fields of frame k are pictures 2k and 2k + 1 of 2n on
// the curve).
TEST_F(MeltFrames, EaseRendersAsFxhostEase) {
    struct Case {
        const char* plugin;
        const char* curve;
        char order;
    };
    const Case cases[] = {
        {"wavesfx", "ease-in-out", 'p'}, {"puzzlefx", "cubic-in", 'p'},
        {"netfx", "back-out", 't'},      {"flyonfx", "steps(4)", 'b'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.plugin) + " " + c.curve + " " + c.order);
        const Y4m& ca = clip("testsrc2", kW, kH, c.order);
        const Y4m& cb = clip("mandelbrot", kW, kH, c.order);
        Y4m got;
        ASSERT_TRUE(meltTo({"-profile", profile(kW, kH, c.order == 'p'),
                            clipPath("testsrc2", kW, kH, c.order), "out=29",
                            clipPath("mandelbrot", kW, kH, c.order), "in=0", "out=29", "-mix",
                            "12", "-mixer", fxCatalogFind(c.plugin)->mltId,
                            std::string("ease=") + c.curve},
                           path("ease.y4m"), c.order, kW, kH, &got));
        std::vector<Expect> want;
        for (int k = 0; k < 12; k++)
            want.push_back({18 + k, &ca.frames[(size_t)(18 + k)], &cb.frames[(size_t)k], k});
        EXPECT_EQ(check(got, c.plugin, {"--ease", c.curve}, ca.header, want, 12), "");
    }
}

// A keyframed progress (going forward, then back) renders at
// round(p (m - 1)) of m = 16 (n - 1) + 1, through the curve when ease= is
// given too: fxhost render --frames m at those positions gives the same
// pictures.
TEST_F(MeltFrames, ProgressRendersAtItsPositions) {
    struct Case {
        const char* plugin;
        std::vector<std::string> props;
        const char* curve;
        double (*progress)(int k);
        const char* logged;  // the one line expected, "" for none
    };
    // 0 -> 0.8 over frames 0..10, then back to 0.3 at 24.
    auto there = [](int k) { return k <= 10 ? 0.8 * k / 10 : 0.8 + (0.3 - 0.8) * (k - 10) / 14; };
    const Case cases[] = {
        {"flyonfx", {"progress=0=0;10=0.8;24=0.3", "direction=1"}, "linear", there, ""},
        {"xtcfx", {"progress=0=0;10=0.8;24=0.3", "ease=quad-out"}, "quad-out", there, ""},
        // Out of range: held at 1, and said once.
        {"zebrafx", {"progress=1.5"}, "linear", [](int) { return 1.0; },
         "fx.zebra: progress=1.5: 1.500000 is out of range; valid: numbers 0 to 1; held at the "
         "nearer end"},
    };
    const int m = 16 * (kMix - 1) + 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.props[0]);
        Y4m got;
        std::string log;
        ASSERT_TRUE(mixed(fxCatalogFind(c.plugin)->mltId, c.props,
                          path(std::string(c.plugin) + "-ease.y4m"), &got, "-1", &log));
        int lines = 0;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);)
            if (line.find(std::string(fxCatalogFind(c.plugin)->mltId) + ": ") != std::string::npos) {
                lines++;
                EXPECT_NE(line.find(c.logged), std::string::npos) << line;
            }
        EXPECT_EQ(lines, *c.logged ? 1 : 0) << log;
        EaseCurve curve;
        ASSERT_TRUE(easeParse(c.curve, &curve, nullptr));
        std::vector<Expect> want;
        for (int k = 0; k < kMix; k++) {
            EasePosition at;
            ASSERT_TRUE(easeProgress(easeValue(curve, c.progress(k)), kMix, &at));
            ASSERT_EQ(at.length, m);
            want.push_back({kMix + k, &a.frames[(size_t)(kMix + k)], &b.frames[(size_t)k],
                            at.position});
        }
        std::vector<std::string> flags;
        for (const std::string& p : c.props)
            if (p.compare(0, 5, "ease=") && p.compare(0, 9, "progress=")) flags.push_back(p);
        EXPECT_EQ(check(got, c.plugin, sets(flags), a.header, want, m), "");
    }
}

// By fields, a progress renders each field at its own position of
// m = 16 (2n - 1) + 1: the first at the frame's progress, the second half
// way to the next frame's. The reference renders the fields as
// half-height progressive pictures with `fxhost render --fields off` and
// weaves them.
TEST_F(MeltFrames, ProgressByFieldsRendersEachFieldAtItsPosition) {
    const int n = 12, h2 = kH / 2;
    for (char order : {'t', 'b'}) {
        SCOPED_TRACE(std::string("field order ") + order);
        const Y4m& ca = clip("testsrc2", kW, kH, order);
        const Y4m& cb = clip("mandelbrot", kW, kH, order);
        Y4m got;
        ASSERT_TRUE(meltTo({"-profile", profile(kW, kH, false), clipPath("testsrc2", kW, kH, order),
                            "out=29", clipPath("mandelbrot", kW, kH, order), "in=0", "out=29",
                            "-mix", std::to_string(n), "-mixer", "fx.puzzle", "columns=6",
                            "progress=0=0;6=0.9;11=0.5"},
                           path("progress-fields.y4m"), order, kW, kH, &got));
        ASSERT_EQ(got.frames.size(), (size_t)(60 - n));
        // Rows parity, parity + 2, ... of each plane of a 4:2:2 frame.
        auto field = [&](const std::vector<uint8_t>& f, int parity) {
            std::vector<uint8_t> out;
            const size_t widths[3] = {(size_t)kW, (size_t)kW / 2, (size_t)kW / 2};
            size_t at = 0;
            for (size_t w : widths) {
                for (int r = parity; r < kH; r += 2)
                    out.insert(out.end(), f.begin() + (long)(at + r * w),
                               f.begin() + (long)(at + (r + 1) * w));
                at += w * kH;
            }
            return out;
        };
        auto progress = [](int k) {
            return k <= 6 ? 0.9 * k / 6 : k <= 11 ? 0.9 + (0.5 - 0.9) * (k - 6) / 5 : 0.5;
        };
        std::vector<std::vector<uint8_t>> fa, fb;
        std::vector<Expect> want;
        std::vector<int> parities;
        fa.reserve(2 * n);
        fb.reserve(2 * n);
        for (int k = 0; k < n; k++)
            for (int f = 0; f < 2; f++) {
                const int parity = order == 't' ? f : 1 - f;
                fa.push_back(field(ca.frames[(size_t)(30 - n + k)], parity));
                fb.push_back(field(cb.frames[(size_t)k], parity));
                EasePosition at;
                const double t = progress(k) + f * (progress(k + 1) - progress(k)) / 2;
                ASSERT_TRUE(easeProgress(t, 2 * n, &at));
                want.push_back({k, &fa.back(), &fb.back(), at.position});
                parities.push_back(parity);
            }
        std::string header = "YUV4MPEG2 W" + std::to_string(kW) + " H" + std::to_string(h2) +
                             " F25:1 Ip A1:1 C422";
        std::vector<std::vector<uint8_t>> ref;
        const int m = 16 * (2 * n - 1) + 1;
        ASSERT_TRUE(hostAt("puzzlefx", {"--fields", "off", "--set", "columns=6"}, header, want, m,
                           &ref));
        for (int k = 0; k < n; k++) {
            std::vector<uint8_t> woven = got.frames[(size_t)(30 - n + k)];
            for (int f = 0; f < 2; f++) {
                const std::vector<uint8_t>& r = ref[(size_t)(2 * k + f)];
                const int parity = parities[(size_t)(2 * k + f)];
                const size_t widths[3] = {(size_t)kW, (size_t)kW / 2, (size_t)kW / 2};
                size_t at = 0, from = 0;
                for (size_t w : widths) {
                    for (int row = parity; row < kH; row += 2, from += w)
                        std::copy(r.begin() + (long)from, r.begin() + (long)(from + w),
                                  woven.begin() + (long)(at + row * w));
                    at += w * kH;
                }
            }
            EXPECT_EQ(compareFrames(got.frames[(size_t)(30 - n + k)], woven), "") << "frame " << k;
        }
    }
}

// A randomized check over sizes, lengths, parameters, curves, field orders
// and the project forms editors save: mixes, tractors with a_track and
// b_track and a zone, same-track transitions with out="0", always-active
// transitions, nested tractors of three tracks; on one render thread or
// three.
// FX_MELT_SEED picks another set of cases.
TEST_F(MeltFrames, RandomProjectsMatchHostRender) {
    const char* seedText = getenv("FX_MELT_SEED");
    unsigned seed = seedText ? (unsigned)strtoul(seedText, nullptr, 10) : 20270104u;
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int sizes[][2] = {{34, 18}, {82, 46}, {168, 96}, {120, 62}};
    const char* curves[] = {"linear", "ease-in-out", "quad-in", "steps(3)", "back-out"};
    for (int round = 0; round < 14; round++) {
        const int* size = sizes[pick(0, 3)];
        const int w = size[0], h = size[1];
        const char order = "ptb"[pick(0, 2)];
        // A mix, a zone, a same-track out="0", an always-active transition, or
        // a zone in a tractor of three tracks (B on the third, the second
        // blank) nested in a playlist after a lead-in clip.
        const int form = pick(0, 4);
        const FxCatalogEntry& e = fxCatalog[pick(0, FX_CATALOG_SIZE - 1)];
        FxOperator* op = fxOperatorFind(e.name);
        std::vector<std::string> props;
        for (const FxParam& p : op->params)
            props.push_back(p.name + "=" + std::to_string(pick(p.minimum, p.maximum)));
        const char* curve = curves[pick(0, 4)];
        if (strcmp(curve, "linear")) props.push_back(std::string("ease=") + curve);
        int n = form == 2 ? 1 : pick(1, 9);
        const int threads = pick(0, 1) ? 1 : 3;
        std::ostringstream what;
        what << "seed " << seed << " round " << round << ": " << e.mltId << " " << w << "x" << h
             << " " << order << " form " << form << " length " << n << " " << curve << " threads "
             << threads;
        for (const std::string& p : props) what << " " << p;
        SCOPED_TRACE(what.str());
        const Y4m& ca = clip("testsrc2", w, h, order);
        const Y4m& cb = clip("mandelbrot", w, h, order);
        const std::string pa = clipPath("testsrc2", w, h, order), pb = clipPath("mandelbrot", w, h, order);
        std::vector<std::string> args = {"-profile", profile(w, h, order == 'p')};
        std::vector<Expect> want;
        int length = n;
        const std::string xml = path("random.mlt");
        std::vector<std::string> xprops;
        for (const std::string& p : props) xprops.push_back(p);
        if (form == 0) {
            for (const std::string& x : {pa, std::string("out=29"), pb, std::string("in=0"),
                                         std::string("out=29"), std::string("-mix"),
                                         std::to_string(n), std::string("-mixer"),
                                         std::string(e.mltId)})
                args.push_back(x);
            args.insert(args.end(), props.begin(), props.end());
            for (int i = 0; i < n; i++)
                want.push_back({30 - n + i, &ca.frames[(size_t)(30 - n + i)], &cb.frames[(size_t)i], i});
        } else if (form == 2) {
            std::ofstream(xml) << "<mlt>\n" << producerXml("a", pa) << producerXml("b", pb)
                               << "<playlist id=\"ta\"><entry producer=\"a\" in=\"12\" out=\"12\"/></playlist>"
                                  "<playlist id=\"tb\"><entry producer=\"b\" in=\"4\" out=\"4\"/></playlist>"
                                  "<tractor id=\"mix\" in=\"0\" out=\"0\"><multitrack><track producer=\"ta\"/>"
                                  "<track producer=\"tb\"/></multitrack>"
                               << transitionXml(e.mltId, " in=\"0\" out=\"0\"", xprops)
                               << "</tractor><playlist id=\"main\"><entry producer=\"a\" in=\"0\" out=\"4\"/>"
                                  "<entry producer=\"mix\"/></playlist></mlt>\n";
            args.push_back(xml);
            want.push_back({5, &ca.frames[12], &cb.frames[4], 0});
        } else {
            // A from its frame 2 at time 0 (times 0..27), B from its frame 1
            // after 5 frames of blank (times 5..24).
            const bool zone = form != 3, nested = form == 4;
            const int from = zone ? pick(5, 25 - n) : 5;
            const std::string inOut = zone ? " in=\"" + std::to_string(from) + "\" out=\"" +
                                                 std::to_string(from + n - 1) + "\""
                                           : "";
            const int lead = nested ? 4 : 0;  // frames of A before the nested tractor
            std::ofstream(xml)
                << "<mlt>\n" << producerXml("a", pa) << producerXml("b", pb)
                << "<playlist id=\"t0\"><entry producer=\"a\" in=\"2\" out=\"29\"/></playlist>"
                   "<playlist id=\"t1\"><blank length=\"5\"/><entry producer=\"b\" in=\"1\" "
                   "out=\"20\"/></playlist><playlist id=\"empty\"><blank length=\"28\"/></playlist>"
                   "<tractor id=\"tr\"><multitrack><track producer=\"t0\"/>"
                << (nested ? "<track producer=\"empty\"/>" : "")
                << "<track producer=\"t1\"/></multitrack>"
                << transitionXml(e.mltId, inOut, xprops, nested ? 2 : 1) << "</tractor>"
                << (nested ? "<playlist id=\"main\"><entry producer=\"a\" in=\"0\" out=\"3\"/>"
                             "<entry producer=\"tr\"/></playlist>"
                           : "")
                << "</mlt>\n";
            args.push_back(xml);
            if (!zone) length = 28;  // the A clip's in to out
            const int last = zone ? from + n - 1 : 24;
            for (int t = from; t <= last; t++)
                want.push_back({lead + t, &ca.frames[(size_t)(2 + t)],
                                &cb.frames[(size_t)(1 + t - 5)], zone ? t - from : t});
        }
        Y4m got;
        std::string log;
        ASSERT_TRUE(meltTo(args, path("random.y4m"), order, w, h, &got, &log, threads));
        EXPECT_EQ(log.find(std::string(e.mltId) + ":"), std::string::npos) << log;
        std::vector<std::string> host;
        for (const std::string& p : props)
            if (p.compare(0, 5, "ease=")) host.push_back(p);
        host = sets(host);
        host.push_back("--ease");
        host.push_back(curve);
        EXPECT_EQ(check(got, e.name, host, ca.header, want, length), "");
    }
}

}  // namespace
