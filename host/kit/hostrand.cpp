// rand() and srand() for the plug-ins: the C library's sequence, per thread
// when a render thread asks for one of its own.
#include "host/kit/hostrand.h"

#include <mutex>

// The C library's TYPE_3 generator: a 31-word additive lagged Fibonacci
// sequence, seeded through the Park-Miller generator and run 310 steps
// before the first number. Kept in a ring of 34 so that words i - 3 and
// i - 31 are both at hand.
void hostRandSeed(HostRandState* g, unsigned seed) {
    int32_t* r = g->r;
    r[0] = (int32_t)(seed ? seed : 1);
    for (int i = 1; i < 31; i++) {
        const int32_t hi = r[i - 1] / 127773, lo = r[i - 1] % 127773;
        int32_t word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        r[i] = word;
    }
    for (int i = 31; i < 34; i++) r[i] = r[i - 31];
    g->i = 34;
    for (int k = 0; k < 310; k++) hostRandNext(g);
}

int hostRandNext(HostRandState* g) {
    const int i = g->i;
    const uint32_t v = (uint32_t)g->r[(i - 31) % 34] + (uint32_t)g->r[(i - 3) % 34];
    g->r[i % 34] = (int32_t)v;
    g->i = i + 1 == 34 * 1000 ? 34 : i + 1;  // the ring index stays small
    return (int)(v >> 1);
}

namespace {

// The process's sequence starts as the C library's does: as if seeded with 1.
std::mutex processLock;
HostRandState& process() {
    static HostRandState s = [] {
        HostRandState t;
        hostRandSeed(&t, 1);
        return t;
    }();
    return s;
}

thread_local bool threadOwns;
thread_local HostRandState threadState;

}  // namespace

void hostRandGet(HostRandState* s) {
    std::lock_guard<std::mutex> hold(processLock);
    *s = process();
}

void hostRandSet(const HostRandState& s) {
    std::lock_guard<std::mutex> hold(processLock);
    process() = s;
}

void hostRandThread(const HostRandState* s) {
    threadOwns = s != nullptr;
    if (s) threadState = *s;
}

bool hostRandOwn(HostRandState* s) {
    if (threadOwns) *s = threadState;
    return threadOwns;
}

extern "C" __attribute__((visibility("default"))) int rand(void) noexcept {
    if (threadOwns) return hostRandNext(&threadState);
    std::lock_guard<std::mutex> hold(processLock);
    return hostRandNext(&process());
}

extern "C" __attribute__((visibility("default"))) void srand(unsigned seed) noexcept {
    if (threadOwns) {
        hostRandSeed(&threadState, seed);
        return;
    }
    std::lock_guard<std::mutex> hold(processLock);
    hostRandSeed(&process(), seed);
}
