// A stand-in host program over the real host picture libraries, for the
// tests that drive plug-ins (or the core) through the libraries' source and
// sink: two pictures lent per input number, each buffer with guard bytes
// around it, and a sink that keeps a copy of what comes back. (The tests
// that link an operator without the libraries use tests/support/host.h.)
#ifndef FX_TESTS_SUPPORT_HOSTLIB_H
#define FX_TESTS_SUPPORT_HOSTLIB_H

#include <stdint.h>
#include <string.h>

#include <vector>

#include "api/fxplugin.h"
#include "host/runtime/hostapi.h"

enum { kGuard = 64, kGuardByte = 0xA5 };

struct LentPictures {
    int width = 32, height = 16;
    int ax = 0, ay = 0, aw = -1, ah = -1;  // active area; -1: to the picture's end
    std::vector<uint8_t> store[2];         // guard, pixels, guard
    std::vector<uint8_t> before[2];        // the pixels as prepared
    HostImage picture[2];
    // What the source lends for inputs 0 and 1; prepare() points them at
    // picture[], a test may lend its own pictures or none.
    HostImage* lent[2] = {0, 0};
    std::vector<uint8_t> handedBack;
    bool keepHandedBack = true;            // copy what the sink receives
    int sinkResult = 5;
    int puts = 0;
    bool faultInSource = false;            // the source writes through null

    // Room for the largest picture of the runs, so that the host's own
    // buffers do not grow while a test watches the heap.
    LentPictures() {
        for (int k = 0; k < 2; ++k) store[k].reserve(16384), before[k].reserve(16384);
        handedBack.reserve(16384);
    }
    size_t bytes() const { return (size_t)width * height * 2; }
    uint8_t* pixels(int k) { return store[k].data() + kGuard; }
    int areaW() const { return aw < 0 ? width - ax : aw; }
    int areaH() const { return ah < 0 ? height - ay : ah; }
    bool inArea(int x, int y) const {
        return x >= ax && x < ax + areaW() && y >= ay && y < ay + areaH();
    }
    // Fresh pixels for both inputs, different for every seed, and the
    // pictures lent again.
    void prepare(uint32_t seed) {
        for (int k = 0; k < 2; ++k) {
            store[k].assign(bytes() + 2 * kGuard, kGuardByte);
            uint8_t* p = pixels(k);
            for (size_t i = 0; i < bytes(); ++i)
                p[i] = (uint8_t)(i * (7 + 4 * k) + seed * 13 + k * 101 + (i >> 5));
            before[k].assign(p, p + bytes());
            picture[k] = HostImage{p, (int16_t)width, (int16_t)height, (int16_t)ax,
                                   (int16_t)ay, (int16_t)areaW(), (int16_t)areaH()};
            lent[k] = &picture[k];
        }
        handedBack.clear();
    }
    // Lends pictures the caller owns instead (null: that input is missing),
    // installs the source and sink and clears the call log; the sink only
    // counts and answers `result`.
    void lendOwn(HostImage* in0, HostImage* in1, int result);
    // Whether the guard bytes around both buffers are as prepared.
    bool guardsIntact() const {
        for (int k = 0; k < 2; ++k)
            for (int g = 0; g < kGuard; ++g)
                if (store[k][g] != kGuardByte || store[k][kGuard + bytes() + g] != kGuardByte)
                    return false;
        return true;
    }
};

// The deliberate fault is the point of faultInSource, not a finding for the
// sanitizers.
__attribute__((no_sanitize("address", "undefined")))
inline HostImage* lentSource(void* ctx, int input, int) {
    LentPictures* h = (LentPictures*)ctx;
    if (h->faultInSource) *(volatile int*)0 = 1;
    return input == 0 || input == 1 ? h->lent[input] : 0;
}
inline int lentSink(void* ctx, HostImage* p) {
    LentPictures* h = (LentPictures*)ctx;
    if (h->keepHandedBack)
        h->handedBack.assign(p->data, p->data + (size_t)p->width * p->height * 2);
    ++h->puts;
    return h->sinkResult;
}

inline void LentPictures::lendOwn(HostImage* in0, HostImage* in1, int result) {
    lent[0] = in0;
    lent[1] = in1;
    sinkResult = result;
    keepHandedBack = false;
    puts = 0;
    hostSetSource(lentSource, this);
    hostSetSink(lentSink, this);
    hostClearEvents();
}

// Installs the pictures as the libraries' source and sink with a clear call
// log, and on leaving ends the render and uninstalls them.
struct LentScope {
    explicit LentScope(LentPictures* h) {
        hostSetSource(lentSource, h);
        hostSetSink(lentSink, h);
        hostClearEvents();
    }
    ~LentScope() {
        hostEndRender();
        hostClearEvents();
        hostSetSource(0, 0);
        hostSetSink(0, 0);
    }
    LentScope(const LentScope&) = delete;
    LentScope& operator=(const LentScope&) = delete;
};

#endif
