// join --copy: which keyframes may start a copied stretch, the stretches
// chosen, and whole joins whose untouched frames and packets are the
// sources' own.
#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "host/kit/copyplan.h"
#include "tests/test_fxhost_util.h"

namespace {

// "0K 3 1 2": packets in decode order, pts and K for a keyframe, ? for no pts.
std::vector<CopyPacket> packets(const std::string& text) {
    std::vector<CopyPacket> v;
    std::istringstream in(text);
    std::string w;
    while (in >> w) {
        CopyPacket p;
        p.key = w.back() == 'K';
        p.pts = w[0] == '?' ? INT64_MIN : atoll(w.c_str());
        v.push_back(p);
    }
    return v;
}

TEST(CopyStarts, KeyframesThatCanStartAStretch) {
    struct Case {
        const char* packets;
        std::vector<long> starts;
    } cases[] = {
        {"0K 1 2 3K 4 5", {0, 3}},                  // no reordering
        {"0K 3 1 2 4K 7 5 6 8K", {0, 4, 8}},        // B-frames, closed GOPs
        {"0K 3 1 2 7K 5 4 6 8", {0}},               // open GOP: 4-6 lead 7
        {"0K 6 2 1 3 5K 7", {0}},                   // 6, before 5 in decode order, is shown after it
        {"0K 1 ? 3K 4", {}},                        // a packet with no time: no order known
        {"1 0K 2K 3", {2}},                         // 0 is shown before 1 that precedes it
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packets);
        EXPECT_EQ(copyStarts(packets(c.packets)), c.starts);
    }
}

CopyStream stream(const std::string& name, const std::string& pk) {
    CopyStream s;
    s.path = name;
    s.packets = packets(pk);
    s.starts = copyStarts(s.packets);
    return s;
}

TEST(CopyPlan, TheWindowRunsFromKeyframeToKeyframe) {
    CopyStream a = stream("a", "0K 1 2 3 4K 5 6 7 8K 9"), b = stream("b", "0K 1 2 3K 4 5 6K 7");
    struct Case {
        long offset, duration, headEnd, tailFrom;
    } cases[] = {
        {5, 2, 4, 3},  // A cut at 4, B copied from 3
        {4, 3, 4, 3},  // the transition starts on a keyframe: nothing of A re-encoded
        {8, 2, 8, 3},  // the transition ends A
        {3, 4, 0, 6},  // no keyframe of A after 0 before the offset
        {2, 7, 0, 8},  // no keyframe of B after the transition: B re-encoded to its end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.duration));
        CopyPlan p;
        std::string error;
        ASSERT_TRUE(copyPlanMake(a, b, c.offset, c.duration, &p, &error)) << error;
        EXPECT_EQ(p.headEnd, c.headEnd);
        EXPECT_EQ(p.tailFrom, c.tailFrom);
        EXPECT_EQ(p.total(), c.offset + 8);
    }
    CopyPlan p;
    std::string error;
    EXPECT_FALSE(copyPlanMake(a, b, 9, 2, &p, &error));  // past A's end
    EXPECT_FALSE(copyPlanMake(a, b, 0, 9, &p, &error));  // longer than B
    EXPECT_NE(error.find("does not fit"), std::string::npos);
}

std::string q(const std::string& s) { return "'" + s + "'"; }
std::string tool() {
    return q(FXHOST_BIN) + " join testfadefx --plugins " + q(FXHOST_TESTPLUGINS);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        if (!l.empty() && l[0] != '#') v.push_back(l);
    return v;
}
// The checksum of each decoded frame, in order.
std::vector<std::string> frameSums(const std::string& path) {
    std::vector<std::string> v;
    for (const std::string& l :
         lines(shellOutput("ffmpeg -nostdin -v error -i " + q(path) + " -map 0:v:0 -f framemd5 -")))
        v.push_back(l.substr(l.rfind(',') + 1));
    return v;
}
// Each video packet as "K"/"_" and its checksum, in decode order.
std::vector<std::string> packetSums(const std::string& path) {
    return lines(shellOutput("ffprobe -v error -select_streams v:0 -show_packets -show_data_hash "
                             "md5 -show_entries packet=flags,data_hash -of csv=p=0 " + q(path)));
}

TEST(JoinCopy, UntouchedFramesAndPacketsAreTheSources) {
    REQUIRE_FFMPEG();
    std::string dir = scratchDir();
    struct Case {
        const char* ext;
        const char* video;
        const char* audio;
    } cases[] = {
        {"mp4", "-c:v libx264 -g 25 -pix_fmt yuv420p", "-c:a aac"},
        {"mkv", "-c:v libx265 -x265-params log-level=error:keyint=25:open-gop=0 -pix_fmt yuv420p",
         "-c:a libopus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        std::string a = dir + "/a." + c.ext, b = dir + "/b." + c.ext, out = dir + "/out." + c.ext;
        for (const std::string& m : {"testsrc2 440 " + a, "testsrc 660 " + b}) {
            std::istringstream in(m);
            std::string src, tone, path;
            in >> src >> tone >> path;
            ASSERT_EQ(runShell("ffmpeg -nostdin -v error -f lavfi -i " + src +
                               "=s=160x96:r=25:d=4 -f lavfi -i sine=f=" + tone + ":d=4 " +
                               c.video + " " + c.audio + " -y " + q(path)),
                      0);
        }
        // Keyframes at 0, 25, 50, 75: A copied to 50, B from 25.
        std::string args = " --from " + q(a) + " --to " + q(b) + " --offset 55f --duration 1 --copy";
        std::string dry = shellOutput(tool() + args + " --dry-run");
        EXPECT_NE(dry.find("frames 0-49 (50): A's packets"), std::string::npos) << dry;
        EXPECT_NE(dry.find("frames 50-79 (30)"), std::string::npos) << dry;
        EXPECT_NE(dry.find("frames 80-154 (75): B's packets from its frame 25"),
                  std::string::npos) << dry;
        ASSERT_EQ(runShell(tool() + args + " -q -o " + q(out)), 0);
        EXPECT_EQ(shellOutput("ffmpeg -nostdin -v warning -i " + q(out) + " -f null - 2>&1"), "");
        EXPECT_EQ(shellOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                              "stream=nb_read_frames -of csv=p=0 " + q(out)),
                  "155\n");
        double seconds = atof(shellOutput("ffprobe -v error -show_entries format=duration "
                                          "-of csv=p=0 " + q(out)).c_str());
        EXPECT_NEAR(seconds, 6.2, 0.05);
        // The audio: A's, the cross-fade, B's, as long as the pictures.
        double audio = atof(shellOutput("ffprobe -v error -select_streams a:0 -show_entries "
                                        "packet=pts_time,duration_time -of csv=p=0 " + q(out) +
                                        " | grep , | tail -n 1 | awk -F, '{print $1 + $2}'").c_str());
        EXPECT_NEAR(audio, 6.2, 0.05);
        std::vector<std::string> fo = frameSums(out), fa = frameSums(a), fb = frameSums(b);
        ASSERT_EQ(fo.size(), 155u);
        ASSERT_EQ(fa.size(), 100u);
        ASSERT_EQ(fb.size(), 100u);
        for (int k = 0; k < 50; k++) EXPECT_EQ(fo[k], fa[k]) << "frame " << k;
        for (int k = 80; k < 155; k++) EXPECT_EQ(fo[k], fb[k - 55]) << "frame " << k;
        // Packets: byte for byte, but for B's first keyframe, which carries
        // B's parameter sets in the stream after the window's.
        std::vector<std::string> po = packetSums(out), pa = packetSums(a), pb = packetSums(b);
        ASSERT_EQ(po.size(), 155u);
        int keysDiffer = 0;
        for (int k = 0; k < 155; k++) {
            if (k >= 50 && k < 80) continue;
            const std::string& src = k < 50 ? pa[k] : pb[k - 55];
            if (src[0] == 'K') keysDiffer += po[k] != src;
            else EXPECT_EQ(po[k], src) << "packet " << k;
        }
        EXPECT_LE(keysDiffer, 1);  // B's first, which carries its parameter sets
        // The window holds the full join's pictures, each in its place: a
        // picture one frame off is far below the two encodes' difference.
        std::string full = dir + "/full." + c.ext;
        ASSERT_EQ(runShell(tool() + " --from " + q(a) + " --to " + q(b) +
                           " --offset 55f --duration 1 -q -o " + q(full)),
                  0);
        double worst = 1e9;
        // Picture by picture: the full join keeps a Matroska source's video
        // start (7 ms behind Opus's pre-skip), the copy starts it at 0.
        std::vector<std::string> psnr = lines(shellOutput("ffmpeg -nostdin -v error -i " + q(out) + " -i " + q(full) +
                               " -lavfi '[0:v]setpts=PTS-STARTPTS[x];[1:v]setpts=PTS-STARTPTS[y];"
                               "[x][y]psnr=stats_file=-' -f null - | "
                               "sed -n 's/.*psnr_avg:\\([0-9.]*\\).*/\\1/p'"));
        EXPECT_EQ(psnr.size(), 155u);
        for (const std::string& l : psnr)
            worst = std::min(worst, atof(l.c_str()));
        EXPECT_GT(worst, 27.0);
    }
}

TEST(JoinCopy, RulesRefuseInOneLineAndAutoEncodesAll) {
    REQUIRE_FFMPEG();
    std::string dir = scratchDir();
    const std::string ff = "ffmpeg -nostdin -v error -f lavfi -i testsrc2=r=25:d=2:s=";
    ASSERT_EQ(runShell(ff + "160x96 -c:v libx264 -y " + q(dir + "/a.mp4")), 0);
    ASSERT_EQ(runShell(ff + "128x96 -c:v libx264 -y " + q(dir + "/small.mp4")), 0);
    ASSERT_EQ(runShell(ff + "160x96 -c:v mpeg4 -y " + q(dir + "/m4.mp4")), 0);
    ASSERT_EQ(runShell(ff + "160x96 -c:v libx264 -y " + q(dir + "/a.avi")), 0);
    struct Case {
        const char* to;
        const char* words;
    } cases[] = {
        {"small.mp4", "differ in size (" },
        {"m4.mp4", "is mpeg4 video; packets are copied for H.264 and HEVC only"},
        {"a.avi", "is avi; packets are copied from mp4, mov and mkv only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        RunResult r = runTool({"--plugins", FXHOST_TESTPLUGINS, "join", "testfadefx", "--from",
                               dir + "/a.mp4", "--to", dir + "/" + c.to, "--duration", "0.4",
                               "--copy", "-o", dir + "/out.mp4"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("--copy: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fileExists(dir + "/out.mp4"));
    }
    // auto: the rule that fails as a note, then the full encode.
    RunResult r = runTool({"--plugins", FXHOST_TESTPLUGINS, "join", "testfadefx", "--from",
                           dir + "/a.mp4", "--to", dir + "/m4.mp4", "--duration", "0.4",
                           "--copy=auto", "-o", dir + "/auto.mp4"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("--copy=auto: " + dir + "/m4.mp4 is mpeg4 video"), std::string::npos)
        << r.err;
    EXPECT_EQ(shellOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=nb_read_frames -of csv=p=0 " + q(dir + "/auto.mp4")),
              "90\n");  // 40 of A, then all 50 of B
    // Usage errors.
    for (std::vector<std::string> extra :
         {std::vector<std::string>{"--dry-run"}, {"--copy=sometimes"}, {"--copy", "--codec", "libx264"}}) {
        std::vector<std::string> args = {"--plugins", FXHOST_TESTPLUGINS, "join", "testfadefx",
                                         "--from", dir + "/a.mp4", "--to", dir + "/a.mp4",
                                         "-o", dir + "/u.mp4"};
        args.insert(args.end(), extra.begin(), extra.end());
        RunResult u = runTool(args);
        EXPECT_EQ(u.status, 2) << extra[0] << ": " << u.err;
    }
}

}  // namespace
