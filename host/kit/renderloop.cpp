// The per-frame loop of a transition: fetch, render, write.
#include "host/kit/renderloop.h"

#include <errno.h>

#include "host/kit/pipeline.h"
#include "host/kit/render.h"

namespace {

// Fetches step n of an input into pic: false with an error to stop.
bool fetch(LoopInput* in, SourceReader* reader, size_t n, int width, int height,
           HostPicture* pic, std::string* error) {
    if (in->take) {
        int got = in->take(n, pic, error);
        if (got < 0) return false;
        if (got > 0) return true;
    }
    int got = pipeFetchFrame(reader, in->source, in->frames[n], width, height, pic, error);
    if (got < 0) return false;
    if (got == 0 && in->past && !in->past(n, error)) return false;
    return true;
}

}  // namespace

bool loopPlace(const EaseCurve* ease, int length, int i, bool byFields, LoopPlace* out) {
    if (length < 1 || i < 0 || i >= length) return false;
    if (!ease || easeIsLinear(*ease)) {
        out->runLength = byFields ? 2 * length : length;
        out->at[0] = byFields ? 2 * i : i;
        out->at[1] = 2 * i + 1;
        return true;
    }
    EasePosition first, second;
    if (!byFields) {
        if (!easePicture(*ease, length, i, &first)) return false;
        out->at[0] = out->at[1] = first.position;
        out->runLength = first.length;
        return true;
    }
    if (length > kEaseMaxPictures / 2 || !easePicture(*ease, 2 * length, 2 * i, &first) ||
        !easePicture(*ease, 2 * length, 2 * i + 1, &second))
        return false;
    out->at[0] = first.position;
    out->at[1] = second.position;
    out->runLength = first.length;
    return true;
}

bool renderLoop(Plugin* p, int length, const std::vector<int>& positions, FieldOrder order,
                int width, int height, LoopInput* a, LoopInput* b, LoopOutput* out,
                std::string* error, const EaseCurve* ease) {
    const bool two = pluginInputs(*p) == 2;
    const bool framed = order == FIELDS_NONE;
    LoopPlace place;
    place.runLength = framed ? length : 2 * length;
    if (!positions.empty() && !loopPlace(ease, length, 0, !framed, &place)) {
        *error = "a transition of " + std::to_string(length) + " frames is too long to ease";
        return false;
    }
    RenderRun run;
    FieldPair fieldsA, fieldsB;
    HostPicture pa, pb, woven;  // frames to split into fields, and the result
    // A still is fetched once for fields; whole frames lend it to the
    // render, which draws over it, so it is fetched for every frame.
    const bool stillA = !a->source->isClip, stillB = b->source && !b->source->isClip;
    bool stillsReady = false;
    SourceReader readA, readB;
    FrameWriter writer;
    writer.file = out->y4m;
    if (pipelinePays()) {
        if (a->readAhead && a->source->isClip)
            readerStart(&readA, a->source, a->frames, width, height, 2);
        if (b->source && b->readAhead && b->source->isClip)
            readerStart(&readB, b->source, b->frames, width, height, 2);
        if (out->y4m) writerStart(&writer, out->y4m, 2);
    }
    runBegin(&run, p, place.runLength);
    bool ok = true, writeBroke = false;
    int writeErrno = 0;
    for (size_t n = 0; ok && n < positions.size(); n++) {
        int k = positions[n];
        if (!loopPlace(ease, length, k, !framed, &place)) {
            *error = "picture " + std::to_string(k) + " is outside a transition of " +
                     std::to_string(length);
            ok = false;
            break;
        }
        // Frames go straight into the pictures lent to the render, or into
        // those split into fields.
        bool newA = !stillA || !stillsReady, newB = b->source && (!stillB || !stillsReady);
        HostPicture* intoA = framed ? &run.in0 : &pa;
        HostPicture* intoB = framed && two ? &run.in1 : &pb;
        if (((framed || newA) && !fetch(a, &readA, n, width, height, intoA, error)) ||
            (b->source && (framed || newB) && !fetch(b, &readB, n, width, height, intoB, error))) {
            ok = false;
            break;
        }
        stillsReady = true;
        if (!framed && newA) fieldsSplit(pa, &fieldsA);
        if (!framed && newB && two) fieldsSplit(pb, &fieldsB);
        if (framed ? !runRender(&run, place.at[0], run.in0, two ? &run.in1 : nullptr, error)
                   : !runRenderFieldsAt(&run, place.at, order, fieldsA, two ? &fieldsB : nullptr,
                                        &woven, error)) {
            ok = false;
            break;
        }
        HostPicture& result = framed ? run.in0 : woven;
        if (out->put) ok = out->put(n, k, result, error);
        // Last: the writer takes the picture's buffer.
        if (ok && out->y4m && !writerPut(&writer, &result)) {
            ok = false;
            writeBroke = true;
            writeErrno = errno;
        }
        if (out->done) out->done(n, ok);
    }
    readerStop(&readA);
    readerStop(&readB);
    // The writer is done with the stream before a failure is reported
    // (which may close the stream).
    if (!writerFinish(&writer) && ok) {
        ok = false;
        writeBroke = true;
        writeErrno = errno;
    }
    if (writeBroke) {
        errno = writeErrno;
        out->writeFailed(error);
    }
    runEnd(&run);
    return ok;
}
