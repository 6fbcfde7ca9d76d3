// The host tool's outputs under attack, damage and interrupts: planted
// temporary names, outputs that are inputs, a full disk and signals in the
// middle of a render. Each case checks that the folder holds what it held
// before (or the finished output), byte for byte.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>

#include "host/kit/outfile.h"
#include "tests/test_fxhost_util.h"

namespace {

const std::string testPlugins = FXHOST_TESTPLUGINS;

// Every entry of a folder (hidden ones too) with its bytes, or its link
// target, or "<folder>".
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> m;
    for (const std::string& n : listDir(dir)) {
        std::string p = dir + "/" + n;
        struct stat st;
        lstat(p.c_str(), &st);
        if (S_ISLNK(st.st_mode)) {
            char buf[4096];
            ssize_t k = readlink(p.c_str(), buf, sizeof buf);
            m[n] = "<link " + std::string(buf, k > 0 ? k : 0) + ">";
        } else if (S_ISDIR(st.st_mode)) {
            m[n] = "<folder>";
        } else {
            m[n] = readBytes(p);
        }
    }
    return m;
}

// Starts the tool with the arguments, output to /dev/null; a file size
// limit with SIGXFSZ ignored makes writes fail as on a full disk.
// A memory limit makes allocations fail; standard output and error may go
// to a descriptor and a file.
struct Spawn {
    rlim_t fileLimit = RLIM_INFINITY;
    rlim_t memoryLimit = RLIM_INFINITY;
    int out = -1;
    std::string err;
};

pid_t spawnTool(const std::vector<std::string>& args, const Spawn& how) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(how.out >= 0 ? how.out : null, 1);
        int err = how.err.empty() ? null : open(how.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(err, 2);
        signal(SIGINT, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        if (how.fileLimit != RLIM_INFINITY) {
            struct rlimit rl = {how.fileLimit, how.fileLimit};
            setrlimit(RLIMIT_FSIZE, &rl);
            signal(SIGXFSZ, SIG_IGN);
        }
        if (how.memoryLimit != RLIM_INFINITY) {
            struct rlimit rl = {how.memoryLimit, how.memoryLimit};
            setrlimit(RLIMIT_AS, &rl);
        }
        std::vector<char*> argv = {(char*)FXHOST_BIN};
        for (const std::string& a : args) argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        execv(FXHOST_BIN, argv.data());
        _exit(127);
    }
    return pid;
}

pid_t spawnTool(const std::vector<std::string>& args) { return spawnTool(args, Spawn()); }

int waitStatus(pid_t pid) {
    int st;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
}

// Waits until the run is visibly in the middle of its work: a temporary
// file that has grown, or a temporary folder holding two frames.
bool waitMidRender(const std::string& dir, pid_t pid) {
    for (int k = 0; k < 20000; k++) {
        for (const std::string& n : listDir(dir)) {
            if (n.compare(0, 3, ".fx") != 0) continue;
            std::string p = dir + "/" + n;
            struct stat st;
            if (lstat(p.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode) ? listDir(p).size() >= 2 : st.st_size > 1000000) return true;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
        usleep(1000);
    }
    return false;
}

// SIGINT, SIGTERM and SIGHUP in the middle of a render end it with 128
// plus the signal and leave the folder as it was, including the frames
// of an earlier run under the same PNG pattern.
TEST(FxhostOutput, InterruptedRendersLeaveTheFolderAsItWas) {
    struct Case {
        const char* output;
        int signal;
        bool earlier;  // an earlier run's frames are there (replaced with --overwrite)
    } cases[] = {
        {"clip.y4m", SIGINT, false},      {"clip.y4m", SIGTERM, false},
        {"clip.y4m", SIGHUP, false},      {"f-%04d.png", SIGINT, false},
        {"f-%04d.png", SIGTERM, false},   {"f-%04d.png", SIGINT, true},
        {"f-%04d.png", SIGTERM, true},
    };
    for (const Case& c : cases) {
        std::string dir = scratchDir();
        std::string out = dir + "/" + c.output;
        if (c.earlier) {
            RunResult r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--frames",
                                   "3", "--set", "order=1", "-o", out});
            ASSERT_EQ(r.status, 0) << r.err;
        }
        writeBytes(dir + "/clip.y4m.part1234", "someone else's file");
        std::map<std::string, std::string> before = snapshot(dir);
        pid_t pid = spawnTool({"render", "testfadefx", "--plugins", testPlugins, "--frames",
                               "100000", "--overwrite", "-o", out});
        ASSERT_TRUE(waitMidRender(dir, pid)) << c.output << ": never got under way";
        kill(pid, c.signal);
        EXPECT_EQ(waitStatus(pid), 128 + c.signal) << c.output << " signal " << c.signal;
        EXPECT_EQ(snapshot(dir), before) << c.output << " signal " << c.signal;
    }
}

// Temporary names come from here in the attack cases: first the planted
// name, then fresh random ones.
std::string plantedName;
std::string (*randomNames)(const std::string&) = nullptr;
std::string plantedFirst(const std::string& folder) {
    std::string n = plantedName;
    plantedName.clear();
    return n.empty() ? randomNames(folder) : n;
}

// Output attacks. Something planted at the temporary name that the tool
// will try first (a link to a private file, another user's file, a folder)
// is never opened or followed, and the output is still written; an output
// that is an input, directly, through a link or as a pattern's frame, is
// refused with one line naming both.
TEST(FxhostOutput, PlantedTemporaryNamesAreNeverFollowed) {
    std::string dir = scratchDir(), priv = scratchDir();
    std::string secret = priv + "/secret";
    writeBytes(secret, "private");
    randomNames = outNameSource;
    outNameSource = plantedFirst;
    struct Plant {
        const char* what;
        std::function<void(const std::string&)> make;
    } plants[] = {
        {"link", [&](const std::string& p) { ASSERT_EQ(symlink(secret.c_str(), p.c_str()), 0); }},
        {"file", [&](const std::string& p) { writeBytes(p, "another user's"); }},
        {"folder", [&](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0777), 0); }},
    };
    std::vector<uint8_t> rgb(3 * 4 * 2, 200);
    for (const Plant& pl : plants) {
        for (int kind = 0; kind < 3; kind++) {  // a file, a PNG picture, a PNG sequence
            std::string planted = dir + "/.fxplanted" + std::to_string(kind) + pl.what;
            pl.make(planted);
            std::map<std::string, std::string> before = snapshot(dir);
            plantedName = planted;
            std::string error, target;
            if (kind == 0) {
                target = dir + "/out.y4m";
                OutFile f;
                ASSERT_TRUE(outOpen(target, &f, &error)) << error;
                fputs("clip", f.file);
                ASSERT_TRUE(outCommit(&f, &error)) << error;
                EXPECT_EQ(readBytes(target), "clip") << pl.what;
            } else if (kind == 1) {
                target = dir + "/one.png";
                ASSERT_TRUE(writePngFile(target, rgb.data(), 4, 2, &error)) << error;
            } else {
                target = dir + "/s-0000.png";
                PngSequence seq;
                ASSERT_TRUE(seqOpen(dir + "/s-%04d.png", true, {}, &seq, &error)) << error;
                ASSERT_TRUE(seqWrite(&seq, 0, rgb.data(), 4, 2, &error)) << error;
                ASSERT_TRUE(seqCommit(&seq, &error)) << error;
            }
            EXPECT_TRUE(plantedName.empty()) << pl.what << ": the planted name was not tried";
            std::map<std::string, std::string> after = snapshot(dir);
            EXPECT_EQ(after[planted.substr(dir.size() + 1)], before[planted.substr(dir.size() + 1)])
                << pl.what << " " << kind;
            after.erase(target.substr(dir.size() + 1));
            before.erase(target.substr(dir.size() + 1));
            EXPECT_EQ(after, before) << pl.what << " " << kind << ": stray files";
            EXPECT_EQ(readBytes(secret), "private") << pl.what << " " << kind;
            struct stat st;
            ASSERT_EQ(lstat(target.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << pl.what << " " << kind;
            // Mode 0666 less the umask, like any new file.
            mode_t mask = umask(0);
            umask(mask);
            EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << pl.what << " " << kind;
        }
    }
    outNameSource = randomNames;
    EXPECT_EQ(listDir(priv), std::vector<std::string>{"secret"});
}

TEST(FxhostOutput, OutputsThatAreInputsAreRefused) {
    std::string dir = scratchDir(), priv = scratchDir();
    RunResult r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--frames", "2",
                           "-o", dir + "/a.y4m"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--frames", "2", "-o",
                 dir + "/f-%04d.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string a = dir + "/a.y4m", frame = dir + "/f-0001.png";
    ASSERT_EQ(symlink(a.c_str(), (dir + "/link.y4m").c_str()), 0);
    ASSERT_EQ(symlink(frame.c_str(), (dir + "/link.png").c_str()), 0);
    std::string secret = priv + "/secret.y4m";
    writeBytes(secret, "private");
    ASSERT_EQ(symlink(secret.c_str(), (dir + "/tolink.y4m").c_str()), 0);
    const std::string P = "--plugins", T = testPlugins;
    struct Case {
        std::vector<std::string> args;
        std::string message;  // empty: written safely
    } cases[] = {
        {{"render", "testfadefx", P, T, "--from", a, "-o", a}, a + " is the same file as the input " + a},
        {{"render", "testfadefx", P, T, "--to", a, "-o", dir + "/link.y4m"},
         "link.y4m is the same file as the input " + a},
        {{"render", "testfadefx", P, T, "--from", dir + "/link.y4m", "-o", a},
         "is the same file as the input " + dir + "/link.y4m"},
        {{"render", "testfadefx", P, T, "--from", frame, "--overwrite", "-o",
          dir + "/f-%04d.png"},
         frame + " is the same file as the input " + frame},
        {{"render", "testfadefx", P, T, "--to", dir + "/link.png", "--frames", "1", "-o",
          dir + "/f-%04d.png", "--overwrite"},
         "f-0001.png is the same file as the input " + dir + "/link.png"},
        {{"sheet", "testfadefx", P, T, "--from", frame, "-o", dir + "/link.png"},
         "link.png is the same file as the input " + frame},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> before = snapshot(dir);
        r = runTool(c.args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(snapshot(dir), before) << c.message;
    }
    // An output that is a link to somewhere else: the link is replaced,
    // what it pointed to stays as it was.
    r = runTool({"render", "testfadefx", P, T, "--frames", "2", "-o", dir + "/tolink.y4m", "-y"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readBytes(secret), "private");
    struct stat st;
    ASSERT_EQ(lstat((dir + "/tolink.y4m").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The temporary name is short, so the longest valid name still works.
    std::string longest = dir + "/" + std::string(251, 'x') + ".y4m";
    r = runTool({"render", "testfadefx", P, T, "--frames", "2", "-o", longest});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fileExists(longest));
}

// A PNG sequence over an earlier run's frames is moved in only when all of
// it is written: a write that fails part-way (the file size limit stands
// in for a full disk) or a failed input leaves every earlier frame as it
// was, and says why. A good run with --overwrite replaces them all and
// removes the earlier run's extra frames.
TEST(FxhostOutput, FailedSequencesKeepTheEarlierFrames) {
    std::string dir = scratchDir();
    // Frame sizes grow along the run: from a flat B to a noisy A.
    std::string noise;
    for (int k = 0; k < 160 * 96 * 3; k++) noise += (char)((k * 7919 + k / 3 * 104729) % 251);
    std::vector<uint8_t> rows(noise.begin(), noise.end());
    writeTestPng(dir + "/noise.png", 160, 96, 2, 8, rows);
    std::vector<uint8_t> flat(160 * 96 * 3, 90);
    writeTestPng(dir + "/flat.png", 160, 96, 2, 8, flat);
    std::string earlier = dir + "/run";
    ASSERT_EQ(mkdir(earlier.c_str(), 0777), 0);
    std::vector<std::string> args = {"render", "testfadefx", "--plugins", testPlugins,
                                     "--from", dir + "/noise.png", "--to", dir + "/flat.png",
                                     "--set", "order=1", "--frames", "6", "-o"};
    std::vector<std::string> sizing = args;
    sizing.push_back(dir + "/size-%d.png");
    RunResult r = runTool(sizing);
    ASSERT_EQ(r.status, 0) << r.err;
    off_t sizes[6];
    for (int k = 0; k < 6; k++) sizes[k] = (off_t)readBytes(dir + "/size-" + std::to_string(k) + ".png").size();
    ASSERT_LT(sizes[1], sizes[3]) << "the fixture's frames do not grow";
    // The earlier run: eight frames of another transition.
    r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--frames", "8", "-o",
                 earlier + "/f-%03d.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> before = snapshot(earlier);
    std::vector<std::string> run = args;
    run.insert(run.end(), {earlier + "/f-%03d.png", "--overwrite"});

    Spawn limited;
    limited.fileLimit = (rlim_t)std::max(sizes[0], sizes[1]);
    pid_t pid = spawnTool(run, limited);
    EXPECT_EQ(waitStatus(pid), 1);
    EXPECT_EQ(snapshot(earlier), before) << "a full disk part-way";
    std::vector<std::string> quoted = run;
    quoted.push_back("--quiet");
    std::string cmd = "ulimit -f " + std::to_string(std::max(sizes[0], sizes[1]) / 512) +
                      "; trap '' XFSZ; '" + std::string(FXHOST_BIN) + "'";
    for (const std::string& a : quoted) cmd += " '" + a + "'";
    cmd += " 2>" + dir + "/err.txt";
    EXPECT_EQ(runShell(cmd), 1);
    EXPECT_NE(readBytes(dir + "/err.txt").find("File too large"), std::string::npos)
        << readBytes(dir + "/err.txt");
    EXPECT_EQ(snapshot(earlier), before);

    // An input cut short at its third frame.
    std::string frame = "FRAME\n" + std::string(160 * 96 * 2, '\x50');
    writeBytes(dir + "/cut.y4m", "YUV4MPEG2 W160 H96 C422\n" + frame + frame + frame.substr(0, 9));
    std::vector<std::string> cut = run;
    cut[5] = dir + "/cut.y4m";
    r = runTool(cut);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("frame 2: truncated"), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(earlier), before);

    // Without --overwrite the earlier run is named and kept: a usage error.
    run.pop_back();
    r = runTool(run);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(earlier + "/f-000.png: frames of an earlier run"), std::string::npos)
        << r.err;
    EXPECT_EQ(snapshot(earlier), before);

    // With it, the six new frames replace the eight old ones.
    run.push_back("--overwrite");
    r = runTool(run);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names = listDir(earlier);
    ASSERT_EQ(names.size(), 6u);
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(readBytes(earlier + "/" + names[k]),
                  readBytes(dir + "/size-" + std::to_string(k) + ".png"))
            << names[k];
}

// A reader that goes away ends the run quietly with 141, whatever it was
// writing to standard output, and nothing is left behind.
TEST(FxhostOutput, ClosedPipeEndsTheRunQuietly) {
    std::string dir = scratchDir();
    int fd[2];
    ASSERT_EQ(pipe2(fd, O_CLOEXEC), 0);  // the child keeps only its end
    Spawn how;
    how.out = fd[1];
    how.err = dir + "/err.txt";
    pid_t pid = spawnTool({"render", "testfadefx", "--plugins", testPlugins, "--frames", "100000",
                           "-o", "-"},
                          how);
    close(fd[1]);
    char buf[4096];
    size_t got = 0;
    while (got < 2000000) {
        ssize_t n = read(fd[0], buf, sizeof buf);
        ASSERT_GT(n, 0);
        got += (size_t)n;
    }
    close(fd[0]);
    EXPECT_EQ(waitStatus(pid), 141);
    EXPECT_EQ(readBytes(how.err), "");
    EXPECT_EQ(listDir(dir), std::vector<std::string>{"err.txt"});
}

// Whatever the memory limit, a render either completes or fails with one
// line, and leaves no temporary file or folder behind; some limit in the
// range makes it run out of memory in the middle of its work. Not in the
// sanitized build: AddressSanitizer's shadow memory does not fit under a
// memory limit, and the plain build runs it.
#if !defined(__SANITIZE_ADDRESS__)
TEST(FxhostOutput, OutOfMemoryLeavesNothingBehind) {
    std::string dir = scratchDir();
    const int w = 2048, h = 2048;
    std::string frame = "FRAME\n" + std::string((size_t)w * h * 2, '\x60');
    std::string clip = dir + "/big.y4m";
    writeBytes(clip, "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " C422\n" +
                         frame + frame);
    std::map<std::string, std::string> before = snapshot(dir);
    int outOfMemory = 0;
    for (rlim_t mb = 26; mb <= 50; mb += 6) {
        for (const char* out : {"/o.y4m", "/o-%d.png"}) {
            Spawn how;
            how.memoryLimit = mb << 20;
            how.err = scratchDir() + "/err.txt";
            pid_t pid = spawnTool({"render", "testfadefx", "--plugins", testPlugins, "--from",
                                   clip, "--to", clip, "--frames", "2", "-o", dir + out},
                                  how);
            int status = waitStatus(pid);
            std::string err = readBytes(how.err);
            std::map<std::string, std::string> after = snapshot(dir);
            if (status == 0) {
                for (auto& e : before) EXPECT_EQ(after[e.first], e.second);
                for (auto it = after.begin(); it != after.end();)
                    it = before.count(it->first) ? std::next(it) : after.erase(it);
            } else {
                EXPECT_EQ(status, 1) << mb << " MB " << out << ": " << err;
                EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
                outOfMemory += err.find("out of memory") != std::string::npos;
            }
            EXPECT_EQ(after, before) << mb << " MB " << out << ": " << err;
            for (const std::string& n : listDir(dir))
                if (!before.count(n)) unlink((dir + "/" + n).c_str());
        }
    }
    EXPECT_GT(outOfMemory, 0);
}
#endif

// Two runs into one pattern at the same time: the first to finish moves
// its frames in, the second finds them there and fails, so the folder
// never holds a mix of the two.
TEST(FxhostOutput, TwoRunsIntoOnePatternNeverMix) {
    std::string dir = scratchDir();
    std::vector<uint8_t> one(3 * 4 * 2, 10), two(3 * 4 * 2, 250);
    PngSequence a, b;
    std::string error;
    ASSERT_TRUE(seqOpen(dir + "/f-%d.png", false, {}, &a, &error)) << error;
    ASSERT_TRUE(seqOpen(dir + "/f-%d.png", false, {}, &b, &error)) << error;
    for (int k = 0; k < 3; k++) {
        ASSERT_TRUE(seqWrite(&a, k, one.data(), 4, 2, &error)) << error;
        ASSERT_TRUE(seqWrite(&b, k, two.data(), 4, 2, &error)) << error;
    }
    ASSERT_TRUE(seqCommit(&a, &error)) << error;
    std::map<std::string, std::string> first = snapshot(dir);
    if (b.temp.compare(0, dir.size() + 1, dir + "/") == 0)
        first.erase(b.temp.substr(dir.size() + 1));  // the second run's own folder goes
    EXPECT_FALSE(seqCommit(&b, &error));
    EXPECT_NE(error.find("f-0.png: frames of an earlier run"), std::string::npos) << error;
    EXPECT_EQ(snapshot(dir), first);
    EXPECT_EQ(listDir(dir), (std::vector<std::string>{"f-0.png", "f-1.png", "f-2.png"}));
}

}  // namespace
