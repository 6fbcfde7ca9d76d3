// Input sources decoded by ffmpeg into our Y4M reader, and B made to match
// A's rate and interlacing.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "host/kit/media.h"
#include "host/kit/picture.h"
#include "host/kit/process.h"
#include "host/kit/source.h"
#include "host/kit/timeline.h"
#include "host/kit/y4m.h"

std::string decodeContext(const std::string& name, const std::string& why) {
    return name + ": " + (why.empty() ? "cannot decode: " : why + "; ");
}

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
        if (mediaProbe(ffmpeg, req.path, &probe) && probe.ok) {
            s->frameCount = probe.frames;
            s->hasAudio = probe.hasAudio;
            s->probe = probe;
            // Frames of a variable rate are put on its base rate by their
            // timestamps, as ffmpeg's fps filter chooses them: the
            // container's count is not theirs.
            if (probe.variableRate && !probe.rate.empty() && req.filter.empty())
                s->frameCount = -1;
        }
        argv.insert(argv.end(), {"-i", req.path});
    } else {
        if (!feederStart(req.fd, req.prefix, &in, &s->feeder, error)) return false;
        argv.insert(argv.end(), {"-i", "pipe:0"});
    }
    std::string filter = req.filter;
    if (probe.variableRate && !probe.rate.empty() && filter.empty()) filter = "fps=" + probe.rate;
    // Our own conversions from RGB use the chosen matrix; so do ffmpeg's.
    if (probe.rgb) {
        ColorMatrix cm = req.byHeight ? matrixForHeight(probe.height) : req.matrix;
        std::string m = cm == MATRIX_709 ? "bt709" : "bt601";
        filter += (filter.empty() ? "" : ",") + ("scale=out_color_matrix=" + m + ":out_range=tv");
    }
    argv.insert(argv.end(), {"-map", "0:v:0"});
    if (!filter.empty()) argv.insert(argv.end(), {"-vf", filter});
    // 4:2:2 for the plug-ins, or the file's own format where our reader
    // takes it as it is.
    std::string pix = "yuv422p";
    if (req.ownFormat)
        for (const char* own : {"yuv420p", "yuv444p", "gray", "yuv420p10le", "yuv422p10le",
                                "yuv444p10le", "yuv420p12le", "yuv422p12le", "yuv444p12le"})
            if (probe.pixFmt == own) pix = own;
    argv.insert(argv.end(), {"-pix_fmt", pix});
    // ffmpeg writes Y4M above 8 bits only when told it may.
    if (pix.find("10le") != std::string::npos || pix.find("12le") != std::string::npos)
        argv.insert(argv.end(), {"-strict", "-1"});
    argv.insert(argv.end(), {"-f", "yuv4mpegpipe", "-"});
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + strerror(errno);
        if (in >= 0) close(in);
        childStop(&s->feeder);
        return false;
    }
    // Pictures are megabytes: a larger pipe takes a whole one at a time
    // (where the system allows; the default works too).
    fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
    bool started = childStart(argv, in, fds[1], &s->decoder, error);
    close(fds[1]);
    if (in >= 0) close(in);
    if (!started) {
        close(fds[0]);
        childStop(&s->feeder);
        return false;
    }
    FILE* f = fdopen(fds[0], "rb");
    std::string why;
    if (!f || !y4mOpenStream(f, true, req.name, &s->clip, &why, req.ownFormat)) {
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

bool sourceConform(const InputSource& a, InputSource* b, bool fit, ColorMatrix matrix,
                   std::string* error) {
    if (!a.isClip || !b->isClip) return true;
    ConformPlan plan;
    if (!conformPlan(a.name, a.clip.info, b->name, b->clip.info, -1, &plan, error)) return false;
    if (!plan.convert) return true;
    const std::string& what = plan.what;
    if (!fit) {
        *error = what + " (--fit converts B through ffmpeg)";
        return false;
    }
    if (!b->regular) {
        *error = what + "; --fit converts only files, and " + b->name + " is a stream";
        return false;
    }
    // The converted length, from B's frames and the two rates, before
    // anything is written; unknown when B's frames cannot be counted.
    std::string ignored;
    long lenB = b->decoded ? -1 : b->frameCount;
    if (lenB < 0) lenB = sourceLength(b, &ignored);
    if (!conformPlan(a.name, a.clip.info, b->name, b->clip.info, lenB, &plan, error))
        return false;
    // B again, from its file, converted by ffmpeg to A's rate and fields.
    std::string name = b->name;
    sourceClose(b);
    b->filter = (b->filter.empty() ? "" : b->filter + ",") + plan.filter;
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
    b->frameCount = -1;
    b->predicted = plan.predicted;
    b->frameLimit = plan.limit;
    std::string why;
    int got = y4mReadFrame(&b->clip, &b->last, &why);
    if (got <= 0 && !childFinish(&b->decoder, decodeContext(name, ""), error)) return false;
    if (got <= 0) {
        *error = got == 0 ? name + ": the clip holds no frames" : why;
        return false;
    }
    return true;
}
