// join --copy: which keyframes may start a copied stretch, the stretches
// chosen, and whole joins whose untouched frames and packets are the
// sources' own.
#include <gtest/gtest.h>
#include <stdint.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/fxhost/copyrun.h"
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

// Stretches as "c1:0-5 w1:5-8,2:0-3": c for copied, w for a window, the
// items (from 1) with their frames, each with its output frames after @.
std::string stretchesText(const std::vector<CopyStretch>& v, const std::vector<CopyItem>& items) {
    std::string t;
    for (const CopyStretch& s : v) {
        t += std::string(t.empty() ? "" : " ") + (s.copy ? "c" : "w");
        for (size_t k = s.first; k <= s.last; k++) {
            long f, e;
            copyStretchPiece(s, items, k, &f, &e);
            t += (k > s.first ? "," : "") + std::to_string(k + 1) + ":" + std::to_string(f) +
                 "-" + std::to_string(e);
        }
        t += "@" + std::to_string(s.outFrom) + "-" + std::to_string(s.outTo);
    }
    return t;
}

TEST(CopyPlan, EachCutHasItsWindowAndWindowsThatWouldOverlapAreOne) {
    // Starts every 4 frames (0, 4, 8, 12), 16 frames each.
    CopyStream g = stream("g", "0K 1 2 3 4K 5 6 7 8K 9 10 11 12K 13 14 15");
    struct Case {
        const char* what;
        std::vector<std::pair<long, long>> items;  // in, length
        std::vector<long> cuts;
        const char* want;
    } cases[] = {
        {"two transitions, a window each", {{0, 16}, {0, 16}, {0, 16}}, {2, 3},
         "c1:0-12@0-12 w1:12-16,2:0-4@12-18 c2:4-12@18-26 w2:12-16,3:0-4@26-31 c3:4-16@31-43"},
        {"a transition ending on a start: the window ends there",
         {{0, 16}, {0, 16}}, {4}, "c1:0-12@0-12 w1:12-16,2:0-4@12-16 c2:4-16@16-28"},
        {"an item with no start between its cuts: one window over both",
         {{0, 16}, {5, 6}, {0, 16}}, {2, 2},
         "c1:0-12@0-12 w1:12-16,2:5-11,3:0-4@12-22 c3:4-16@22-34"},
        {"in and out points off the starts: windows at both ends",
         {{2, 8}, {1, 13}}, {2}, "w1:2-4@0-2 c1:4-8@2-6 w1:8-10,2:1-4@6-9 c2:4-12@9-17 "
                                  "w2:12-14@17-19"},
        {"a plain cut between starts: nothing encoded", {{0, 8}, {4, 12}}, {0},
         "c1:0-8@0-8 c2:4-16@8-20"},
        {"a plain cut off a start: A's last frames encoded alone", {{0, 10}, {0, 16}}, {0},
         "c1:0-8@0-8 w1:8-10@8-10 c2:0-16@10-26"},
        {"a plain cut into B off a start: B's first frames encoded alone", {{0, 16}, {2, 14}},
         {0}, "c1:0-16@0-16 w2:2-4@16-18 c2:4-16@18-30"},
        {"one item", {{0, 16}}, {}, "c1:0-16@0-16"},
        {"nothing to copy", {{1, 6}}, {}, "w1:1-7@0-6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CopyItem> items;
        for (const auto& it : c.items) {
            CopyItem i;
            i.stream = &g;
            i.in = it.first, i.length = it.second;
            items.push_back(i);
        }
        std::vector<CopyStretch> v = copyStretches(items, c.cuts);
        EXPECT_EQ(stretchesText(v, items), c.want);
        // The stretches tile the programme.
        long total = 0;
        for (size_t k = 0; k < items.size(); k++)
            total += items[k].length - (k ? c.cuts[k - 1] : 0);
        ASSERT_FALSE(v.empty());
        EXPECT_EQ(v.back().outTo, total);
        for (size_t k = 1; k < v.size(); k++) EXPECT_EQ(v[k].outFrom, v[k - 1].outTo);
    }
}

// Samples of a programme at 48 kHz, 1024-sample frames, priming one
// frame: B at 105 frames, a one-second cross-fade, four seconds of B.
TEST(CopyAudioPlan, PacketsOnTheGridOutsideTheCrossFade) {
    const long long f = 1024, startB = 105 * f;
    struct Case {
        const char* what;
        long packetsA;
        long long startB, lengthB, lead;
        bool copy;
        long head;
        bool copiesB;
    } cases[] = {
        {"on the grid", 200, startB, 192000, 2 * f, true, 104, true},
        {"128 samples off", 200, startB + 128, 192000, 2 * f, true, 104, false},
        {"B's audio ends before its pictures", 200, startB, 320000, 2 * f, true, 104, false},
        {"an eased fade's second before", 200, startB, 192000, 2 * f + 48000, true, 57, true},
        {"A's audio shorter than its head", 50, startB, 192000, 2 * f, true, 49, true},
        {"the cross-fade at A's start", 200, 3000, 192000, 2 * f, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        long long fadeEnd = c.startB + 48000;
        CopyAudioPlan p = copyAudioPlanMake(f, c.packetsA, f, 200, f, c.startB, c.lengthB,
                                            fadeEnd, c.lead, (int)f);
        ASSERT_EQ(p.copy, c.copy);
        EXPECT_EQ(p.length, c.startB + c.lengthB);
        if (!c.copy) continue;
        EXPECT_EQ(p.headPackets, c.head);
        // A's packets end where the encoded stretch starts, with its
        // encoder's two frames of the programme before it.
        EXPECT_EQ(p.encodeFrom, c.head * f - f);
        EXPECT_LE(p.encodeFrom, c.startB - c.lead);
        EXPECT_GE(p.encodeFrom, 2 * f);
        EXPECT_EQ(p.tailTo > p.tailFrom, c.copiesB);
        if (c.copiesB) {
            // B's first copied packet starts where the stretch ends, two
            // frames or more after the cross-fade, on the stretch's grid.
            EXPECT_EQ(p.encodeTo, c.startB + p.tailFrom * f - f);
            EXPECT_GE(p.encodeTo, fadeEnd + 2 * f);
            EXPECT_EQ((p.encodeTo - p.encodeFrom) % f, 0);
        } else {
            EXPECT_EQ(p.encodeTo, p.length);
        }
        // The packets hold the programme to its end, the last one partly.
        long long held = p.packets((int)f) * f - f;
        EXPECT_GE(held, p.length);
        EXPECT_LT(held - f, p.length);
    }
}

TEST(CopyAudioPlan, PacketsAreCopiedForEvenAacFramesInMp4Only) {
    auto side = [](const char* name) {
        CopyStream s;
        s.path = name;
        s.container = "mp4";
        s.hasAudio = true;
        s.audioCodec = "aac";
        s.audioProfile = "LC";
        s.audioRate = 48000;
        s.audioChannels = 2;
        s.audioTimeBase = "1/48000";
        for (long k = 0; k < 10; k++) s.audioPackets.push_back({k * 1024 - 1024, 1024});
        s.audioPackets.back().duration = 300;
        return s;
    };
    struct Case {
        const char* broken;
        const char* muxer;
        const char* rule;  // a piece of the line; "" when the packets can be copied
    } cases[] = {
        {"", "mp4", ""},
        {"", "matroska", "Matroska keeps times in milliseconds"},
        {"container", "mp4", "Matroska"},
        {"codec", "mp4", "b's audio is opus; audio packets are copied for AAC LC only"},
        {"profile", "mp4", "b's audio is aac HE-AAC"},
        {"timebase", "mp4", "b's audio times are not in samples"},
        {"start", "mp4", "b's audio does not start with its pictures"},
        {"gap", "mp4", "b's audio packets are not one frame each"},
        {"short", "mp4", "b's audio packets are not one frame each"},
        {"rate", "mp4", "differ in sample rate or channels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broken);
        CopyStream a = side("a"), b = side("b");
        std::string w = c.broken;
        if (w == "container") b.container = "mkv";
        if (w == "codec") b.audioCodec = "opus", b.audioProfile = "unknown";
        if (w == "profile") b.audioProfile = "HE-AAC";
        if (w == "timebase") b.audioTimeBase = "1/90000";
        if (w == "start") b.audioStart = 0.1;
        if (w == "gap") b.audioPackets[5].pts += 1024;
        if (w == "short") b.audioPackets[5].duration = 512;
        if (w == "rate") b.audioChannels = 1;
        int frame = 0;
        std::string rule = copyAudioRuleFailed(a, b, c.muxer, &frame);
        if (!*c.rule) EXPECT_EQ(rule, "");
        else EXPECT_NE(rule.find(c.rule), std::string::npos) << rule;
        EXPECT_EQ(frame, 1024);
    }
}

// An ADTS frame of len bytes, its payload all fill.
std::string adtsFrame(size_t len, char fill) {
    std::string f(len, fill);
    unsigned char h[7] = {0xff, 0xf1, 0x50, (unsigned char)((len >> 11) & 3),
                          (unsigned char)(len >> 3), (unsigned char)((len & 7) << 5), 0xfc};
    f.replace(0, 7, (const char*)h, 7);
    return f;
}

TEST(CopyAudioAssemble, PiecesOfPacketsEndToEnd) {
    std::string dir = scratchDir();
    std::string a, e, b;
    for (int k = 0; k < 4; k++) a += adtsFrame(9 + k, (char)('a' + k));
    for (int k = 0; k < 5; k++) e += adtsFrame(8, (char)('A' + k));
    for (int k = 0; k < 3; k++) b += adtsFrame(10, (char)('0' + k));
    writeBytes(dir + "/a.aac", a);
    writeBytes(dir + "/e.aac", e);
    writeBytes(dir + "/b.aac", b);
    writeBytes(dir + "/bad.aac", a.substr(0, a.size() - 1));
    // One frame of 1024 samples: the encoded stretch holds two packets.
    struct Case {
        const char* what;
        long head, drop, tailFrom, tailTo;
        const char* bPath;
        const char* made;  // payload letters in order; "" when it fails
        const char* line;
    } cases[] = {
        {"all three", 3, 2, 1, 3, "b.aac", "abcCD12", ""},
        {"B not copied: its file is not read", 2, 1, 0, 0, "missing.aac", "abBC", ""},
        {"too few encoded packets", 2, 4, 0, 0, "missing.aac", "", "fewer than the join needs"},
        {"B's file needed but missing", 2, 1, 0, 1, "missing.aac", "", "not ADTS audio"},
        {"a cut frame", 2, 1, 0, 1, "bad.aac", "", "not ADTS audio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CopyAudioPlan p;
        p.copy = true;
        p.headPackets = c.head;
        p.encodeFrom = 0;
        p.encodeTo = 2048;
        p.tailFrom = c.tailFrom;
        p.tailTo = c.tailTo;
        std::string out = dir + "/out.aac", error;
        unlink(out.c_str());
        bool ok = copyAudioAssemble(dir + "/a.aac", dir + "/e.aac", c.drop,
                                    dir + "/" + c.bPath, p, 1024, out, &error);
        ASSERT_EQ(ok, !*c.line) << error;
        if (!ok) {
            EXPECT_NE(error.find(c.line), std::string::npos) << error;
            continue;
        }
        std::string got = readBytes(out), letters;
        std::vector<std::pair<size_t, size_t>> frames;
        ASSERT_TRUE(copyAdtsFrames(got, &frames));
        for (const auto& f : frames) letters += got[f.second - 1];
        EXPECT_EQ(letters, c.made);
    }
}

TEST(CopyForked, TheCopysWorkAndItsFailureLineReachTheParent) {
    std::string dir = scratchDir();
    struct Case {
        bool ok;
        const char* line;
    } cases[] = {{true, ""}, {false, "b.mp4: reading its audio packets failed"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string mark = dir + "/mark", error;
        unlink(mark.c_str());
        CopyForked f;
        ASSERT_TRUE(copyForkStart(&f, "work", [&](std::string* why) {
            writeBytes(mark, "done");
            *why = c.line;
            return c.ok;
        }, &error)) << error;
        EXPECT_EQ(copyForkFinish(&f, &error), c.ok);
        EXPECT_EQ(readBytes(mark), "done");
        if (!c.ok) {
            EXPECT_EQ(error, c.line);
        }
    }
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
        // The video starts where A's does (7 ms on in Matroska behind
        // Opus's pre-skip), as in the full join.
        auto videoStart = [&](const std::string& path) {
            return shellOutput("ffprobe -v error -select_streams v:0 -show_entries "
                               "stream=start_time -of csv=p=0 " + q(path));
        };
        EXPECT_EQ(videoStart(out), videoStart(a));
        EXPECT_EQ(videoStart(out), videoStart(full));
        // Picture by picture, each from its stream's start.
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

// Audio packets, each as its checksum, in decode order.
std::vector<std::string> audioSums(const std::string& path) {
    std::vector<std::string> v;
    for (const std::string& l :
         lines(shellOutput("ffprobe -v error -select_streams a:0 -show_packets -show_data_hash "
                           "md5 -show_entries packet=data_hash -of csv=p=0 " + q(path))))
        if (l.find("MD5:") != std::string::npos) v.push_back(l.substr(l.find("MD5:")));
    return v;
}
// The end of the audio in seconds: its last packet's time and length.
double audioEnd(const std::string& path) {
    return atof(shellOutput("ffprobe -v error -select_streams a:0 -show_entries "
                            "packet=pts_time,duration_time -of csv=p=0 " + q(path) +
                            " | grep , | tail -n 1 | awk -F, '{printf \"%.6f\", $1 + $2}'")
                    .c_str());
}
// The decoded audio, mixed to one channel.
std::vector<int16_t> samples(const std::string& path, const std::string& dir) {
    std::string raw = dir + "/samples.raw";
    EXPECT_EQ(runShell("ffmpeg -nostdin -v error -i " + q(path) +
                       " -map 0:a:0 -ac 1 -f s16le -y " + q(raw)),
              0);
    std::string bytes = readBytes(raw);
    std::vector<int16_t> v(bytes.size() / 2);
    if (!v.empty()) memcpy(v.data(), bytes.data(), v.size() * 2);
    return v;
}
// The first sample from sample from on whose level is above a quarter of
// full (B's tone is at half).
long edgeAt(const std::vector<int16_t>& s, long from) {
    for (long k = from; k < (long)s.size(); k++)
        if (abs(s[k]) > 8192) return k;
    return -1;
}
// The worst 10 ms of a against b in samples [from, to): the level of
// their difference against b's own (or a tenth of full level, in quiet
// stretches).
double worstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t from,
                       size_t to) {
    double worst = 0;
    for (size_t at = from; at + 480 <= std::min({a.size(), b.size(), to}); at += 480) {
        double d = 0, l = 0;
        for (size_t k = at; k < at + 480; k++) {
            d += (double)(a[k] - b[k]) * (a[k] - b[k]);
            l += (double)b[k] * b[k];
        }
        worst = std::max(worst, sqrt(d / 480) / std::max(sqrt(l / 480), 3276.8));
    }
    return worst;
}

// The count of "audio copy" packets of who ("A's" or "B's") in a dry
// run's lines, 0 when none is shown.
long dryPackets(const std::string& dry, const std::string& who) {
    std::istringstream in(dry);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find(": " + who + " packets ");
        if (line.compare(0, 10, "audio copy") != 0 || at == std::string::npos) continue;
        size_t open = line.find('(', at);
        return open == std::string::npos ? -1 : atol(line.c_str() + open + 1);
    }
    return 0;
}

// The audio outside the cross-fade is the sources' own packets where its
// frames can be laid at their samples: A's before it always in mp4, B's
// after it when the offset is whole 1024-sample frames (56 frames at 25
// fps and 48 kHz; 55 is 128 samples off); Matroska's millisecond times
// keep it encoded whole. Either way the audio is as long as the full
// join's and a tone's edge in B lands on the full join's sample.
TEST(JoinCopy, AudioOutsideTheCrossFadeIsTheSources) {
    REQUIRE_FFMPEG();
    std::string dir = scratchDir();
    struct Case {
        const char* ext;
        const char* offset;
        bool copiesA, copiesB;
        const char* note;
        bool eased = false;  // --ease-audio: the gain moves from a second before
        const char* dry = "";  // a line --dry-run shows
    } cases[] = {
        {"mp4", "56f", true, true, nullptr, false,
         "audio re-encode 2.197333 - 3.285333 s, samples 105472-157695: 51 packets"},
        {"mp4", "55f", true, false, "B's audio frames lie 128 samples off A's", false,
         "audio           B's packets not copied: B's audio frames lie 128 samples off A's"},
        {"mkv", "56f", false, false, "the audio is encoded whole: Matroska keeps times in", false,
         "audio re-encode whole: Matroska keeps times in"},
        {"mp4", "56f", true, true, nullptr, true, "A's packets 0-56 (57)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + c.offset + (c.eased ? " eased" : ""));
        std::string a = dir + "/a." + c.ext, b = dir + "/b." + c.ext;
        const std::string ff = "ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=160x96:r=25:d=4 "
                               "-f lavfi -i ";
        const std::string enc = " -c:v libx264 -g 25 -pix_fmt yuv420p -c:a aac -y ";
        ASSERT_EQ(runShell(ff + "sine=f=440:r=48000:d=4" + enc + q(a)), 0);
        // Silence, then a tone from B's 2.5 s on, well after the cross-fade.
        ASSERT_EQ(runShell(ff + "\"aevalsrc=if(gte(t\\,2.5)\\,0.5*sin(2*PI*660*t)\\,0):s=48000:d=4\"" +
                           enc + q(b)),
                  0);
        std::string out = dir + "/copy." + c.ext, full = dir + "/full." + c.ext;
        std::vector<std::string> args = {"--plugins", FXHOST_TESTPLUGINS, "join", "testfadefx",
                                         "--from", a, "--to", b, "--offset", c.offset,
                                         "--duration", "1", "--overwrite", "-o"};
        if (c.eased) args.insert(args.begin() + 10, {"--ease", "quad-in", "--ease-audio"});
        std::vector<std::string> copy = args, whole = args;
        copy.insert(copy.end(), {out, "--copy"});
        whole.insert(whole.end(), {full, "-q"});
        std::vector<std::string> dryArgs = copy;
        dryArgs.push_back("--dry-run");
        RunResult dry = runTool(dryArgs);
        ASSERT_EQ(dry.status, 0) << dry.err;
        EXPECT_NE(dry.out.find(c.dry), std::string::npos) << dry.out;
        RunResult r = runTool(copy);
        ASSERT_EQ(r.status, 0) << r.err;
        if (c.note) EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
        else EXPECT_EQ(r.err.find("note"), std::string::npos) << r.err;
        ASSERT_EQ(runTool(whole).status, 0);
        EXPECT_EQ(shellOutput("ffmpeg -nostdin -v warning -i " + q(out) + " -f null - 2>&1"), "");
        // Matroska's times are in milliseconds, and it keeps no end trim:
        // the last packet counts whole. mp4 ends on the programme's sample.
        bool mkv = strcmp(c.ext, "mkv") == 0;
        long offset = atol(c.offset);  // frames: B starts at sample offset * 1920
        double videoStart = atof(shellOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                             "stream=start_time -of csv=p=0 " + q(out)).c_str());
        EXPECT_NEAR(audioEnd(out), audioEnd(full), mkv ? 0.0015 + 1024 / 48000.0 : 4.0 / 48000);
        if (!mkv) {
            EXPECT_NEAR(audioEnd(out), offset / 25.0 + 4, 0.5 / 48000);
        }
        // A's packets from the first, B's to the last, byte for byte.
        std::vector<std::string> po = audioSums(out), pa = audioSums(a), pb = audioSums(b);
        ASSERT_GT(po.size(), 250u);
        size_t head = 0, tail = 0;
        while (head < po.size() && head < pa.size() && po[head] == pa[head]) head++;
        size_t lastB = std::find(pb.begin(), pb.end(), po.back()) - pb.begin();
        while (lastB < pb.size() && tail <= lastB && po[po.size() - 1 - tail] == pb[lastB - tail])
            tail++;
        // A's before the cross-fade and two frames (104 packets; eased, a
        // second less: 57), B's after it and its two frames (from 1.04 s:
        // 140 packets).
        EXPECT_EQ(head >= (c.eased ? 50u : 100u), c.copiesA) << head;
        EXPECT_EQ(tail >= 130, c.copiesB) << tail;
        if (c.copiesB) {
            EXPECT_EQ(lastB, pb.size() - 1);
        }
        // The dry run's packets are those the join copies: A's first ones,
        // B's last ones.
        long dryA = dryPackets(dry.out, "A's"), dryB = dryPackets(dry.out, "B's");
        EXPECT_EQ(dryA > 0, c.copiesA) << dry.out;
        EXPECT_EQ(dryB > 0, c.copiesB) << dry.out;
        EXPECT_LE((size_t)dryA, head);
        EXPECT_LE((size_t)dryB, tail);
        if (c.copiesB) {
            EXPECT_NE(dry.out.find("-" + std::to_string(pb.size() - 1) + " (" +
                                   std::to_string(dryB) + ")"),
                      std::string::npos) << dry.out;
        }
        // The edge, looked for from the cross-fade's end, at B's 2.5 s.
        long startB = offset * 1920;
        std::vector<int16_t> so = samples(out, dir), sf = samples(full, dir);
        long edgeCopy = edgeAt(so, startB + 48000), edgeFull = edgeAt(sf, startB + 48000);
        EXPECT_NEAR(edgeCopy, edgeFull, 4);
        EXPECT_NEAR(edgeCopy, startB + 120000 + videoStart * 48000, 100);
        // Sample by sample the full join's sound, the cross-fade and the
        // joints too: a stretch a frame off would be far from it. (The
        // first frames are the encoders' start, the last the programme's
        // end, padded differently.)
        size_t begin = 4096 + (size_t)(videoStart * 48000), end = begin - 4096 + startB + 192000;
        EXPECT_LT(worstDifference(so, sf, begin, end), 0.25);
    }
    // The dry run's one line when none of the audio can be copied, and
    // none without audio.
    std::string a = dir + "/a.mp4", b = dir + "/b.mp4", mute = dir + "/mute.mp4";
    ASSERT_EQ(runShell("ffmpeg -nostdin -v error -f lavfi -i testsrc=s=160x96:r=25:d=4 -c:v libx264 "
                       "-g 25 -pix_fmt yuv420p -y " + q(mute)),
              0);
    struct Dry {
        std::vector<std::string> extra;
        std::string audio;  // the dry run's audio lines
    } dries[] = {
        {{"--to", b, "--offset", "1f"},
         "audio re-encode whole: the cross-fade starts too near A's start\n"},
        {{"--to", mute}, "audio           none: only " + a + " has audio\n"},
        {{"--to", b, "--no-audio"}, ""},
    };
    for (const Dry& d : dries) {
        SCOPED_TRACE(d.audio);
        std::vector<std::string> args = {"--plugins", FXHOST_TESTPLUGINS, "join", "testfadefx",
                                         "--from", a, "--duration", "1", "--copy", "--dry-run",
                                         "-o", dir + "/dry.mp4"};
        args.insert(args.end(), d.extra.begin(), d.extra.end());
        RunResult r = runTool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        size_t at = r.out.find("audio");
        EXPECT_EQ(at == std::string::npos ? "" : r.out.substr(at), d.audio) << r.out;
        EXPECT_FALSE(fileExists(dir + "/dry.mp4"));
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
         {std::vector<std::string>{"--dry-run"}, {"--copy=sometimes"}, {"--copy", "--codec", "libx264"},
          {"--copy", "--crf", "0"}}) {
        std::vector<std::string> args = {"--plugins", FXHOST_TESTPLUGINS, "join", "testfadefx",
                                         "--from", dir + "/a.mp4", "--to", dir + "/a.mp4",
                                         "-o", dir + "/u.mp4"};
        args.insert(args.end(), extra.begin(), extra.end());
        RunResult u = runTool(args);
        EXPECT_EQ(u.status, 2) << extra[0] << ": " << u.err;
    }
}

}  // namespace

namespace {

// Four-second 160x96 clips with a keyframe every 25 frames and a tone.
void makeClips(const std::string& dir, const std::string& ext, const std::string& video,
               const std::string& audio, const std::vector<std::string>& names) {
    const char* const pictures[] = {"testsrc2", "testsrc", "smptebars"};
    for (size_t k = 0; k < names.size(); k++)
        ASSERT_EQ(runShell("ffmpeg -nostdin -v error -f lavfi -i " + std::string(pictures[k % 3]) +
                           "=s=160x96:r=25:d=4 -f lavfi -i sine=f=" + std::to_string(440 + 220 * k) +
                           ":d=4 " + video + " " + audio + " -y " +
                           q(dir + "/" + names[k] + "." + ext)),
                  0);
}

double lastAudioEnd(const std::string& path) {
    return atof(shellOutput("ffprobe -v error -select_streams a:0 -show_entries "
                            "packet=pts_time,duration_time -of csv=p=0 " + q(path) +
                            " | grep , | tail -n 1 | awk -F, '{print $1 + $2}'").c_str());
}

}  // namespace

TEST(SequenceCopy, UntouchedFramesAndPacketsAreTheItems) {
    REQUIRE_FFMPEG();
    std::string dir = scratchDir();
    struct Copied {
        long outFrom, outTo;
        const char* clip;
        long from;
    };
    struct Case {
        const char* ext;
        const char* video;
        const char* audio;
        std::vector<std::string> clips;
        const char* list;  // an edit list, or none: the clips with 10-frame transitions
        long total;
        std::vector<Copied> copied;
    } cases[] = {
        {"mp4", "-c:v libx264 -g 25 -pix_fmt yuv420p", "-c:a aac", {"a", "b", "c"}, nullptr, 280,
         {{0, 75, "a", 0}, {115, 165, "b", 25}, {205, 280, "c", 25}}},
        // A window at the start (in point off a keyframe), one window over
        // two transitions and a plain cut (no keyframe of the items between
        // them; the cuts' own curve and settings), a copy, and a window at
        // the end (out point off a keyframe).
        {"mkv", "-c:v libx265 -x265-params log-level=error:keyint=25:open-gop=0 -pix_fmt yuv420p",
         "-c:a libopus", {"a", "b"},
         "{\"transition\": \"testfadefx\", \"duration\": \"10f\", \"items\": ["
         "{\"clip\": \"a.mkv\", \"in\": \"5f\", \"out\": \"80f\", \"cut\": {\"ease\": \"quad-in\"}},"
         "{\"clip\": \"b.mkv\", \"in\": \"30f\", \"out\": \"68f\", \"cut\": {\"set\": {\"order\": 1}}},"
         "{\"clip\": \"a.mkv\", \"in\": \"20f\", \"out\": \"70f\", \"cut\": {\"transition\": \"cut\"}},"
         "{\"clip\": \"b.mkv\", \"in\": \"50f\", \"out\": \"90f\"}]}",
         183, {{20, 45, "a", 25}, {143, 168, "b", 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        makeClips(dir, c.ext, c.video, c.audio, c.clips);
        std::vector<std::string> args = {"--plugins", FXHOST_TESTPLUGINS, "sequence"};
        if (c.list) {
            std::string list = dir + "/edit.json";
            FILE* f = fopen(list.c_str(), "w");
            ASSERT_TRUE(f);
            fputs(c.list, f);
            fclose(f);
            args.insert(args.end(), {"--list", list});
        } else {
            for (const std::string& n : c.clips) args.push_back(dir + "/" + n + "." + c.ext);
            args.insert(args.end(), {"--transition", "testfadefx", "--duration", "10f"});
        }
        std::string out = dir + "/out." + c.ext, full = dir + "/full." + c.ext;
        std::vector<std::string> copyArgs = args;
        copyArgs.insert(copyArgs.end(), {"--copy", "-o", out, "--overwrite"});
        RunResult r = runTool(copyArgs);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> fullArgs = args;
        fullArgs.insert(fullArgs.end(), {"-o", full, "--overwrite"});
        ASSERT_EQ(runTool(fullArgs).status, 0);

        EXPECT_EQ(shellOutput("ffmpeg -nostdin -v warning -i " + q(out) + " -f null - 2>&1"), "");
        EXPECT_EQ(shellOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                              "stream=nb_read_frames -of csv=p=0 " + q(out)),
                  std::to_string(c.total) + "\n");
        double seconds = atof(shellOutput("ffprobe -v error -show_entries format=duration "
                                          "-of csv=p=0 " + q(out)).c_str());
        EXPECT_NEAR(seconds, c.total / 25.0, 0.05);
        EXPECT_NEAR(lastAudioEnd(out), c.total / 25.0, 0.05);

        std::vector<std::string> fo = frameSums(out), po = packetSums(out);
        ASSERT_EQ(fo.size(), (size_t)c.total);
        ASSERT_EQ(po.size(), (size_t)c.total);
        for (const Copied& k : c.copied) {
            std::string src = dir + "/" + k.clip + "." + c.ext;
            std::vector<std::string> fs = frameSums(src), ps = packetSums(src);
            for (long f = k.outFrom; f < k.outTo; f++) {
                long g = k.from + f - k.outFrom;
                EXPECT_EQ(fo[f], fs[g]) << "frame " << f;
                // The first keyframe after a window carries its parameter
                // sets in the stream; its slices are the source's.
                if (f == k.outFrom && f > 0) EXPECT_EQ(po[f][0], 'K') << "packet " << f;
                else EXPECT_EQ(po[f], ps[g]) << "packet " << f;
            }
        }
        // The windows hold the full sequence's pictures, each in its place.
        std::vector<std::string> psnr = lines(shellOutput(
            "ffmpeg -nostdin -v error -i " + q(out) + " -i " + q(full) +
            " -lavfi '[0:v]setpts=PTS-STARTPTS[x];[1:v]setpts=PTS-STARTPTS[y];"
            "[x][y]psnr=stats_file=-' -f null - | "
            "sed -n 's/.*psnr_avg:\\([0-9.]*\\).*/\\1/p'"));
        EXPECT_EQ(psnr.size(), (size_t)c.total);
        double worst = 1e9;
        for (const std::string& l : psnr) worst = std::min(worst, atof(l.c_str()));
        EXPECT_GT(worst, 27.0);
    }
}

TEST(SequenceCopy, RulesRefuseInOneLineAndAutoEncodesAll) {
    REQUIRE_FFMPEG();
    std::string dir = scratchDir();
    makeClips(dir, "mp4", "-c:v libx264 -g 25 -pix_fmt yuv420p", "-c:a aac", {"a", "b"});
    ASSERT_EQ(runShell("ffmpeg -nostdin -v error -f lavfi -i testsrc=s=160x96:d=1 -frames:v 1 "
                       "-y " + q(dir + "/still.png")),
              0);
    auto run = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--plugins", FXHOST_TESTPLUGINS, "sequence",
                                         dir + "/a.mp4", dir + "/still.png", dir + "/b.mp4",
                                         "--transition", "testfadefx", "--duration", "10f",
                                         "--still", "2"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runTool(args);
    };
    RunResult r = run({"--copy", "-o", dir + "/out.mp4"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "fxhost: --copy: item 2 (" + dir +
                         "/still.png) is a still picture; packets are copied from clips only\n");
    EXPECT_FALSE(fileExists(dir + "/out.mp4"));
    r = run({"--copy=auto", "-o", dir + "/auto.mp4"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("--copy=auto: item 2 ("), std::string::npos) << r.err;
    EXPECT_EQ(shellOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=nb_read_frames -of csv=p=0 " + q(dir + "/auto.mp4")),
              "230\n");  // 100 + 50 + 100 less two transitions
    // The fallback is the plain sequence's programme, cut by cut with each
    // cut's own settings (the checks before it leave none behind).
    // Written as Y4M: the still's rule is the one that fails first.
    std::string list = dir + "/edit.json";
    FILE* f = fopen(list.c_str(), "w");
    ASSERT_TRUE(f);
    // The set is on the last transition, after the still.
    fputs("{\"transition\": \"testfadefx\", \"duration\": \"10f\", \"items\": ["
          "{\"clip\": \"a.mp4\"}, {\"still\": \"still.png\", \"duration\": \"2\"}, "
          "{\"clip\": \"b.mp4\", \"cut\": {\"set\": {\"order\": 1}}}, {\"clip\": \"a.mp4\"}]}",
          f);
    fclose(f);
    for (const char* how : {"--copy=auto", ""}) {
        std::vector<std::string> args = {"--plugins", FXHOST_TESTPLUGINS, "sequence", "--list",
                                         list, "--no-audio", "-o",
                                         dir + "/" + (*how ? "fallback" : "plain") + ".y4m"};
        if (*how) args.push_back(how);
        RunResult l = runTool(args);
        ASSERT_EQ(l.status, 0) << how << ": " << l.err;
    }
    // Pictures as made, no encoder between.
    std::string fallback = readBytes(dir + "/fallback.y4m");
    EXPECT_GT(fallback.size(), 100000u);
    EXPECT_TRUE(fallback == readBytes(dir + "/plain.y4m"));
    // Options that change the stream are usage errors.
    for (const char* opt : {"--codec", "--size"}) {
        RunResult u = run({"--copy", opt, std::string(opt) == "--size" ? "320x192" : "libx264",
                           "-o", dir + "/u.mp4"});
        EXPECT_EQ(u.status, 2) << opt << ": " << u.err;
    }
}

// With --ease-audio the copy's cross-fade follows the curve as the full
// join's does: B is silent, so the level over the overlap is A's gain,
// compared at points where the curve and a straight line differ most.
TEST(JoinCopy, EasedAudioCrossFadeFollowsTheCurve) {
    REQUIRE_FFMPEG();
    std::string dir = scratchDir();
    const std::string ff = "ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=160x96:r=25:d=3 ";
    ASSERT_EQ(runShell(ff + "-f lavfi -i sine=f=440:r=48000:d=3 -c:v libx264 -g 25 -c:a aac -y " +
                       q(dir + "/a.mp4")),
              0);
    ASSERT_EQ(runShell(ff + "-f lavfi -i anullsrc=r=48000:cl=mono:d=3 -c:v libx264 -g 25 "
                       "-c:a aac -y " + q(dir + "/b.mp4")),
              0);
    // A's level over 10 ms at each second given, relative to its full level.
    auto levels = [&](const std::string& out, std::vector<double> at) {
        std::string raw = dir + "/out.raw";
        EXPECT_EQ(runShell("ffmpeg -nostdin -v error -i " + q(out) +
                           " -map 0:a:0 -ac 1 -ar 48000 -f s16le -y " + q(raw)),
                  0);
        std::string bytes = readBytes(raw);
        const int16_t* s = (const int16_t*)bytes.data();
        size_t count = bytes.size() / 2;
        auto rms = [&](double t) {
            double sum = 0;
            size_t mid = (size_t)(t * 48000);
            for (size_t k = mid - 240; k < mid + 240 && k < count; k++) sum += (double)s[k] * s[k];
            return sqrt(sum / 480);
        };
        std::vector<double> v;
        for (double t : at) v.push_back(rms(t) / rms(0.5));
        return v;
    };
    std::vector<double> at = {1.25, 1.5, 1.75};  // a quarter, half, three quarters through
    std::map<std::string, std::vector<double>> got;
    for (const char* how : {"copy ease", "full ease", "copy"}) {
        std::string h = how, out = dir + "/" + (h == "copy" ? "lin" : h.substr(0, 4)) + ".mp4";
        std::vector<std::string> args = {"--plugins", FXHOST_TESTPLUGINS, "join", "testfadefx",
                                         "--from", dir + "/a.mp4", "--to", dir + "/b.mp4",
                                         "--offset", "1", "--duration", "1", "--ease", "quad-in",
                                         "-o", out, "-q"};
        if (h.find("copy") == 0) args.push_back("--copy");
        if (h.find("ease") != std::string::npos) args.push_back("--ease-audio");
        RunResult r = runTool(args);
        ASSERT_EQ(r.status, 0) << how << ": " << r.err;
        got[how] = levels(out, at);
    }
    for (size_t k = 0; k < at.size(); k++) {
        double p = at[k] - 1;
        SCOPED_TRACE(p);
        EXPECT_NEAR(got["copy ease"][k], 1 - p * p, 0.05);
        EXPECT_NEAR(got["copy ease"][k], got["full ease"][k], 0.03);
        EXPECT_NEAR(got["copy"][k], 1 - p, 0.05);
    }
}
