// Encoded outputs through ffmpeg (host/kit/encoder.h).
#include "host/kit/encoder.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

// Runs one ffmpeg child per output, fed through a pipe and writing into an already opened output
// file. encoderStart picks the muxer from the target's extension and sets up file, pipe and child
// in that order; the caller then writes to e->stream. encoderFinish ends a good run, and
// encoderAbandon drops the child and the file.
const char* encoderMuxer(const std::string& path) {
    static const char* const kinds[][2] = {
        {".mp4", "mp4"}, {".mkv", "matroska"}, {".mov", "mov"}, {".webm", "webm"},
        {".ts", "mpegts"}, {".m2ts", "mpegts"}, {".avi", "avi"}, {".mxf", "mxf"}};
    for (const auto& k : kinds) {
        size_t n = strlen(k[0]);
        // A bare ".mp4" is refused: something must stand before the extension.
        if (path.size() <= n) continue;
        std::string tail = path.substr(path.size() - n);
        for (char& c : tail) c = (char)tolower((unsigned char)c);
        if (tail == k[0]) return k[1];
    }
    return nullptr;
}

bool encoderStart(const std::string& ffmpeg, const std::string& target,
                  const std::vector<std::string>& inputArgs,
                  const std::vector<std::string>& outputArgs, Encoder* e, std::string* error) {
    e->target = target;
    const char* muxer = encoderMuxer(target);
    if (!muxer) {
        *error = "output '" + target + "' is not a kind ffmpeg encodes here";
        return false;
    }
    if (!outOpen(target, &e->file, error)) return false;
    std::vector<std::string> argv = {ffmpeg, "-hide_banner", "-nostats", "-v", "error",
                                     "-f", "yuv4mpegpipe", "-i", "pipe:0"};
    if (inputArgs.empty()) argv.insert(argv.end(), {"-map", "0:v:0"});
    argv.insert(argv.end(), inputArgs.begin(), inputArgs.end());
    argv.insert(argv.end(), outputArgs.begin(), outputArgs.end());
    // ffmpeg writes through the descriptor we created the file with, never
    // by a name in the output folder that someone could swap: /dev/fd/3
    // reopens that same file, and stays seekable for mp4 and mov.
    argv.insert(argv.end(), {"-f", muxer, "-y", "file:/dev/fd/3"});
    int fds[2];
    // Close-on-exec keeps the write end out of the child; if ffmpeg held a copy, it would never
    // see the end of its input.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + strerror(errno);
        outAbandon(&e->file);
        return false;
    }
    // Pictures are megabytes: a larger pipe takes a whole one at a time
    // (where the system allows; the default works too).
    fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
    bool started = childStart(argv, fds[0], -1, &e->child, error, fileno(e->file.file));
    // With our copy of the read end closed, a write after ffmpeg has died fails instead of
    // blocking on a full pipe.
    close(fds[0]);
    if (!started || !(e->stream = fdopen(fds[1], "wb"))) {
        if (started) *error = "cannot write to ffmpeg";
        close(fds[1]);
        childStop(&e->child);
        outAbandon(&e->file);
        return false;
    }
    return true;
}

bool encoderFinish(Encoder* e, std::string* error) {
    // Closing comes before the wait, since ffmpeg needs the end of its input to finish. The result
    // is kept until after childFinish, so ffmpeg's own failure is reported first.
    bool ok = fclose(e->stream) == 0;
    e->stream = nullptr;
    if (!childFinish(&e->child, e->target + ": encoding failed: ", error)) {
        outAbandon(&e->file);
        return false;
    }
    if (!ok) {
        *error = e->target + ": writing to ffmpeg failed";
        outAbandon(&e->file);
        return false;
    }
    return outCommit(&e->file, error);
}

// The message is built before fclose can change errno. The output file is not given up here;
// encoderAbandon does that.
void encoderWriteFailed(Encoder* e, std::string* error) {
    *error = "writing " + e->target + " failed: " + strerror(errno);
    if (e->stream) fclose(e->stream);
    e->stream = nullptr;
    childFinish(&e->child, e->target + ": encoding failed: ", error);
}

void encoderAbandon(Encoder* e) {
    if (e->stream) fclose(e->stream);
    e->stream = nullptr;
    childStop(&e->child);
    outAbandon(&e->file);
}
