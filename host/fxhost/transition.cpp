// What render, sheet and demo share: the plug-in set up, the inputs opened,
// and one transition rendered into the outputs.
#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "host/fxhost/transition.h"
#include "host/fxhost/commands.h"
#include "host/kit/cleanup.h"
#include "host/kit/fields.h"
#include "host/kit/names.h"
#include "host/kit/outfile.h"
#include "host/kit/params.h"
#include "host/kit/progress.h"
#include "host/kit/renderloop.h"
#include "host/kit/sheet.h"
#include "host/kit/y4m.h"

// Carries one transition from the options to its outputs. setupPlugin loads the plug-in,
// openInputs and transitionLength settle the sources and the length, and addInstances adds
// instances for more threads. renderTransition then drives renderLoop, which gets the Y4M stream
// and callbacks that write PNG pictures and keep those for a sheet; finishInputs and writeSheet
// come after it. Outputs is the state they share: its flags choose the destinations, and its sheet
// lists pair up by index.
bool endsWith(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    if (s.size() < n) return false;
    for (size_t k = 0; k < n; k++) {
        char c = s[s.size() - n + k];
        // Only s is lowered, so tail has to be given in lower case: "Clip.PNG" ends in ".png".
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != tail[k]) return false;
    }
    return true;
}


// Where the Y4M clip goes.
static FILE* y4mStream(const Outputs& out) {
    // The encoder wins over standard output, and that over the file. y4mName tests in the same
    // order, so that a message names the stream really written to.
    return out.encoded ? out.encoder.stream : out.y4mStdout ? stdout : out.y4mFile.file;
}

static std::string y4mName(const Outputs& out) {
    return out.encoded ? out.encoder.target
                       : out.y4mStdout ? std::string("standard output") : out.y4mFile.path;
}

// renderTransition does not call this on failure; dropping half-made outputs is left to the
// caller. Standard output cannot be taken back, and a single PNG has no sequence to abandon, so
// both are passed over.
void abandonOutputs(Outputs* out) {
    if (out->encoded) encoderAbandon(&out->encoder);
    else if (out->y4m && !out->y4mStdout) outAbandon(&out->y4mFile);
    if (out->png && out->pngSingle.empty()) seqAbandon(&out->seq);
}

static std::string sizeText(const InputSource& s) {
    return std::to_string(sourceWidth(s)) + "x" + std::to_string(sourceHeight(s));
}

// Returns false in every case, so the loop's callback can pass it straight on. When standard
// output has lost its reader (EPIPE), exitIfStdoutBroken cleans up and ends the process before a
// message is made.
static bool writeFailed(Outputs& out, std::string* error) {
    if (out.y4mStdout) exitIfStdoutBroken(errno);
    *error = y4mName(out) + ": writing failed: " + strerror(errno);
    // ffmpeg stopped taking pictures: its own words say why.
    if (out.encoded) encoderWriteFailed(&out.encoder, error);
    return false;
}

// Renders one transition of plug-in p from a (and b) into the outputs.
// An interlaced A is rendered field by field unless fields is off.
bool renderTransition(Plugin* p, InputSource* a, InputSource* b, int length, bool fit,
                      Outputs* out, std::string* error, bool fields, const EaseCurve* ease) {
    bool two = pluginInputs(*p) == 2;
    int w = sourceWidth(*a), h = sourceHeight(*a);
    // The size of b is looked at only for a plug-in with two inputs, since openInputs leaves b
    // unopened for one.
    if (two && (sourceWidth(*b) != w || sourceHeight(*b) != h) && !fit) {
        *error = "picture sizes differ: " + a->name + " is " + sizeText(*a) + ", " + b->name +
                 " is " + sizeText(*b) + " (use --fit to scale B to A)";
        return false;
    }
    if (out->y4m) {
        Y4mInfo info;
        // The header follows A alone: a clip passes on its own stream details, a still is given
        // square pixels and progressive pictures. The size is then set from the source in both
        // cases.
        if (a->isClip) info = a->clip.info;
        else info.aspect = "1:1", info.interlace = "p";
        info.width = w;
        info.height = h;
        if (!y4mWriteHeader(y4mStream(*out), info)) {
            *error = y4mName(*out) + ": cannot write the Y4M header: " + strerror(errno);
            return false;
        }
    }
    std::vector<int> positions;
    if (out->sheetOnly) positions = out->sheetAt;
    else
        for (int k = 0; k < length; k++) positions.push_back(k);

    FieldOrder order = fields && a->isClip ? fieldOrder(a->clip.info.interlace, h) : FIELDS_NONE;
    // Both sources are told the last position this run asks for, which for a sheet need not be
    // length - 1. Taking back() relies on the positions ascending.
    a->lastPosition = b->lastPosition = positions.empty() ? 0 : positions.back();
    // An eased sheet says which picture each thumbnail is and where it was
    // rendered: "3: 40/97", by fields "3: 80,83/193".
    out->sheetCaptions.clear();
    if (ease && !easeIsLinear(*ease))
        for (int i : out->sheetAt) {
            LoopPlace at;
            // Stopping here leaves fewer captions than pictures, and writeSheet then falls back to
            // the sheet without captions.
            if (!loopPlace(ease, length, i, order != FIELDS_NONE, &at)) break;
            std::string cap = std::to_string(i) + ": " + std::to_string(at.at[0]);
            if (order != FIELDS_NONE) cap += "," + std::to_string(at.at[1]);
            out->sheetCaptions.push_back(cap + "/" + std::to_string(at.runLength));
        }
    LoopInput inA, inB;
    inA.source = a;
    inA.frames = positions;
    if (two) {
        inB.source = b;
        inB.frames = positions;
    }
    LoopOutput lo;
    if (out->y4m) lo.y4m = y4mStream(*out);
    size_t nextSheet = 0;
    lo.put = [&](size_t, int k, const HostPicture& result, std::string* err) {
        bool ok = true;
        if (out->png) {
            std::vector<uint8_t> rgb;
            pictureToRgb(result, &rgb, out->matrix);
            int rw = result.image.w, rh = result.image.h;
            ok = out->pngSingle.empty() ? seqWrite(&out->seq, k, rgb.data(), rw, rh, err)
                                        : writePngFile(out->pngSingle, rgb.data(), rw, rh, err);
        }
        // One index walks sheetAt as the pictures arrive, so both must ascend. With sheetAt 0, 5,
        // 9, picture 0 is kept, 1 to 4 match nothing, and 5 is kept next. A picture whose PNG
        // failed is not kept.
        if (ok && nextSheet < out->sheetAt.size() && out->sheetAt[nextSheet] == k) {
            out->sheetPics.emplace_back();
            pictureCopy(result, &out->sheetPics.back());
            nextSheet++;
        }
        return ok;
    };
    lo.writeFailed = [&](std::string* err) { return writeFailed(*out, err); };
    Progress bar;
    // n counts pictures from 0, so the first one done shows as 1 of positions.size().
    lo.done = [&](size_t n, bool) { progressStep(&bar, (long)n + 1); };
    progressStart(&bar, p->name, (long)positions.size(), out->y4mStdout);
    bool ok = renderLoop(p, length, positions, order, w, h, &inA, &inB, &lo, error, ease);
    progressEnd(&bar);
    // The last bytes may still sit in the stdio buffer, so a full disk behind a redirect can show
    // up only at this flush. Without it the run would report success.
    if (ok && out->y4mStdout && fflush(stdout) != 0) {
        exitIfStdoutBroken(errno);
        *error = "writing to standard output failed: " + std::string(strerror(errno));
        ok = false;
    }
    return ok;
}

// Loads the plug-in and applies the settings: 0, or the exit code after
// printing the one line (a bad setting is a usage error).
bool pluginNameUnknown(const std::vector<std::string>& dirs, const std::string& name) {
    // A name with a slash is a path, so failing to load it is a plain failure, not a usage error.
    if (name.find('/') != std::string::npos) return false;
    std::string bare = name;
    // "wipe.so" is looked up as "wipe"; a name that is just ".so" is left whole.
    if (bare.size() > 3 && bare.compare(bare.size() - 3, 3, ".so") == 0) bare.resize(bare.size() - 3);
    std::string canonical = pluginCanonicalName(bare);
    return pluginFind(dirs, bare).empty() &&
           (canonical.empty() || pluginFind(dirs, canonical).empty());
}

int setupPlugin(const Options& o, Plugin* p) {
    std::string error;
    const std::vector<std::string> dirs = pluginDirs(o.pluginsDir);
    // The name is judged only after the load failed: a plug-in that is found but does not load
    // gives a plain failure, a name found nowhere a usage error.
    if (!pluginLoad(dirs, o.plugin, p, &error))
        return pluginNameUnknown(dirs, o.plugin) ? usageFail(error) : fail(error);
    for (const std::string& s : o.sets)
        if (!pluginSet(p, s, &error)) return usageFail(error);
    return 0;
}

int transitionThreads(const Options& o, int frames) {
    // One instance unless asked: measured here, four instances render
    // faster on four cores but take more processor time in all than one
    // (docs/speed.md).
    int n = o.threads > 0 ? o.threads : 1;
    // More threads than pictures would leave instances idle: 8 threads for 3 pictures give 3. The
    // outer max keeps one instance even for 0 frames.
    return std::max(1, std::min(n, frames));
}

bool addInstances(const Options& o, Plugin* p, int frames, std::string* error) {
    const int n = transitionThreads(o, frames);
    // setupPlugin has already loaded the first instance, so 4 threads load 3 more and 1 thread
    // loads none.
    return n <= 1 || pluginAddInstances(p, n - 1, error);
}

bool openInputs(const Options& o, const Plugin& p, InputSource* a, InputSource* b,
                std::string* error) {
    a->matrix = o.matrix;
    if (!sourceOpen(o.from, 0, a, error)) return false;
    // A negative o.matrix means none was asked for. B then takes the matrix that goes with A's
    // height, which is why A has to be open by now.
    b->matrix = o.matrix >= 0 ? o.matrix : matrixForHeight(sourceHeight(*a));
    if (pluginInputs(p) == 1) {
        if (!o.to.empty()) note(p.name + " renders from one picture; --to is not used");
        return true;
    }
    return sourceOpen(o.to, 1, b, error) &&
           sourceConform(*a, b, o.fit, (ColorMatrix)b->matrix, error);
}

// Without --frames a transition lasts as long as the shorter clip whose
// length is known (a file's); a stream's is not known before its end.
bool transitionLength(const Options& o, const Plugin& p, InputSource* a, InputSource* b,
                      int* frames, std::string* error) {
    *frames = o.frames;
    // A length given by the user wins without the clips being asked; otherwise o.frames stays as
    // the fallback when no length is known.
    if (o.framesSet) return true;
    long shortest = -1;
    for (InputSource* s : {a, b}) {
        if (s == b && pluginInputs(p) == 1) continue;
        long n = sourceLength(s, error);
        // -2 is a failure with its reason in error; other values below 1 mean no usable length,
        // and that source is passed over.
        if (n == -2) return false;
        if (n > 0 && (shortest < 0 || n < shortest)) shortest = n;
    }
    // Clips of 250 and 97 pictures give 97. The cap of 100000 is applied before the cast, so a
    // huge long cannot overflow the int.
    if (shortest > 0) *frames = (int)std::min(shortest, 100000L);
    return true;
}

// The rest of a longer clip is read, not cut off, so that its producer
// finishes well.
bool finishInputs(InputSource* a, InputSource* b, std::string* error) {
    bool ok = sourceFinish(a, error);
    // sourceFinish stands before ok so that b is read to its end even when a failed; the other
    // order would skip it.
    return sourceFinish(b, error) && ok;
}

std::string settingsText(const Plugin& p) {
    std::string s;
    for (const PluginParam& q : p.params) {
        int v = paramValue(q);
        // A choice is shown by its name, but a value outside the list falls back to its number
        // rather than indexing past the end.
        std::string val = q.record->type == PARAM_CHOICE && v >= 0 && v < (int)q.choices.size()
                              ? q.choices[v]
                              : std::to_string(v);
        s += "  " + q.name + "=" + val;
    }
    return s;
}

bool writeSheet(const Plugin& p, Outputs* out, int length, int columns, int thumb,
                const std::string& path, std::string* error, const EaseCurve* ease) {
    std::vector<uint8_t> rgb;
    int w, h;
    std::string title = p.name + "  N=" + std::to_string(length) + settingsText(p);
    if (ease && !easeIsLinear(*ease)) title += "  ease=" + easeText(*ease);
    // Captions are used only when there is one for each picture. A linear run has none, and its
    // sheet is labelled from sheetAt and length instead.
    if (out->sheetCaptions.size() == out->sheetPics.size() && !out->sheetCaptions.empty())
        sheetComposeCaptioned(out->sheetPics, out->sheetCaptions, columns, thumb, title, &rgb,
                              &w, &h);
    else
        sheetCompose(out->sheetPics, out->sheetAt, length, columns, thumb, title, &rgb, &w, &h);
    return writePngFile(path, rgb.data(), w, h, error);
}
