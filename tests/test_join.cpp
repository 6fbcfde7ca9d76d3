// fxhost join end to end, with media made by ffmpeg's lavfi sources: the
// programme's length, rate and audio as ffprobe sees them, the pictures
// outside the transition byte for byte against direct decodes, the
// transition against a render of the same overlap, and the refusals.
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <string.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/test_fxhost_util.h"

namespace {

const std::string testPlugins = FXHOST_TESTPLUGINS;
const int W = 96, H = 54, FPS = 25;

std::string q(const std::string& s) { return "'" + s + "'"; }

std::string tool() { return q(FXHOST_BIN) + " join testfadefx --plugins " + q(testPlugins); }

// The sources, made once: A lasts 3 s and B 2 s, at 25 frames a second.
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
    const std::string size = "size=" + std::to_string(W) + "x" + std::to_string(H);
    const std::string va = "-f lavfi -i testsrc2=" + size + ":rate=25:duration=3 ";
    const std::string vb = "-f lavfi -i testsrc=" + size + ":rate=25:duration=2 ";
    const std::string sa = "-f lavfi -i sine=frequency=440:duration=3 ";
    const std::string sb = "-f lavfi -i sine=frequency=880:duration=2 ";
    struct Make {
        std::string out, args;
    } makes[] = {
        {"a.mp4", va + sa + "-c:v libx264 -c:a aac"},
        {"b.mp4", vb + sb + "-c:v libx264 -c:a aac"},
        {"an.mp4", va + "-c:v libx264"},
        {"bn.mp4", vb + "-c:v libx264 -pix_fmt yuv420p"},
        {"a.mkv", va + "-c:v ffv1 -pix_fmt yuv420p"},
        {"b.mkv", vb + "-c:v ffv1 -pix_fmt yuv422p"},
        {"b30.mkv", "-f lavfi -i testsrc=" + size + ":rate=30:duration=2 -c:v ffv1 -pix_fmt yuv420p"},
        {"b10.y4m", vb + "-pix_fmt yuv420p10le -strict -1"},
        {"a.y4m", va + "-pix_fmt yuv422p"},
        {"b.y4m", vb + "-pix_fmt yuv422p"},
        {"seq-%03d.png", va + "-f image2"},
        // Audio that starts 0.48 s after the pictures, two tracks, PCM.
        {"late.mp4", va + "-itsoffset 0.48 -f lavfi -i sine=frequency=440:duration=2.52 "
                          "-c:v libx264 -c:a aac"},
        {"two.mp4", va + sa + "-f lavfi -i sine=frequency=660:duration=3 -map 0 -map 1 -map 2 "
                              "-c:v libx264 -c:a aac"},
        {"a.mov", va + sa + "-c:v libx264 -c:a pcm_s16le"},
        {"b.mov", vb + sb + "-c:v libx264 -c:a pcm_s16le"},
        {"a.ts", va + sa + "-c:v libx264 -pix_fmt yuv420p -c:a aac"},
        {"b.ts", vb + sb + "-c:v libx264 -pix_fmt yuv420p -c:a aac"},
        {"late.ts", va + "-itsoffset 0.48 -f lavfi -i sine=frequency=440:duration=2.52 "
                         "-c:v libx264 -pix_fmt yuv420p -c:a aac"},
    };
    m.ok = true;
    for (const Make& k : makes) m.ok = m.ok && runShell(ff + k.args + " " + q(d + k.out)) == 0;
    // An mp4 cut off before its index: ffmpeg cannot open it.
    m.ok = m.ok && runShell("head -c 3000 " + q(d + "a.mp4") + " >" + q(d + "cut.mp4")) == 0;
    return m;
}

// Frames of a file decoded as fxhost has them: 4:2:2, and RGB pictures
// converted with the matrix for their height.
std::string rawFrames(const std::string& path, bool rgb) {
    return shellOutput("ffmpeg -nostdin -v error -i " + q(path) +
                       (rgb ? " -vf scale=out_color_matrix=bt601:out_range=tv" : "") +
                       " -pix_fmt yuv422p -f rawvideo -");
}

struct Probe {
    long frames = -1;
    std::string rate;
    double duration = -1, audioDuration = -1;
    bool audio = false;
    std::string matrix;
    std::string title;
};

Probe probe(const std::string& path) {
    std::string text = shellOutput(
        "ffprobe -v error -count_frames -show_entries "
        "stream=codec_type,nb_read_frames,r_frame_rate,duration,color_space:format=duration:"
        "format_tags=title "
        "-of default=nw=1 " + q(path));
    Probe p;
    std::string type;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), v = line.substr(eq + 1);
        if (key == "codec_type") type = v, p.audio = p.audio || v == "audio";
        else if (key == "nb_read_frames" && type == "video") p.frames = atol(v.c_str());
        else if (key == "r_frame_rate" && type == "video") p.rate = v;
        else if (key == "color_space" && type == "video") p.matrix = v;
        else if (key == "TAG:title") p.title = v;
        else if (key == "duration" && type == "audio" && v != "N/A") p.audioDuration = atof(v.c_str());
        else if (key == "duration" && v != "N/A" && p.duration < 0) p.duration = atof(v.c_str());
    }
    return p;
}

// One job: how the inputs are given (shell words, so that pipes can be
// made), the files behind them, and what the programme must be.
struct MediaCase {
    const char* what;
    std::string from, to;  // shell words; @ stands for the media folder
    std::string a, b;      // the files behind them, for direct decodes
    bool rgbA;             // A is RGB pictures
    std::string options;
    std::string out;       // output file name
    long offset, duration; // T and N in frames
    bool audio;            // an audio stream is expected
    bool exact;            // the output keeps the pictures exactly
    bool interlaced = false;  // top field first, rendered by fields
    bool ownChroma = false;   // an encoded 4:2:0 output: the transition's
                              // chroma is ours, converted from and to 4:2:0
};

const long lenB = 50;

std::string expand(std::string s, const std::string& dir) {
    for (size_t k; (k = s.find('@')) != std::string::npos;) s.replace(k, 1, dir);
    return s;
}

std::string y4mHeader(bool interlaced) {
    return "YUV4MPEG2 W" + std::to_string(W) + " H" + std::to_string(H) + " F25:1 I" +
           (interlaced ? "t" : "p") + " A1:1 C422\n";
}

// Raw 4:2:2 frames are the data of Y4M C422 frames.
std::string y4mOf(const std::string& raw, size_t first, size_t count, bool interlaced) {
    const size_t frame = (size_t)W * H * 2;
    std::string y = y4mHeader(interlaced);
    for (size_t k = first; k < first + count; k++) y += "FRAME\n" + raw.substr(k * frame, frame);
    return y;
}

TEST(JoinMedia, ProgrammesFromEveryKindOfInput) {
    REQUIRE_FFMPEG();
    const Media& m = media();
    ASSERT_TRUE(m.ok) << "making the test media failed";
    // Producers write 4:2:2, which passes through byte for byte.
    const std::string y4m = " -pix_fmt yuv422p -f yuv4mpegpipe -";
    const MediaCase cases[] = {
        // The options for ffmpeg are split into words by the tool; a shell
        // would have cut the title at the ';' and run what follows.
        {"mp4 with audio to mp4", "@/a.mp4", "@/b.mp4", "a.mp4", "b.mp4", false,
         "--offset 2 --duration 0.4 --ffmpeg-args \"-metadata 'title=two words;touch @/x'\"",
         "out.mp4", 50, 10, true, false},
        // Two 4:2:0 files give 4:2:0 frames that are the decoder's own.
        {"4:2:0 mp4 without audio to lossless mkv", "@/an.mp4", "@/bn.mp4", "an.mp4", "bn.mp4",
         false, "--offset 30f --duration 10f --codec ffv1", "out.mkv", 30, 10, false, true,
         false, true},
        {"mkv to y4m, default offset and duration", "@/a.mkv", "@/b.mkv", "a.mkv", "b.mkv",
         false, "", "out.y4m", 50, 25, false, true},
        {"PNG sequence and a 10-bit Y4M", "'@/seq-%03d.png'", "@/b10.y4m", "seq-%03d.png",
         "b10.y4m", true, "--offset 1.6 --duration 0.4", "out.y4m", 40, 10, false, true},
        // Frames outside the transition are copied as they are stored.
        {"4:2:2 Y4M files, the options as --name=value", "@/a.y4m", "@/b.y4m", "a.y4m",
         "b.y4m", false, "--offset=1.2 --duration=0.4", "out.y4m", 30, 10, false, true},
        {"4:2:2 Y4M files, default offset", "@/a.y4m", "@/b.y4m", "a.y4m", "b.y4m", false, "",
         "out.y4m", 50, 25, false, true},
        {"FIFO", "@/fifo", "@/b.mkv", "a.mkv", "b.mkv", false, "--offset 1 --duration 0.2",
         "out.y4m", 25, 5, false, true},
        {"process substitution of Y4M", "<(ffmpeg -nostdin -v error -i @/a.mkv" + y4m + ")",
         "<(ffmpeg -nostdin -v error -i @/b.mkv" + y4m + ")", "a.mkv", "b.mkv", false,
         "--offset 2 --duration 1", "out.y4m", 50, 25, false, true},
        {"both pipes, A Matroska on standard input with a long tail", "-",
         "<(ffmpeg -nostdin -v error -i @/b.mkv" + y4m + ")", "a.mkv", "b.mkv", false,
         "--offset 10f --duration 5f", "out.y4m", 10, 5, false, true},
        {"pipes to mp4, default offset", "<(ffmpeg -nostdin -v error -i @/a.mp4" + y4m + ")",
         "<(ffmpeg -nostdin -v error -i @/b.mp4" + y4m + ")", "a.mp4", "b.mp4", false, "", "out.mp4",
         50, 25, false, false},
        {"interlaced clips, rendered by fields",
         "<(ffmpeg -nostdin -v error -i @/a.mkv -vf setfield=tff" + y4m + ")",
         "<(ffmpeg -nostdin -v error -i @/b.mkv -vf setfield=tff" + y4m + ")", "a.mkv", "b.mkv", false,
         "--offset 1 --duration 0.4", "out.y4m", 25, 10, false, true, true},
        {"B at 30 fps converted by --fit", "@/a.mkv", "@/b30.mkv", "a.mkv", "", false,
         "--offset 2 --duration 0.2 --fit", "out.y4m", 50, 5, false, false},
    };
    const size_t frame = (size_t)W * H * 2;
    for (const MediaCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = scratchDir();
        std::string out = dir + "/" + c.out;
        std::string cmd = "set -o pipefail; ";
        std::string from = expand(c.from, m.dir);
        if (c.from == "@/fifo") {
            from = q(dir + "/fifo");
            cmd += "mkfifo " + from + " && (ffmpeg -nostdin -v error -i " + q(m.dir + "/a.mkv") + y4m +
                   " >" + from + " &) && ";
        }
        // Standard input is a Matroska stream that lasts longer than the
        // job needs: the producer must still end well.
        if (c.from == "-")
            cmd += "ffmpeg -nostdin -v error -i " + q(m.dir + "/a.mkv") + " -c copy -f matroska - | ";
        cmd += tool() + " --from " + from + " --to " + expand(c.to, m.dir) + " " +
               expand(c.options, m.dir) +
               " -o " + q(out) + " 2>" + q(dir + "/err");
        writeBytes(dir + "/job.sh", cmd + "\n");
        int status = runShell("bash " + q(dir + "/job.sh"));
        std::string err = readBytes(dir + "/err");
        ASSERT_EQ(status, 0) << cmd << "\n" << err;

        const long total = c.offset + lenB;
        if (c.out == "out.y4m") {
            EXPECT_EQ(readBytes(out).substr(0, 40).find(c.interlaced ? " It " : " Ip "),
                      std::string("YUV4MPEG2 W96 H54 F25:1").size());
        }
        Probe p = probe(out);
        EXPECT_EQ(p.frames, total);
        EXPECT_EQ(p.rate, "25/1");
        EXPECT_NEAR(p.duration, (double)total / FPS, 0.05);
        EXPECT_EQ(p.audio, c.audio);
        if (c.audio) {
            EXPECT_NEAR(p.audioDuration, (double)total / FPS, 0.05);
        }
        if (c.out != "out.y4m") {
            EXPECT_EQ(p.matrix, "smpte170m");
        }
        if (c.options.find("title=") != std::string::npos) {
            EXPECT_EQ(p.title, "two words;touch " + m.dir + "/x");
            EXPECT_FALSE(fileExists(m.dir + "/x"));
        }
        for (const std::string& f : listDir(dir))
            EXPECT_EQ(f.find(".part"), std::string::npos) << f;
        if (!c.exact) continue;

        // A's pictures before the offset and B's after the transition are
        // the decoder's own bytes.
        std::string got = rawFrames(out, false);
        std::string a = rawFrames(m.dir + "/" + c.a, c.rgbA);
        std::string b = rawFrames(m.dir + "/" + c.b, false);
        ASSERT_EQ(got.size(), total * frame);
        const size_t head = c.offset * frame, tail = (lenB - c.duration) * frame;
        EXPECT_TRUE(got.compare(0, head, a, 0, head) == 0) << "A's head differs";
        EXPECT_TRUE(got.compare(got.size() - tail, tail, b, c.duration * frame, tail) == 0)
            << "B's tail differs";

        // The transition is a render of the same overlap: A from the offset
        // against B's first pictures, positions 0 to N - 1 of length N.
        writeBytes(dir + "/oa.y4m", y4mOf(a, c.offset, c.duration, c.interlaced));
        writeBytes(dir + "/ob.y4m", y4mOf(b, 0, c.duration, c.interlaced));
        RunResult r = runTool({"render", "testfadefx", "--plugins", testPlugins, "--from",
                               dir + "/oa.y4m", "--to", dir + "/ob.y4m", "-o", dir + "/r.y4m"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string rendered = rawFrames(dir + "/r.y4m", false);
        if (!c.ownChroma) {
            EXPECT_TRUE(rendered == got.substr(head, c.duration * frame))
                << "the transition differs from the render";
            continue;
        }
        // Luma is the render's; chroma differs from it only where two
        // 4:2:0 filters smooth the pattern's sharp edges differently (a
        // chroma row out of place is off by 10 and more on average).
        ASSERT_EQ(rendered.size(), c.duration * frame);
        int lumaDiff = 0;
        double chromaDiff = 0;
        for (size_t k = 0; k < rendered.size(); k++) {
            int d = abs((uint8_t)rendered[k] - (uint8_t)got[head + k]);
            if (k % frame < (size_t)W * H) lumaDiff = std::max(lumaDiff, d);
            else chromaDiff += d;
        }
        EXPECT_EQ(lumaDiff, 0);
        EXPECT_LT(chromaDiff / (c.duration * (double)W * H), 4.0);
    }
}

// One audio stream of a file as heard: decoded to mono at 8 kHz, its
// codec, length, where the sound first rises and how loud stretches are.
struct Heard {
    std::string codec;
    std::vector<int16_t> pcm;
    double seconds() const { return pcm.size() / 8000.0; }
    double firstSound() const {
        for (size_t k = 0; k < pcm.size(); k++)
            if (abs(pcm[k]) > 1000) return k / 8000.0;
        return -1;
    }
    double rms(double from, double to) const {
        double sum = 0;
        size_t a = (size_t)(from * 8000), b = std::min(pcm.size(), (size_t)(to * 8000));
        for (size_t k = a; k < b; k++) sum += (double)pcm[k] * pcm[k];
        return b > a ? sqrt(sum / (b - a)) : -1;
    }
};

std::vector<Heard> hear(const std::string& path) {
    std::vector<Heard> streams;
    // "index,codec" a line; MPEG-TS lists its streams again under its programme.
    std::string codecs = shellOutput("ffprobe -v error -select_streams a -show_entries "
                                     "stream=index,codec_name -of csv=p=0 " + q(path));
    std::vector<std::string> seen;
    size_t pos = 0;
    while (pos < codecs.size()) {
        size_t end = codecs.find('\n', pos);
        if (end == std::string::npos) end = codecs.size();
        std::string line = codecs.substr(pos, end - pos);
        pos = end + 1;
        size_t comma = line.find(',');
        if (comma == std::string::npos ||
            std::find(seen.begin(), seen.end(), line) != seen.end())
            continue;
        seen.push_back(line);
        Heard h;
        h.codec = line.substr(comma + 1);
        std::string k = std::to_string(streams.size());
        // Every stream with the pictures, as a player has them in step.
        std::string raw = shellOutput("ffmpeg -nostdin -v error -i " + q(path) +
                                      " -map 0:v:0 -map 0:a:" + k + " -f null /dev/null -map 0:a:" +
                                      k + " -ac 1 -ar 8000 -f s16le -");
        h.pcm.resize(raw.size() / 2);
        memcpy(h.pcm.data(), raw.data(), h.pcm.size() * 2);
        streams.push_back(h);
    }
    return streams;
}

// The programme's audio, stream by stream, for each kind of side: A's
// sound before the transition and B's after it, silence where a side has
// none, the sync of a late-starting stream, every track, the codec kept.
// Each job is A from 0 to 2 s, the transition to 2.4 s, B to 4 s.
TEST(JoinMedia, AudioStaysInStepWhateverEachSideHas) {
    REQUIRE_FFMPEG();
    const Media& m = media();
    ASSERT_TRUE(m.ok) << "making the test media failed";
    struct Track {
        bool headLoud, tailLoud;  // sound in A's part, in B's part
        double firstSound;        // seconds into the programme, -1: B's fade-in
    };
    struct Case {
        const char* what;
        std::string a, b, out;
        std::string codec;          // of every output stream
        std::vector<Track> tracks;  // none: no audio stream
        bool piped = false;         // A through a pipe
        bool pipedB = false;        // B through a pipe
    } cases[] = {
        {"B without audio keeps A's sound", "a.mp4", "bn.mp4", "out.mp4", "aac",
         {{true, false, 0}}},
        {"A without audio keeps B's sound", "an.mp4", "b.mp4", "out.mp4", "aac",
         {{false, true, -1}}},
        {"neither has audio", "an.mp4", "bn.mp4", "out.mp4", "", {}},
        {"A's audio starting late stays in sync", "late.mp4", "b.mp4", "out.mp4", "aac",
         {{true, true, 0.48}}},
        {"both tracks of A, the second against silence", "two.mp4", "b.mp4", "out.mkv", "aac",
         {{true, true, 0}, {true, false, 0}}},
        {"PCM in .mov stays PCM", "a.mov", "b.mov", "out.mov", "pcm_s16le",
         {{true, true, 0}}},
        // More containers by their names, each with what it holds.
        {"MPEG-TS keeps AAC", "a.mp4", "b.mp4", "out.ts", "aac", {{true, true, 0}}},
        {"AVI takes its own MP3", "a.mp4", "b.mp4", "out.avi", "mp3", {{true, true, 0}}},
        {"MXF takes 48 kHz PCM", "a.mp4", "b.mp4", "out.mxf", "pcm_s16le", {{true, true, 0}}},
        {"an MPEG-TS file, its streams once", "a.ts", "b.mp4", "out.mp4", "aac",
         {{true, true, 0}}},
        // A pipe is read once, by one ffmpeg that gives both its pictures
        // and its sound.
        {"a piped MPEG-TS A keeps its sound", "a.ts", "b.mp4", "out.mp4", "aac",
         {{true, true, 0}}, true},
        {"a piped MPEG-TS A whose audio starts late stays in sync", "late.ts", "b.mp4",
         "out.mp4", "aac", {{true, true, 0.48}}, true},
        {"a piped MPEG-TS B keeps its sound, against silence", "an.mp4", "b.ts", "out.mkv",
         "aac", {{false, true, -1}}, false, true},
        {"both piped", "a.ts", "b.ts", "out.mp4", "aac", {{true, true, 0}}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = scratchDir();
        std::string out = dir + "/" + c.out;
        auto input = [&](const std::string& name, bool piped) {
            return piped ? "<(cat " + q(m.dir + "/" + name) + ")" : q(m.dir + "/" + name);
        };
        std::string cmd = tool() + " --from " + input(c.a, c.piped) + " --to " + input(c.b, c.pipedB) +
                          " --offset 2 --duration 0.4 -o " + q(out) + " 2>" + q(dir + "/err");
        writeBytes(dir + "/job.sh", cmd + "\n");
        ASSERT_EQ(runShell("bash " + q(dir + "/job.sh")), 0) << cmd << "\n" << readBytes(dir + "/err");
        EXPECT_EQ(readBytes(dir + "/err").find("is left out"), std::string::npos);
        EXPECT_EQ(probe(out).frames, 100);
        std::vector<Heard> heard = hear(out);
        ASSERT_EQ(heard.size(), c.tracks.size());
        for (size_t k = 0; k < heard.size(); k++) {
            SCOPED_TRACE("audio stream " + std::to_string(k));
            const Heard& h = heard[k];
            const Track& t = c.tracks[k];
            EXPECT_EQ(h.codec, c.codec);
            EXPECT_NEAR(h.seconds(), 4.0, 0.05);
            // A sine at full scale is about 2900 here; silence is 0.
            EXPECT_EQ(h.rms(0.6, 1.8) > 1000, t.headLoud) << h.rms(0.6, 1.8);
            EXPECT_EQ(h.rms(2.6, 3.9) > 1000, t.tailLoud) << h.rms(2.6, 3.9);
            if (!t.headLoud) {
                EXPECT_LT(h.rms(0, 1.9), 10);
            }
            if (!t.tailLoud) {
                EXPECT_LT(h.rms(2.45, 4), 10);
            }
            // One coded audio frame of slack (AAC 23 ms; MP3 in AVI, which
            // cannot state the encoder's delay, 26 ms).
            if (t.firstSound >= 0) {
                EXPECT_NEAR(h.firstSound(), t.firstSound, 0.03);
            }
        }
    }
}

// A pipe's sound stored seconds after its pictures (it starts 5 s in, and
// the pictures are large enough to fill the pipes before then): the
// encoder waits for the sound before it takes more pictures, the pipe's
// decoder gives the sound only once its pictures are taken. The job ends
// (within the shell's time limit), with A's silence and B's sound.
TEST(JoinMedia, PipedSoundFarBehindItsPicturesDoesNotStallTheJob) {
    REQUIRE_FFMPEG();
    std::string dir = scratchDir();
    const std::string skew = dir + "/skew.ts", b = dir + "/b.mp4", out = dir + "/out.mp4";
    const std::string x264 = " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac ";
    ASSERT_EQ(runShell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=25:"
                       "duration=8 -itsoffset 5 -f lavfi -i sine=frequency=440:duration=3" +
                       x264 + q(skew)),
              0);
    ASSERT_EQ(runShell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=640x360:rate=25:"
                       "duration=2 -f lavfi -i sine=frequency=880:duration=2" + x264 + q(b)),
              0);
    std::string cmd = "cat " + q(skew) + " | timeout 60 " + tool() + " --from - --to " + q(b) +
                      " --offset 2 --duration 0.4 -o " + q(out) + " 2>" + q(dir + "/err");
    ASSERT_EQ(runShell(cmd), 0) << cmd << "\n" << readBytes(dir + "/err");
    EXPECT_EQ(probe(out).frames, 100);
    std::vector<Heard> heard = hear(out);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NEAR(heard[0].seconds(), 4.0, 0.05);
    EXPECT_LT(heard[0].rms(0, 1.9), 10);
    EXPECT_GT(heard[0].rms(2.6, 3.9), 1000);
}

// An encoded programme as A is stored: its pixel format in a codec that
// carries it (4:2:0 H.264 stays 4:2:0 High, playable everywhere), its
// fields flagged in the stream and the container, its colour tags; the
// size's guess only for an untagged A; --pix-fmt chooses.
TEST(JoinMedia, EncodedOutputsTakeAsFormatFieldsAndColour) {
    REQUIRE_FFMPEG();
    std::string src = scratchDir();
    // 64 lines: fields of 4:2:0 need a height that is a multiple of 4.
    const std::string ff = "ffmpeg -nostdin -v error -y -f lavfi -i ";
    const std::string va = "testsrc2=size=96x64:rate=25:duration=2 ";
    const std::string vb = "testsrc=size=96x64:rate=25:duration=2 ";
    const std::string tff = "-vf setfield=tff -flags +ildct+ilme -x264opts tff=1 -c:v libx264 ";
    const std::string bff = "-vf setfield=bff -flags +ildct+ilme -x264opts bff=1 -c:v libx264 ";
    const std::string tags709 = "-color_primaries bt709 -color_trc bt709 -colorspace bt709 ";
    const std::string tagsPal = "-color_primaries bt470bg -color_trc gamma28 -colorspace bt470bg ";
    struct Make {
        std::string name, args;
    } makes[] = {
        {"h264", "-c:v libx264 -pix_fmt yuv420p"},
        {"prores", "-c:v prores_ks -pix_fmt yuv422p10le"},
        {"444", "-c:v ffv1 -pix_fmt yuv444p"},
        {"hevc10", "-c:v libx265 -x265-params log-level=none -pix_fmt yuv420p10le"},
        {"tff", tff + "-pix_fmt yuv420p"},
        {"bff", bff + "-pix_fmt yuv420p"},
        {"709", "-c:v libx264 -pix_fmt yuv420p " + tags709},
        {"pal", "-c:v libx264 -pix_fmt yuv420p " + tagsPal},
    };
    const char* ext[] = {".mp4", ".mov", ".mkv", ".mp4", ".mp4", ".mp4", ".mp4", ".mp4"};
    for (size_t k = 0; k < sizeof makes / sizeof makes[0]; k++)
        for (const char* side : {"a", "b"})
            ASSERT_EQ(runShell(ff + (side[0] == 'a' ? va : vb) + makes[k].args + " " +
                               q(src + "/" + side + makes[k].name + ext[k])),
                      0)
                << makes[k].name;
    struct Case {
        const char* what;
        std::string in, out, options;
        std::string pixFmt, profile, fieldOrder, space, primaries, transfer;
        bool interlaced;
    } cases[] = {
        {"4:2:0 H.264 stays 4:2:0 High", "h264.mp4", "out.mp4", "", "yuv420p", "High",
         "progressive", "smpte170m", "", "", false},
        {"4:2:0 to .webm is VP9 profile 0", "h264.mp4", "out.webm", "", "yuv420p", "Profile 0",
         "progressive", "smpte170m", "", "", false},
        {"10-bit 4:2:2 ProRes", "prores.mov", "out.mov", "", "yuv422p10le", "High 4:2:2",
         "progressive", "smpte170m", "", "", false},
        {"4:4:4", "444.mkv", "out.mkv", "", "yuv444p", "High 4:4:4 Predictive", "progressive",
         "smpte170m", "", "", false},
        {"10-bit HEVC", "hevc10.mp4", "out.mp4", "", "yuv420p10le", "High 10", "progressive",
         "smpte170m", "", "", false},
        {"top field first", "tff.mp4", "out.mp4", "", "yuv420p", "High", "tt", "smpte170m", "",
         "", true},
        {"bottom field first in .mov", "bff.mp4", "out.mov", "", "yuv420p", "High", "bb",
         "smpte170m", "", "", true},
        {"bt709 tags", "709.mp4", "out.mkv", "", "yuv420p", "High", "progressive", "bt709",
         "bt709", "bt709", false},
        {"bt470bg tags", "pal.mp4", "out.mp4", "", "yuv420p", "High", "progressive", "bt470bg",
         "bt470bg", "bt470bg", false},
        {"--pix-fmt chooses", "h264.mp4", "out.mp4", "--pix-fmt yuv444p", "yuv444p",
         "High 4:4:4 Predictive", "progressive", "smpte170m", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = scratchDir();
        std::string out = dir + "/" + c.out;
        std::string cmd = tool() + " --from " + q(src + "/a" + c.in) + " --to " +
                          q(src + "/b" + c.in) + " --offset 1 --duration 0.4 " + c.options +
                          " -o " + q(out) + " 2>" + q(dir + "/err");
        ASSERT_EQ(runShell(cmd), 0) << cmd << "\n" << readBytes(dir + "/err");
        expectVideoTags(out, {c.pixFmt, c.profile, c.fieldOrder, c.space, c.primaries,
                              c.transfer, c.interlaced},
                        75);
    }
    // A B tagged bt709 after a bt470bg A is converted to A's colours: its
    // pictures after the transition are ffmpeg's conversion, bit for bit.
    std::string dir = scratchDir();
    std::string out = dir + "/out.mkv";
    std::string cmd = tool() + " --from " + q(src + "/apal.mp4") + " --to " +
                      q(src + "/b709.mp4") + " --offset 1 --duration 0.4 --codec ffv1 -o " +
                      q(out) + " 2>" + q(dir + "/err");
    ASSERT_EQ(runShell(cmd), 0) << readBytes(dir + "/err");
    const size_t frame = 96 * 64 * 3 / 2;
    const std::string raw = " -pix_fmt yuv420p -f rawvideo -";
    std::string got = shellOutput("ffmpeg -nostdin -v error -i " + q(out) + raw);
    std::string plain = shellOutput("ffmpeg -nostdin -v error -i " + q(src + "/b709.mp4") + raw);
    std::string converted = shellOutput(
        "ffmpeg -nostdin -v error -i " + q(src + "/b709.mp4") +
        " -vf colorspace=space=bt470bg:primaries=bt470bg:trc=bt470bg:range=tv:ispace=bt709:"
        "iprimaries=bt709:itrc=bt709:irange=tv" + raw);
    ASSERT_EQ(got.size(), 75 * frame);
    ASSERT_EQ(converted.size(), 50 * frame);
    const size_t tail = 40 * frame;
    EXPECT_TRUE(got.compare(35 * frame, tail, converted, 10 * frame, tail) == 0);
    EXPECT_FALSE(got.compare(35 * frame, tail, plain, 10 * frame, tail) == 0);
}

// Sources above 8 bits joined to a lossless output: the frames outside
// the transition are the source's decoded frames bit for bit, with their
// depth and chroma mode (more than 256 luma levels), and the transition's
// 8-bit pictures come back scaled up by v << 2 (multiples of 4).
TEST(JoinMedia, TenBitSourcesKeepTheirDepthOutsideTheTransition) {
    REQUIRE_FFMPEG();
    std::string src = scratchDir();
    // ProRes is lossy: its pictures hold hundreds of luma levels, which the
    // other sources are made from.
    const std::string ff = "ffmpeg -nostdin -v error -y -i ";
    for (const char* side : {"a", "b"})
        ASSERT_EQ(runShell("ffmpeg -nostdin -v error -y -f lavfi -i " +
                           std::string(side[0] == 'a' ? "testsrc2" : "testsrc") +
                           "=size=96x64:rate=25:duration=2 -c:v prores_ks -pix_fmt yuv422p10le " +
                           q(src + "/" + side + "src.mov")),
                  0);
    struct Case {
        const char* what;
        std::string file, make, pixFmt;
        size_t chromaSamples;  // a plane's, for 96x64
    } cases[] = {
        {"10-bit 4:2:2 ProRes", "prores.mov", "-c:v copy", "yuv422p10le", 48 * 64},
        {"10-bit 4:4:4 FFV1", "444.mkv", "-c:v ffv1 -pix_fmt yuv444p10le", "yuv444p10le",
         96 * 64},
        {"10-bit 4:2:0 Y4M, read by our own reader", "420.y4m",
         "-pix_fmt yuv420p10le -strict -1", "yuv420p10le", 48 * 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* side : {"a", "b"})
            ASSERT_EQ(runShell(ff + q(src + "/" + side + "src.mov") + " " + c.make + " " +
                               q(src + "/" + side + c.file)),
                      0);
        std::string dir = scratchDir();
        std::string out = dir + "/out.mkv";
        std::string cmd = tool() + " --from " + q(src + "/a" + c.file) + " --to " +
                          q(src + "/b" + c.file) + " --offset 1 --duration 0.4 --codec ffv1 -o " +
                          q(out) + " 2>" + q(dir + "/err");
        ASSERT_EQ(runShell(cmd), 0) << cmd << "\n" << readBytes(dir + "/err");
        EXPECT_EQ(shellOutput("ffprobe -v error -select_streams v:0 -show_entries "
                              "stream=pix_fmt -of default=nw=1:nk=1 " + q(out)),
                  c.pixFmt + "\n");
        const std::string raw = " -pix_fmt " + c.pixFmt + " -f rawvideo -";
        std::string got = shellOutput("ffmpeg -nostdin -v error -i " + q(out) + raw);
        std::string a = shellOutput("ffmpeg -nostdin -v error -i " + q(src + "/a" + c.file) + raw);
        std::string b = shellOutput("ffmpeg -nostdin -v error -i " + q(src + "/b" + c.file) + raw);
        const size_t luma = 96 * 64, frame = 2 * (luma + 2 * c.chromaSamples);
        // 25 frames of A, 10 of transition, B's last 40.
        ASSERT_EQ(got.size(), 75 * frame);
        ASSERT_EQ(a.size(), 50 * frame);
        ASSERT_EQ(b.size(), 50 * frame);
        EXPECT_TRUE(got.compare(0, 25 * frame, a, 0, 25 * frame) == 0);
        EXPECT_TRUE(got.compare(35 * frame, 40 * frame, b, 10 * frame, 40 * frame) == 0);
        auto transition = [](size_t k) { return k >= 25 && k < 35; };
        EXPECT_GT(lumaLevels10(got, frame, luma, [&](size_t k) { return !transition(k); }), 256u);
        EXPECT_EQ(lumaOffGrid10(got, frame, luma, transition), 0u);
    }
}

// Samples of raw frames: bytes, or 16-bit little-endian above 8 bits.
unsigned sampleAt(const std::string& raw, size_t i, int depth) {
    if (depth <= 8) return (uint8_t)raw[i];
    return (unsigned)(uint8_t)raw[2 * i] | (unsigned)(uint8_t)raw[2 * i + 1] << 8;
}

std::string decoded(const std::string& path, const std::string& pixFmt,
                    const std::string& filter = "") {
    return shellOutput("ffmpeg -nostdin -v error -i " + q(path) +
                       (filter.empty() ? "" : " -vf " + q(filter)) + " -pix_fmt " + pixFmt +
                       " -f rawvideo -");
}

std::string streamEntry(const std::string& path, const std::string& key) {
    return shellOutput("ffprobe -v error -select_streams v:0 -show_entries stream=" + key +
                       " -of default=nw=1:nk=1 " + q(path));
}

// Every depth from 9 to 16 bits, full range and deep RGB, joined to a
// lossless encode: the programme's format is A's, the pictures outside the
// transition are the sources' own decoded bytes, and the transition's
// pictures come from 8 bits by the rule of the output's range: studio range
// by the shift (multiples of 2^(d-8)), full range by its full scale (each
// sample one of the 220 levels (y - 16) * (2^d - 1) / 219). Its first
// picture is A's own through 8 bits, so it lies within half a step of A.
TEST(JoinMedia, EveryDepthAndRangeIsKeptOutsideTheTransition) {
    REQUIRE_FFMPEG();
    std::string src = scratchDir();
    // ProRes 4444 is lossy at 12 bits: thousands of levels to keep.
    for (const char* side : {"a", "b"})
        ASSERT_EQ(runShell("ffmpeg -nostdin -v error -y -f lavfi -i " +
                           std::string(side[0] == 'a' ? "testsrc2" : "testsrc") +
                           "=size=64x48:rate=25:duration=2 -c:v prores_ks -profile:v 4444 "
                           "-pix_fmt yuv444p12le " + q(src + "/" + side + "src.mov")),
                  0);
    struct Case {
        const char* what;
        std::string make;     // from the ProRes sources, into FFV1
        std::string pixFmt;   // of the programme
        int depth;
        bool full;
        std::string fromA;    // how ffmpeg brings A's pictures to pixFmt, for comparison
    } cases[] = {
        {"9-bit 4:2:0", "-pix_fmt yuv420p9le", "yuv420p9le", 9, false, ""},
        {"12-bit 4:2:2", "-pix_fmt yuv422p12le", "yuv422p12le", 12, false, ""},
        {"14-bit 4:2:0", "-pix_fmt yuv420p14le", "yuv420p14le", 14, false, ""},
        {"16-bit 4:4:4", "-pix_fmt yuv444p16le", "yuv444p16le", 16, false, ""},
        {"full-range 10-bit 4:2:0", "-vf scale=out_range=pc -color_range pc -pix_fmt yuv420p10le",
         "yuv420p10le", 10, true, ""},
        // RGB as 4:4:4 YUV of its depth, by the matrix for its height.
        {"10-bit RGB", "-pix_fmt gbrp10le", "yuv444p10le", 10, false,
         "scale=out_color_matrix=bt601:out_range=tv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* side : {"a", "b"})
            ASSERT_EQ(runShell("ffmpeg -nostdin -v error -y -i " + q(src + "/" + side + "src.mov") +
                               " -c:v ffv1 " + c.make + " " + q(src + "/" + side + ".mkv")),
                      0);
        std::string dir = scratchDir();
        const std::string out = dir + "/out.mkv";
        std::string cmd = tool() + " --from " + q(src + "/a.mkv") + " --to " + q(src + "/b.mkv") +
                          " --offset 1 --duration 0.4 --codec ffv1 -o " + q(out) + " 2>" +
                          q(dir + "/err");
        ASSERT_EQ(runShell(cmd), 0) << cmd << "\n" << readBytes(dir + "/err");
        EXPECT_EQ(streamEntry(out, "pix_fmt"), c.pixFmt + "\n");
        EXPECT_EQ(streamEntry(out, "color_range"), c.full ? "pc\n" : "tv\n");
        std::string got = decoded(out, c.pixFmt);
        std::string a = decoded(src + "/a.mkv", c.pixFmt, c.fromA);
        std::string b = decoded(src + "/b.mkv", c.pixFmt, c.fromA);
        ASSERT_EQ(got.size() % 75, 0u);
        const size_t frame = got.size() / 75, bytes = c.depth > 8 ? 2 : 1;
        const size_t luma = 64 * 48;
        ASSERT_EQ(a.size(), 50 * frame);
        ASSERT_EQ(b.size(), 50 * frame);
        EXPECT_TRUE(got.compare(0, 25 * frame, a, 0, 25 * frame) == 0) << "A's head differs";
        EXPECT_TRUE(got.compare(35 * frame, 40 * frame, b, 10 * frame, 40 * frame) == 0)
            << "B's tail differs";
        // The sources hold far more levels than 8 bits do.
        std::vector<bool> seen(1 << 16);
        size_t levels = 0;
        for (size_t i = 0; i < 25 * frame / bytes; i++) {
            unsigned v = sampleAt(got, i, c.depth);
            if (!seen[v]) seen[v] = true, levels++;
        }
        EXPECT_GT(levels, 256u);
        const unsigned m = (1u << c.depth) - 1;
        std::vector<bool> grid(m + 1);
        // Studio range keeps the plug-ins' levels below black and above white.
        for (int y = c.full ? 16 : 0; y <= (c.full ? 235 : 255); y++)
            grid[c.full ? (unsigned)lround((y - 16) * (double)m / 219) : (unsigned)y << (c.depth - 8)] =
                true;
        if (c.full) grid[0] = grid[m] = true;
        size_t offGrid = 0, far = 0;
        const double halfStep = c.full ? m / 219.0 / 2 + 0.5 : (1u << (c.depth - 8)) / 2.0;
        for (size_t k = 25; k < 35; k++)
            for (size_t i = 0; i < luma; i++) {
                unsigned v = sampleAt(got, k * frame / bytes + i, c.depth);
                offGrid += !grid[v];
                if (k == 25) far += fabs((double)v - sampleAt(a, k * frame / bytes + i, c.depth)) > halfStep;
            }
        EXPECT_EQ(offGrid, 0u);
        EXPECT_EQ(far, 0u);
    }
}

// B unlike A is converted in the ffmpeg that decodes it, to A's size, rate,
// colours and 10-bit format at once: its pictures after the transition
// are ffmpeg's own conversion by the same filters, bit for bit, at 10 bits.
TEST(JoinMedia, BConvertedKeepsAsFormatAndDepth) {
    REQUIRE_FFMPEG();
    std::string src = scratchDir();
    const std::string a = src + "/a.mkv";
    ASSERT_EQ(runShell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x48:rate=25:duration=2 "
                       "-c:v prores_ks -pix_fmt yuv422p10le -f matroska - | ffmpeg -nostdin -v error -y "
                       "-i - -c:v ffv1 -pix_fmt yuv420p10le -colorspace bt470bg " + q(a)),
              0);
    struct Case {
        const char* what;
        std::string make;    // B from lavfi's testsrc
        std::string filter;  // the same conversion by ffmpeg
        std::string options;
    } cases[] = {
        {"another size, with --fit", "size=80x60:rate=25:duration=2 -colorspace bt470bg",
         "scale=64:48", "--fit"},
        {"another rate and size", "size=80x60:rate=30:duration=2 -colorspace bt470bg",
         "scale=64:48,fps=25/1,setfield=prog", "--fit"},
        {"another colour description", "size=64x48:rate=25:duration=2 -colorspace bt709",
         "colorspace=space=bt470bg:primaries=bt470bg:trc=smpte170m:range=tv:ispace=bt709:"
         "iprimaries=bt709:itrc=bt709:irange=tv",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = scratchDir();
        const std::string b = dir + "/b.mkv", out = dir + "/out.mkv";
        // 10-bit 4:2:2 B through ProRes, so that B has levels of its own.
        size_t cut = c.make.find(' ');
        ASSERT_EQ(runShell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=" + c.make.substr(0, cut) +
                           " -c:v prores_ks -pix_fmt yuv422p10le -f matroska - | ffmpeg -nostdin -v "
                           "error -y -i - -c:v ffv1 -pix_fmt yuv422p10le" + c.make.substr(cut) +
                           " " + q(b)),
                  0);
        std::string cmd = tool() + " --from " + q(a) + " --to " + q(b) + " " + c.options +
                          " --offset 1 --duration 0.4 --codec ffv1 -o " + q(out) + " 2>" +
                          q(dir + "/err");
        ASSERT_EQ(runShell(cmd), 0) << cmd << "\n" << readBytes(dir + "/err");
        EXPECT_EQ(streamEntry(out, "pix_fmt"), "yuv420p10le\n");
        std::string got = decoded(out, "yuv420p10le");
        std::string want = decoded(b, "yuv420p10le", c.filter);
        const size_t frame = 64 * 48 * 3;  // 4:2:0, two bytes a sample
        ASSERT_EQ(got.size(), 75 * frame);
        ASSERT_EQ(want.size(), 50 * frame);
        EXPECT_TRUE(got.compare(35 * frame, 40 * frame, want, 10 * frame, 40 * frame) == 0);
        // Not through 8 bits: samples off the grid of multiples of 4.
        size_t offGrid = 0;
        for (size_t i = 35 * frame / 2; i < 75 * frame / 2; i++) offGrid += sampleAt(got, i, 10) % 4 != 0;
        EXPECT_GT(offGrid, 1000u);
    }
}

// A variable-rate A (its first 50 pictures each held for two frames, 6 s
// in all) is put on its base rate by its timestamps: the pictures are the
// ones ffmpeg's fps filter chooses, the transition lands where asked, and
// one note says so. Its container's count (100) is not the programme's.
TEST(JoinMedia, VariableRateAIsPutOnItsRateByTimestamps) {
    REQUIRE_FFMPEG();
    const Media& m = media();
    ASSERT_TRUE(m.ok) << "making the test media failed";
    std::string dir = scratchDir();
    const std::string vfr = dir + "/vfr.mp4";
    ASSERT_EQ(runShell("ffmpeg -nostdin -v error -y -f lavfi -i \"testsrc2=size=96x54:rate=25:"
                       "duration=4,setpts='if(lt(N,50),2*N,50+N)/25/TB'\" -c:v libx264 "
                       "-pix_fmt yuv420p -fps_mode vfr " + q(vfr)),
              0);
    for (const char* offset : {"--offset 5", ""}) {
        SCOPED_TRACE(offset);
        std::string out = dir + "/out.mkv";
        std::string cmd = tool() + " --from " + q(vfr) + " --to " + q(m.dir + "/bn.mp4") + " " +
                          offset + " --duration 0.4 --codec ffv1 -y -o " + q(out) + " 2>" +
                          q(dir + "/err");
        ASSERT_EQ(runShell(cmd), 0) << readBytes(dir + "/err");
        std::string err = readBytes(dir + "/err");
        EXPECT_EQ(err, "fxhost: note: " + vfr +
                           " has a variable frame rate; its pictures are put on 25 fps by "
                           "their timestamps\n");
        const long head = *offset ? 125 : 140;
        EXPECT_EQ(probe(out).frames, head + 50);
        const size_t frame = (size_t)W * H * 3 / 2;
        std::string got = shellOutput("ffmpeg -nostdin -v error -i " + q(out) +
                                      " -pix_fmt yuv420p -f rawvideo -");
        std::string want = shellOutput("ffmpeg -nostdin -v error -i " + q(vfr) +
                                       " -vf fps=25 -pix_fmt yuv420p -f rawvideo -");
        ASSERT_EQ(want.size(), 150 * frame);
        EXPECT_TRUE(got.compare(0, head * frame, want, 0, head * frame) == 0);
    }
}

// --fit scales a B file of another size in the ffmpeg that decodes it:
// B's pictures after the transition are ffmpeg's scale, bit for bit.
TEST(JoinMedia, FitScalesBWhereItIsDecoded) {
    REQUIRE_FFMPEG();
    const Media& m = media();
    ASSERT_TRUE(m.ok) << "making the test media failed";
    std::string dir = scratchDir();
    const std::string big = dir + "/big.mp4", out = dir + "/out.mkv";
    ASSERT_EQ(runShell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x90:rate=25:"
                       "duration=2 -c:v libx264 -pix_fmt yuv420p " + q(big)),
              0);
    std::string cmd = tool() + " --from " + q(m.dir + "/an.mp4") + " --to " + q(big) +
                      " --offset 1 --duration 0.4 --fit --codec ffv1 -o " + q(out) + " 2>" +
                      q(dir + "/err");
    ASSERT_EQ(runShell(cmd), 0) << readBytes(dir + "/err");
    const size_t frame = (size_t)W * H * 3 / 2;
    const std::string raw = " -pix_fmt yuv420p -f rawvideo -";
    std::string got = shellOutput("ffmpeg -nostdin -v error -i " + q(out) + raw);
    std::string want = shellOutput("ffmpeg -nostdin -v error -i " + q(big) + " -vf scale=" +
                                   std::to_string(W) + ":" + std::to_string(H) + raw);
    ASSERT_EQ(got.size(), 75 * frame);
    ASSERT_EQ(want.size(), 50 * frame);
    EXPECT_TRUE(got.compare(35 * frame, 40 * frame, want, 10 * frame, 40 * frame) == 0);
}

// Each refusal is one line naming the numbers, before or instead of any
// output: the folder holds nothing afterwards.
TEST(JoinMedia, RefusalsNameTheNumbersAndLeaveNothing) {
    REQUIRE_FFMPEG();
    const Media& m = media();
    ASSERT_TRUE(m.ok) << "making the test media failed";
    const std::string d = m.dir + "/";
    struct Case {
        const char* what;
        std::string args;      // after the plug-in; @ is the media folder
        std::string env;       // put before the command
        std::string message;
        int status;
    } cases[] = {
        {"offset past the end of A", "--from @/a.mkv --to @/b.mkv --offset 4", "",
         "the offset 100 frames is past the end of " + d + "a.mkv (75 frames)", 1},
        {"offset past the end of a piped A", "--from <(cat @/a.mkv) --to @/b.mkv --offset 90f",
         "", "the offset 90 frames is past the end of /dev/fd/", 1},
        {"transition past the end of A", "--from @/a.mkv --to @/b.mkv --offset 70f", "",
         "the transition from 70 frames over 25 frames runs past the end of " + d + "a.mkv", 1},
        {"duration longer than B", "--from @/a.mkv --to @/b.mkv --offset 0 --duration 60f", "",
         "the duration 60 frames is longer than " + d + "b.mkv (50 frames)", 1},
        // Streams whose lengths show only while the transition is rendered.
        {"transition past the end of a piped A",
         "--from <(cat @/a.y4m) --to @/b.mkv --offset 70f -o @out/out.y4m", "",
         "the transition from 70 frames over 25 frames runs past the end of /dev/fd/", 1},
        {"duration longer than a piped B",
         "--from @/a.y4m --to <(cat @/b.y4m) --offset 0 --duration 60f -o @out/out.y4m", "",
         "the duration 60 frames is longer than /dev/fd/", 1},
        {"rates differ", "--from @/a.mkv --to @/b30.mkv", "",
         "rates differ: " + d + "a.mkv is 25 fps, " + d + "b30.mkv is 30 fps", 1},
        {"ffmpeg missing for the output", "--from @/a.mkv --to @/b.mkv", "PATH=/nonexistent",
         "install the Debian package ffmpeg", 1},
        {"ffmpeg missing for an input", "--from @/a.mkv --to @/b.mkv -o @out/out.y4m",
         "PATH=/nonexistent", "install the Debian package ffmpeg", 1},
        {"a decoder failure", "--from @/cut.mp4 --to @/b.mkv", "",
         "cut.mp4: neither PNG nor YUV4MPEG2; ffmpeg failed (exit status 1): \"", 1},
        {"both on standard input", "--from - --to -", "", "both read standard input", 2},
        {"encoder options for Y4M", "--from @/a.mkv --to @/b.mkv --crf 20 -o @out/out.y4m", "",
         "are for outputs ffmpeg encodes", 2},
        {"unclosed quote", "--from @/a.mkv --to @/b.mkv --ffmpeg-args \"'-preset fast\"", "",
         "unclosed ' quote", 2},
        {"bad duration", "--from @/a.mkv --to @/b.mkv --duration 1s", "",
         "--duration takes seconds (4, 1.5), frames (100f) or a timecode (00:00:04.5), got '1s'",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = scratchDir();
        std::string args = c.args;
        for (size_t k; (k = args.find("@out")) != std::string::npos;) args.replace(k, 4, dir);
        args = expand(args, m.dir);
        if (args.find(" -o ") == std::string::npos) args += " -o " + q(dir + "/out.mp4");
        // The script and its messages live in a folder of their own, so the
        // output folder can be checked empty and parallel runs never share them.
        const std::string work = scratchDir();
        std::string cmd = (c.env.empty() ? "" : "env " + c.env + " ") + tool() + " " + args +
                          " </dev/null 2>" + q(work + "/err");
        writeBytes(work + "/job.sh", cmd + "\n");
        int status = runShell("bash " + q(work + "/job.sh"));
        std::string err = readBytes(work + "/err");
        EXPECT_EQ(status, c.status) << cmd << "\n" << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(listDir(dir).empty()) << cmd;
    }
}

// render takes its length from the shorter clip, and a piped clip longer
// than the render is read to its end: its producer ends well.
TEST(JoinMedia, RenderTakesTheShorterClipAndDrainsPipes) {
    REQUIRE_FFMPEG();
    const Media& m = media();
    ASSERT_TRUE(m.ok) << "making the test media failed";
    std::string dir = scratchDir();
    const std::string producer = "ffmpeg -nostdin -v error -i " + q(m.dir + "/a.mkv") +
                                 " -pix_fmt yuv422p -f yuv4mpegpipe - | ";
    const std::string render = q(FXHOST_BIN) + " render testfadefx --plugins " + q(testPlugins);
    struct Case {
        const char* what;
        std::string cmd;
        long frames;
    } cases[] = {
        {"B is the shorter", render + " --from " + q(m.dir + "/a.mkv") + " --to " + q(m.dir + "/b.mkv"),
         50},
        {"B on a pipe is the shorter",
         render + " --from " + q(m.dir + "/a.mkv") + " --to <(ffmpeg -nostdin -v error -t 1.2 -i " +
             q(m.dir + "/b.mkv") + " -f yuv4mpegpipe -)",
         30},
        {"a Y4M B is the shorter",
         "ffmpeg -nostdin -v error -t 1.2 -i " + q(m.dir + "/b.mkv") + " -f yuv4mpegpipe " +
             q(dir + "/b.y4m") + " && " + render + " --from " + q(m.dir + "/a.mkv") + " --to " +
             q(dir + "/b.y4m"),
         30},
        {"a longer A on standard input", producer + render + " --from - --to " +
                                             q(m.dir + "/b.mkv") + " --frames 3",
         3},
        {"a longer Matroska A on standard input",
         "ffmpeg -nostdin -v error -i " + q(m.dir + "/a.mkv") + " -c copy -f matroska - | " + render +
             " --from - --to " + q(m.dir + "/b.mkv") + " --frames 3",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = dir + "/out.y4m";
        std::string cmd = "set -o pipefail; " + c.cmd + " -y -o " + q(out);
        writeBytes(dir + "/job.sh", cmd + "\n");
        EXPECT_EQ(runShell("bash " + q(dir + "/job.sh")), 0) << cmd;
        EXPECT_EQ(probe(out).frames, c.frames);
    }
}

// An interrupted join to an encoded output leaves the folder as it was:
// the file ffmpeg was writing goes with ffmpeg.
TEST(JoinMedia, InterruptedEncodeLeavesTheFolderAsItWas) {
    REQUIRE_FFMPEG();
    const Media& m = media();
    ASSERT_TRUE(m.ok) << "making the test media failed";
    std::string dir = scratchDir(), work = scratchDir();
    std::string longA = work + "/long.mkv";
    ASSERT_EQ(runShell("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=320x180:rate=25:duration=20 "
                       "-c:v ffv1 -pix_fmt yuv422p -y " + q(longA)), 0);
    ASSERT_EQ(runShell("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x180:rate=25:duration=2 "
                       "-c:v ffv1 -pix_fmt yuv422p -y " + q(work + "/b.mkv")), 0);
    for (int sig : {SIGINT, SIGTERM}) {
        writeBytes(dir + "/earlier.txt", "kept");
        std::vector<std::string> before = listDir(dir);
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            signal(SIGINT, SIG_DFL);
            execl(FXHOST_BIN, FXHOST_BIN, "join", "testfadefx", "--plugins", testPlugins.c_str(),
                  "--from", longA.c_str(), "--to", (work + "/b.mkv").c_str(), "-o",
                  (dir + "/out.mp4").c_str(), (char*)nullptr);
            _exit(127);
        }
        // Under way: the encoder's temporary file is there and growing.
        bool started = false;
        for (int k = 0; k < 20000 && !started; k++) {
            for (const std::string& n : listDir(dir)) {
                struct stat st;
                if (n != "earlier.txt" && stat((dir + "/" + n).c_str(), &st) == 0 &&
                    st.st_size > 0)
                    started = true;
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid) break;
            usleep(1000);
        }
        ASSERT_TRUE(started) << "the join never got under way";
        kill(pid, sig);
        int st = 0;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 128 + sig) << st;
        EXPECT_EQ(listDir(dir), before) << "signal " << sig;
    }
}

// The example of the README with a real plug-in: A of 5 s and B of 3 s,
// the transition from 4 s over 1 s. Video and audio last 4 + 3 s, also
// with both clips given as Y4M through process substitution (no audio
// then); a Y4M output says that the audio is left out.
TEST(JoinMedia, TheReadmeExample) {
    REQUIRE_FFMPEG();
    std::string dir = scratchDir();
    const std::string size = "size=" + std::to_string(W) + "x" + std::to_string(H);
    for (const char* clip : {"a 5 testsrc2 440", "b 3 testsrc 660"}) {
        char name[8], src[16];
        int seconds, tone;
        ASSERT_EQ(sscanf(clip, "%7s %d %15s %d", name, &seconds, src, &tone), 4);
        ASSERT_EQ(runShell("ffmpeg -nostdin -v error -f lavfi -i " + std::string(src) + "=" + size +
                           ":rate=25:duration=" + std::to_string(seconds) +
                           " -f lavfi -i sine=frequency=" + std::to_string(tone) +
                           ":duration=" + std::to_string(seconds) +
                           " -c:v libx264 -c:a aac -y " + q(dir + "/" + name + ".mp4")),
                  0);
    }
    const std::string fx = q(FXHOST_BIN) + " --plugins " + q(FXHOST_PLUGINS) +
                           " join crosszoomfx --offset 4 --duration 1 ";
    const std::string y4m = " -pix_fmt yuv422p -f yuv4mpegpipe -)";
    struct Case {
        std::string inputs, out;
        bool audio;
    } cases[] = {
        {"--from " + q(dir + "/a.mp4") + " --to " + q(dir + "/b.mp4"), "out.mp4", true},
        {"--from <(ffmpeg -nostdin -v error -i " + q(dir + "/a.mp4") + y4m + " --to <(ffmpeg -nostdin -v error -i " +
             q(dir + "/b.mp4") + y4m,
         "pipes.mp4", false},
        {"--from " + q(dir + "/a.mp4") + " --to " + q(dir + "/b.mp4"), "out.y4m", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        std::string cmd = fx + c.inputs + " -o " + q(dir + "/" + c.out) + " 2>" + q(dir + "/err");
        writeBytes(dir + "/job.sh", cmd + "\n");
        ASSERT_EQ(runShell("bash " + q(dir + "/job.sh")), 0) << readBytes(dir + "/err");
        Probe p = probe(dir + "/" + c.out);
        EXPECT_EQ(p.frames, 175);
        EXPECT_NEAR(p.duration, 7.0, 0.05);
        EXPECT_EQ(p.audio, c.audio);
        if (c.audio) {
            EXPECT_NEAR(p.audioDuration, 7.0, 0.05);
        }
        bool noted = readBytes(dir + "/err").find("audio of the inputs is left out") !=
                     std::string::npos;
        EXPECT_EQ(noted, c.out == "out.y4m");
    }
}

}  // namespace
