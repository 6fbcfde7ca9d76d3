// fxhost render: a transition to a clip (Y4M, or encoded by ffmpeg) or to
// PNG pictures.
#include <unistd.h>

#include "host/fxhost/commands.h"
#include "host/fxhost/transition.h"
#include "host/kit/encoder.h"
#include "host/kit/media.h"
#include "host/kit/cleanup.h"
#include "host/kit/outfile.h"
#include "host/kit/source.h"

// Renders one plug-in transition between two inputs to one output: Y4M in a file or on standard
// output, a clip encoded by ffmpeg, or one or several PNG pictures. The target's name picks the
// form, and the option checks run before the inputs are opened. After that, each early return must
// close both sources. The output is opened last, filled by renderTransition and committed only
// when the render and finishInputs both succeed; otherwise abandonOutputs drops it.
int cmdRender(const Options& o) {
    std::string error;
    Plugin p;
    if (int code = setupPlugin(o, &p)) return code;
    Outputs out;
    std::string target = o.outGiven ? o.out : p.name + ".y4m";
    std::vector<std::string> inputs = {o.from, o.to};
    if (target == "-") {
        out.y4m = out.y4mStdout = true;
    } else if (encoderMuxer(target)) {
        out.y4m = out.encoded = true;
    } else if (endsWith(target, ".y4m")) {
        out.y4m = true;
    } else if (endsWith(target, ".png")) {
        out.png = true;
        // A '%' means the user gave a numbering pattern, so a bad one is refused here, before an
        // input is opened.
        if (target.find('%') != std::string::npos) {
            PngPattern check;
            if (!patternParse(target, &check, &error)) return usageFail(error);
        }
    } else {
        return usageFail("output '" + target + "' must end in .mp4, .mkv, .mov, .webm, .ts, "
                         ".avi, .mxf, .y4m or .png, or be '-' for Y4M on standard output");
    }
    if (!out.encoded && (!o.codec.empty() || !o.crf.empty() || !o.ffmpegArgs.empty()))
        return usageFail("--codec, --crf and --ffmpeg-args are for outputs ffmpeg encodes "
                         "(.mp4, .mkv, .mov, .webm)");
    std::vector<std::string> extra;
    if (!splitWords(o.ffmpegArgs, &extra, &error)) return usageFail(error);
    std::string ffmpeg;
    if (out.encoded && !ffmpegFind(&ffmpeg, &error)) return fail(error);
    if (out.y4mStdout && isatty(1))
        return usageFail("refusing to write a Y4M clip to a terminal; pipe it or use -o FILE");
    InputSource a, b;
    int frames;
    if (!openInputs(o, p, &a, &b, &error) || !transitionLength(o, p, &a, &b, &frames, &error)) {
        sourceClose(&a);
        sourceClose(&b);
        return fail(error);
    }
    if (!addInstances(o, &p, frames, &error)) {
        sourceClose(&a);
        sourceClose(&b);
        return fail(error);
    }
    // Several pictures from a plain name are numbered.
    if (out.png && target.find('%') == std::string::npos) {
        // The last four characters are ".png": "waves.png" with 30 frames becomes
        // "waves-%04d.png". pngSingle then stays empty, which is what marks a numbered series in
        // the tests below.
        if (frames > 1) target = target.substr(0, target.size() - 4) + "-%04d.png";
        else out.pngSingle = target;
    }
    out.matrix = o.matrix >= 0 ? (ColorMatrix)o.matrix : matrixForHeight(sourceHeight(a));
    // A numbered series skips this check, since its target is a pattern and not a file's name;
    // seqOpen is given the inputs instead.
    if (!(out.png && out.pngSingle.empty()) && !outCheckNotInput(target, inputs, &error)) {
        sourceClose(&a);
        sourceClose(&b);
        return fail(error);
    }
    if (!outRefuseExisting(target, o.overwrite, inputs, &error)) {
        sourceClose(&a);
        sourceClose(&b);
        return usageFail(error);
    }
    bool ok = true;
    if (out.png && out.pngSingle.empty())
        ok = seqOpen(target, o.overwrite, inputs, &out.seq, &error);
    if (ok && out.encoded) {
        std::vector<std::string> args;
        if (!o.codec.empty()) args.insert(args.end(), {"-c:v", o.codec});
        if (!o.crf.empty()) args.insert(args.end(), {"-crf", o.crf});
        args.insert(args.end(), {"-colorspace", out.matrix == MATRIX_709 ? "bt709" : "smpte170m",
                                 "-color_range", "tv"});
        // The user's own words go last, as ffmpeg lets a later option override an earlier one.
        args.insert(args.end(), extra.begin(), extra.end());
        ok = encoderStart(ffmpeg, target, {}, args, &out.encoder, &error);
    } else if (ok && out.y4m && !out.y4mStdout) {
        ok = outOpen(target, &out.y4mFile, &error);
    }
    // The && keeps finishInputs from running after a failed render, so error still holds the
    // render's message.
    ok = ok && renderTransition(&p, &a, &b, frames, o.fit, &out, &error, o.fields, &o.ease) &&
         finishInputs(&a, &b, &error);
    if (ok && out.encoded) ok = encoderFinish(&out.encoder, &error);
    else if (ok && out.y4m && !out.y4mStdout) ok = outCommit(&out.y4mFile, &error);
    if (ok && out.png && out.pngSingle.empty()) ok = seqCommit(&out.seq, &error);
    if (ok) cleanupCommitted();
    sourceClose(&a);
    sourceClose(&b);
    if (!ok) {
        abandonOutputs(&out);
        return fail(error);
    }
    return 0;
}
