// Reading, rendering and writing side by side: a reader thread per input
// clip fetches the pictures of the coming positions, and a writer thread
// writes finished pictures, each through a small ring of pictures. The
// plug-in is still called from the one thread that asks, in order. Pictures
// change hands by swapping buffers, so nothing is copied on the way and the
// number of pictures stays fixed. On one core the threads would only add
// switches, so the pipeline runs there without them.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <errno.h>
#include <string.h>

#include <new>

#include "host/kit/pipeline.h"
#include "host/kit/picture.h"
#include "host/kit/source.h"
#include "host/kit/y4m.h"

bool pipelinePays() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
}

// Swaps two pictures' buffers and records, each record pointing at its own.
static void pictureSwap(HostPicture* a, HostPicture* b) {
    std::swap(a->pixels, b->pixels);
    std::swap(a->image, b->image);
    a->image.data = a->pixels.data();
    b->image.data = b->pixels.data();
}

// Threads leave the signals sent to the process to the main thread. Those
// a thread brings on itself stay its own: a broken standard output
// (SIGPIPE) ends the run from the writer as it would from the main thread.
template <class F>
static std::thread startQuiet(F f) {
    sigset_t all, old;
    sigfillset(&all);
    for (int sig : {SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&all, sig);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    std::thread t(f);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return t;
}

static void readerLoop(SourceReader* r) {
    for (size_t n = 0; n < r->positions.size(); n++) {
        int slot;
        {
            std::unique_lock<std::mutex> lock(r->mutex);
            r->changed.wait(lock, [&] { return r->stop || !r->spare.empty(); });
            if (r->stop) return;
            slot = r->spare.back();
            r->spare.pop_back();
        }
        std::string error;
        int got;
        try {
            got = sourceFetchFrame(r->source, r->positions[n], r->width, r->height,
                                   &r->slots[slot], &error);
        } catch (const std::bad_alloc&) {
            // An exception would end the program here: the reader fails instead.
            got = -1;
            error = "out of memory";
        }
        std::lock_guard<std::mutex> lock(r->mutex);
        if (got < 0) {
            r->failed = true;
            r->error = error;
            r->changed.notify_all();
            return;
        }
        r->found[slot] = got;
        r->ready.push_back(slot);
        r->changed.notify_all();
    }
}

void readerStart(SourceReader* r, InputSource* s, const std::vector<int>& positions,
                 int width, int height, int depth) {
    r->source = s;
    r->positions = positions;
    r->width = width;
    r->height = height;
    r->slots.resize(depth);
    r->found.assign(depth, 1);
    for (int k = 0; k < depth; k++) r->spare.push_back(k);
    r->running = true;
    r->thread = startQuiet([r] { readerLoop(r); });
}

int readerNext(SourceReader* r, HostPicture* out, std::string* error) {
    std::unique_lock<std::mutex> lock(r->mutex);
    r->changed.wait(lock, [&] { return r->failed || !r->ready.empty(); });
    if (r->ready.empty()) {
        *error = r->error;
        return -1;
    }
    int slot = r->ready.front();
    r->ready.pop_front();
    // The picture handed in becomes the slot's buffer for a later one.
    pictureSwap(&r->slots[slot], out);
    r->spare.push_back(slot);
    r->changed.notify_all();
    return r->found[slot];
}

void readerStop(SourceReader* r) {
    if (!r->running) return;
    {
        std::lock_guard<std::mutex> lock(r->mutex);
        r->stop = true;
        r->changed.notify_all();
    }
    r->thread.join();
    r->running = false;
}

SourceReader::~SourceReader() {
    if (thread.joinable()) readerStop(this);
}

int pipeFetchFrame(SourceReader* r, InputSource* s, long k, int width, int height,
                   HostPicture* out, std::string* error) {
    return r->running ? readerNext(r, out, error)
                      : sourceFetchFrame(s, k, width, height, out, error);
}

bool pipeFetch(SourceReader* r, InputSource* s, long k, int width, int height, HostPicture* out,
               std::string* error) {
    return pipeFetchFrame(r, s, k, width, height, out, error) >= 0;
}

static void writerLoop(FrameWriter* w) {
    for (;;) {
        int slot;
        bool skip;
        {
            std::unique_lock<std::mutex> lock(w->mutex);
            w->changed.wait(lock, [&] { return w->closing || !w->queued.empty(); });
            if (w->queued.empty()) return;
            slot = w->queued.front();
            skip = w->failed;
        }
        // After a failure the rest is only given back.
        bool ok;
        int err;
        try {
            ok = skip || y4mWriteFrame(w->file, w->slots[slot]);
            err = errno;
        } catch (const std::bad_alloc&) {
            // An exception would end the program here: report it as a failed write.
            ok = false;
            err = ENOMEM;
        }
        std::lock_guard<std::mutex> lock(w->mutex);
        w->queued.pop_front();
        w->spare.push_back(slot);
        if (!ok) {
            w->failed = true;
            w->error = err;
        }
        w->changed.notify_all();
    }
}

void writerStart(FrameWriter* w, FILE* file, int depth) {
    w->file = file;
    w->slots.resize(depth);
    for (int k = 0; k < depth; k++) w->spare.push_back(k);
    w->running = true;
    w->thread = startQuiet([w] { writerLoop(w); });
}

bool writerPut(FrameWriter* w, HostPicture* pic) {
    if (!w->running) return y4mWriteFrame(w->file, *pic);
    std::unique_lock<std::mutex> lock(w->mutex);
    w->changed.wait(lock, [&] { return w->failed || !w->spare.empty(); });
    if (w->failed) {
        errno = w->error;
        return false;
    }
    int slot = w->spare.back();
    w->spare.pop_back();
    pictureSwap(&w->slots[slot], pic);
    w->queued.push_back(slot);
    w->changed.notify_all();
    return true;
}

FrameWriter::~FrameWriter() {
    if (thread.joinable()) writerFinish(this);
}

bool writerFinish(FrameWriter* w) {
    if (!w->running) return true;
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        w->closing = true;
        w->changed.notify_all();
    }
    w->thread.join();
    w->running = false;
    if (w->failed) errno = w->error;
    return !w->failed;
}
