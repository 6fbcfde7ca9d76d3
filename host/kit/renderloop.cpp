// The per-frame loop of a transition: fetch, render, write.
#include "host/kit/renderloop.h"

#include <errno.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "host/kit/convert.h"
#include "host/kit/hostrand.h"
#include "host/kit/pipeline.h"
#include "host/kit/render.h"
#include "host/kit/y4m.h"
#include "host/runtime/hostapi.h"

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

// One render thread of a loop on several instances: its own instance of
// the plug-in, its own run (its own channel of the host libraries and its
// own rand() sequence), and its own pictures, allocated once and reused.
struct Worker {
    Plugin* plugin = nullptr;
    RenderRun run;
    HostPicture pa, pb;            // frames to split into fields
    FieldPair fieldsA, fieldsB;    // their fields
    const FieldPair* useA = nullptr;  // the fields to render: its own or a still's
    const FieldPair* useB = nullptr;
    HostPicture woven;
    // The result's chroma planes as a Y4M frame stores them, unpacked here
    // when the loop writes Y4M, so that the picture is written from this
    // thread's own memory and never changes hands.
    bool unpack = false;
    PictureBytes outChroma;
    bool splitA = false, splitB = false;  // pa, pb are new
    // Inputs it reads itself, from sources of its own (null: handed in).
    InputSource* ownA = nullptr;
    InputSource* ownB = nullptr;
    long frameA = 0, frameB = 0;  // their frames for the step
    // The job, under mutex.
    std::mutex mutex;
    std::condition_variable changed;
    bool busy = false, quit = false, ok = true;
    int k = 0;
    std::string error;
    RandSequence rand;  // at the start, and at the end of the run
    std::thread thread;
    // Ends the thread after its step, also when an error unwinds past it.
    void stop() {
        if (!thread.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
            changed.notify_all();
        }
        thread.join();
    }
    ~Worker() { stop(); }
};

void workerLoop(Worker* w, int runLength, FieldOrder order, bool two, int width, int height) {
    const bool framed = order == FIELDS_NONE;
    // The pictures it is lent are shaped here, so their fresh pages are
    // faulted in by the workers side by side rather than one by one where
    // they are first filled.
    try {
        pictureShape(framed ? &w->run.in0 : &w->pa, width, height);
        if (two) pictureShape(framed ? &w->run.in1 : &w->pb, width, height);
        if (w->unpack) w->outChroma.resize(2 * (size_t)((width + 1) / 2) * height);
    } catch (const std::bad_alloc&) {
        // Shaped later, where they are filled.
    }
    // Without a channel of its own the thread must not render at all.
    const bool channel = hostThreadChannel(1) == 0;
    hostRandThread(&w->rand);
    if (channel) runBegin(&w->run, w->plugin, runLength);
    // Ready: its pictures are the loop's to fill from now on.
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        w->busy = false;
        w->changed.notify_all();
    }
    for (;;) {
        std::unique_lock<std::mutex> lock(w->mutex);
        w->changed.wait(lock, [&] { return w->busy || w->quit; });
        if (!w->busy) break;
        const int k = w->k;
        lock.unlock();
        std::string error = "out of memory";
        bool ok = false;
        try {
            HostPicture* intoA = framed ? &w->run.in0 : &w->pa;
            HostPicture* intoB = framed ? &w->run.in1 : &w->pb;
            if ((w->ownA &&
                 sourceFetchFrame(w->ownA, w->frameA, width, height, intoA, &error) < 0) ||
                (w->ownB &&
                 sourceFetchFrame(w->ownB, w->frameB, width, height, intoB, &error) < 0)) {
                ok = false;
            } else if (channel && framed) {
                ok = runRender(&w->run, k, w->run.in0, two ? &w->run.in1 : nullptr, &error);
            } else if (channel) {
                if (w->splitA) fieldsSplit(w->pa, &w->fieldsA);
                if (w->splitB) fieldsSplit(w->pb, &w->fieldsB);
                ok = runRenderFields(&w->run, k, order, *w->useA, two ? w->useB : nullptr,
                                     &w->woven, &error);
            }
            if (ok && w->unpack) y4mFrameChroma(framed ? w->run.in0 : w->woven, &w->outChroma);
        } catch (const std::bad_alloc&) {
            // An exception would end the program here: the step fails instead.
            hostEndRender();
            ok = false;
            error = "out of memory";
        }
        lock.lock();
        w->ok = ok;
        w->error = error;
        w->busy = false;
        w->changed.notify_all();
    }
    if (channel) runEnd(&w->run);
    hostRandOwn(&w->rand);
    hostRandThread(nullptr);
    hostThreadChannel(0);
}

// Whether each worker may read an input itself from a source of its own: a
// Y4M file that our reader reads, whose length is known, with nothing
// between the loop and the source, at frames that never go back. Then the
// workers read and convert side by side, each passing over the frames of
// the others without reading them.
bool readsApart(const LoopInput* in) {
    const InputSource* s = in->source;
    if (!s || !s->isClip || !s->regular || s->decoded || s->frameCount <= 0 || in->take ||
        in->past)
        return false;
    for (size_t n = 1; n < in->frames.size(); n++)
        if (in->frames[n] < in->frames[n - 1]) return false;
    return true;
}

// Opens an input again for one worker, as it was opened.
bool openApart(const InputSource& from, int which, InputSource* s, std::string* error) {
    s->matrix = from.matrix;
    s->filter = from.filter;
    s->lastPosition = from.lastPosition;
    if (!sourceOpen(from.name, which, s, error)) return false;
    s->frameCount = from.frameCount;
    return s->isClip && s->regular && !s->decoded;
}

// Stops the readers and the writer after a loop. The writer is done with
// the stream before a failure to write is reported (which may close the
// stream); a write that broke, in the loop or while finishing, is reported
// once through out->writeFailed. Returns ok, false when the finish failed.
bool stopPipeline(SourceReader* readA, SourceReader* readB, FrameWriter* writer, bool ok,
                  bool writeBroke, int writeErrno, LoopOutput* out, std::string* error) {
    readerStop(readA);
    readerStop(readB);
    if (!writerFinish(writer) && ok) {
        ok = false;
        writeBroke = true;
        writeErrno = errno;
    }
    if (writeBroke) {
        errno = writeErrno;
        out->writeFailed(error);
    }
    return ok;
}

// The loop on the plug-in and its copies, one thread each: step n renders
// on instance n mod N while the steps before it are handed on in order, so
// the output is the one instance's, picture for picture. Each instance
// draws rand() from where the process's sequence stood at the start, and
// afterwards the process's sequence goes on from the first instance's.
// That is what a lone instance draws because the one plug-in that draws
// (Puzzle) does so only where it builds its piece mask, once per run for
// one size and setting, whichever position comes first.
bool renderThreaded(Plugin* p, int length, const std::vector<int>& positions, FieldOrder order,
                    int width, int height, LoopInput* a, LoopInput* b, LoopOutput* out,
                    std::string* error) {
    const bool two = pluginInputs(*p) == 2;
    const bool framed = order == FIELDS_NONE;
    int count = 1 + (int)p->copies.size();
    const bool stillA = !a->source->isClip, stillB = b->source && !b->source->isClip;
    // Each worker's own sources, when it reads an input itself.
    const bool apartA = readsApart(a), apartB = two && readsApart(b);
    struct OwnSource {
        InputSource s;
        ~OwnSource() { sourceClose(&s); }
    };
    std::vector<std::unique_ptr<OwnSource>> ownSources;
    auto own = [&](const InputSource& from, int which) -> InputSource* {
        ownSources.emplace_back(new OwnSource);
        std::string why;
        InputSource* s = &ownSources.back()->s;
        return openApart(from, which, s, &why) ? s : nullptr;
    };
    SourceReader readA, readB;
    // Results are written here, in order, from the workers' own pictures:
    // no writer thread, whose ring would take the pictures from core to
    // core and cost more fresh memory than the write itself.
    FrameWriter writer;
    writer.file = out->y4m;
    if (a->readAhead && a->source->isClip && !apartA)
        readerStart(&readA, a->source, a->frames, width, height, 2);
    if (b->source && b->readAhead && b->source->isClip && !apartB)
        readerStart(&readB, b->source, b->frames, width, height, 2);
    RandSequence start;
    hostRandGet(&start);
    // As many workers as can start; a thread that cannot start leaves the
    // others to share its steps.
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < count; t++) {
        std::unique_ptr<Worker> w(new Worker);
        w->busy = true;  // until it has set itself up
        w->plugin = t == 0 ? p : &p->copies[(size_t)t - 1];
        w->rand = start;
        w->unpack = out->y4m != nullptr;
        if (apartA) w->ownA = own(*a->source, 0);
        if (apartB) w->ownB = own(*b->source, 1);
        // An input that cannot be opened again is read by no worker.
        if ((apartA && !w->ownA) || (apartB && !w->ownB)) {
            *error = "cannot open an input again for a render thread";
            return false;
        }
        try {
            w->thread = std::thread(workerLoop, w.get(), framed ? length : 2 * length, order, two,
                                    width, height);
        } catch (const std::system_error&) {
            break;
        }
        workers.push_back(std::move(w));
    }
    count = (int)workers.size();
    if (count == 0) {
        *error = "cannot start a render thread";
        return false;
    }
    // A still's fields are split once and shared.
    HostPicture stillPa, stillPb;
    FieldPair stillFa, stillFb;
    bool stillsReady = false;
    bool ok = true, writeBroke = false;
    int writeErrno = 0;
    // Waits for the step on w and hands its result on.
    auto collect = [&](Worker* w, size_t n) {
        {
            std::unique_lock<std::mutex> lock(w->mutex);
            w->changed.wait(lock, [&] { return !w->busy; });
        }
        if (!ok) return;
        if (!w->ok) {
            ok = false;
            *error = w->error;
            return;
        }
        HostPicture& result = framed ? w->run.in0 : w->woven;
        if (out->put) ok = out->put(n, positions[n], result, error);
        if (ok && out->y4m && !y4mWriteFrameWith(out->y4m, result, w->outChroma)) {
            ok = false;
            writeBroke = true;
            writeErrno = errno;
        }
        if (out->done) out->done(n, ok);
    };
    size_t sent = 0, handed = 0;
    bool fetchFailed = false;
    std::string fetchError;
    for (size_t n = 0; ok && n < positions.size(); n++) {
        Worker* w = workers[n % count].get();
        if (n >= (size_t)count) {
            collect(w, handed++);
        } else {
            std::unique_lock<std::mutex> lock(w->mutex);
            w->changed.wait(lock, [&] { return !w->busy; });
        }
        if (!ok) break;
        bool newA = !stillA || !stillsReady, newB = b->source && (!stillB || !stillsReady);
        HostPicture* intoA = framed ? &w->run.in0 : stillA ? &stillPa : &w->pa;
        HostPicture* intoB = framed && two ? &w->run.in1 : stillB ? &stillPb : &w->pb;
        w->frameA = a->frames[n];
        if (b->source) w->frameB = b->frames[n];
        if ((!apartA && (framed || newA) &&
             !fetch(a, &readA, n, width, height, intoA, &fetchError)) ||
            (b->source && !apartB && (framed || newB) &&
             !fetch(b, &readB, n, width, height, intoB, &fetchError))) {
            fetchFailed = true;
            break;
        }
        stillsReady = true;
        if (!framed) {
            if (stillA && newA) fieldsSplit(stillPa, &stillFa);
            if (stillB && newB && two) fieldsSplit(stillPb, &stillFb);
            w->splitA = !stillA;
            w->splitB = two && b->source && !stillB;
            w->useA = stillA ? &stillFa : &w->fieldsA;
            w->useB = stillB ? &stillFb : &w->fieldsB;
        }
        std::lock_guard<std::mutex> lock(w->mutex);
        w->k = positions[n];
        w->busy = true;
        w->changed.notify_all();
        sent = n + 1;
    }
    // The steps still on their way are handed on in order, up to a failure;
    // a failed fetch comes after all of them, as it does on one instance.
    for (; handed < sent; handed++) collect(workers[handed % count].get(), handed);
    if (ok && fetchFailed) {
        ok = false;
        *error = fetchError;
    }
    for (auto& w : workers) w->stop();
    hostRandSet(workers[0]->rand);
    return stopPipeline(&readA, &readB, &writer, ok, writeBroke, writeErrno, out, error);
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
    // On several instances only when every render is of one size: fields of
    // an odd height differ, and a plug-in that caches by size (Puzzle's
    // mask, drawn from rand()) would then draw again and again on one
    // instance, which the instances apart cannot follow. The threaded loop
    // renders position i of N, so an eased run stays on one instance.
    if (!p->copies.empty() && positions.size() > 1 && (order == FIELDS_NONE || height % 2 == 0) &&
        (!ease || easeIsLinear(*ease)))
        return renderThreaded(p, length, positions, order, width, height, a, b, out, error);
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
    ok = stopPipeline(&readA, &readB, &writer, ok, writeBroke, writeErrno, out, error);
    runEnd(&run);
    return ok;
}
