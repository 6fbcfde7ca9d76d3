// Media through ffmpeg as a child process: finding it and ffprobe, feeding
// it bytes we already read, and probing files for their streams.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/kit/media.h"
#include "host/kit/cleanup.h"
#include "host/kit/process.h"

// A non-empty FXHOST_FFMPEG decides alone: if it names nothing executable the result is an error,
// with no fallback to PATH. An empty value counts as unset.
bool ffmpegFind(std::string* path, std::string* error) {
    const char* env = getenv("FXHOST_FFMPEG");
    if (env && *env) {
        if (isExecutable(env)) {
            *path = env;
            return true;
        }
        *error = std::string("FXHOST_FFMPEG names ") + env +
                 ", which is not an executable program";
        return false;
    }
    *path = searchPath("ffmpeg");
    if (!path->empty()) return true;
    *error = "this job needs ffmpeg, which is not on PATH (install the Debian package "
             "ffmpeg: apt-get install ffmpeg, or set FXHOST_FFMPEG)";
    return false;
}

// Prefers the ffprobe beside the chosen ffmpeg, so /opt/bin/ffmpeg leads to /opt/bin/ffprobe if
// that can be run, and otherwise searches PATH. Callers take an empty result as not found.
std::string ffprobeFind(const std::string& ffmpeg) {
    size_t slash = ffmpeg.rfind('/');
    if (slash != std::string::npos) {
        std::string beside = ffmpeg.substr(0, slash + 1) + "ffprobe";
        if (isExecutable(beside)) return beside;
    }
    return searchPath("ffprobe");
}

// write may take part of the data or be interrupted, so it is repeated from where it stopped.
// After a false return some of the bytes may already be out.
static bool writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= (size_t)w;
    }
    return true;
}

// The child sends prefix, the bytes already read from src, and then copies src to its end, so the
// reader of *readFd sees the stream whole. src stays open in the parent, for the caller to close.
bool feederStart(int src, const std::string& prefix, int* readFd, ChildProcess* c,
                 std::string* error) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + strerror(errno);
        return false;
    }
    fflush(nullptr);
    if (!childFork(c, "input copy", error)) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (c->pid == 0) {
        // A write to a reader that has gone is no signal here.
        signal(SIGPIPE, SIG_IGN);
        // Only the source and the pipe stay open here, so that no other
        // pipe of the parent is held open by this copy.
        int s = fcntl(src, F_DUPFD, 10), w = fcntl(fds[1], F_DUPFD, 10);
        // The duplicates lie at 10 or above, so putting one on descriptor 0 or 1 can't overwrite
        // the other: had the pipe's end been 0, a direct dup2 of src onto 0 would have closed it.
        if (s < 0 || w < 0 || dup2(s, 0) < 0 || dup2(w, 1) < 0) _exit(1);
        close_range(3, ~0U, 0);
        bool open = writeAll(1, prefix.data(), prefix.size());
        static char buf[65536];
        for (;;) {
            ssize_t n = read(0, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            // Once the reader has gone, the rest is read and dropped, so
            // the producer still finishes normally.
            if (open) open = writeAll(1, buf, (size_t)n);
        }
        _exit(0);
    }
    // With this copy left open the reader would not see the end of the data after the child is
    // done.
    close(fds[1]);
    *readFd = fds[0];
    return true;
}

// The relay's loop: src into the spool at its end, the spool from where the
// reader is into dst as fast as dst takes it. Once dst's reader has gone,
// the rest of src is read and dropped, or with endWhenGone the relay ends.
[[noreturn]] static void relayLoop(int src, int dst, int spool, bool endWhenGone) {
    static char buf[65536];
    // Both are offsets in the spool: in is where the next bytes from src go, out how far dst has
    // taken them, so in - out bytes are waiting.
    off_t in = 0, out = 0;
    bool srcOpen = true, dstOpen = true;
    // A blocking write to a full pipe would hold up the reading of src as well. The flag belongs
    // to the open file description, so duplicates of dst share it.
    fcntl(dst, F_SETFL, fcntl(dst, F_GETFL) | O_NONBLOCK);
    while (srcOpen || (dstOpen && out < in)) {
        struct pollfd p[2] = {{src, POLLIN, 0}, {dst, POLLOUT, 0}};
        bool wantOut = dstOpen && out < in;
        // dst is polled only while bytes are waiting, since a writable pipe with nothing to send
        // would make poll return at once, over and over. Once src has ended the set starts at
        // p[1], and the loop condition then implies wantOut, so the count is not zero.
        int n = poll(srcOpen ? p : p + 1, (srcOpen ? 1 : 0) + (wantOut ? 1 : 0), -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) _exit(1);
        // Any event counts, not just POLLIN: on a hang-up read returns what is left and then 0,
        // which ends src.
        if (srcOpen && p[0].revents) {
            ssize_t got = read(src, buf, sizeof buf);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                srcOpen = false;
            } else if (dstOpen) {
                // Once the reader has gone, the rest is read and dropped.
                for (ssize_t done = 0; done < got;) {
                    ssize_t w = pwrite(spool, buf + done, (size_t)(got - done), in + done);
                    if (w < 0 && errno == EINTR) continue;
                    if (w <= 0) _exit(1);
                    done += w;
                }
                in += got;
            }
        }
        if (wantOut && p[1].revents) {
            size_t want = (size_t)(in - out) < sizeof buf ? (size_t)(in - out) : sizeof buf;
            ssize_t got = pread(spool, buf, want, out);
            if (got <= 0) _exit(1);
            ssize_t w = write(dst, buf, (size_t)got);
            if (w < 0 && errno != EINTR && errno != EAGAIN) {
                if (endWhenGone) _exit(1);
                dstOpen = false;
            }
            if (w > 0) out += w;
        }
        // All taken: the spool starts again from nothing.
        if (out == in && in > (1 << 20)) {
            // Waiting for more than 1 MiB spares a truncation after each small exchange. The file
            // and both offsets have to return to zero together, or later reads and writes would
            // miss each other.
            if (ftruncate(spool, 0) != 0) _exit(1);
            in = out = 0;
        }
    }
    _exit(0);
}

// Shared by relayStart and relayInto. The spool is made before the fork, so that a failure is
// reported in the parent. src and dst stay open in the parent, for the caller to close.
static bool relayFork(int src, int dst, bool endWhenGone, ChildProcess* c, std::string* error) {
    int spool = tempFileUnlinked("audio");
    if (spool < 0) {
        *error = std::string("cannot make a temporary file to relay through: ") + strerror(errno);
        return false;
    }
    fflush(nullptr);
    if (!childFork(c, "relay", error)) {
        close(spool);
        return false;
    }
    if (c->pid == 0) {
        signal(SIGPIPE, SIG_IGN);
        // Only its three descriptors stay open here.
        int s = fcntl(src, F_DUPFD, 10), d = fcntl(dst, F_DUPFD, 10), f = fcntl(spool, F_DUPFD, 10);
        if (s < 0 || d < 0 || f < 0 || dup2(s, 0) < 0 || dup2(d, 1) < 0 || dup2(f, 3) < 0)
            _exit(1);
        close_range(4, ~0U, 0);
        relayLoop(0, 1, 3, endWhenGone);
    }
    close(spool);
    return true;
}

// The reader of *readFd may be slow or stop early; the relay goes on emptying src either way, so
// src's writer is not held up. *readFd is set on success alone.
bool relayStart(int src, int* readFd, ChildProcess* c, std::string* error) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + strerror(errno);
        return false;
    }
    bool ok = relayFork(src, fds[1], false, c, error);
    close(fds[1]);
    if (!ok) close(fds[0]);
    else *readFd = fds[0];
    return ok;
}

// The mirror of relayStart: the caller writes to *writeFd and the relay passes it on to dst. When
// dst's reader goes, the relay exits, and with the pipe's read end gone the caller's writes fail
// instead of being swallowed.
bool relayInto(int dst, int* writeFd, ChildProcess* c, std::string* error) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + strerror(errno);
        return false;
    }
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    bool ok = relayFork(fds[0], dst, true, c, error);
    close(fds[0]);
    if (!ok) close(fds[1]);
    else *writeFd = fds[1];
    return ok;
}

// Runs a program and collects its standard output; false if it failed,
// with why when given. Its standard input is in (-1: none).
static bool captureOutput(const std::vector<std::string>& argv, std::string* text, int in = -1,
                          std::string* why = nullptr) {
    int fds[2];
    std::string error;
    if (!why) why = &error;
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *why = "cannot make a pipe";
        return false;
    }
    ChildProcess c;
    bool started = childStart(argv, in, fds[1], &c, why);
    // The parent's write end has to go before the reading starts, or read would not report the end
    // once the child exits.
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    // Output is read to its end before childFinish, because a child with more to say than the pipe
    // holds would block in its write and not exit.
    while (started && ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)))
        if (n > 0) text->append(buf, (size_t)n);
    close(fds[0]);
    return started && childFinish(&c, "", why);
}

// Has ffprobe go through the first video stream and count its frames, which takes longer the
// longer the stream but does not rest on what the file's header claims. Failures give -1, as does
// output that does not start with a number.
long mediaCountFrames(const std::string& ffmpeg, const std::string& path) {
    std::string ffprobe = ffprobeFind(ffmpeg), text;
    if (ffprobe.empty() ||
        !captureOutput({ffprobe, "-v", "error", "-count_frames", "-select_streams", "v:0",
                        "-show_entries", "stream=nb_read_frames", "-of", "default=nw=1:nk=1",
                        "--", path},
                       &text))
        return -1;
    char* e;
    long v = strtol(text.c_str(), &e, 10);
    return e != text.c_str() && v >= 0 ? v : -1;
}

// "unknown", "unspecified", "N/A" and the like are no value.
static std::string known(const std::string& v) {
    return v.empty() || v == "unknown" || v == "unspecified" || v == "N/A" || v == "reserved"
               ? ""
               : v;
}

// "num/den" as a fraction; false for "0/0" and the like.
static bool fraction(const std::string& v, long* num, long* den) {
    if (sscanf(v.c_str(), "%ld/%ld", num, den) != 2) return false;
    return *num > 0 && *den > 0;
}

// none is what the caller wants for a missing value: 0 for start times, -1 for durations.
static double seconds(const std::string& v, double none) {
    char* e;
    double d = strtod(v.c_str(), &e);
    return known(v).empty() || e == v.c_str() ? none : d;
}

static bool probeWith(const std::string& ffmpeg, const std::string& path, int in,
                      MediaProbe* probe, std::string* why);

bool mediaProbe(const std::string& ffmpeg, const std::string& path, MediaProbe* probe,
                std::string* why) {
    return probeWith(ffmpeg, path, -1, probe, why);
}

bool mediaProbeBytes(const std::string& ffmpeg, const std::string& bytes, MediaProbe* probe) {
    *probe = MediaProbe();
    // A memory file takes the whole of bytes before ffprobe starts; a pipe would need a second
    // process to feed it.
    int fd = memfd_create("fxhost-probe", MFD_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        ok = w > 0;
        if (ok) done += (size_t)w;
    }
    // The writes left the offset at the end and the child shares it, so it goes back to 0 first.
    // pipe:0 has ffprobe read its standard input.
    ok = ok && lseek(fd, 0, SEEK_SET) == 0 && probeWith(ffmpeg, "pipe:0", fd, probe, nullptr);
    close(fd);
    if (!ok) return false;
    // A beginning says nothing of lengths, nor of a rate that varies later.
    probe->frames = -1;
    probe->duration = probe->videoDuration = -1;
    probe->variableRate = false;
    for (MediaAudio& a : probe->audio) a.duration = -1;
    return true;
}

static bool probeWith(const std::string& ffmpeg, const std::string& path, int in,
                      MediaProbe* probe, std::string* why) {
    *probe = MediaProbe();
    std::string ffprobe = ffprobeFind(ffmpeg), text;
    if (ffprobe.empty() && why) *why = "ffprobe is not installed (package ffmpeg)";
    if (ffprobe.empty() ||
        !captureOutput({ffprobe, "-v", "error", "-show_entries",
                        "stream=codec_type,codec_name,pix_fmt,nb_frames,width,height,start_time,"
                        "r_frame_rate,avg_frame_rate,"
                        "duration,sample_rate,channels,channel_layout,field_order,color_space,"
                        "color_range,color_primaries,color_transfer:format=format_name,duration",
                        "-of", "default", "--", path},
                       &text, in, why))
        return false;
    // One key=value a line, each stream between [STREAM] and [/STREAM],
    // the file's own entries under [FORMAT]; the first video stream's are
    // taken, and every audio stream's.
    struct Section {
        std::string kind;  // STREAM or FORMAT
        std::vector<std::pair<std::string, std::string>> entries;
        std::string get(const std::string& key) const {
            for (const auto& e : entries)
                if (e.first == key) return e.second;
            return "";
        }
    };
    std::vector<Section> sections;
    // MPEG-TS lists its streams twice, under [PROGRAM] first: those are
    // left out.
    bool inProgram = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line == "[PROGRAM]" || line == "[/PROGRAM]") {
            inProgram = line[1] != '/';
            continue;
        }
        if (line.size() > 2 && line[0] == '[' && line[1] != '/') {
            sections.push_back(Section());
            // A section inside a program still gets an entry, with an empty kind that the loop
            // below passes over; otherwise its lines would be added to the section before. For
            // "[STREAM]", 8 characters long, substr(1, 6) leaves STREAM.
            sections.back().kind = inProgram ? "" : line.substr(1, line.size() - 2);
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos || sections.empty()) continue;
        sections.back().entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    bool seenVideo = false;
    for (const Section& sec : sections) {
        if (sec.kind != "STREAM" && sec.kind != "FORMAT") continue;
        if (sec.kind == "FORMAT") {
            probe->duration = seconds(sec.get("duration"), -1);
            probe->format = sec.get("format_name");
            continue;
        }
        std::string type = sec.get("codec_type");
        if (type == "audio") {
            MediaAudio a;
            a.codec = sec.get("codec_name");
            a.sampleRate = atoi(sec.get("sample_rate").c_str());
            a.channels = atoi(sec.get("channels").c_str());
            a.layout = known(sec.get("channel_layout"));
            a.start = seconds(sec.get("start_time"), 0);
            a.duration = seconds(sec.get("duration"), -1);
            // A stream ffmpeg cannot tell the shape of cannot be decoded.
            if (a.sampleRate > 0 && a.channels > 0) probe->audio.push_back(a);
            continue;
        }
        if (type != "video" || seenVideo) continue;
        seenVideo = true;
        std::string pix = sec.get("pix_fmt");
        probe->pixFmt = known(pix);
        // A match anywhere in the name counts, so bgr24, rgba and gbrp10le are RGB; pal8 is a
        // palette of RGB colours.
        for (const char* rgb : {"rgb", "bgr", "gbr", "pal8"})
            if (pix.find(rgb) != std::string::npos) probe->rgb = true;
        probe->width = atoi(sec.get("width").c_str());
        probe->height = atoi(sec.get("height").c_str());
        std::string n = sec.get("nb_frames");
        char* e;
        long v = strtol(n.c_str(), &e, 10);
        if (!n.empty() && *e == 0 && v > 0) probe->frames = v;
        probe->fieldOrder = known(sec.get("field_order"));
        probe->colorSpace = known(sec.get("color_space"));
        probe->colorRange = known(sec.get("color_range"));
        probe->colorPrimaries = known(sec.get("color_primaries"));
        probe->colorTransfer = known(sec.get("color_transfer"));
        long rn, rd, an, ad;
        // The rates are compared by cross-multiplying in 64 bits, without rounding: 30000/1001
        // against 2997/100 gives 3000000 and 2999997, so the rate counts as variable. An average
        // of 0/0 is unknown and does not.
        if (fraction(sec.get("r_frame_rate"), &rn, &rd)) {
            probe->rate = std::to_string(rn) + "/" + std::to_string(rd);
            // Timestamps that are not all one frame apart.
            probe->variableRate =
                fraction(sec.get("avg_frame_rate"), &an, &ad) && (int64_t)rn * ad != (int64_t)an * rd;
        }
        probe->videoStart = seconds(sec.get("start_time"), 0);
        probe->videoDuration = seconds(sec.get("duration"), -1);
    }
    probe->hasAudio = !probe->audio.empty();
    // The return value says that ffprobe ran, ok whether it found a video stream: a file with
    // sound alone returns true with ok false.
    probe->ok = seenVideo;
    return true;
}

// Splits much as a shell does, without expansions. Quoted and plain parts that touch make one
// word: a'b c'd gives the single word ab cd. After an unclosed quote words still holds those
// finished before it.
bool splitWords(const std::string& s, std::vector<std::string>* words, std::string* error) {
    words->clear();
    std::string word;
    // Tells an empty quoted word from no word at all: '' yields an empty string, while two spaces
    // in a row yield nothing between them.
    bool inWord = false;
    char quote = 0;
    for (size_t k = 0; k < s.size(); k++) {
        char c = s[k];
        if (quote) {
            // Inside double quotes a backslash escapes a double quote or another backslash and is
            // otherwise kept; inside single quotes it is an ordinary character.
            if (c == quote) quote = 0;
            else if (c == '\\' && quote == '"' && k + 1 < s.size() &&
                     (s[k + 1] == '"' || s[k + 1] == '\\'))
                word.push_back(s[++k]);
            else word.push_back(c);
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == '\\' && k + 1 < s.size()) {
            word.push_back(s[++k]);
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words->push_back(word);
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (quote) {
        *error = std::string("--ffmpeg-args has an unclosed ") + quote + " quote";
        return false;
    }
    if (inWord) words->push_back(word);
    return true;
}
