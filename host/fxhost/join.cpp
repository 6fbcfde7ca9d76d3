// fxhost join: the whole programme of two clips, as an editor joins them.
// A's pictures up to the offset, then the transition over the duration (A's
// pictures from the offset on against B's first pictures, positions 0 to
// N - 1 of length N), then the rest of B. Pictures outside the transition
// go through as they came. Encoded outputs and other media go through
// ffmpeg; the audio is A's up to the offset, a cross-fade over the same
// duration, then B's.
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <thread>

#include "host/fxhost/join.h"
#include "host/fxhost/commands.h"
#include "host/fxhost/json.h"
#include "host/fxhost/transition.h"
#include "host/fxhost/options.h"
#include "host/kit/convert.h"
#include "host/kit/encoder.h"
#include "host/kit/cleanup.h"
#include "host/kit/colour.h"
#include "host/kit/fields.h"
#include "host/kit/media.h"
#include "host/kit/outfile.h"
#include "host/kit/params.h"
#include "host/kit/progout.h"
#include "host/kit/picture.h"
#include "host/kit/plugin.h"
#include "host/kit/process.h"
#include "host/kit/progress.h"
#include "host/kit/renderloop.h"
#include "host/kit/source.h"
#include "host/kit/timetext.h"
#include "host/kit/timeline.h"
#include "host/kit/y4m.h"
#include "host/kit/y4mframe.h"

namespace {

// The gain g(p) of a curve as an ffmpeg expression of its progress p, p
// given as the text of an expression: the curve clamped to [0, 1], sampled
// at kGainSteps + 1 points and joined by straight lines (ffmpeg's
// expressions have no tables, so the line is found by halving). Sampled,
// every curve of the table has a gain curve, and steps() ramps over one
// sample instead of clicking.
const int kGainSteps = 256;

std::string gainNode(const std::vector<double>& v, int lo, int hi) {
    char b[96];
    if (hi - lo == 1) {
        snprintf(b, sizeof b, "(%.9g+%.9g*(ld(0)-%d))", v[lo], v[hi] - v[lo], lo);
        return b;
    }
    int mid = (lo + hi) / 2;
    snprintf(b, sizeof b, "if(lt(ld(0),%d),", mid);
    return b + gainNode(v, lo, mid) + "," + gainNode(v, mid, hi) + ")";
}

std::string gainExpression(const EaseCurve& curve, const std::string& progress) {
    std::vector<double> v;
    for (int k = 0; k <= kGainSteps; k++) {
        double e = easeValue(curve, (double)k / kGainSteps);
        v.push_back(e < 0 ? 0 : e > 1 ? 1 : e);
    }
    return "st(0,clip(" + progress + ",0,1)*" + std::to_string(kGainSteps) + ");" +
           gainNode(v, 0, kGainSteps);
}

// One side's audio: the file its streams come from ("" without audio), the
// streams, where its video starts in the file's time, and how long the
// side lasts in the programme's audio (seconds, -1 unknown).
struct AudioSide {
    std::string path;
    // A pipe's streams instead: each its own input of raw PCM (f32le) at
    // the stream's rate and channels, "pipe:N".
    std::vector<std::string> pipes;
    std::vector<MediaAudio> streams;
    double videoStart = 0;
    double length = -1;
};

std::string secondsText(double s) {
    char b[40];
    snprintf(b, sizeof b, "%.6f", s);
    return b;
}

// The shape of a stream for silence that stands in for it.
std::string silenceOf(const MediaAudio& a, const std::string& length) {
    std::string layout = !a.layout.empty() ? a.layout : std::to_string(a.channels) + "c";
    return "anullsrc=r=" + std::to_string(a.sampleRate) + ":cl=" + layout +
           (length.empty() ? "" : ",atrim=end=" + length);
}

// A stream from its first sample, placed where it stands to its video in
// the file: a stream that starts late is delayed by as much, one that
// starts early loses what comes before the first picture.
std::string inStep(const MediaAudio& a, double videoStart) {
    return joinAudioStep(a.start, videoStart, a.sampleRate);
}

}  // namespace

std::string joinAudioStep(double audioStart, double videoStart, int sampleRate) {
    long shift = lround((audioStart - videoStart) * sampleRate);
    std::string f = "asetpts=PTS-STARTPTS";
    if (shift > 0) f += ",adelay=delays=" + std::to_string(shift) + "S:all=1";
    if (shift < 0)
        f += ",atrim=start_sample=" + std::to_string(-shift) + ",asetpts=PTS-STARTPTS";
    return f;
}

void joinAudioFade(const JoinOptions& o, long offset, long duration, const FrameRate& rate,
                   std::string* gainA, std::string* gainB, std::string* fade) {
    std::string d = timeSecondsText(duration, rate);
    *fade = "acrossfade=d=" + d;
    gainA->clear();
    gainB->clear();
    if (!o.easeAudio || easeIsLinear(o.ease)) return;
    // The cross-fade on the curve: A's gain 1 - e(p) and B's e(p) over the
    // overlap, which acrossfade then sums as they are. aeval runs only
    // near the overlap; its gain is 1 elsewhere.
    std::string t0 = timeSecondsText(offset, rate);
    *gainA = ",aeval=exprs='val(ch)*(1-(" + gainExpression(o.ease, "(t-" + t0 + ")/" + d) +
             "))':c=same:enable='gte(t," + t0 + "-1)'";
    *gainB = ",aeval=exprs='val(ch)*(" + gainExpression(o.ease, "t/" + d) +
             ")':c=same:enable='lte(t," + d + ")'";
    *fade += ":c1=nofade:c2=nofade";
}

namespace {

// The programme's audio: stream by stream, A's from its start up to the
// transition's end and B's from its start, cross-faded over the duration.
// Every stream either side has is kept; the side without it gives silence
// of its own length. Inputs: 0 is our Y4M, then A's file, then B's.
void audioArgs(const JoinOptions& o, const AudioSide& a, const AudioSide& b, long offset,
               long duration, const FrameRate& rate, const std::string& muxer,
               std::vector<std::string>* in, std::vector<std::string>* out, bool* shortest) {
    size_t streams = std::max(a.streams.size(), b.streams.size());
    if (streams == 0) return;
    int inA = 0, inB = 0, next = 1;
    for (const AudioSide* side : {&a, &b})
        if (!side->path.empty()) {
            in->insert(in->end(), {"-i", side->path});
            (side == &a ? inA : inB) = next++;
        }
    // Then the pipes' streams, raw: ffmpeg opens each once its first sound
    // is there (pictures meanwhile wait in the picture relay).
    std::vector<int> pipeA, pipeB;
    for (const AudioSide* side : {&a, &b})
        for (size_t k = 0; k < side->pipes.size(); k++) {
            const MediaAudio& s = side->streams[k];
            in->insert(in->end(), {"-f", "f32le", "-ar", std::to_string(s.sampleRate), "-ac",
                                   std::to_string(s.channels), "-i", side->pipes[k]});
            (side == &a ? pipeA : pipeB).push_back(next++);
        }
    auto source = [](const std::vector<int>& pipes, int file, size_t k) {
        return pipes.empty() ? "[" + std::to_string(file) + ":a:" + std::to_string(k) + "]"
                             : "[" + std::to_string(pipes[k]) + ":a:0]";
    };
    std::string end = timeSecondsText(offset + duration, rate);
    std::string lengthB = b.length >= 0 ? secondsText(b.length) : "";
    std::string gainA, gainB, fade;
    joinAudioFade(o, offset, duration, rate, &gainA, &gainB, &fade);
    std::string graph;
    std::vector<std::string> maps;
    for (size_t k = 0; k < streams; k++) {
        const MediaAudio& shape = k < a.streams.size() ? a.streams[k] : b.streams[k];
        std::string n = std::to_string(k), ka = "[a" + n + "]", kb = "[b" + n + "]";
        if (!graph.empty()) graph += ";";
        if (k < a.streams.size())
            graph += source(pipeA, inA, k) + inStep(a.streams[k], a.videoStart) +
                     ",apad,atrim=end=" + end + gainA + ka;
        else
            graph += silenceOf(b.streams[k], end) + ka;
        graph += ";";
        if (k < b.streams.size())
            graph += source(pipeB, inB, k) + inStep(b.streams[k], b.videoStart) +
                     (lengthB.empty() ? "" : ",apad,atrim=end=" + lengthB) + gainB + kb;
        else
            graph += silenceOf(a.streams[k], lengthB) + kb;
        // B's sound or silence of unknown length (B on a pipe) ends with the
        // pictures.
        if (lengthB.empty()) *shortest = true;
        // MXF holds 48 kHz only.
        int sampleRate = muxer == "mxf" ? 48000 : shape.sampleRate;
        graph += ";" + ka + kb + fade + ",aformat=sample_rates=" + std::to_string(sampleRate) +
                 "[aout" + n + "]";
        maps.insert(maps.end(), {"-map", "[aout" + n + "]"});
        std::string enc = programmeAudioEncoder(shape.codec, muxer);
        if (!enc.empty()) out->insert(out->end(), {"-c:a:" + n, enc});
    }
    in->insert(in->end(), {"-filter_complex", graph, "-map", "0:v:0"});
    in->insert(in->end(), maps.begin(), maps.end());
}

// A's colour matrix: as tagged, else by --matrix, else by its height.
ColorMatrix matrixOf(const InputSource& a, int option) {
    if (option >= 0) return (ColorMatrix)option;
    const std::string& m = a.probe.colorSpace;
    if (m == "bt709") return MATRIX_709;
    if (m == "smpte170m" || m == "bt470bg") return MATRIX_601;
    return matrixForHeight(sourceHeight(a));
}

// ffmpeg's arguments for the output: our Y4M on its standard input, the
// audio straight from the input files. The one place where a joined
// programme's encoder is set up.
void encoderArgs(const JoinOptions& o, const std::vector<std::string>& video,
                 const AudioSide& audioA, const AudioSide& audioB, long offset, long duration,
                 const FrameRate& rate, const std::vector<std::string>& extra,
                 const std::string& muxer, std::vector<std::string>* in,
                 std::vector<std::string>* args) {
    bool shortest = false;
    audioArgs(o, audioA, audioB, offset, duration, rate, muxer, in, args, &shortest);
    if (!o.codec.empty()) args->insert(args->end(), {"-c:v", o.codec});
    if (!o.crf.empty()) args->insert(args->end(), {"-crf", o.crf});
    args->insert(args->end(), video.begin(), video.end());
    if (shortest) args->push_back("-shortest");
    args->insert(args->end(), extra.begin(), extra.end());
}

bool sameSize(const InputSource& a, const InputSource& b) {
    return sourceWidth(a) == sourceWidth(b) && sourceHeight(a) == sourceHeight(b);
}

struct Job {
    const JoinOptions* o = nullptr;
    Plugin plugin;
    InputSource a, b;
    ProgrammeOutput out;
    FrameRate rate;
    long offset = -1;  // T, -1 until known
    long duration = 0; // N
    Progress bar;
    bool usage = false;  // the failure is a usage error
    std::vector<std::string> notes;  // for the end of a job that went well
    ChildProcess pictureRelay;  // between us and an encoder that reads a pipe's sound
};

bool refuse(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

// B in the programme's shape, decoded again from its file when it has
// another: its colour description converted to A's, with --fit its size
// scaled to A's (an interlaced B by fields) and its rate and fields made
// A's; for an encoder in A's pixel format, depth and range too, so that
// its pictures after the transition reach the encoder as A's would. All
// in the one ffmpeg that decodes it, on its threads.
bool shapeB(Job* j, ColorMatrix matrix, std::string* error) {
    const JoinOptions& o = *j->o;
    const InputSource& a = j->a;
    InputSource* b = &j->b;
    const bool file = b->decoded && b->regular;
    ClipShape shape;
    if (file && b->probe.pixFmt.compare(0, 4, "gray") != 0)
        shape.colour = colourFilter(a.probe, a.clip.info.fullRange, b->probe);
    if (o.fit && !sameSize(a, *b) && file) {
        const std::string& fields = b->clip.info.interlace;
        shape.size = "scale=" + std::to_string(sourceWidth(a)) + ":" +
                     std::to_string(sourceHeight(a)) +
                     (fields == "t" || fields == "b" ? ":interl=1" : "");
    }
    ConformPlan plan;
    if (!sourceConformPlan(a, b, o.fit, &plan, error)) return false;
    if (plan.convert) {
        shape.timing = plan.filter;
        shape.predicted = plan.predicted;
        shape.limit = plan.limit;
    }
    const Y4mInfo& ia = a.clip.info;
    const Y4mInfo& ib = b->clip.info;
    bool otherFormat = false;
    if (j->out.kind == PROGRAMME_ENCODE && a.clip.keepDepth) {
        shape.pixFmt = y4mPixFmt(ia.chroma, ia.depth);
        shape.fullRange = ia.fullRange;
        const int depthB = b->clip.keepDepth ? ib.depth : 8;
        otherFormat = file && (shape.pixFmt != y4mPixFmt(ib.chroma, depthB) ||
                               ia.fullRange != ib.fullRange);
    }
    if (shape.colour.empty() && shape.size.empty() && shape.timing.empty() && !otherFormat)
        return true;
    return sourceDecodeShaped(o.to, shape, matrix, b, error);
}

// A's pictures up to the offset. With no offset given it is where the
// transition ends with A: the last N pictures are held back until A ends.
bool writeHead(Job* j, std::deque<HostPicture>* held, std::string* error) {
    int w = sourceWidth(j->a), h = sourceHeight(j->a);
    HostPicture pic;
    for (long k = 0;; k++) {
        if (j->offset >= 0 && k >= j->offset) return true;
        if (j->offset >= 0) {
            int got = programmePassFrame(&j->out, &j->a, k, w, h, &pic, error);
            if (got < 0) return false;
            if (got == 0)
                return refuse(error, "the offset " + timeFramesText(j->offset) +
                                         " is past the end of " + j->a.name + " (" +
                                         timeFramesText(k) + ")");
            progressStep(&j->bar, j->out.frames);
            continue;
        }
        held->emplace_back();
        int got = sourceFetchFrame(&j->a, k, w, h, &held->back(), error);
        if (got < 0) return false;
        if (got == 0) {
            held->pop_back();
            if (k < j->duration)
                return refuse(error, "the duration " + timeFramesText(j->duration) +
                                         " is longer than " + j->a.name + " (" + timeFramesText(k) +
                                         ")");
            j->offset = k - j->duration;
            return true;
        }
        if ((long)held->size() <= j->duration) continue;
        if (!programmeWritePicture(&j->out, held->front(), error)) return false;
        held->pop_front();
        progressStep(&j->bar, j->out.frames);
    }
}

// The transition through the loop render uses: A from the offset (or the
// pictures held back) against B's first pictures.
bool writeTransition(Job* j, std::deque<HostPicture>* held, std::string* error) {
    int w = sourceWidth(j->a), h = sourceHeight(j->a);
    // Interlaced material is rendered field by field, as render does.
    FieldOrder order = j->o->fields ? fieldOrder(j->a.clip.info.interlace, h) : FIELDS_NONE;
    std::vector<int> positions;
    LoopInput inA, inB;
    inA.source = &j->a;
    inB.source = &j->b;
    for (long k = 0; k < j->duration; k++) {
        positions.push_back((int)k);
        inA.frames.push_back((int)(j->offset + k));
        inB.frames.push_back((int)k);
    }
    inA.readAhead = held->empty();
    inA.take = [&](size_t, HostPicture* pic, std::string*) {
        if (held->empty()) return 0;
        *pic = std::move(held->front());
        pic->image.data = pic->pixels.data();
        held->pop_front();
        return 1;
    };
    inA.past = [&](size_t n, std::string* err) {
        return refuse(err, "the transition from " + timeFramesText(j->offset) + " over " +
                               timeFramesText(j->duration) + " runs past the end of " + j->a.name +
                               " (" + timeFramesText(j->offset + (long)n) + ")");
    };
    inB.past = [&](size_t n, std::string* err) {
        return refuse(err, "the duration " + timeFramesText(j->duration) + " is longer than " +
                               j->b.name + " (" + timeFramesText((long)n) + ")");
    };
    LoopOutput lo;
    // 4:2:2 Y4M goes out as the loop writes it; other forms through us.
    const bool direct = j->out.kind != PROGRAMME_PNG && j->out.chroma == "422" && j->out.depth == 8 &&
                        !j->out.fullRange;
    if (direct) lo.y4m = j->out.stream;
    else lo.put = [&](size_t, int, const HostPicture& result, std::string* err) {
        return programmeWritePicture(&j->out, result, err);
    };
    lo.writeFailed = [&](std::string* err) { return programmeWriteFailed(&j->out, err); };
    lo.done = [&](size_t, bool ok) {
        if (ok && direct) j->out.frames++;
        progressStep(&j->bar, j->out.frames);
    };
    return renderLoop(&j->plugin, (int)j->duration, positions, order, w, h, &inA, &inB, &lo,
                      error, &j->o->ease);
}

bool writeTail(Job* j, std::string* error) {
    int w = sourceWidth(j->a), h = sourceHeight(j->a);
    HostPicture pic;
    for (long k = j->duration;; k++) {
        int got = programmePassFrame(&j->out, &j->b, k, w, h, &pic, error);
        if (got < 0) return false;
        if (got == 0) return true;
        progressStep(&j->bar, j->out.frames);
    }
}

bool openOutputKind(const JoinOptions& o, const std::string& target, ProgrammeOutput* out,
                    std::string* error) {
    int kind = programmeKind(target, out, error);
    if (kind < 0) return false;
    if (kind == 0) {
        *error = "output '" + target +
                 "' must end in .mp4, .mkv, .mov, .webm, .ts, .m2ts, .avi, .mxf, .y4m or .png, or "
                 "be '-' for Y4M";
        return false;
    }
    if (out->kind != PROGRAMME_ENCODE &&
        (!o.codec.empty() || !o.crf.empty() || !o.ffmpegArgs.empty() || !o.pixFmt.empty())) {
        *error = "--codec, --crf, --pix-fmt and --ffmpeg-args are for outputs ffmpeg encodes "
                 "(.mp4, .mkv, .mov, .webm)";
        return false;
    }
    if (out->kind == PROGRAMME_STDOUT && isatty(1)) {
        *error = "refusing to write a Y4M clip to a terminal; pipe it or use -o FILE";
        return false;
    }
    return true;
}

bool runJob(Job* j, std::string* error) {
    const JoinOptions& o = *j->o;
    if (!pluginLoad(pluginDirs(o.pluginsDir), o.plugin, &j->plugin, error)) {
        j->usage = pluginNameUnknown(pluginDirs(o.pluginsDir), o.plugin);
        return false;
    }
    j->usage = true;  // until the options are checked
    for (const std::string& s : o.sets)
        if (!pluginSet(&j->plugin, s, error)) return false;
    if (o.from.empty() || o.to.empty())
        return refuse(error, "join needs both clips: --from A and --to B");
    FrameRate any;
    long unused;
    if (!timeParseFrames("--duration", o.duration.empty() ? "1" : o.duration, any, &unused, error) ||
        (!o.offset.empty() && !timeParseFrames("--offset", o.offset, any, &unused, error)))
        return false;
    if (o.out.empty())
        return refuse(error, "join needs -o OUT (.mp4, .mkv, .mov, .webm, .ts, .avi, .mxf, .y4m, a PNG pattern "
                             "or '-' for standard output)");
    std::string target = o.out;
    if (!openOutputKind(o, target, &j->out, error)) return false;
    if (o.json && j->out.kind == PROGRAMME_STDOUT)
        return refuse(error, "--json writes to standard output; with it, -o names a file");
    if (j->out.kind != PROGRAMME_PNG && !outCheckNotInput(target, {o.from, o.to}, error)) return false;
    if (!outRefuseExisting(j->out.target, o.overwrite, {o.from, o.to}, error)) return false;
    std::vector<std::string> extra;
    if (!splitWords(o.ffmpegArgs, &extra, error)) return false;
    j->usage = false;
    // The one tool this job needs before anything is read or written.
    std::string ffmpeg;
    if (j->out.kind == PROGRAMME_ENCODE && !ffmpegFind(&ffmpeg, error)) return false;

    j->a.matrix = o.matrix;
    // An encoder takes A's own format: pictures outside the transition go
    // to it as decoded.
    j->a.ownFormat = j->b.ownFormat = j->out.kind == PROGRAMME_ENCODE;
    j->a.wantAudio = j->b.wantAudio = j->out.kind == PROGRAMME_ENCODE && !o.noAudio;
    if (!sourceOpen(o.from, 0, &j->a, error)) return false;
    if (!j->a.isClip) return refuse(error, "join needs clips; " + o.from + " is a still picture");
    ColorMatrix matrix = matrixOf(j->a, o.matrix);
    j->b.matrix = matrix;
    if (!sourceOpen(o.to, 1, &j->b, error)) return false;
    if (!j->b.isClip) return refuse(error, "join needs clips; " + o.to + " is a still picture");
    if (!shapeB(j, matrix, error)) return false;
    const Y4mInfo& ia = j->a.clip.info;
    if (!frameRateParse(ia.rate, &j->rate))
        return refuse(error, o.from + ": frame rate " + ia.rate + " is not a rate");
    if (!sameSize(j->a, j->b) && !o.fit)
        return refuse(error, "picture sizes differ: " + o.from + " is " +
                                 std::to_string(sourceWidth(j->a)) + "x" +
                                 std::to_string(sourceHeight(j->a)) + ", " + o.to + " is " +
                                 std::to_string(sourceWidth(j->b)) + "x" +
                                 std::to_string(sourceHeight(j->b)) +
                                 " (use --fit to scale B to A)");

    if (!timeParseFrames("--duration", o.duration.empty() ? "1" : o.duration, j->rate, &j->duration,
                   error))
        return false;
    if (j->duration < 1)
        return refuse(error, "the duration must be at least one frame, got " + o.duration);
    if (!o.offset.empty() && !timeParseFrames("--offset", o.offset, j->rate, &j->offset, error))
        return false;
    for (const InputSource* s : {&j->a, &j->b})
        if (s->probe.variableRate && s->decoded)
            note(s->name + " has a variable frame rate; its pictures are put on " +
                 frameRateText(j->rate) + " by their timestamps");
    // Lengths: our own reader counts a file's frames; a decoded file's are
    // as its container states them. Only an encoded programme without an
    // offset needs A's before it starts (for its audio): from the length
    // of a variable-rate A, else counted by ffprobe. Anything else shows
    // while streaming.
    long lenA = j->a.frameCount, lenB = j->b.frameCount;
    if (lenA < 0 && j->a.decoded && j->a.regular && j->offset < 0 &&
        j->out.kind == PROGRAMME_ENCODE) {
        const MediaProbe& p = j->a.probe;
        double seconds = p.videoDuration > 0 ? p.videoDuration : p.duration;
        std::string path;
        if (p.variableRate && seconds > 0)
            lenA = lround(seconds * j->rate.num / j->rate.den);
        else if (ffmpegFind(&path, error))
            lenA = mediaCountFrames(path, o.from);
    }
    if (!joinPlace(o.from, lenA, o.to, lenB, j->duration, &j->offset, error)) return false;

    // Audio: every stream of both inputs when the output is a container,
    // from a file by its name, from a pipe through its decoder's relay.
    // A pipe whose beginning ffprobe could not read is read for its
    // pictures only. Said once the programme is written, so that a failure
    // stays one line.
    if (j->out.kind == PROGRAMME_ENCODE && !o.noAudio)
        for (const InputSource* s : {&j->a, &j->b})
            if (s->decoded && !s->regular && !s->probe.ok)
                j->notes.push_back("any audio of " + s->name + " is left out: it is read from "
                                   "a pipe, for its pictures (give the file's name to keep its "
                                   "sound)");
    bool anyAudio = j->a.hasAudio || j->b.hasAudio;
    AudioSide audioA, audioB;
    std::vector<int> inherited;  // descriptors the encoder takes the pipes' sound from
    if (j->out.kind == PROGRAMME_ENCODE && !o.noAudio && anyAudio) {
        if (j->offset < 0) {
            note("the length of " + o.from + " is not known before it ends; the output has "
                 "no audio");
        } else {
            audioA.path = j->a.hasAudio ? o.from : "";
            audioA.streams = j->a.probe.audio;
            audioA.videoStart = j->a.probe.videoStart;
            audioB.path = j->b.hasAudio ? o.to : "";
            audioB.streams = j->b.probe.audio;
            audioB.videoStart = j->b.probe.videoStart;
            // A pipe's sound comes from its relays, on descriptors the
            // encoder inherits.
            for (InputSource* s : {&j->a, &j->b}) {
                if (s->audioFds.empty()) continue;
                AudioSide* side = s == &j->a ? &audioA : &audioB;
                side->path.clear();
                for (int relayFd : s->audioFds) {
                    int fd = fcntl(relayFd, F_DUPFD, 10);
                    if (fd < 0) {
                        *error = std::string("cannot pass the audio on: ") + strerror(errno);
                        for (int k : inherited) close(k);
                        return false;
                    }
                    inherited.push_back(fd);
                    side->pipes.push_back("pipe:" + std::to_string(fd));
                }
            }
            // B lasts as long as its pictures: counted, else as the file
            // says of its video (of the whole file when that is all video).
            if (lenB > 0) audioB.length = (double)lenB * j->rate.den / j->rate.num;
            else if (j->b.probe.videoDuration > 0) audioB.length = j->b.probe.videoDuration;
            else if (!j->b.hasAudio && j->b.probe.duration > 0)
                audioB.length = j->b.probe.duration;
        }
    } else if (j->out.kind != PROGRAMME_ENCODE && anyAudio && !o.noAudio) {
        note("the audio of the inputs is left out; Y4M and PNG outputs carry none (.mp4, "
             ".mkv, .mov and .webm do)");
    }

    j->out.matrix = matrix;
    std::vector<std::string> in, args;
    if (j->out.kind == PROGRAMME_ENCODE) {
        const char* muxer = encoderMuxer(j->out.target);
        encoderArgs(o, programmeVideoArgs(o.pixFmt, o.codec, &j->a, matrix, muxer), audioA,
                    audioB, j->offset, j->duration, j->rate, extra, muxer, &in, &args);
    }
    // Writing into an ffmpeg that has stopped fails with EPIPE: the tool's
    // SIGPIPE handler ends the run only for standard output.
    bool opened = programmeOpen(&j->out, ffmpeg, in, args, o.overwrite, {o.from, o.to}, error);
    for (int fd : inherited) close(fd);
    if (!opened) return false;
    // An encoder that reads a pipe's sound may wait for that sound, which
    // can come seconds after its pictures in the stream, before it takes
    // more pictures: they go to it through a relay of their own, so that
    // we never wait for it and the pipe's decoder gets there.
    if (j->out.kind == PROGRAMME_ENCODE && !inherited.empty()) {
        int fd;
        if (!relayInto(fileno(j->out.encoder.stream), &fd, &j->pictureRelay, error))
            return false;
        FILE* f = fdopen(fd, "wb");
        if (!f) {
            *error = std::string("cannot write to ffmpeg: ") + strerror(errno);
            close(fd);
            return false;
        }
        fclose(j->out.encoder.stream);
        j->out.encoder.stream = j->out.stream = f;
    }
    // The encoder has its own copy of a relay's pipe; one nobody reads is
    // closed, and its relay drops what comes.
    for (InputSource* s : {&j->a, &j->b}) {
        for (int fd : s->audioFds) close(fd);
        s->audioFds.clear();
    }
    programmeStoreAs(&j->out, ia, j->a.clip.keepDepth);
    if (!programmeHeader(&j->out, ia, error)) return false;
    // The whole programme: A's head and all of B, when their lengths are known.
    long total = 0;
    if (j->offset >= 0 && lenB > 0) total = j->offset + lenB;
    progressStart(&j->bar, "join " + j->plugin.name, total, j->out.kind == PROGRAMME_STDOUT);
    std::deque<HostPicture> held;
    bool ok = writeHead(j, &held, error) && writeTransition(j, &held, error);
    // A's sound from its pipe comes from the ffmpeg that decodes its
    // pictures; in the stream it may lie after pictures that nothing would
    // read once the transition is done, so A's pictures are read on beside
    // B's tail: 15 s past the transition's end, more than muxers let sound
    // lag (ffmpeg's own interleaving holds 10 s), or to A's end.
    std::thread drain;
    int drained = 1;
    std::string drainError;
    const long drainTo =
        j->offset + j->duration + 15 * (j->rate.num + j->rate.den - 1) / j->rate.den;
    if (ok && !audioA.pipes.empty() && !j->a.ended)
        drain = std::thread([&] {
            Y4mFrame f;
            while (j->a.clip.frames < drainTo &&
                   (drained = y4mReadFrame(&j->a.clip, &f, &drainError)) == 1) {}
        });
    ok = ok && writeTail(j, error);
    if (drain.joinable()) {
        if (!ok) childStop(&j->a.decoder);
        drain.join();
        if (drained == 0) j->a.ended = true;
        if (drained < 0 && ok) {
            childFinish(&j->a.decoder, decodeContext(j->a.name, ""), &drainError);
            *error = drainError;
            ok = false;
        }
    }
    progressEnd(&j->bar);
    // What A has after the transition is read and dropped, not cut off.
    std::string ignored;
    ok = sourceFinish(&j->a, ok ? error : &ignored) && ok;
    ok = sourceFinish(&j->b, ok ? error : &ignored) && ok;
    ok = ok && programmeFinish(&j->out, error);
    if (ok) cleanupCommitted();
    return ok;
}

}  // namespace

// {"frames": N, "seconds": S} at the rate.
std::string spanJson(long frames, const FrameRate& r) {
    return "{\"frames\": " + std::to_string(frames) + ", \"seconds\": " +
           timeSecondsText(frames, r) + "}";
}

// The finished programme for scripts: the output, its length and the
// timeline (A up to the offset, the transition, the rest of B).
std::string resultJson(const Job& j) {
    const FrameRate& r = j.rate;
    const long total = j.out.frames, rest = total - j.offset - j.duration;
    std::string target = j.out.kind == PROGRAMME_STDOUT ? "-" : j.out.target;
    return "{\"output\": " + jsonString(target) + ", \"plugin\": " + jsonString(j.plugin.name) +
           ", \"frames\": " + std::to_string(total) + ", \"duration\": " +
           timeSecondsText(total, r) + ", \"rate\": \"" + std::to_string(r.num) + "/" +
           std::to_string(r.den) + "\", \"offset\": " + spanJson(j.offset, r) +
           ", \"timeline\": [{\"item\": \"A\", \"source\": " + jsonString(j.o->from) +
           ", \"start\": " + spanJson(0, r) + ", \"length\": " + spanJson(j.offset, r) +
           "}, {\"transition\": " + jsonString(j.plugin.name) + ", \"start\": " +
           spanJson(j.offset, r) + ", \"length\": " + spanJson(j.duration, r) +
           "}, {\"item\": \"B\", \"source\": " + jsonString(j.o->to) + ", \"from\": " +
           spanJson(j.duration, r) + ", \"start\": " + spanJson(j.offset + j.duration, r) +
           ", \"length\": " + spanJson(rest, r) + "}]}";
}

int joinRun(const JoinOptions& o) {
    Job j;
    j.o = &o;
    std::string error;
    bool ok = runJob(&j, &error);
    if (!ok) programmeAbandon(&j.out);
    // Done once the encoder has ended: it has taken all the relay had.
    if (j.pictureRelay.pid > 0) childStop(&j.pictureRelay);
    sourceClose(&j.a);
    sourceClose(&j.b);
    if (!ok) {
        fprintf(stderr, "fxhost: %s\n", error.c_str());
        return j.usage ? 2 : 1;
    }
    for (const std::string& n : j.notes) note(n);
    if (o.json) printf("%s\n", resultJson(j).c_str());
    return 0;
}

JoinOptions joinOptionsOf(const Options& o) {
    JoinOptions j;
    j.plugin = o.plugin;
    j.pluginsDir = o.pluginsDir;
    j.from = o.from;
    j.to = o.to;
    j.out = o.outGiven ? o.out : "";
    j.sets = o.sets;
    j.offset = o.offset;
    j.duration = o.duration;
    j.codec = o.codec;
    j.crf = o.crf;
    j.ffmpegArgs = o.ffmpegArgs;
    j.pixFmt = o.pixFmt;
    j.noAudio = o.noAudio;
    j.fit = o.fit;
    j.fields = o.fields;
    j.overwrite = o.overwrite;
    j.json = o.json;
    j.matrix = o.matrix;
    j.ease = o.ease;
    j.easeAudio = o.easeAudio;
    j.copy = o.copy;
    j.dryRun = o.dryRun;
    return j;
}

int cmdJoin(const Options& o) { return joinRun(joinOptionsOf(o)); }
