// Joining by copy: probing, rules and stretches (host/kit/copyplan.h).
#include "host/kit/copyplan.h"

#include <errno.h>
#include <stdio.h>
#include <math.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include "host/kit/media.h"
#include "host/kit/process.h"
#include "host/kit/timetext.h"

// Plans how clips are joined by copying packets, so that only the frames around a transition are
// encoded again. copyProbe starts several ffprobe children, reads their output and fills a
// CopyStream per clip, ending with the start frames that copyStarts picks out. The rule functions
// then name the first reason against copying, and the plan functions divide the output into copied
// and encoded stretches, which the text functions print. Frame numbers are indexes into a stream's
// packets, and ranges are half-open. The video planners rely on starts being ascending and on its
// first entry being 0, which copyRuleFailed checks, so the probe and the rules come first.
std::vector<long> copyStarts(const std::vector<CopyPacket>& packets) {
    size_t n = packets.size();
    // The latest presentation before each packet and the earliest after it.
    std::vector<long long> after(n + 1, INT64_MAX);
    // Filled from the back, so after[k] is the smallest pts from packet k on. A packet without a
    // time holds INT64_MIN and pulls down every entry before it, which rules out starts ahead of
    // it as well.
    for (size_t k = n; k-- > 0;) after[k] = std::min(after[k + 1], packets[k].pts);
    std::vector<long> starts;
    long long before = INT64_MIN;
    for (size_t k = 0; k < n; k++) {
        const CopyPacket& p = packets[k];
        // Both comparisons are strict, so two packets with the same time cannot pass as a clean
        // boundary. Times 0K 2 1 3K 5 4 give the starts 0 and 3: before packet 3 the latest is 2,
        // after it the earliest is 4. With 0K 2 1 6K 4 5 the second keyframe fails, because 4 is
        // shown before 6.
        if (p.key && p.pts != INT64_MIN && before < p.pts && after[k + 1] > p.pts)
            starts.push_back((long)k);
        // A packet with no time puts everything after it in doubt.
        before = p.pts == INT64_MIN ? INT64_MAX : std::max(before, p.pts);
    }
    return starts;
}

namespace {

// A program whose standard output is collected: started first, read
// later, so that several run side by side.
struct Capture {
    // The struct owns the pipe's read end and the running child. A copy would close the same
    // descriptor twice, so captures are passed by pointer and stay where they were made.
    ChildProcess c;
    int fd = -1;
    bool live = false;
    std::string what;
    ~Capture() {
        // This runs on early returns too: when one probe fails, the others are closed and stopped
        // here. After captureFinish both tests are false and nothing is left to do.
        if (fd >= 0) close(fd);
        if (live) childStop(&c);
    }
};

// On success cap owns the read end and the child; on failure both pipe ends are closed and cap
// still counts as idle, so its destructor leaves it alone.
bool captureStart(const std::vector<std::string>& argv, Capture* cap, std::string* error) {
    int fds[2];
    // Close-on-exec keeps these descriptors from staying open in other programs that are started
    // while this one is still to be read.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = "cannot make a pipe";
        return false;
    }
    bool started = childStart(argv, -1, fds[1], &cap->c, error);
    // The parent has to give up its write end: read reports the end of the output only once every
    // write end is closed, so keeping it would make captureFinish wait forever.
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        return false;
    }
    cap->fd = fds[0];
    cap->live = true;
    // The callers here put the clip's path last in argv, so the message starts with the file it
    // concerns.
    cap->what = argv.back() + ": ffprobe failed: ";
    return true;
}

// Reads all of a started program's output and waits for it; false with one line.
bool captureFinish(Capture* cap, std::string* text, std::string* error) {
    char buf[65536];
    ssize_t n;
    // A read cut short by a signal is tried again. Any other read error ends the loop like the end
    // of the output, and the result then rests on childFinish.
    while ((n = read(cap->fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text->append(buf, (size_t)n);
    // Closed before the wait, so that a child still writing after a failed read gets a broken pipe
    // instead of blocking while the parent waits for it.
    close(cap->fd);
    cap->fd = -1;
    // Cleared before childFinish takes over the child, or the destructor would try to stop it a
    // second time.
    cap->live = false;
    return childFinish(&cap->c, cap->what, error);
}

// Each line of text, split at sep.
template <class F> void eachLine(const std::string& text, F f) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a newline is still handed over, while a closing newline adds no
        // empty line. Empty lines in the middle are passed on, so callers test for them.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        f(line);
        pos = end + 1;
    }
}

}  // namespace

namespace {

// One clip's three ffprobe runs: ffprobe writes a stream's entries in its
// own order, so each kind of stream is asked for on its own.
struct Probe {
    Capture video, audio, packets, audioPackets;
};

// Starts four children for one clip without reading any of them. The chain stops at the first that
// cannot start, and those already running are stopped when their Capture is destroyed. The "--"
// keeps a path that begins with a dash from being taken as an option.
bool probeStart(const std::string& ffprobe, const std::string& path, Probe* p,
                std::string* error) {
    return captureStart({ffprobe, "-v", "error", "-select_streams", "v:0", "-show_entries",
                         "format=format_name:stream=codec_name,profile,level,pix_fmt,width,"
                         "height,r_frame_rate,field_order,color_space,color_primaries,"
                         "color_transfer,color_range,start_time",
                         "-of", "default=nw=1", "--", path},
                        &p->video, error) &&
           captureStart({ffprobe, "-v", "error", "-select_streams", "a:0", "-show_entries",
                         "stream=codec_name,profile,sample_rate,channels,time_base,start_time", "-of",
                         "default=nw=1", "--", path},
                        &p->audio, error) &&
           captureStart({ffprobe, "-v", "error", "-select_streams", "a:0", "-show_entries",
                         "packet=pts,duration", "-of", "csv=p=0", "--", path},
                        &p->audioPackets, error) &&
           captureStart({ffprobe, "-v", "error", "-select_streams", "v:0", "-show_entries",
                         "packet=pts,flags", "-of", "csv=p=0", "--", path},
                        &p->packets, error);
}

// Reads the four runs in a fixed order, which also settles which failure is reported. A clip
// without sound is no error here: the audio runs print nothing and hasAudio stays false.
bool probeFinish(const std::string& path, Probe* p, CopyStream* s, std::string* error) {
    *s = CopyStream();
    s->path = path;
    std::string text;
    Capture& video = p->video;
    Capture& audio = p->audio;
    Capture& packets = p->packets;
    if (!captureFinish(&video, &text, error)) return false;
    bool seenVideo = false;
    eachLine(text, [&](const std::string& line) {
        // Split at the first equals sign, so a value may contain others. Lines without one are
        // skipped.
        size_t eq = line.find('=');
        if (eq == std::string::npos) return;
        std::string key = line.substr(0, eq), v = line.substr(eq + 1);
        // ffprobe names a family of formats, such as "mov,mp4,m4a,3gp,3g2,mj2" or "matroska,webm",
        // hence the search inside the value. It is folded into one short name that the rules
        // compare.
        if (key == "format_name") {
            if (v.find("mp4") != std::string::npos || v.find("mov") != std::string::npos)
                s->container = "mp4";
            else if (v.find("matroska") != std::string::npos) s->container = "mkv";
            else s->container = v;
        } else if (key == "codec_name") {
            s->codec = v;
            // The format's lines come even when there is no video stream, so output alone proves
            // nothing; a codec name does.
            seenVideo = true;
        } else if (key == "profile") s->profile = v;
        else if (key == "level") s->level = atoi(v.c_str());
        else if (key == "pix_fmt") s->pixFmt = v;
        else if (key == "width") s->width = atoi(v.c_str());
        else if (key == "height") s->height = atoi(v.c_str());
        else if (key == "r_frame_rate") s->rate = v;
        else if (key == "field_order") s->fieldOrder = v;
        else if (key == "color_space") s->colorSpace = v;
        else if (key == "color_primaries") s->colorPrimaries = v;
        else if (key == "color_transfer") s->colorTransfer = v;
        else if (key == "color_range") s->colorRange = v;
        else if (key == "start_time") s->videoStart = atof(v.c_str());
    });
    // captureFinish appends, so the text of the run before has to go first, or its lines would be
    // parsed again.
    text.clear();
    if (!captureFinish(&audio, &text, error)) return false;
    eachLine(text, [&](const std::string& line) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) return;
        std::string key = line.substr(0, eq), v = line.substr(eq + 1);
        if (key == "codec_name") s->audioCodec = v;
        else if (key == "sample_rate") s->audioRate = atoi(v.c_str());
        else if (key == "start_time") s->audioStart = atof(v.c_str());
        else if (key == "profile") s->audioProfile = v;
        else if (key == "channels") s->audioChannels = atoi(v.c_str());
        else if (key == "time_base") s->audioTimeBase = v;
    });
    text.clear();
    if (!captureFinish(&p->audioPackets, &text, error)) return false;
    eachLine(text, [&](const std::string& line) {
        if (line.empty()) return;
        CopyAudioPacket a;
        char* end;
        a.pts = strtoll(line.c_str(), &end, 10);
        // When no digits were read, as for "N/A", end has not moved. INT64_MIN then marks the time
        // as unknown, apart from a real 0.
        if (end == line.c_str()) a.pts = INT64_MIN;
        size_t comma = line.find(',');
        // The line "2048,1024" gives pts 2048 and duration 1024. A missing or non-numeric duration
        // becomes 0, which copyAudioRuleFailed later refuses.
        a.duration = comma == std::string::npos ? 0 : atoll(line.c_str() + comma + 1);
        s->audioPackets.push_back(a);
    });
    s->hasAudio = !s->audioCodec.empty();
    if (!seenVideo) {
        *error = path + " has no video stream";
        return false;
    }
    text.clear();
    if (!captureFinish(&packets, &text, error)) return false;
    eachLine(text, [&](const std::string& line) {
        if (line.empty()) return;
        CopyPacket p;
        char* end;
        p.pts = strtoll(line.c_str(), &end, 10);
        if (end == line.c_str()) p.pts = INT64_MIN;
        size_t comma = line.find(',');
        // The flags follow the comma and a keyframe's begin with K, so "512,K__" is a keyframe at
        // 512 and "512,___" is not.
        p.key = comma != std::string::npos && comma + 1 < line.size() && line[comma + 1] == 'K';
        s->packets.push_back(p);
    });
    // Needs the complete packet list, since whether a keyframe is a start depends on every packet
    // after it.
    s->starts = copyStarts(s->packets);
    return true;
}

}  // namespace

// If a run cannot be started, streams is left as it was. If one fails while being read, streams
// already has its full size but only the clips before the failing one are complete.
bool copyProbe(const std::string& ffmpeg, const std::vector<std::string>& paths,
               std::vector<CopyStream>* streams, std::string* error) {
    std::string ffprobe = ffprobeFind(ffmpeg);
    if (ffprobe.empty()) {
        *error = "--copy needs ffprobe (Debian package ffmpeg), which is not on PATH";
        return false;
    }
    // All clips' runs side by side, read one after the other (a pipe that
    // fills only holds its writer back).
    std::vector<Probe> probes(paths.size());
    for (size_t k = 0; k < paths.size(); k++)
        if (!probeStart(ffprobe, paths[k], &probes[k], error)) return false;
    streams->assign(paths.size(), CopyStream());
    for (size_t k = 0; k < paths.size(); k++)
        if (!probeFinish(paths[k], &probes[k], &(*streams)[k], error)) return false;
    return true;
}

// The rules for a single clip come first, A before B, then the output's muxer, then what the two
// must share. Only the first broken rule is reported, so the order decides which message the user
// sees.
std::string copyRuleFailed(const CopyStream& a, const CopyStream& b,
                           const std::string& outMuxer) {
    for (const CopyStream* s : {&a, &b}) {
        if (s->container != "mp4" && s->container != "mkv")
            return s->path + " is " + s->container +
                   "; packets are copied from mp4, mov and mkv only";
        if (s->codec != "h264" && s->codec != "hevc")
            return s->path + " is " + s->codec + " video; packets are copied for H.264 and "
                   "HEVC only";
        if (!s->fieldOrder.empty() && s->fieldOrder != "progressive" &&
            s->fieldOrder != "unknown")
            return s->path + " is interlaced (" + s->fieldOrder +
                   "); packets are copied for progressive video only";
        // The emptiness tests must come before starts[0] is read. Requiring frame 0 as a start is
        // what lets the planners copy from a clip's first packet, and it makes the 0 that
        // copyStartAtOrBefore falls back on a real start.
        if (s->packets.empty() || s->starts.empty() || s->starts[0] != 0)
            return s->path + " does not start with a keyframe that a stretch can start at";
    }
    if (outMuxer != "mp4" && outMuxer != "mov" && outMuxer != "matroska")
        return "packets are copied into .mp4, .mov and .mkv outputs only";
    struct Same {
        const char* what;
        std::string x, y;
    };
    // Values are compared as text, so the rates "30/1" and "60/2" count as different, and a value
    // ffprobe left out matches only another that is missing.
    const Same same[] = {
        {"codec", a.codec, b.codec},
        {"profile", a.profile, b.profile},
        {"size", std::to_string(a.width) + "x" + std::to_string(a.height),
         std::to_string(b.width) + "x" + std::to_string(b.height)},
        {"pixel format", a.pixFmt, b.pixFmt},
        {"frame rate", a.rate, b.rate},
        {"colour matrix", a.colorSpace, b.colorSpace},
        {"colour primaries", a.colorPrimaries, b.colorPrimaries},
        {"transfer", a.colorTransfer, b.colorTransfer},
        {"range", a.colorRange, b.colorRange},
    };
    for (const Same& s : same)
        if (s.x != s.y)
            return std::string("the clips differ in ") + s.what + " (" + a.path + ": " + s.x +
                   ", " + b.path + ": " + s.y + "); packets are copied between like streams "
                   "only";
    return "";
}

// Relies on starts being ascending: the last match wins. With starts 0, 30 and 60, frame 59 gives
// 30.
long copyStartAtOrBefore(const CopyStream& s, long f) {
    long found = 0;
    for (long st : s.starts)
        if (st <= f) found = st;
    return found;
}

// With starts 0, 30 and 60, frame 31 gives 60, and frame 61 gives the packet count, which as an
// end of range means there is nothing to copy.
long copyStartAtOrAfter(const CopyStream& s, long f) {
    for (long st : s.starts)
        if (st >= f) return st;
    return (long)s.packets.size();
}

// The stretch's own bounds apply only at its outer ends; items in between count whole. When first
// and last are the same item, both bounds apply to it.
void copyStretchPiece(const CopyStretch& w, const std::vector<CopyItem>& items, size_t k,
                      long* from, long* to) {
    *from = k == w.first ? w.from : items[k].in;
    *to = k == w.last ? w.to : items[k].in + items[k].length;
}

// Example: item 0 uses frames 0-99 of a 200-packet clip, item 1 a whole 100-packet clip, both with
// starts every 30 frames, and the cut is 10. Item 0 copies [0, 90) and item 1 copies [30, 100).
// The window between them holds 10 + 30 - 10 = 30 frames, so the output is copied 0-89, encoded
// 90-119 and copied 120-189: 190 frames, the two lengths less the transition.
std::vector<CopyStretch> copyStretches(const std::vector<CopyItem>& items,
                                       const std::vector<long>& cuts) {
    std::vector<CopyStretch> out;
    if (items.empty()) return out;
    size_t n = items.size();
    long at = 0;  // the next output frame
    // The window open since item wi's frame wf.
    size_t wi = 0;
    long wf = items[0].in;
    // Ends the open window before frame to of item k and gives it the next output frames. It reads
    // wi, wf and at as they stand, so it must run before the copied stretch that follows is
    // numbered.
    auto closeWindow = [&](size_t k, long to) {
        CopyStretch w;
        w.first = wi, w.last = k, w.from = wf, w.to = to;
        // An end of nothing at a plain cut is no part of the window.
        if (w.first < w.last && w.from >= items[w.first].in + items[w.first].length) {
            // The copy of the first item ran to its end, so none of its frames is left; the window
            // begins at the next item's in point.
            w.first++;
            w.from = items[w.first].in;
        }
        if (w.first < w.last && w.to <= items[w.last].in) {
            // The copy of the last item begins at its in point, so the window ends with the whole
            // of the item before.
            w.last--;
            w.to = items[w.last].in + items[w.last].length;
        }
        long frames = 0;
        for (size_t i = w.first; i <= w.last; i++) {
            long f, t;
            copyStretchPiece(w, items, i, &f, &t);
            // In a transition two items share the same output frames, so each item after the first
            // gives up the overlap. Pieces of 40 and 50 frames with a transition of 20 make 70
            // output frames.
            frames += t - f - (i > w.first ? cuts[i - 1] : 0);
        }
        if (frames <= 0) return;  // a plain cut between two copied stretches
        w.outFrom = at;
        w.outTo = at += frames;
        out.push_back(w);
    };
    for (size_t k = 0; k < n; k++) {
        const CopyItem& it = items[k];
        long avail = (long)it.stream->packets.size();
        // There is no transition before the first item or after the last, and those count as 0.
        long into = k ? cuts[k - 1] : 0, outOf = k + 1 < n ? cuts[k] : 0;
        long end = it.in + it.length;
        long h = copyStartAtOrAfter(*it.stream, it.in + into);
        // A copied stretch ends before a start, or at the clip's own end.
        long t = end - outOf >= avail ? avail : copyStartAtOrBefore(*it.stream, end - outOf);
        // No start lies in reach, so this item is encoded whole. wi and wf stay as they are, and
        // the open window grows through it into the next item.
        if (h >= t) continue;
        closeWindow(k, h);
        CopyStretch c;
        c.copy = true;
        c.first = c.last = k;
        c.from = h, c.to = t;
        c.outFrom = at;
        c.outTo = at += t - h;
        out.push_back(c);
        // The next window opens where this copy ended, still inside item k.
        wi = k, wf = t;
    }
    // Encodes what follows the last copy. When that copy reached the programme's end, the window
    // is empty and closeWindow drops it.
    closeWindow(n - 1, items[n - 1].in + items[n - 1].length);
    return out;
}

std::string copyStretchesText(const std::vector<CopyStretch>& stretches,
                              const std::vector<CopyItem>& items, const std::vector<long>& cuts,
                              const FrameRate& rate) {
    std::string t;
    for (const CopyStretch& s : stretches) {
        // Ranges are half-open inside and inclusive in print, hence the - 1: [0, 90) is shown as
        // 0-89 (90).
        t += std::string(s.copy ? "copy       " : "re-encode  ") +
             timeSecondsText(s.outFrom, rate) + " - " + timeSecondsText(s.outTo, rate) +
             " s, frames " + std::to_string(s.outFrom) + "-" + std::to_string(s.outTo - 1) +
             " (" + std::to_string(s.outTo - s.outFrom) + "):";
        for (size_t k = s.first; k <= s.last; k++) {
            long f, e;
            copyStretchPiece(s, items, k, &f, &e);
            // What joins two items is named ahead of the second one, and cuts[k - 1] is the cut
            // leading into item k.
            if (k > s.first)
                t += cuts[k - 1] ? ", transition " + std::to_string(cuts[k - 1]) : ", cut";
            t += std::string(k > s.first ? "," : "") + " item " + std::to_string(k + 1) + " " +
                 std::to_string(f) + "-" + std::to_string(e - 1);
        }
        t += s.copy ? " (packets)\n" : "\n";
    }
    return t;
}

bool copyPlanMake(const CopyStream& a, const CopyStream& b, long offset, long duration,
                  CopyPlan* plan, std::string* error) {
    *plan = CopyPlan();
    plan->offset = offset;
    plan->duration = duration;
    plan->lengthA = (long)a.packets.size();
    plan->lengthB = (long)b.packets.size();
    // Both clips must be long enough to cover the transition. A duration of at least 1 also means
    // the encoded window is never empty.
    if (offset < 0 || duration < 1 || offset + duration > plan->lengthA ||
        duration > plan->lengthB) {
        *error = "the transition from frame " + std::to_string(offset) + " over " +
                 std::to_string(duration) + " frames does not fit " + a.path + " (" +
                 std::to_string(plan->lengthA) + " frames) and " + b.path + " (" +
                 std::to_string(plan->lengthB) + " frames)";
        return false;
    }
    // A up to the transition's end, then B whole.
    std::vector<CopyItem> items(2);
    items[0].stream = &a, items[0].length = offset + duration;
    items[1].stream = &b, items[1].length = plan->lengthB;
    // Until a copied stretch of B is found, its tail is empty; headEnd is 0 in the same way for A.
    plan->tailFrom = plan->lengthB;
    for (const CopyStretch& s : copyStretches(items, {duration})) {
        if (!s.copy) continue;
        // Only the end is kept, since A's copy is taken to begin at frame 0. That holds when A's
        // first start is 0. B's copy likewise runs to its last packet, because the item uses the
        // clip to its end.
        if (s.first == 0) plan->headEnd = s.to;
        else plan->tailFrom = s.from;
    }
    return true;
}

std::string copyPlanText(const CopyPlan& p, const FrameRate& rate) {
    auto span = [&](long from, long to) {
        return timeSecondsText(from, rate) + " - " + timeSecondsText(to, rate) + " s, frames " +
               std::to_string(from) + "-" + std::to_string(to - 1) + " (" +
               std::to_string(to - from) + ")";
    };
    std::string t;
    if (p.headEnd > 0) t += "copy       " + span(0, p.headEnd) + ": A's packets\n";
    // The window's parts, the empty ones left out.
    auto part = [](const char* what, long from, long to) {
        return from < to ? std::string(what) + " " + std::to_string(from) + "-" +
                               std::to_string(to - 1)
                         : std::string();
    };
    std::string window;
    // A's frames and the transition are numbered as in the output, B's frames as in its own clip.
    // With headEnd 90, offset 90, duration 10 and tailFrom 30, A's part is empty and the line
    // reads "transition 90-99, B 10-29".
    for (const std::string& piece : {part("A", p.headEnd, p.offset),
                                     part("transition", p.offset, p.offset + p.duration),
                                     part("B", p.duration, p.tailFrom)})
        if (!piece.empty()) window += (window.empty() ? "" : ", ") + piece;
    t += "re-encode  " + span(p.headEnd, p.encodeEnd()) + ": " + window + "\n";
    if (p.tailFrom < p.lengthB)
        t += "copy       " + span(p.encodeEnd(), p.total()) + ": B's packets from its frame " +
             std::to_string(p.tailFrom) + "\n";
    return t;
}

// Example with frames of 1024, both primings 1024, startB 102400, lead 2048 and fadeEnd 112640: k
// is 101376 / 1024 = 99, so encodeFrom is 100352 and offB is 0. For B, need is 13312 and m is 13,
// so its copy begins at sample 114688, exactly two frames after the fade, if B has enough packets.
CopyAudioPlan copyAudioPlanMake(long long primingA, long packetsA, long long primingB,
                                long packetsB, long long endB, long long startB,
                                long long lengthB, long long fadeEnd, long long lead,
                                int frame) {
    CopyAudioPlan p;
    const long long f = frame;
    p.length = startB + lengthB;
    // A's last boundary at or before startB - lead, with A's last packet
    // (which may be short) never copied.
    long long k = startB - lead + primingA < 0 ? -1 : (startB - lead + primingA) / f;
    // k is -1 when the wanted point lies before A's first packet; a plain division would round a
    // small negative value to 0 and hide that.
    k = std::min<long long>(k, (long long)packetsA - 1);
    // Fewer than two whole frames before the boundary, or a boundary at or past the end, leaves
    // copy false, with only the length filled in.
    if (k < 0 || k * f - primingA < 2 * f || k * f - primingA >= p.length) return p;
    p.copy = true;
    p.headPackets = (long)k;
    p.encodeFrom = k * f - primingA;
    // The remainder of a negative number is negative in C++, so f is added and the remainder taken
    // again, which keeps offB within 0 to f - 1.
    p.offB = ((startB - primingB - p.encodeFrom) % f + f) % f;
    // The encoded stretch runs to the end unless B's tail qualifies below. The returns from here
    // on are therefore complete plans that copy only A's head.
    p.encodeTo = p.length;
    // B's first packet starting two frames after the cross-fade; B's
    // audio has to last to the programme's end (it is not padded).
    long long need = fadeEnd + 2 * f - startB + primingB;
    // Rounded up, so that the packet chosen never begins before the required sample.
    long long m = need <= 0 ? 0 : (need + f - 1) / f;
    // Where B's audio ends in the programme: its last packet counts endB samples, the ones before
    // it a full frame each.
    long long bEnd = packetsB <= 0 ? 0 : startB + (packetsB - 1) * f - primingB + endB;
    if (p.offB != 0 || m >= packetsB || bEnd < p.length) return p;
    long long from = startB + m * f - primingB;
    if (from >= p.length) return p;
    p.tailFrom = (long)m;
    // Rounded up, so the last packet copied covers the programme's final sample even when it
    // reaches past it.
    p.tailTo = (long)((p.length - startB + primingB + f - 1) / f);
    p.encodeTo = from;
    return p;
}

std::string copyAudioPlanText(const CopyAudioPlan& p, int frame, int sampleRate) {
    auto span = [&](long long from, long long to) {
        char b[128];
        snprintf(b, sizeof b, "%.6f - %.6f s, samples %lld-%lld", (double)from / sampleRate,
                 (double)to / sampleRate, from, to - 1);
        return std::string(b);
    };
    auto packets = [](long from, long to) {
        return std::to_string(from) + "-" + std::to_string(to - 1) + " (" +
               std::to_string(to - from) + ")";
    };
    // Written without a test, so the plan must have copy set; an empty head would print as samples
    // 0--1.
    std::string t = "audio copy      " + span(0, p.encodeFrom) + ": A's packets " +
                    packets(0, p.headPackets) + "\n";
    t += "audio re-encode " + span(p.encodeFrom, p.encodeTo) + ": " +
         std::to_string(p.encodedPackets(frame)) + " packets through the cross-fade\n";
    if (p.tailTo > p.tailFrom)
        t += "audio copy      " + span(p.encodeTo, p.length) + ": B's packets " +
             packets(p.tailFrom, p.tailTo) + "\n";
    return t;
}

// frame is set before any rule is tested, so the caller has it whatever the answer is.
std::string copyAudioRuleFailed(const CopyStream& a, const CopyStream& b,
                                const std::string& outMuxer, int* frame) {
    *frame = 1024;
    if (outMuxer == "matroska" || a.container == "mkv" || b.container == "mkv")
        return "Matroska keeps times in milliseconds, too coarse to place copied audio "
               "packets at their samples";
    for (const CopyStream* s : {&a, &b}) {
        if (s->audioCodec != "aac" || s->audioProfile != "LC")
            return s->path + "'s audio is " + s->audioCodec +
                   (s->audioProfile.empty() || s->audioProfile == "unknown"
                        ? "" : " " + s->audioProfile) +
                   "; audio packets are copied for AAC LC only";
        // With a time base of 1/48000 at 48000 Hz, one tick is one sample, which the packet test
        // below needs to compare times with frame lengths.
        if (s->audioTimeBase != "1/" + std::to_string(s->audioRate))
            return s->path + "'s audio times are not in samples";
        // Rounded to the nearest sample: at 48000 Hz a difference of 0.00001 s is 0.48 samples and
        // passes.
        if (lround((s->audioStart - s->videoStart) * s->audioRate) != 0)
            return s->path + "'s audio does not start with its pictures";
        const std::vector<CopyAudioPacket>& v = s->audioPackets;
        // The first packet may lie before zero, as an encoder's priming does, but by less than
        // four frames: -4095 to 0 is accepted.
        bool even = !v.empty() && v[0].pts <= 0 && v[0].pts > -4 * *frame;
        // Each packet must lie exactly k frames after the first and last one frame; only the final
        // one may be shorter. From -1024 the times must run 0, 1024 and so on, because the plan
        // finds packets by multiplying, not by looking them up.
        for (size_t k = 0; even && k < v.size(); k++)
            even = v[k].pts == v[0].pts + (long long)k * *frame &&
                   (k + 1 < v.size() ? v[k].duration == *frame
                                     : v[k].duration > 0 && v[k].duration <= *frame);
        if (!even) return s->path + "'s audio packets are not one frame each, end to end";
    }
    if (a.audioRate != b.audioRate || a.audioChannels != b.audioChannels)
        return "A's and B's audio differ in sample rate or channels";
    return "";
}

// Reads one packet instead of probing the whole file.
bool copyAudioFirstPts(const std::string& ffmpeg, const std::string& path, long long* pts,
                       std::string* error) {
    Capture c;
    std::string text;
    if (!captureStart({ffprobeFind(ffmpeg), "-v", "error", "-select_streams", "a:0",
                       "-read_intervals", "%+#1", "-show_entries", "packet=pts", "-of",
                       "csv=p=0", "--", path},
                      &c, error) ||
        !captureFinish(&c, &text, error))
        return false;
    char* end;
    *pts = strtoll(text.c_str(), &end, 10);
    // Empty output and a time that is not a number both end here, as neither gives strtoll a
    // digit.
    if (end == text.c_str()) {
        *error = path + ": no audio packet";
        return false;
    }
    return true;
}
