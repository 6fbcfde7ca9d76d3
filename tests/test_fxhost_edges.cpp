// The host tool at its edges: what ffmpeg is given to write through, the
// children's signals and lifetimes, patterns over patterns, closed standard
// descriptors, hostile rates, runaway conversions, commits cut off by a
// crash or followed by a signal, named pipes and decoders that die. Races
// are made deterministic with stand-in ffmpeg programs and hooks.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/kit/cleanup.h"
#include "host/kit/outfile.h"
#include "host/kit/process.h"
#include "host/kit/y4m.h"
#include "tests/test_fxhost_util.h"

namespace {

const std::string testPlugins = FXHOST_TESTPLUGINS;

std::string q(const std::string& s) { return "'" + s + "'"; }
std::string tool() { return q(FXHOST_BIN) + " --plugins " + q(testPlugins); }

int lines(const std::string& s) { return (int)std::count(s.begin(), s.end(), '\n'); }

// A small Y4M clip: frames of 16x16 4:2:2 at the given rate.
std::string clip(const std::string& rate, int frames, char fill = 'x') {
    std::string y = "YUV4MPEG2 W16 H16 F" + rate + " Ip A1:1 C422\n";
    for (int k = 0; k < frames; k++) y += "FRAME\n" + std::string(16 * 16 * 2, (char)(fill + k));
    return y;
}

// A stand-in for ffmpeg: a shell script that does what the case needs.
std::string fakeFfmpeg(const std::string& dir, const std::string& body) {
    std::string path = dir + "/ffmpeg";
    writeBytes(path, "#!/bin/bash\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path;
}

struct Shell {
    int status;
    std::string err;
};
Shell shell(const std::string& cmd) {
    std::string work = scratchDir();
    writeBytes(work + "/job.sh", cmd + " 2>" + q(work + "/err") + "\n");
    Shell s;
    s.status = runShell("bash " + q(work + "/job.sh"));
    s.err = readBytes(work + "/err");
    return s;
}

// Names in a folder that our temporary names use.
std::vector<std::string> temporaries(const std::string& dir) {
    std::vector<std::string> t;
    for (const std::string& n : listDir(dir))
        if (n.compare(0, 3, ".fx") == 0) t.push_back(n);
    return t;
}

}  // namespace

// ffmpeg writes an encoded output through the descriptor fxhost created
// the file with (/dev/fd/3), never by a name in the output folder. The
// stand-in plants a link at every temporary name before ffmpeg starts, as
// someone who can write the folder would: the private file it points at
// stays as it was, and the swapped name is not moved into place.
TEST(FxhostEdges, EncodersWriteThroughTheDescriptorTheyAreGiven) {
    REQUIRE_FFMPEG();
    const std::string real = searchPath("ffmpeg");
    for (const char* ext : {"mp4", "mov", "mkv"}) {
        SCOPED_TRACE(ext);
        std::string dir = scratchDir(), work = scratchDir();
        writeBytes(work + "/a.y4m", clip("25:1", 6));
        writeBytes(work + "/b.y4m", clip("25:1", 6, 'a'));
        std::string out = dir + "/out." + std::string(ext);
        // First the plain run: what ffmpeg was given, and what fd 3 is.
        std::string log = work + "/log";
        std::string ff = fakeFfmpeg(work, "for a; do echo \"arg $a\"; done >" + q(log) +
                                              "\necho \"fd3 $(readlink /proc/self/fd/3)\" >>" +
                                              q(log) + "\nexec " + q(real) + " \"$@\"");
        Shell r = shell("FXHOST_FFMPEG=" + q(ff) + " " + tool() + " join testfadefx --from " +
                        q(work + "/a.y4m") + " --to " + q(work + "/b.y4m") +
                        " --offset 2f --duration 2f -o " + q(out));
        ASSERT_EQ(r.status, 0) << r.err;
        std::string args = readBytes(log);
        EXPECT_NE(args.find("arg file:/dev/fd/3\n"), std::string::npos) << args;
        EXPECT_EQ(args.find("arg " + dir), std::string::npos) << args;
        EXPECT_NE(args.find("fd3 " + dir + "/.fx"), std::string::npos) << args;
        EXPECT_EQ(shellOutput("ffprobe -v error -count_frames -show_entries "
                              "stream=nb_read_frames -of default=nw=1:nk=1 " + q(out)),
                  "8\n");
        // Now with a link planted at the temporary name.
        unlink(out.c_str());
        std::string victim = work + "/private";
        writeBytes(victim, "root only");
        chmod(victim.c_str(), 0600);
        ff = fakeFfmpeg(work, "for f in " + q(dir) + "/.fx*; do rm -f \"$f\"; ln -s " +
                                  q(victim) + " \"$f\"; done\nexec " + q(real) + " \"$@\"");
        r = shell("FXHOST_FFMPEG=" + q(ff) + " " + tool() + " join testfadefx --from " +
                  q(work + "/a.y4m") + " --to " + q(work + "/b.y4m") +
                  " --offset 2f --duration 2f -o " + q(out));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("was replaced while writing"), std::string::npos) << r.err;
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_EQ(readBytes(victim), "root only");
        EXPECT_FALSE(fileExists(out));
    }
}

// Children keep a hang-up ignored when fxhost's was (nohup), take the
// default otherwise, die with their parent even when it is killed, and get
// the one extra descriptor asked for and nothing else of ours.
TEST(FxhostEdges, ChildrenFollowTheirParent) {
    for (bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGHUP ignored" : "SIGHUP default");
        pid_t pid = fork();
        if (pid == 0) {
            signal(SIGHUP, ignored ? SIG_IGN : SIG_DFL);
            cleanupInstall();
            ChildProcess c;
            std::string error;
            if (!childStart({"sh", "-c", "kill -HUP $$; exit 7"}, -1, -1, &c, &error)) _exit(90);
            int st = childWait(&c);
            _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 100 + WTERMSIG(st));
        }
        int st;
        waitpid(pid, &st, 0);
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), ignored ? 7 : 100 + SIGHUP);
    }
    // A parent killed outright takes its child along: the child's end of the
    // pipe closes, which the reader here sees as the end of the stream.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t parent = fork();
    if (parent == 0) {
        close(fds[0]);
        ChildProcess c;
        std::string error;
        if (!childStart({"sleep", "600"}, -1, fds[1], &c, &error)) _exit(90);
        close(fds[1]);
        raise(SIGKILL);
    }
    close(fds[1]);
    int st;
    waitpid(parent, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st));
    struct pollfd p = {fds[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 60000), 1) << "the child outlived its parent";
    char byte;
    EXPECT_EQ(read(fds[0], &byte, 1), 0);
    close(fds[0]);
    // Descriptor 3 as asked; a caller's descriptor without close-on-exec
    // passes on (so /dev/fd/N names work), nothing else does.
    int extra[2], listing[2], null = open("/dev/null", O_RDONLY);
    int callers = fcntl(null, F_DUPFD, 20), ours = fcntl(null, F_DUPFD_CLOEXEC, 30);
    close(null);
    ASSERT_EQ(pipe2(extra, O_CLOEXEC), 0);
    ChildProcess c;
    std::string error;
    ASSERT_TRUE(childStart({"sh", "-c", "echo hi >&3"}, -1, -1, &c, &error, extra[1])) << error;
    close(extra[1]);
    char buf[8] = {};
    EXPECT_EQ(read(extra[0], buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "hi\n");
    EXPECT_TRUE(childFinish(&c, "", &error)) << error;
    close(extra[0]);
    ASSERT_EQ(pipe2(listing, O_CLOEXEC), 0);
    ASSERT_TRUE(childStart({"ls", "/proc/self/fd"}, -1, listing[1], &c, &error, listing[1]))
        << error;
    close(listing[1]);
    std::string names;
    ssize_t n;
    while ((n = read(listing[0], buf, sizeof buf)) > 0) names.append(buf, (size_t)n);
    EXPECT_TRUE(childFinish(&c, "", &error)) << error;
    close(listing[0]);
    // 0 to 3, the one ls reads the folder through, and only descriptors
    // this process holds without close-on-exec (20, and any the test's own
    // caller passed on).
    std::vector<int> seen;
    for (size_t at = 0, nl; (nl = names.find('\n', at)) != std::string::npos; at = nl + 1)
        seen.push_back(atoi(names.c_str() + at));
    for (int fd : {0, 1, 2, 3, 20})
        EXPECT_NE(std::find(seen.begin(), seen.end(), fd), seen.end()) << fd << " in " << names;
    for (int fd : seen) {
        if (fd <= 4) continue;
        int flags = fcntl(fd, F_GETFD);
        EXPECT_TRUE(flags >= 0 && !(flags & FD_CLOEXEC)) << fd << " is not the caller's";
    }
    close(callers);
    close(ours);
}

// A pattern output over a pattern input is refused by its frames, naming
// them as the user's input frames, with or without --overwrite; the files
// stay as they were.
TEST(FxhostEdges, PatternsOverPatternInputsAreRefused) {
    REQUIRE_FFMPEG();
    std::string dir = scratchDir();
    ASSERT_EQ(runShell("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=32x32:rate=25:"
                       "duration=0.4 -f image2 " + q(dir + "/pics-%03d.png")),
              0);
    writeBytes(dir + "/b.y4m", clip("25:1", 4));
    std::string before = readBytes(dir + "/pics-001.png");
    for (const char* extra : {"", " --overwrite"}) {
        SCOPED_TRACE(extra);
        Shell r = shell(tool() + " join testfadefx --fit --from " + q(dir + "/pics-%03d.png") +
                        " --to " + q(dir + "/b.y4m") + " --duration 2f -o " +
                        q(dir + "/pics-%03d.png") + extra);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("is one of your input frames (" + dir + "/pics-%03d.png)"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("earlier run"), std::string::npos) << r.err;
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_EQ(readBytes(dir + "/pics-001.png"), before);
        EXPECT_TRUE(temporaries(dir).empty());
    }
    // A single output named like one of the frames, too.
    Shell r = shell(tool() + " render testfadefx --frames 1 --from " + q(dir + "/pics-%03d.png") +
                    " -o " + q(dir + "/pics-002.png"));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("is one of your input frames"), std::string::npos) << r.err;
}

// --overwrite replaces the earlier run's frames (0, 1, 2, ... as far as
// they go) and removes the ones the new run does not write, naming them;
// names the pattern does not format, or that no run of it left, stay.
TEST(FxhostEdges, OverwriteRemovesOnlyTheEarlierRunsFrames) {
    std::string dir = scratchDir();
    RunResult r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--frames", "5",
                           "-o", dir + "/shot-%04d.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const char* others[] = {"shot-7.png", "shot-20240101.png", "shot-0009.png", "shot- 3.png",
                            "shot-00003.png"};
    for (const char* n : others) writeBytes(dir + "/" + n, n);
    r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--frames", "3", "-o",
                 dir + "/shot-%04d.png"});
    EXPECT_EQ(r.status, 2);  // an existing output, as for every kind
    EXPECT_NE(r.err.find("shot-0000.png: frames of an earlier run"), std::string::npos) << r.err;
    r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--frames", "3", "-o",
                 dir + "/shot-%04d.png", "--overwrite"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("note: removed 2 frames of an earlier run: shot-0003.png, shot-0004.png\n"),
              std::string::npos)
        << r.err;
    std::vector<std::string> want = {"shot- 3.png", "shot-0000.png", "shot-0001.png",
                                     "shot-0002.png", "shot-00003.png", "shot-0009.png",
                                     "shot-20240101.png", "shot-7.png"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(listDir(dir), want);
    for (const char* n : others) EXPECT_EQ(readBytes(dir + "/" + n), n);
}

// Closed standard descriptors are opened on /dev/null first: with standard
// error closed, --progress lines go nowhere rather than into the output;
// with standard output closed, a render that writes a file succeeds. A
// command whose standard output fails reports it only when it wrote there.
TEST(FxhostEdges, ClosedStandardDescriptorsTakeNoFilesNumbers) {
    std::string dir = scratchDir();
    std::string base = tool() + " render testfadefx --frames 4 --progress -y -o ";
    struct Case {
        const char* what;
        std::string redirect;
        int status;
    } cases[] = {
        {"standard error closed", " 2>&-", 0},
        {"standard output closed", " >&-", 0},
        {"standard input closed", " <&-", 0},
        {"standard output full, nothing written there", " >/dev/full", 0},
    };
    std::string reference = dir + "/ref.y4m";
    ASSERT_EQ(runShell(base + q(reference) + " 2>/dev/null"), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = dir + "/out.y4m", work = scratchDir();
        writeBytes(work + "/job.sh", base + q(out) + c.redirect + "\n");
        EXPECT_EQ(runShell("bash " + q(work + "/job.sh")), c.status);
        EXPECT_EQ(readBytes(out), readBytes(reference));
    }
    // A command that writes to standard output still hears of a failure.
    Shell s = shell(tool() + " list >/dev/full");
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(s.err.find("writing to standard output failed"), std::string::npos) << s.err;
}

// Rates, pixel shapes and sizes are bounded where a header is read, and
// nothing divides by a rate that is not one.
TEST(FxhostEdges, HeaderRatesAndShapesAreBounded) {
    struct Case {
        std::string tags;
        bool ok;
        std::string message;
    } cases[] = {
        {"F25:1 A1:1", true, ""},
        {"F1000:1 A0:0", true, ""},
        {"F1:1000 A100:1", true, ""},
        {"F30000:1001 A1:100", true, ""},
        {"F1:0", false, "frame rate F1:0 is outside 1/1000 to 1000 frames a second"},
        {"F0:0", false, "frame rate F0:0 is outside"},
        {"F0:1", false, "frame rate F0:1 is outside"},
        {"F1001:1", false, "frame rate F1001:1 is outside"},
        {"F999999999:1", false, "is outside"},
        {"F1:999999999", false, "is outside"},
        {"F1:1001", false, "is outside"},
        {"F25:1 A1:0", false, "pixel aspect A1:0 is outside 1/100 to 100"},
        {"F25:1 A0:1", false, "pixel aspect A0:1 is outside"},
        {"F25:1 A101:1", false, "pixel aspect A101:1 is outside"},
        {"F25:1 W0", false, "outside 1x1 to 8192x8192"},
        {"F25:1 H8193", false, "outside 1x1 to 8192x8192"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags);
        Y4mInfo info;
        std::string error;
        std::string line = "YUV4MPEG2 W16 H16 " + c.tags;
        EXPECT_EQ(y4mParseHeader(line, &info, &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
        FrameRate r;
        EXPECT_EQ(frameRateParse(c.tags.substr(1, c.tags.find(' ') - 1), &r),
                  c.ok || c.message.find("aspect") != std::string::npos ||
                      c.message.find("8192") != std::string::npos);
    }
    // Rates that are not rates are described, never divided by.
    EXPECT_EQ(frameRateText({1, 0}), "no rate (1/0)");
    EXPECT_EQ(frameRateText({0, 0}), "no rate (0/0)");
    EXPECT_EQ(frameRateText({30000, 1001}), "29.970 fps (30000/1001)");
    // End to end: a B at F1:0 or F0:0 is one line, not a crash.
    std::string dir = scratchDir();
    writeBytes(dir + "/a.y4m", clip("25:1", 4));
    for (const char* rate : {"1:0", "0:0"}) {
        SCOPED_TRACE(rate);
        writeBytes(dir + "/b.y4m", clip(rate, 4));
        Shell r = shell(tool() + " join testfadefx --from " + q(dir + "/a.y4m") + " --to " +
                        q(dir + "/b.y4m") + " --duration 2f -o " + q(dir + "/out.y4m"));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("frame rate F" + std::string(rate) + " is outside"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_FALSE(fileExists(dir + "/out.y4m"));
    }
}

// A conversion by --fit is predicted from B's frames and the rates; one
// that gives far more than that (here a stand-in ffmpeg that never stops)
// ends the run with one line and no output, and one predicted beyond any
// sensible length is refused before it starts.
TEST(FxhostEdges, RunawayConversionsStop) {
    std::string dir = scratchDir(), work = scratchDir();
    writeBytes(work + "/a.y4m", clip("25:1", 4));
    writeBytes(work + "/b.y4m", clip("50:1", 2));
    std::string frame = "FRAME\\n" + std::string(16 * 16 * 2, 'z');
    std::string ff = fakeFfmpeg(work, "printf 'YUV4MPEG2 W16 H16 F25:1 Ip A1:1 C422\\n'\n"
                                      "f=\"" + frame + "\"\nfor ((k = 0; k < 5000; k++)); do "
                                      "printf \"$f\" || exit 0; done");
    Shell r = shell("FXHOST_FFMPEG=" + q(ff) + " " + tool() + " join testfadefx --fit --from " +
                    q(work + "/a.y4m") + " --to " + q(work + "/b.y4m") +
                    " --offset 2f --duration 1f -o " + q(dir + "/out.y4m"));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("gives more than 28 frames where 1 were predicted; stopped"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_TRUE(listDir(dir).empty());
    // A million frames from each of B's at the widest rates: refused at once.
    writeBytes(work + "/a.y4m", clip("1000:1", 4));
    writeBytes(work + "/b.y4m", clip("1:1000", 200));
    r = shell("FXHOST_FFMPEG=" + q(ff) + " " + tool() + " join testfadefx --fit --from " +
              q(work + "/a.y4m") + " --to " + q(work + "/b.y4m") +
              " --offset 2f --duration 1f -o " + q(dir + "/out.y4m"));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("would make 200000000 frames"), std::string::npos) << r.err;
    EXPECT_TRUE(listDir(dir).empty());
}

// Writes three frames into the pattern and commits them, with the hook
// killing the process at its call number `at`.
void commitAndDie(const std::string& pattern, int at) {
    static int dieAt;
    dieAt = at;
    commitHook = [] {
        static int calls = 0;
        if (++calls == dieAt) raise(SIGKILL);
    };
    PngSequence s;
    std::string error;
    uint8_t rgb[4 * 4 * 3];
    bool ok = seqOpen(pattern, true, {}, &s, &error);
    for (int k = 0; ok && k < 3; k++) {
        memset(rgb, 40 * k, sizeof rgb);
        ok = seqWrite(&s, k, rgb, 4, 4, &error);
    }
    ok = ok && seqCommit(&s, &error);
    _exit(ok ? 0 : 1);
}

// A folder that holds only the pattern's frames is replaced in one step: a
// crash just before it leaves the earlier run whole, and after it the
// folder (with its mode) holds the new run alone.
TEST(FxhostEdges, SequenceFoldersAreSwappedWhole) {
    std::string dir = scratchDir() + "/frames";
    ASSERT_EQ(mkdir(dir.c_str(), 0750), 0);
    std::string pattern = dir + "/f-%04d.png";
    RunResult r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--frames", "6",
                           "-o", pattern});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names = listDir(dir), bytes;
    for (const std::string& n : names) bytes.push_back(readBytes(dir + "/" + n));
    pid_t pid = fork();
    if (pid == 0) commitAndDie(pattern, 1);
    int st;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st)) << st;
    EXPECT_EQ(listDir(dir), names);
    for (size_t k = 0; k < names.size(); k++) EXPECT_EQ(readBytes(dir + "/" + names[k]), bytes[k]);
    pid = fork();
    if (pid == 0) commitAndDie(pattern, 99);
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    EXPECT_EQ(listDir(dir), (std::vector<std::string>{"f-0000.png", "f-0001.png", "f-0002.png"}));
    EXPECT_NE(readBytes(dir + "/f-0001.png"), bytes[1]);
    struct stat fs;
    ASSERT_EQ(stat(dir.c_str(), &fs), 0);
    EXPECT_EQ(fs.st_mode & 07777, 0750u);
}

// In a folder that holds other files too, the frames move in one by one.
// A commit cut off by a crash (the hook kills the process after the first
// frame is moved in) leaves a journal. The next run refuses to touch the
// pattern without --overwrite; with it, the cut-off commit is finished
// first, then the new frames replace those.
TEST(FxhostEdges, CutOffSequenceCommitsAreFinished) {
    std::string dir = scratchDir();
    std::string pattern = dir + "/f-%04d.png";
    RunResult r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--frames", "6",
                           "--set", "order=1", "-o", pattern});
    ASSERT_EQ(r.status, 0) << r.err;
    writeBytes(dir + "/notes.txt", "someone's notes");
    std::string second = readBytes(dir + "/f-0001.png");
    pid_t pid = fork();
    if (pid == 0) commitAndDie(pattern, 2);  // after the first frame moved
    int st;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) << st;
    // Mixed for now: the first frame new, the second the earlier run's.
    EXPECT_NE(readBytes(dir + "/f-0000.png"), "");
    EXPECT_EQ(readBytes(dir + "/f-0001.png"), second);
    r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--frames", "2", "-o",
                 pattern});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("an earlier run's commit was cut off"), std::string::npos) << r.err;
    // Finishing it alone: the three new frames, none of the earlier six.
    PngSequence s;
    std::string error;
    ASSERT_TRUE(seqOpen(pattern, true, {}, &s, &error)) << error;
    seqAbandon(&s);
    EXPECT_EQ(listDir(dir), (std::vector<std::string>{"f-0000.png", "f-0001.png", "f-0002.png",
                                                      "notes.txt"}));
    EXPECT_NE(readBytes(dir + "/f-0001.png"), second);
    // And then an ordinary run over them.
    r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--frames", "2", "-o",
                 pattern, "--overwrite"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listDir(dir), (std::vector<std::string>{"f-0000.png", "f-0001.png", "notes.txt"}));
}

// Once the outputs are in place, a signal no longer turns the run into a
// failure, and the outputs stay.
TEST(FxhostEdges, SignalsAfterTheCommitKeepTheSuccess) {
    std::string dir = scratchDir();
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(sig);
        pid_t pid = fork();
        if (pid == 0) {
            cleanupInstall();
            OutFile o;
            std::string error;
            if (!outOpen(dir + "/out.txt", &o, &error)) _exit(90);
            fputs("done", o.file);
            if (!outCommit(&o, &error)) _exit(91);
            cleanupCommitted();
            raise(sig);
            _exit(0);
        }
        int st;
        waitpid(pid, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
        EXPECT_EQ(readBytes(dir + "/out.txt"), "done");
    }
}

// A named pipe at the output name is written into, never replaced by a file.
TEST(FxhostEdges, NamedPipesAreWrittenInto) {
    std::string dir = scratchDir();
    std::string fifo = dir + "/out.y4m", copy = dir + "/copy.y4m";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int status = runShell("cat " + q(fifo) + " >" + q(copy) + " & " + tool() +
                          " render testfadefx --frames 3 -o " + q(fifo) + "; s=$?; wait; exit $s");
    EXPECT_EQ(status, 0);
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    Y4mInfo info;
    EXPECT_EQ(readClip(copy, &info).size(), 3u);
    EXPECT_TRUE(temporaries(dir).empty());
}

// A decoder that dies is reported as such, with its signal, not as a clip
// that ended early.
TEST(FxhostEdges, DecodersThatDieAreNamed) {
    std::string dir = scratchDir(), work = scratchDir();
    writeBytes(work + "/a.y4m", clip("25:1", 3));
    writeBytes(work + "/a.bin", "neither picture nor clip");
    writeBytes(work + "/b.y4m", clip("25:1", 4));
    std::string ff = fakeFfmpeg(work, "cat " + q(work + "/a.y4m") + "; kill -KILL $$");
    Shell r = shell("FXHOST_FFMPEG=" + q(ff) + " " + tool() + " join testfadefx --from " +
                    q(work + "/a.bin") + " --to " + q(work + "/b.y4m") +
                    " --offset 10f --duration 1f -o " + q(dir + "/out.y4m"));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(work + "/a.bin: its decoder died early: ffmpeg was killed by signal 9 "
                                "(SIGKILL)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("past the end"), std::string::npos) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_TRUE(listDir(dir).empty());
}

// An interrupted demo leaves the earlier demo's files as they were: its own
// are made in a private folder and moved in only when all are done.
TEST(FxhostEdges, InterruptedDemosKeepTheEarlierDemo) {
    if (builtPlugins().size() < 2) GTEST_SKIP() << "needs two real plug-ins";
    std::string dir = scratchDir() + "/demo";
    RunResult r = runTool({"demo", "--plugins", FXHOST_PLUGINS, "--frames", "3", "--count", "3",
                           "-o", dir});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names = listDir(dir);
    std::vector<std::string> before;
    for (const std::string& n : names) before.push_back(readBytes(dir + "/" + n));
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0), dup2(null, 1), dup2(null, 2);
        execl(FXHOST_BIN, FXHOST_BIN, "demo", "--plugins", FXHOST_PLUGINS, "--frames", "60",
              "-o", dir.c_str(), (char*)nullptr);
        _exit(127);
    }
    // Under way: the first plug-in's sheet and clip are done, in private.
    bool started = false;
    for (int k = 0; k < 60000 && !started; k++) {
        for (const std::string& n : temporaries(dir))
            if (listDir(dir + "/" + n).size() >= 2) started = true;
        if (!started) usleep(1000);
    }
    ASSERT_TRUE(started) << "the demo never got under way";
    kill(pid, SIGTERM);
    int st;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 128 + SIGTERM) << st;
    EXPECT_EQ(listDir(dir), names);
    for (size_t k = 0; k < names.size(); k++)
        EXPECT_EQ(readBytes(dir + "/" + names[k]), before[k]) << names[k];
}
