// rand() and srand() for the plug-ins: the C library's sequence, per thread
// when a render thread asks for one of its own.
#include "host/kit/hostrand.h"

#include <mutex>

namespace {

// The process's sequence starts as the C library's does: as if seeded with 1.
std::mutex processLock;
RandSequence& process() {
    static RandSequence s = [] {
        RandSequence t;
        randSeed(&t, 1);
        return t;
    }();
    return s;
}

thread_local bool threadOwns;
thread_local RandSequence threadState;

}  // namespace

void hostRandGet(RandSequence* s) {
    std::lock_guard<std::mutex> hold(processLock);
    *s = process();
}

void hostRandSet(const RandSequence& s) {
    std::lock_guard<std::mutex> hold(processLock);
    process() = s;
}

void hostRandThread(const RandSequence* s) {
    threadOwns = s != nullptr;
    if (s) threadState = *s;
}

bool hostRandOwn(RandSequence* s) {
    if (threadOwns) *s = threadState;
    return threadOwns;
}

extern "C" __attribute__((visibility("default"))) int rand(void) noexcept {
    if (threadOwns) return randNext(&threadState);
    std::lock_guard<std::mutex> hold(processLock);
    return randNext(&process());
}

extern "C" __attribute__((visibility("default"))) void srand(unsigned seed) noexcept {
    if (threadOwns) {
        randSeed(&threadState, seed);
        return;
    }
    std::lock_guard<std::mutex> hold(processLock);
    randSeed(&process(), seed);
}
