// Media through ffmpeg as a child process: finding it, running it with an
// argument list (never a shell), decoding any input into our Y4M reader,
// feeding it bytes we already read, and probing files for their streams.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/fxhost.h"

// Runs ffmpeg and ffprobe as child processes and joins them to the host through pipes. The main
// path is mediaDecode: it finds the program, probes a file or starts a feeder for a stream, builds
// the argument list, starts the decoder and hands its output to the Y4M reader. A started child
// lives in a ChildProcess and is ended either by childFinish, which judges its exit status, or by
// childStop, which does not. The parent has to close its own write end of a pipe once the child
// has a copy, or the reader waits for an end of file that cannot come. sourceConform uses the same
// path to convert one clip to another's rate and fields.
extern char** environ;

// The check for a regular file matters because a folder can carry execute permission too, and
// access alone would accept it.
static bool isExecutable(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Returns the first match in PATH order, or an empty string. The bound start <= size makes a
// trailing colon count: "a:" is searched as "a" and then as one more, empty entry.
static std::string searchPath(const char* name) {
    const char* env = getenv("PATH");
    std::string list = env ? env : "";
    size_t start = 0;
    while (start <= list.size() && !list.empty()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        // An empty entry stands for the current folder, so "/usr/bin::/bin" is searched as
        // "/usr/bin", "." and "/bin".
        std::string dir = end > start ? list.substr(start, end - start) : ".";
        std::string path = dir + "/" + name;
        if (isExecutable(path)) return path;
        start = end + 1;
    }
    return "";
}

// A non-empty FXHOST_FFMPEG decides alone: if it names no executable the call fails without trying
// PATH. An empty value counts as unset.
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

// A neighbour of the chosen ffmpeg wins over PATH, so "/opt/ff/ffmpeg" leads to "/opt/ff/ffprobe"
// if that can run. An empty result means there is none, which the probing functions treat as a
// failed probe.
std::string ffprobeFind(const std::string& ffmpeg) {
    size_t slash = ffmpeg.rfind('/');
    if (slash != std::string::npos) {
        std::string beside = ffmpeg.substr(0, slash + 1) + "ffprobe";
        if (isExecutable(beside)) return beside;
    }
    return searchPath("ffprobe");
}

// A file for the child's standard error, gone from the folder at once.
static int stderrFile() {
    const char* dir = getenv("TMPDIR");
    std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/fxhost-stderr-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back(0);
    // mkostemp writes the final name over the X's, hence the writable copy with its own null byte.
    // After the unlink the file lives on only through the descriptor.
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.data());
    return fd;
}

// Starts argv[0], which must be a path because no PATH search happens here. A negative in or out
// connects that side to /dev/null. Both descriptors stay the caller's to close, and a child that
// started must be ended with childFinish or childStop.
bool childStart(const std::vector<std::string>& argv, int in, int out, ChildProcess* c,
                std::string* error) {
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole name is kept.
    c->tool = argv[0].substr(argv[0].rfind('/') + 1);
    c->errFd = stderrFile();
    // The pointers borrow argv's strings, so argv must not change before the spawn. The null
    // pointer marks the end of the list.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (in >= 0) posix_spawn_file_actions_adddup2(&fa, in, 0);
    else posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&fa, out, 1);
    else posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // If no file could be made, the child inherits the tool's own standard error and lastLine
    // later has nothing to quote.
    if (c->errFd >= 0) posix_spawn_file_actions_adddup2(&fa, c->errFd, 2);
    // The child starts with the usual signal dispositions and an empty
    // mask, whatever ours are; it is registered before a signal can come,
    // so that an interrupt ends it too.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t def, none;
    sigemptyset(&def);
    sigemptyset(&none);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&def, sig);
    posix_spawnattr_setsigdefault(&attr, &def);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid;
    int rc;
    {
        SignalBlock block;
        rc = posix_spawn(&pid, argv[0].c_str(), &fa, &attr, args.data(), environ);
        if (rc == 0) c->slot = cleanupAddChild(pid);
    }
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself, so the message uses rc and not errno.
    if (rc != 0) {
        *error = "cannot run " + argv[0] + ": " + strerror(rc);
        if (c->errFd >= 0) close(c->errFd);
        c->errFd = -1;
        return false;
    }
    c->pid = pid;
    return true;
}

// The last line with anything on it that the child wrote to standard error.
static std::string lastLine(int fd) {
    if (fd < 0) return "";
    off_t size = lseek(fd, 0, SEEK_END);
    // Only the last 4096 bytes are read: a file of 10000 bytes is read from offset 5904. A longer
    // final line therefore loses its beginning.
    off_t from = size > 4096 ? size - 4096 : 0;
    std::string text(size - from, 0);
    ssize_t got = pread(fd, &text[0], text.size(), from);
    text.resize(got > 0 ? (size_t)got : 0);
    // Trailing line ends go first; otherwise the search below would stop at the final newline and
    // return an empty text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    size_t nl = text.find_last_of("\r\n");
    return nl == std::string::npos ? text : text.substr(nl + 1);
}

// Reaps the child before giving up its registry slot. In the other order an interrupt during the
// wait would no longer find the child to end it. Returns the raw wait status, or -1 if waiting
// failed.
static int waitFor(ChildProcess* c) {
    int status = 0;
    int rc;
    while ((rc = waitpid(c->pid, &status, 0)) < 0 && errno == EINTR) {}
    cleanupDropChild(c->slot);
    c->slot = -1;
    return rc < 0 ? -1 : status;
}

// Waits for the child and turns anything but exit status 0 into a message made of what, the tool's
// name, the outcome and its last line of standard error. With no running child it returns true, so
// a second call does no harm.
bool childFinish(ChildProcess* c, const std::string& what, std::string* error) {
    if (c->pid <= 0) return true;
    int status = waitFor(c);
    c->pid = -1;
    bool ok = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) {
        // The child has ended by now, so its error text is complete; it has to be read before
        // errFd is closed below.
        std::string line = lastLine(c->errFd);
        std::string how = status >= 0 && WIFSIGNALED(status)
                              ? "was killed by signal " + std::to_string(WTERMSIG(status))
                              : "failed (exit status " +
                                    std::to_string(status >= 0 ? WEXITSTATUS(status) : -1) + ")";
        *error = what + c->tool + " " + how + (line.empty() ? "" : ": \"" + line + "\"");
    }
    if (c->errFd >= 0) close(c->errFd);
    c->errFd = -1;
    return ok;
}

// Ends a child whose result no longer matters. It blocks until the child has gone, and does
// nothing for a ChildProcess with no pid and no error file, so the error paths can call it freely.
void childStop(ChildProcess* c) {
    if (c->pid > 0) {
        kill(c->pid, SIGTERM);
        waitFor(c);
    }
    c->pid = -1;
    if (c->errFd >= 0) close(c->errFd);
    c->errFd = -1;
}

// write may take only part of the data, so the loop goes on from where it stopped. False means
// that the rest could not be written.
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

// Forks a copy of the tool that writes prefix, the bytes already taken from src, and then the rest
// of src into a pipe. The reader thus sees the input from its first byte. The caller owns *readFd
// and must end the feeder through c.
bool feederStart(int src, const std::string& prefix, int* readFd, ChildProcess* c,
                 std::string* error) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + strerror(errno);
        return false;
    }
    // Buffered output is written before the fork, so that the copy does not start with a second
    // set of it.
    fflush(nullptr);
    pid_t pid;
    {
        SignalBlock block;
        pid = fork();
        if (pid == 0) {
            // This copy keeps none of the tool's handlers: it has nothing to
            // clean up, and a write to a reader that has gone is no signal.
            for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
            signal(SIGPIPE, SIG_IGN);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
        } else if (pid > 0) {
            c->slot = cleanupAddChild(pid);
        }
    }
    if (pid < 0) {
        *error = std::string("cannot start a process: ") + strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // Only the source and the pipe stay open here, so that no other
        // pipe of the parent is held open by this copy.
        int s = fcntl(src, F_DUPFD, 10), w = fcntl(fds[1], F_DUPFD, 10);
        // Both duplicates were made at number 10 or above. Without that, the first dup2 could
        // overwrite the pipe if its own number happened to be 0.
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
    // Only the feeder may hold the write end now, so that its exit gives the reader an end of
    // file.
    close(fds[1]);
    *readFd = fds[0];
    c->pid = pid;
    c->tool = "input copy";
    // The feeder has no error file; with -1 lastLine returns an empty text and the message simply
    // ends after the outcome.
    c->errFd = -1;
    return true;
}

// Runs a program and collects its standard output; false if it failed.
static bool captureOutput(const std::vector<std::string>& argv, std::string* text) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    ChildProcess c;
    std::string error;
    bool started = childStart(argv, -1, fds[1], &c, &error);
    // The parent's write end must go before the loop, or read would never return 0. Reading
    // everything before childFinish also keeps the child from blocking on a full pipe while we
    // wait for it.
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while (started && ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)))
        if (n > 0) text->append(buf, (size_t)n);
    close(fds[0]);
    return started && childFinish(&c, "", &error);
}

// Has ffprobe decode the first video stream and count its frames, which takes time on long files.
// Returns -1 if there is no ffprobe, it fails or it prints no number.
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
    // If strtol took no digits, e still points at the start: "250\n" gives 250, "N/A" gives -1.
    return e != text.c_str() && v >= 0 ? v : -1;
}

// The return value says only that ffprobe ran; probe->ok says whether a video stream was found. A
// file with sound alone returns true with ok false and hasAudio true.
bool mediaProbe(const std::string& ffmpeg, const std::string& path, MediaProbe* probe) {
    *probe = MediaProbe();
    std::string ffprobe = ffprobeFind(ffmpeg), text;
    if (ffprobe.empty() ||
        !captureOutput({ffprobe, "-v", "error", "-show_entries",
                        "stream=codec_type,pix_fmt,nb_frames,height", "-of", "default=nw=1", "--",
                        path},
                       &text))
        return false;
    // One key=value a line, a stream's entries together, video first here
    // only by chance: the first video stream's are taken.
    bool inVideo = false, seenVideo = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_type") {
            // A codec_type line begins a new stream's entries. For a second video stream this
            // turns false, so its size and format cannot replace the first one's.
            inVideo = value == "video" && !seenVideo;
            if (inVideo) seenVideo = true;
            if (value == "audio") probe->hasAudio = true;
        } else if (inVideo && key == "pix_fmt") {
            // A substring is enough, so "rgb24", "bgra" and "gbrp" all count as RGB.
            for (const char* rgb : {"rgb", "bgr", "gbr", "pal8"})
                if (value.find(rgb) != std::string::npos) probe->rgb = true;
        } else if (inVideo && key == "height") {
            probe->height = atoi(value.c_str());
        } else if (inVideo && key == "nb_frames") {
            char* e;
            long v = strtol(value.c_str(), &e, 10);
            // The whole value must be a positive number; for "N/A" the frame count keeps its
            // default.
            if (!value.empty() && *e == 0 && v > 0) probe->frames = v;
        }
    }
    probe->ok = seenVideo;
    return true;
}

bool splitWords(const std::string& s, std::vector<std::string>* words, std::string* error) {
    words->clear();
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (size_t k = 0; k < s.size(); k++) {
        char c = s[k];
        if (quote) {
            if (c == quote) quote = 0;
            else if (c == '\\' && quote == '"' && k + 1 < s.size() &&
                     (s[k + 1] == '"' || s[k + 1] == '\\'))
                word.push_back(s[++k]);
            else word.push_back(c);
        } else if (c == '\'' || c == '"') {
            quote = c;
            // Set at the quote itself, so that '' yields an empty word instead of none.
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

// Builds the start of a message that childFinish completes, as in "a.mp4: cannot decode: ffmpeg
// failed (exit status 1)".
std::string decodeContext(const std::string& name, const std::string& why) {
    return name + ": " + (why.empty() ? "cannot decode: " : why + "; ");
}

// Decodes req.path, or req.prefix followed by req.fd when the path is empty, to 4:2:2 Y4M. On
// failure both children are ended before it returns.
bool mediaDecode(const DecodeRequest& req, InputSource* s, std::string* error) {
    std::string ffmpeg;
    if (!ffmpegFind(&ffmpeg, error)) {
        *error = req.name + ": " + (req.why.empty() ? "" : req.why + "; ") + *error;
        return false;
    }
    std::vector<std::string> argv = {ffmpeg, "-hide_banner", "-nostdin", "-nostats",
                                     "-v", "error"};
    MediaProbe probe;
    int in = -1;
    if (!req.path.empty()) {
        // A failed probe does not stop the decoding; it only leaves the frame count and the sound
        // unknown.
        if (mediaProbe(ffmpeg, req.path, &probe) && probe.ok) {
            s->frameCount = probe.frames;
            s->hasAudio = probe.hasAudio;
        }
        argv.insert(argv.end(), {"-i", req.path});
    } else {
        if (!feederStart(req.fd, req.prefix, &in, &s->feeder, error)) return false;
        argv.insert(argv.end(), {"-i", "pipe:0"});
    }
    std::string filter = req.filter;
    // Our own conversions from RGB use the chosen matrix; so do ffmpeg's.
    if (probe.rgb) {
        ColorMatrix cm = req.byHeight ? matrixForHeight(probe.height) : req.matrix;
        std::string m = cm == MATRIX_709 ? "bt709" : "bt601";
        // The conversion goes last in the chain, after a comma if req.filter holds anything:
        // "fps=25/1" becomes "fps=25/1,scale=out_color_matrix=bt709:out_range=tv".
        filter += (filter.empty() ? "" : ",") + ("scale=out_color_matrix=" + m + ":out_range=tv");
    }
    argv.insert(argv.end(), {"-map", "0:v:0"});
    if (!filter.empty()) argv.insert(argv.end(), {"-vf", filter});
    argv.insert(argv.end(), {"-pix_fmt", "yuv422p", "-f", "yuv4mpegpipe", "-"});
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + strerror(errno);
        if (in >= 0) close(in);
        childStop(&s->feeder);
        return false;
    }
    bool started = childStart(argv, in, fds[1], &s->decoder, error);
    close(fds[1]);
    // With our copy of the read end closed, the feeder notices when ffmpeg goes and drops the rest
    // instead of blocking.
    if (in >= 0) close(in);
    if (!started) {
        close(fds[0]);
        childStop(&s->feeder);
        return false;
    }
    FILE* f = fdopen(fds[0], "rb");
    std::string why;
    if (!f || !y4mOpenStream(f, true, req.name, &s->clip, &why)) {
        if (!f) close(fds[0]);
        // ffmpeg's own words say more than an empty stream does.
        if (!childFinish(&s->decoder, decodeContext(req.name, req.why), error)) {
            childStop(&s->feeder);
            return false;
        }
        *error = why;
        childStop(&s->feeder);
        return false;
    }
    s->decoded = true;
    return true;
}

// Takes the Y4M form: "30000:1001" gives 30000 over 1001. Both parts must be positive, so "0:0" is
// refused.
bool frameRateParse(const std::string& text, FrameRate* r) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    r->num = atol(text.substr(0, colon).c_str());
    r->den = atol(text.substr(colon + 1).c_str());
    return r->num > 0 && r->den > 0;
}

// 25/1 reads "25 fps" and 30000/1001 reads "29.970 fps (30000/1001)". The denominator must not be
// 0, since it is divided by.
std::string frameRateText(const FrameRate& r) {
    char b[64];
    if (r.num % r.den == 0) snprintf(b, sizeof b, "%ld fps", r.num / r.den);
    else snprintf(b, sizeof b, "%.3f fps (%ld/%ld)", (double)r.num / r.den, r.num, r.den);
    return b;
}

// Makes B match A's frame rate and interlacing, or explains why it cannot. Unless both are clips
// there is nothing to compare. The rates are compared by cross products in 64 bits, so 25:1 equals
// 50:2.
bool sourceConform(const InputSource& a, InputSource* b, bool fit, ColorMatrix matrix,
                   std::string* error) {
    if (!a.isClip || !b->isClip) return true;
    const Y4mInfo& ia = a.clip.info;
    const Y4mInfo& ib = b->clip.info;
    FrameRate ra, rb;
    if (!frameRateParse(ia.rate, &ra)) {
        *error = a.name + ": frame rate " + ia.rate + " is not a rate";
        return false;
    }
    bool rateDiffers =
        !frameRateParse(ib.rate, &rb) || (int64_t)rb.num * ra.den != (int64_t)ra.num * rb.den;
    bool fieldsDiffer = ib.interlace != ia.interlace;
    if (!rateDiffers && !fieldsDiffer) return true;
    std::string what = rateDiffers ? "rates differ: " + a.name + " is " + frameRateText(ra) +
                                         ", " + b->name + " is " + frameRateText(rb)
                                   : "interlacing differs: " + a.name + " is I" + ia.interlace +
                                         ", " + b->name + " is I" + ib.interlace;
    if (!fit) {
        *error = what + " (--fit converts B through ffmpeg)";
        return false;
    }
    if (!b->regular) {
        *error = what + "; --fit converts only files, and " + b->name + " is a stream";
        return false;
    }
    // B again, from its file, converted by ffmpeg to A's rate and fields.
    std::string name = b->name;
    sourceClose(b);
    std::string field = ia.interlace == "t" ? "tff" : ia.interlace == "b" ? "bff" : "prog";
    b->filter = "fps=" + std::to_string(ra.num) + "/" + std::to_string(ra.den) +
                ",setfield=" + field;
    DecodeRequest req;
    req.name = name;
    req.path = name;
    req.filter = b->filter;
    req.matrix = matrix;
    req.byHeight = false;
    if (!mediaDecode(req, b, error)) return false;
    b->regular = true;
    b->isClip = true;
    b->ended = false;
    b->inLast = true;
    b->holding = false;
    // The probe counted the file's own frames, which no longer holds after the fps filter: 250
    // frames at 25 fps become about 500 at 50.
    b->frameCount = -1;
    std::string why;
    // The first frame is read into last here, to agree with inLast set above. If none comes, a
    // failure of ffmpeg is reported in preference to the reader's own message.
    int got = y4mReadFrame(&b->clip, &b->last, &why);
    if (got <= 0 && !childFinish(&b->decoder, decodeContext(name, ""), error)) return false;
    if (got <= 0) {
        *error = got == 0 ? name + ": the clip holds no frames" : why;
        return false;
    }
    return true;
}
