// What join --copy and sequence --copy run alike (host/fxhost/copyrun.h).
#include "host/fxhost/copyrun.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "host/kit/cleanup.h"
#include "host/kit/outfile.h"
#include "host/kit/timetext.h"

// Helpers for joining video without re-encoding all of it: packets are cut out of sources as they
// are, a short window is encoded to match them, and the stretches are put together through
// ffmpeg's concat demuxer. The ffmpeg runs build on copyFfmpegBase and go through copyRunTool;
// other work can run in a forked child between copyForkStart and copyForkFinish. Temporary
// folders, children and pipe ends belong to small structs whose destructors release them, so a
// caller may return early. Failures come back as false with a message in error.
CopyTemp::~CopyTemp() {
    if (path.empty()) return;
    // The folder goes first and its cleanup slot after, so it stays registered until it has been
    // removed.
    removeFolder(path.c_str());
    if (slot >= 0) cleanupDropPath(slot);
}

// An unset or empty TMPDIR means /tmp. The path is set only once the folder exists, so after a
// failure the destructor has nothing to remove.
bool copyTempMake(CopyTemp* t, std::string* error) {
    const char* dir = getenv("TMPDIR");
    std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/fxhost-copy-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in a
    // zero byte.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
        *error = "cannot make a temporary folder in " + tmpl;
        return false;
    }
    t->path = buf.data();
    t->slot = cleanupAddPath(t->path.c_str(), true);
    return true;
}

// Stops a child that was started but never finished; copyForkFinish clears live so that a finished
// one is left alone.
CopyChild::~CopyChild() {
    if (live) childStop(&c);
}

CopyForked::~CopyForked() {
    if (errFd >= 0) close(errFd);
}

// Runs work in a forked child, with a pipe that carries its error text back. In the parent, true
// means only that the child started; the result of work comes from copyForkFinish.
bool copyForkStart(CopyForked* f, const std::string& tool,
                   const std::function<bool(std::string*)>& work, std::string* error) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = "cannot make a pipe";
        return false;
    }
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    fflush(nullptr);
    if (!childFork(&f->child.c, tool, error)) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (f->child.c.pid == 0) {
        close(fds[0]);
        std::string why;
        bool ok = work(&why);
        if (!ok && write(fds[1], why.data(), why.size()) < 0) _exit(1);
        // The child must leave here and not return: unwinding the caller's stack would run
        // destructors such as CopyTemp's and delete the parent's folder. _exit flushes no stdio
        // either, so work has to close or flush what it writes.
        _exit(ok ? 0 : 1);
    }
    // With the parent's copy of the write end still open, the read in copyForkFinish would wait
    // for ever on a child that wrote nothing.
    close(fds[1]);
    f->child.live = true;
    f->errFd = fds[0];
    return true;
}

bool copyForkFinish(CopyForked* f, std::string* error) {
    bool ok = childFinish(&f->child.c, "", error);
    f->child.live = false;
    char buf[4096];
    ssize_t n = f->errFd >= 0 ? read(f->errFd, buf, sizeof buf) : -1;
    if (f->errFd >= 0) close(f->errFd);
    f->errFd = -1;
    // The child's own words replace the general message from childFinish. If it ended without
    // writing any, n is 0 and that message stands. One read is made, so at most 4096 bytes are
    // kept.
    if (!ok && n > 0) error->assign(buf, (size_t)n);
    return ok;
}

// -nostdin keeps ffmpeg from reading the terminal and -y lets it write to an output that already
// exists, as the descriptor path in copyJoinStretches does.
std::vector<std::string> copyFfmpegBase(const std::string& ffmpeg) {
    return {ffmpeg, "-hide_banner", "-nostdin", "-nostats", "-v", "error", "-y"};
}

bool copyRunTool(const std::vector<std::string>& argv, const std::string& what,
                 std::string* error, int extraFd) {
    ChildProcess c;
    if (!childStart(argv, -1, -1, &c, error, extraFd)) return false;
    return childFinish(&c, what, error);
}

// The argument at is ffmpeg's comma-separated list of frame numbers: "48,96" gives stem0.mkv,
// stem1.mkv and stem2.mkv. An empty list makes one file, also named stem0.mkv, so callers find the
// first piece under the same name. The segment muxer starts a new file only at a keyframe, so the
// numbers should be those of keyframes.
std::vector<std::string> copyCutArgv(const std::string& ffmpeg, const std::string& path,
                                     const std::string& at, const std::string& folder,
                                     const std::string& stem) {
    std::vector<std::string> argv = copyFfmpegBase(ffmpeg);
    argv.insert(argv.end(), {"-i", path, "-map", "0:v:0", "-c", "copy"});
    if (at.empty())
        argv.insert(argv.end(), {"-f", "matroska", folder + "/" + stem + "0.mkv"});
    else
        argv.insert(argv.end(), {"-f", "segment", "-segment_format", "matroska",
                                 "-segment_frames", at, folder + "/" + stem + "%d.mkv"});
    return argv;
}

bool copyCutPackets(const std::string& ffmpeg, const std::string& path, const std::string& at,
                    const std::string& folder, const std::string& stem, std::string* error) {
    return copyRunTool(copyCutArgv(ffmpeg, path, at, folder, stem),
                       path + ": cutting the packets failed: ", error);
}

// Two copies, to MPEG-TS and back to Matroska, with nothing re-encoded. The access unit delimiter
// is unit type 9 in H.264 and 35 in HEVC; any codec but "h264" is treated as HEVC. The .ts file
// stays beside out.
bool copyCarryParameterSets(const std::string& ffmpeg, const std::string& codec,
                            const std::string& in, const std::string& out, std::string* error) {
    // MPEG-TS puts the parameter sets in front of each keyframe (and
    // access unit delimiters in front of every packet, taken out again).
    std::string ts = out + ".ts";
    std::vector<std::string> there = copyFfmpegBase(ffmpeg);
    there.insert(there.end(), {"-i", in, "-c", "copy", "-f", "mpegts", ts});
    std::vector<std::string> back = copyFfmpegBase(ffmpeg);
    back.insert(back.end(), {"-i", ts, "-c", "copy", "-bsf:v",
                             codec == "h264" ? "filter_units=remove_types=9"
                                             : "filter_units=remove_types=35",
                             "-f", "matroska", out});
    return copyRunTool(there, in + ": its first keyframe: ", error) &&
           copyRunTool(back, in + ": its first keyframe: ", error);
}

// The window is short and most of --copy's time: a fast preset keeps the
// stream's codec, profile, level, pixel format and colour, at a few more
// bits for the same quality.
std::string copyWindowArgs(const CopyStream& a, const std::string& crf) {
    std::string args;
    char level[16];
    // H.264 levels are stored times 10: 41 becomes "4.1". repeat-headers puts the parameter sets
    // in the stream, where the joined file needs them since its stretches may differ in theirs.
    if (a.codec == "h264") {
        snprintf(level, sizeof level, "%d.%d", a.level / 10, a.level % 10);
        args = "-c:v libx264 -preset veryfast -x264-params repeat-headers=1";
        // ffprobe's profile names as libx264 takes them.
        static const char* const profiles[][2] = {
            {"Constrained Baseline", "baseline"}, {"Baseline", "baseline"}, {"Main", "main"},
            {"High", "high"}, {"High 10", "high10"}, {"High 4:2:2", "high422"},
            {"High 4:4:4 Predictive", "high444"}};
        // A profile outside the table adds no option and leaves the choice to libx264.
        for (const auto& p : profiles)
            if (a.profile == p[0]) args += std::string(" -profile:v ") + p[1];
        if (a.level > 0) args += std::string(" -level:v ") + level;
    } else {
        // HEVC levels are stored times 30.
        snprintf(level, sizeof level, "%d.%d", a.level / 30, (a.level % 30) / 3);
        args = "-c:v libx265 -preset veryfast -x265-params repeat-headers=1:log-level=error";
        // This continues the -x265-params value, so it has to come before any further option is
        // appended.
        if (a.level > 0) args += std::string(":level-idc=") + level;
        if (a.profile == "Main 10") args += " -profile:v main10";
        else if (a.profile == "Main") args += " -profile:v main";
    }
    args += " -pix_fmt " + a.pixFmt;
    if (!crf.empty()) args += " -crf " + crf;
    auto tag = [&](const char* opt, const std::string& v) {
        if (!v.empty() && v != "unknown") args += std::string(" ") + opt + " " + v;
    };
    tag("-colorspace", a.colorSpace);
    tag("-color_primaries", a.colorPrimaries);
    tag("-color_trc", a.colorTransfer);
    tag("-color_range", a.colorRange);
    return args;
}

// Returns the reason for refusing, or an empty string when the crf can be used.
std::string copyCrfRefused(const CopyStream& s, const std::string& crf) {
    if (s.codec != "h264" || crf.empty() || atof(crf.c_str()) != 0 ||
        s.profile == "High 4:4:4 Predictive")
        return "";
    return "--crf 0 asks libx264 for a lossless window, which " + s.path + "'s profile (" +
           s.profile + ") does not hold; give a --crf above 0";
}

// Codecs whose ffmpeg encoder has another name are mapped; the rest, such as aac, pass through
// unchanged.
std::string copyAudioEncoder(const std::string& codec) {
    if (codec == "opus") return "libopus";
    if (codec == "vorbis") return "libvorbis";
    if (codec == "mp3") return "libmp3lame";
    return codec;
}

bool copyJoinStretches(const std::string& ffmpeg,
                       const std::vector<std::pair<std::string, long>>& parts,
                       const FrameRate& rate, const std::string& audioPath,
                       const std::string& codec, const std::string& muxer, const std::string& out,
                       const std::string& folder, double videoStart, std::string* error,
                       const std::string& audioBsf) {
    // Each stretch with its exact length, so that the concat demuxer lays
    // the next one right after it.
    std::string list;
    // The second value of a part is its length in frames, turned into seconds at rate: 48 frames
    // at 24 a second last 2 seconds.
    for (const auto& p : parts)
        list += "file '" + p.first + "'\nduration " + timeSecondsText(p.second, rate) + "\n";
    std::string listPath = folder + "/parts.txt";
    FILE* lf = fopen(listPath.c_str(), "w");
    if (!lf || fwrite(list.data(), 1, list.size(), lf) != list.size() || fclose(lf) != 0) {
        *error = "cannot write " + listPath;
        return false;
    }
    std::vector<std::string> argv = copyFfmpegBase(ffmpeg);
    // The concat demuxer starts at 0; a source whose muxer moved its video
    // on (as Matroska does behind an Opus stream's pre-skip) keeps that start.
    if (videoStart > 0) {
        char at[40];
        snprintf(at, sizeof at, "%.6f", videoStart);
        // -itsoffset applies to the next -i only, so it must stand before the concat input; the
        // audio input is not moved.
        argv.insert(argv.end(), {"-itsoffset", at});
    }
    // auto_convert would turn the packets into Annex B.
    argv.insert(argv.end(), {"-auto_convert", "0", "-f", "concat", "-safe", "0", "-i", listPath});
    if (!audioPath.empty())
        argv.insert(argv.end(), {"-i", audioPath, "-map", "0:v:0", "-map", "1:a:0", "-c:a",
                                 "copy"});
    if (!audioPath.empty() && !audioBsf.empty()) argv.insert(argv.end(), {"-bsf:a", audioBsf});
    if (audioPath.empty())
        argv.insert(argv.end(), {"-map", "0:v:0"});
    argv.insert(argv.end(), {"-c:v", "copy"});
    // Parameter sets travel in the stream: the sample entries that allow it.
    if (muxer != "matroska") argv.insert(argv.end(), {"-tag:v", codec == "h264" ? "avc3" : "hev1"});
    OutFile file;
    if (!outOpen(out, &file, error)) return false;
    // ffmpeg writes through the descriptor we created the output with, never
    // by a name in the output's folder that someone could swap.
    argv.insert(argv.end(), {"-f", muxer, "file:/dev/fd/3"});
    // The output is committed only after ffmpeg has succeeded; a failure of either step abandons
    // it.
    if (!copyRunTool(argv, out + ": joining the stretches failed: ", error, fileno(file.file)) ||
        !outCommit(&file, error)) {
        outAbandon(&file);
        return false;
    }
    return true;
}

namespace {

// Appends to bytes, so the caller passes an empty string. False also covers a read error midway,
// when bytes holds only a part.
bool readWhole(const std::string& path, std::string* bytes) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes->append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

}  // namespace

// Gives each frame as a begin and an end offset, the end exclusive. The frames must fill the input
// without gaps; empty input is valid and gives none.
bool copyAdtsFrames(const std::string& bytes, std::vector<std::pair<size_t, size_t>>* frames) {
    frames->clear();
    const unsigned char* b = (const unsigned char*)bytes.data();
    size_t at = 0;
    while (at < bytes.size()) {
        // Seven bytes are the shortest ADTS header, and checking for them first keeps the reads
        // below inside the buffer. The mask tests the sync bits and the layer but ignores the MPEG
        // version and CRC bits, so both 0xf1 and 0xf9 pass.
        if (bytes.size() - at < 7 || b[at] != 0xff || (b[at + 1] & 0xf6) != 0xf0) return false;
        // The 13-bit length spans three bytes and counts the header too: with low bits 0, then
        // 0x20 and 0x7f, it is 256 + 3 = 259.
        size_t len = ((size_t)(b[at + 3] & 3) << 11) | ((size_t)b[at + 4] << 3) | (b[at + 5] >> 5);
        // A length below 7 could leave the loop standing still at 0.
        if (len < 7 || len > bytes.size() - at) return false;
        frames->push_back({at, at + len});
        at += len;
    }
    return true;
}

// Joins the head of aacA, the encoded packets after the first drop, and packets tailFrom up to but
// not including tailTo of aacB. Everything is gathered in memory first, so a bad piece fails
// before out is opened.
bool copyAudioAssemble(const std::string& aacA, const std::string& aacEncoded, long drop,
                       const std::string& aacB, const CopyAudioPlan& plan, int frame,
                       const std::string& out, std::string* error) {
    std::string joined;
    struct Piece {
        const std::string* path;
        long from, count;
    } pieces[] = {{&aacA, 0, plan.headPackets},
                  {&aacEncoded, drop, plan.encodedPackets(frame)},
                  {&aacB, plan.tailFrom, plan.tailTo - plan.tailFrom}};
    for (const Piece& p : pieces) {
        // A piece with no packets is not read: its file need not exist.
        if (p.count == 0) continue;
        std::string bytes;
        std::vector<std::pair<size_t, size_t>> frames;
        if (!readWhole(*p.path, &bytes) || !copyAdtsFrames(bytes, &frames)) {
            *error = *p.path + ": not ADTS audio";
            return false;
        }
        long count = p.count;
        // The signs are tested apart from the sum: from -1 with count 2 would add up to a
        // harmless-looking 1.
        if (p.from < 0 || count < 0 || (size_t)(p.from + count) > frames.size()) {
            *error = *p.path + ": " + std::to_string(frames.size()) +
                     " audio packets, fewer than the join needs";
            return false;
        }
        // Frames lie back to back, so one append covers the run: from 2 with count 3 copies from
        // the start of frame 2 to the end of frame 4.
        if (count > 0)
            joined.append(bytes, frames[p.from].first,
                          frames[p.from + count - 1].second - frames[p.from].first);
    }
    FILE* f = fopen(out.c_str(), "wb");
    bool ok = f && fwrite(joined.data(), 1, joined.size(), f) == joined.size();
    // Buffered bytes may reach the disk only at the close, so its failure counts as a failed
    // write.
    if (f && fclose(f) != 0) ok = false;
    if (!ok) *error = "cannot write " + out;
    return ok;
}
