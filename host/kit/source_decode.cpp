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

// The pixel format a stored one is decoded in so that nothing of it is
// lost: its own where ffmpeg writes it as Y4M (planar YUV or grey, 8 to 16
// bits, full-range yuvj* kept as they are), the planar form of packed and
// semi-planar YUV, 4:4:4 YUV of the same depth for RGB above 8 bits; ""
// (8-bit 4:2:2, as for the plug-ins) for anything else. Alpha is dropped.
std::string decodeFormatFor(const std::string& stored) {
    std::string pix = stored;
    if (pix.size() > 2 && (pix.compare(pix.size() - 2, 2, "le") == 0 ||
                           pix.compare(pix.size() - 2, 2, "be") == 0))
        pix.resize(pix.size() - 2);
    size_t digits = pix.find_last_not_of("0123456789") + 1;
    int depth = digits < pix.size() ? atoi(pix.c_str() + digits) : 8;
    std::string base = pix.substr(0, digits);
    auto deep = [](const std::string& plain, int d) {
        return d > 8 ? plain + std::to_string(d) + "le" : plain;
    };
    // Semi-planar and packed YUV have names of their own.
    static const char* const named[][2] = {
        {"nv12", "yuv420p"},      {"nv21", "yuv420p"},      {"nv16", "yuv422p"},
        {"nv24", "yuv444p"},      {"nv42", "yuv444p"},      {"nv20", "yuv422p10le"},
        {"p010", "yuv420p10le"},  {"p012", "yuv420p12le"},  {"p016", "yuv420p16le"},
        {"p210", "yuv422p10le"},  {"p212", "yuv422p12le"},  {"p216", "yuv422p16le"},
        {"p410", "yuv444p10le"},  {"p412", "yuv444p12le"},  {"p416", "yuv444p16le"},
        {"y210", "yuv422p10le"},  {"y212", "yuv422p12le"}};
    for (const auto& n : named)
        if (pix == n[0]) return n[1];
    if (base == "yuvj420p" || base == "yuvj422p" || base == "yuvj444p") return base;
    // RGB above 8 bits: gbrp10, gbrap12, x2rgb10; rgb48 and rgba64 name
    // their pixel's bits.
    for (const char* rgb : {"rgb", "bgr", "rgba", "bgra", "gbrp", "gbrap", "x2rgb", "x2bgr"})
        if (base == rgb) {
            int d = depth == 48 || depth == 64 ? 16 : depth;
            return d > 8 && d <= 16 ? deep("yuv444p", d) : "";
        }
    if (base == "yuva420p") base = "yuv420p";
    if (base == "yuva422p") base = "yuv422p";
    if (base == "yuva444p") base = "yuv444p";
    if (base == "ya") base = "gray", depth = depth == 8 ? 8 : 16;
    if (depth < 8 || depth > 16) return "";
    if (base == "yuv420p" || base == "yuv422p" || base == "yuv444p" || base == "gray")
        return deep(base, depth);
    return "";
}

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
        if (req.probe && req.probe->ok) {
            probe = *req.probe;
            s->probe = probe;
        }
        if (!feederStart(req.fd, req.prefix, &in, &s->feeder, error)) return false;
        argv.insert(argv.end(), {"-i", "pipe:0"});
    }
    std::string filter = req.filter;
    if (probe.variableRate && !probe.rate.empty() && filter.empty()) filter = "fps=" + probe.rate;
    // With the sound as a second output ffmpeg's own rate keeping would
    // repeat a first picture that starts after the sound; the pictures are
    // put on their rate by their timestamps instead, and kept as that gives
    // them.
    const bool audioOut = req.path.empty() && req.audio && !probe.audio.empty();
    if (audioOut && filter.empty() && !probe.rate.empty()) filter = "fps=" + probe.rate;
    // Our own conversions from RGB use the chosen matrix; so do ffmpeg's.
    if (probe.rgb) {
        ColorMatrix cm = req.byHeight ? matrixForHeight(probe.height) : req.matrix;
        std::string m = cm == MATRIX_709 ? "bt709" : "bt601";
        filter += (filter.empty() ? "" : ",") + ("scale=out_color_matrix=" + m + ":out_range=tv");
    }
    argv.insert(argv.end(), {"-map", "0:v:0"});
    if (!filter.empty()) argv.insert(argv.end(), {"-vf", filter});
    // 4:2:2 for the plug-ins; the programme's format for a clip decoded in
    // its shape; or the file's own format, kept whole.
    std::string pix = "yuv422p";
    if (!req.pixFmt.empty()) pix = req.pixFmt;
    else if (req.ownFormat && !decodeFormatFor(probe.pixFmt).empty())
        pix = decodeFormatFor(probe.pixFmt);
    argv.insert(argv.end(), {"-pix_fmt", pix});
    if (audioOut) argv.insert(argv.end(), {"-fps_mode", "passthrough"});
    // ffmpeg writes Y4M above 8 bits only when told it may.
    if (pix.compare(pix.size() - 2, 2, "le") == 0) argv.insert(argv.end(), {"-strict", "-1"});
    argv.insert(argv.end(), {"-f", "yuv4mpegpipe", "-"});
    // A stream is read once: its sound comes from this ffmpeg too, each
    // audio stream as raw PCM (no header to wait for: a stream's first
    // sound may come seconds after its first picture) on a pipe of its own
    // that this ffmpeg inherits, into a relay that never makes it wait
    // (else it could stop giving pictures while the encoder waits for
    // sound, or the other way round).
    std::vector<int> inherited;
    auto dropAudio = [&]() {
        for (int fd : inherited) close(fd);
        for (int fd : s->audioFds) close(fd);
        for (ChildProcess& r : s->relays) childStop(&r);
        s->audioFds.clear();
        s->relays.clear();
    };
    for (size_t k = 0; audioOut && k < probe.audio.size(); k++) {
        const MediaAudio& a = probe.audio[k];
        int p[2] = {-1, -1}, readFd = -1, fd = -1;
        ChildProcess relay;
        bool ok = pipe2(p, O_CLOEXEC) == 0;
        if (!ok) *error = std::string("cannot make a pipe: ") + strerror(errno);
        ok = ok && relayStart(p[0], &readFd, &relay, error);
        if (ok && (fd = fcntl(p[1], F_DUPFD, 10)) < 0) {
            *error = std::string("cannot make a pipe: ") + strerror(errno);
            ok = false;
        }
        if (p[0] >= 0 && p[1] >= 0) close(p[0]), close(p[1]);
        if (readFd >= 0) s->audioFds.push_back(readFd);
        if (relay.pid > 0) s->relays.push_back(relay);
        if (!ok) {
            dropAudio();
            if (in >= 0) close(in);
            childStop(&s->feeder);
            return false;
        }
        inherited.push_back(fd);
        argv.insert(argv.end(), {"-map", "0:a:" + std::to_string(k), "-c:a", "pcm_f32le", "-ar",
                                 std::to_string(a.sampleRate), "-ac", std::to_string(a.channels),
                                 "-f", "f32le", "pipe:" + std::to_string(fd)});
    }
    if (audioOut) s->hasAudio = true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + strerror(errno);
        if (in >= 0) close(in);
        dropAudio();
        childStop(&s->feeder);
        return false;
    }
    // Pictures are megabytes: a larger pipe takes a whole one at a time
    // (where the system allows; the default works too).
    fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
    bool started = childStart(argv, in, fds[1], &s->decoder, error);
    close(fds[1]);
    if (in >= 0) close(in);
    for (int fd : inherited) close(fd);
    inherited.clear();
    if (!started) dropAudio();
    if (!started) {
        close(fds[0]);
        childStop(&s->feeder);
        return false;
    }
    FILE* f = fdopen(fds[0], "rb");
    std::string why;
    if (!f || !y4mOpenStream(f, true, req.name, &s->clip, &why,
                            req.ownFormat || !req.pixFmt.empty())) {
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

bool sourceConformPlan(const InputSource& a, InputSource* b, bool fit, ConformPlan* plan,
                       std::string* error) {
    *plan = ConformPlan();
    if (!a.isClip || !b->isClip) return true;
    if (!conformPlan(a.name, a.clip.info, b->name, b->clip.info, -1, plan, error)) return false;
    if (!plan->convert) return true;
    const std::string what = plan->what;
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
    return conformPlan(a.name, a.clip.info, b->name, b->clip.info, lenB, plan, error);
}

bool sourceDecodeShaped(const std::string& path, const ClipShape& shape, ColorMatrix matrix,
                        InputSource* s, std::string* error) {
    // The range the programme stores, where the clip has the other one
    // (a colour conversion brings it there itself).
    const bool otherRange = s->isClip && s->clip.info.fullRange != shape.fullRange;
    const bool keepDepth = s->ownFormat || !shape.pixFmt.empty();
    sourceClose(s);
    std::string filter;
    for (const std::string* f : {&shape.colour, &shape.size, &shape.timing})
        if (!f->empty()) filter += (filter.empty() ? "" : ",") + *f;
    if (otherRange && shape.colour.empty() && !shape.pixFmt.empty())
        filter += std::string(filter.empty() ? "" : ",") + "scale=out_range=" +
                  (shape.fullRange ? "pc" : "tv");
    s->filter = filter;
    DecodeRequest req;
    req.name = path;
    req.path = path;
    req.filter = filter;
    req.matrix = matrix;
    req.byHeight = false;
    req.pixFmt = shape.pixFmt;
    req.ownFormat = s->ownFormat;
    if (!mediaDecode(req, s, error)) return false;
    s->name = path;
    s->regular = true;
    s->isClip = true;
    s->ended = false;
    s->inLast = true;
    s->holding = false;
    s->frameCount = shape.timing.empty() ? s->frameCount : -1;
    s->predicted = shape.predicted;
    s->frameLimit = shape.limit;
    s->clip.keepDepth = keepDepth;
    std::string why;
    int got = y4mReadFrame(&s->clip, &s->last, &why);
    if (got <= 0 && !childFinish(&s->decoder, decodeContext(path, ""), error)) return false;
    if (got <= 0) {
        *error = got == 0 ? path + ": the clip holds no frames" : why;
        return false;
    }
    return true;
}

bool sourceConform(const InputSource& a, InputSource* b, bool fit, ColorMatrix matrix,
                   std::string* error) {
    ConformPlan plan;
    if (!sourceConformPlan(a, b, fit, &plan, error)) return false;
    if (!plan.convert) return true;
    // B again, from its file, converted by ffmpeg to A's rate and fields.
    ClipShape shape;
    shape.timing = plan.filter;
    shape.predicted = plan.predicted;
    shape.limit = plan.limit;
    std::string name = b->name;
    if (!b->filter.empty()) shape.colour = b->filter;
    return sourceDecodeShaped(name, shape, matrix, b, error);
}
