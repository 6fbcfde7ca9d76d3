// fxhost on several threads: every frame renders on an instance of the
// plug-in of its own, and the output is byte for byte the one-thread
// output, for every real plug-in, whole frames and fields, stills and clips.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host/kit/hostrand.h"
#include "tests/test_fxhost_util.h"

namespace {

const std::string plugins = FXHOST_PLUGINS;

// A 4:2:2 clip of frames pictures with content that moves from frame to
// frame and differs in every row, column and plane.
std::string writeClip(const std::string& path, int width, int height, const char* interlace,
                      int frames, unsigned seed) {
    std::string s = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) +
                    " F25:1 I" + interlace + " A1:1 C422\n";
    unsigned v = seed;
    for (int f = 0; f < frames; f++) {
        s += "FRAME\n";
        for (int plane = 0; plane < 3; plane++) {
            const int w = plane ? width / 2 : width;
            for (int r = 0; r < height; r++)
                for (int c = 0; c < w; c++) {
                    v = v * 1103515245u + 12345u;
                    const int wave = c * 3 + r * 5 + f * 17 + plane * 40 + (int)(v >> 28);
                    s += (char)(16 + wave % 220);
                }
        }
    }
    writeBytes(path, s);
    return path;
}

// threads 0: no --threads, the default.
RunResult render(const std::string& plugin, const std::vector<std::string>& more, int threads,
                 const std::string& out) {
    std::vector<std::string> args = {"render", plugin, "--plugins", plugins, "-q", "-o", out,
                                     "-y"};
    if (threads > 0) args.insert(args.end(), {"--threads", std::to_string(threads)});
    args.insert(args.end(), more.begin(), more.end());
    return runTool(args);
}

struct Case {
    const char* what;
    std::vector<std::string> (*inputs)(const std::string& dir);
    std::vector<int> threads;
};

}  // namespace

// For each kind of input, every plug-in's output with 1 thread is the
// reference and every other thread count gives the same bytes.
TEST(FxhostThreads, EveryThreadCountGivesTheOneThreadBytes) {
    std::vector<std::string> names = builtPlugins();
    ASSERT_FALSE(names.empty());
    std::string dir = scratchDir();
    const Case cases[] = {
        // The built-in stills, whole frames; more threads than frames too.
        {"stills", [](const std::string&) -> std::vector<std::string> {
             return {"--frames", "7"};
         }, {2, 4, 12}},
        // Progressive clips, B shorter than the transition (its last frame
        // repeats); and the default thread count.
        {"clips", [](const std::string& d) -> std::vector<std::string> {
             return {"--from", writeClip(d + "/pa.y4m", 96, 64, "p", 9, 1), "--to",
                     writeClip(d + "/pb.y4m", 96, 64, "p", 5, 2), "--frames", "9"};
         }, {0, 3, 4}},
        // Interlaced clips, rendered field by field.
        {"fields", [](const std::string& d) -> std::vector<std::string> {
             return {"--from", writeClip(d + "/ta.y4m", 80, 48, "t", 6, 3), "--to",
                     writeClip(d + "/tb.y4m", 80, 48, "t", 6, 4)};
         }, {2, 5}},
        // Fields of an odd height differ in size, so Puzzle's mask is drawn
        // again at every field: one instance renders them all.
        {"fields, odd height", [](const std::string& d) -> std::vector<std::string> {
             return {"--from", writeClip(d + "/oa.y4m", 80, 47, "t", 5, 9), "--to",
                     writeClip(d + "/ob.y4m", 80, 47, "t", 5, 10)};
         }, {3}},
        // An interlaced still A against an interlaced clip B: A's fields are
        // split once and shared by the threads.
        {"fields, still A", [](const std::string& d) -> std::vector<std::string> {
             return {"--from", writeClip(d + "/sa.y4m", 80, 48, "b", 1, 5), "--to",
                     writeClip(d + "/sb.y4m", 80, 48, "b", 6, 6), "--frames", "6"};
         }, {3}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> more = c.inputs(dir);
        for (const std::string& name : names) {
            SCOPED_TRACE(name + ", " + c.what);
            RunResult one = render(name, more, 1, dir + "/one.y4m");
            ASSERT_EQ(one.status, 0) << one.err;
            const std::string reference = readBytes(dir + "/one.y4m");
            ASSERT_GT(reference.size(), 100u);
            for (int t : c.threads) {
                RunResult many = render(name, more, t, dir + "/many.y4m");
                ASSERT_EQ(many.status, 0) << many.err;
                EXPECT_TRUE(readBytes(dir + "/many.y4m") == reference)
                    << (t ? std::to_string(t) : "the default number of") << " threads";
            }
        }
    }
}

// PNG pictures and the contact sheet come from the same loop: the same
// files with one thread and with several.
TEST(FxhostThreads, PicturesAndSheetsAreTheSame) {
    std::string dir = scratchDir();
    for (int t : {1, 3}) {
        std::string d = dir + "/t" + std::to_string(t);
        ASSERT_EQ(runShell("mkdir -p " + d), 0);
        RunResult r = render("puzzlefx", {"--frames", "5"}, t, d + "/p-%02d.png");
        ASSERT_EQ(r.status, 0) << r.err;
        RunResult s = runTool({"sheet", "wavesfx", "--plugins", plugins, "-q", "--threads",
                               std::to_string(t), "--frames", "9", "--count", "4", "-o",
                               d + "/sheet.png"});
        ASSERT_EQ(s.status, 0) << s.err;
    }
    for (const char* f : {"p-00.png", "p-02.png", "p-04.png", "sheet.png"}) {
        SCOPED_TRACE(f);
        std::string one = readBytes(dir + "/t1/" + f);
        ASSERT_FALSE(one.empty());
        EXPECT_TRUE(readBytes(dir + "/t3/" + f) == one);
    }
}

// A failure part way stops the run as on one thread: a clip cut short in
// the middle of a frame gives the one line and the failure status, and the
// pictures before it are written.
TEST(FxhostThreads, ABrokenInputStopsTheRun) {
    std::string dir = scratchDir();
    std::string a = writeClip(dir + "/a.y4m", 64, 32, "p", 8, 7);
    std::string b = writeClip(dir + "/b.y4m", 64, 32, "p", 8, 8);
    std::string bytes = readBytes(b);
    writeBytes(b, bytes.substr(0, bytes.size() - 64 * 32 * 2 * 3 - 100));  // frame 4 cut
    std::string written;
    for (int t : {1, 4}) {
        SCOPED_TRACE(std::to_string(t) + " threads");
        RunResult r = render("crosszoomfx", {"--from", a, "--to", b, "--frames", "8"}, t,
                             "-");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("b.y4m"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_GT(r.out.size(), 4u * 64 * 32 * 3 / 2);  // the header and frames 0 to 3
        if (t == 1) written = r.out;
        else EXPECT_TRUE(r.out == written);
    }
    RunResult bad = runTool({"render", "crosszoomfx", "--plugins", plugins, "--threads", "0"});
    EXPECT_EQ(bad.status, 2);
}

// An output that breaks stops the run as on one thread: a full device is
// one line and the failure status; a reader that goes away ends the run
// quietly, as SIGPIPE would.
TEST(FxhostThreads, AnOutputThatBreaksStopsTheRun) {
    std::string dir = scratchDir();
    std::string a = writeClip(dir + "/a.y4m", 64, 32, "p", 300, 11);
    std::string b = writeClip(dir + "/b.y4m", 64, 32, "p", 300, 12);
    const std::string run = std::string(FXHOST_BIN) + " render crosszoomfx -q --plugins " +
                            plugins + " --from " + a + " --to " + b + " -o - --threads ";
    for (int t : {1, 4}) {
        SCOPED_TRACE(std::to_string(t) + " threads");
        const std::string threads = std::to_string(t);
        EXPECT_EQ(runShell(run + threads + " >/dev/full 2>" + dir + "/err"), 1);
        std::string err = readBytes(dir + "/err");
        EXPECT_NE(err.find("writing failed"), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        runShell("(" + run + threads + " 2>" + dir + "/err; echo $? >" + dir +
                 "/status) | head -c 10 >/dev/null");
        EXPECT_EQ(readBytes(dir + "/status"), "141\n");
        EXPECT_EQ(readBytes(dir + "/err"), "");
    }
}

// The host's rand() is the C library's sequence for every seed, and a
// thread with a sequence of its own draws from it alone.
TEST(HostRand, TheCLibrarysSequenceAndOneOfItsOwnPerThread) {
    typedef int (*RandFn)(void);
    typedef void (*SrandFn)(unsigned);
    RandFn libcRand = (RandFn)dlsym(RTLD_NEXT, "rand");
    SrandFn libcSrand = (SrandFn)dlsym(RTLD_NEXT, "srand");
    ASSERT_TRUE(libcRand && libcSrand);
    ASSERT_NE((void*)libcRand, (void*)&rand);  // ours is another function
    for (unsigned seed : {0u, 1u, 2u, 12345u, 0xFFFFFFFFu}) {
        RandSequence g;
        randSeed(&g, seed);
        libcSrand(seed);
        for (int k = 0; k < 40000; k++)
            ASSERT_EQ(randNext(&g), libcRand()) << seed << " " << k;
    }
    // srand and rand themselves, on the process's sequence.
    srand(77);
    libcSrand(77);
    for (int k = 0; k < 100; k++) ASSERT_EQ(rand(), libcRand());
    RandSequence process;
    hostRandGet(&process);
    // A thread's own sequence starts where it is told and leaves the
    // process's alone.
    RandSequence start;
    randSeed(&start, 5);
    std::vector<int> drawn;
    RandSequence after;
    bool owned = false;
    std::thread t([&] {
        hostRandThread(&start);
        for (int k = 0; k < 10; k++) drawn.push_back(rand());
        owned = hostRandOwn(&after);
        hostRandThread(nullptr);
    });
    t.join();
    ASSERT_TRUE(owned);
    RandSequence expect = start;
    for (int k = 0; k < 10; k++) EXPECT_EQ(drawn[(size_t)k], randNext(&expect));
    EXPECT_EQ(randNext(&after), randNext(&expect));
    for (int k = 0; k < 10; k++) EXPECT_EQ(rand(), libcRand());  // still srand(77)'s
    EXPECT_FALSE(hostRandOwn(&after));
}
