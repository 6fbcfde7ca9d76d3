// Stand-ins for the host's picture functions and a counting allocator for
// the tests that drive a mask operator's core directly. Include in exactly
// one source per test program; the program links with
// -Wl,--wrap=malloc,--wrap=free,--wrap=calloc.
#ifndef FX_TESTS_SUPPORT_HOST_H
#define FX_TESTS_SUPPORT_HOST_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <vector>

#include "api/fxplugin.h"

extern "C" {
void* __real_malloc(size_t n);
void* __real_calloc(size_t n, size_t k);
void __real_free(void* p);
}

namespace alphahost {

// Blocks taken through the wrapped allocator and still held, by size.
struct Heap {
    std::map<void*, size_t> live;
    long takenOfSize[2] = {0, 0};   // taken / freed blocks of `watch` bytes
    size_t watch = 0;
    int failOfSize = -1;            // fail the next allocation of this size
    bool failOthers = false;        // fail every allocation not of `watch` bytes
    bool tracking = false;
};
inline Heap& heap() {
    static Heap h;
    return h;
}

inline void* note(void* p, size_t n) {
    Heap& h = heap();
    if (p && h.tracking) {
        bool was = h.tracking;
        h.tracking = false;  // the map allocates through operator new, not here
        h.live[p] = n;
        h.tracking = was;
        if (n == h.watch) h.takenOfSize[0]++;
    }
    return p;
}

inline bool refuse(size_t n) {
    Heap& h = heap();
    if (!h.tracking) return false;
    if (h.failOfSize >= 0 && n == (size_t)h.failOfSize) {
        h.failOfSize = -1;
        return true;
    }
    return h.failOthers && n != h.watch;
}

// The host's pictures: two inputs of one size, lent on request.
struct Host {
    HostImage image[2];
    std::vector<uint8_t> pixels[2];
    int gets = 0, puts = 0, frees[2] = {0, 0};
    int putResult = 7;
};
inline Host& host() {
    static Host h;
    return h;
}

inline void setPictures(int w, int h, int x, int y, int aw, int ah, unsigned seed) {
    Host& s = host();
    for (int k = 0; k < 2; ++k) {
        s.pixels[k].resize((size_t)2 * w * h);
        for (auto& b : s.pixels[k]) b = (uint8_t)(rand_r(&seed) & 255);
        s.image[k] = HostImage{s.pixels[k].data(), (int16_t)w, (int16_t)h, (int16_t)x,
                               (int16_t)y, (int16_t)aw, (int16_t)ah};
    }
    s.gets = s.puts = s.frees[0] = s.frees[1] = 0;
}

}  // namespace alphahost

extern "C" {
void* __wrap_malloc(size_t n) {
    if (alphahost::refuse(n)) return 0;
    return alphahost::note(__real_malloc(n), n);
}
void* __wrap_calloc(size_t n, size_t k) {
    if (alphahost::refuse(n * k)) return 0;
    return alphahost::note(__real_calloc(n, k), n * k);
}
void __wrap_free(void* p) {
    alphahost::Heap& h = alphahost::heap();
    if (p && h.tracking) {
        auto it = h.live.find(p);
        if (it != h.live.end()) {
            if (it->second == h.watch) h.takenOfSize[1]++;
            h.tracking = false;
            h.live.erase(it);
            h.tracking = true;
        }
    }
    __real_free(p);
}

HostImage* opGetField(int input, int position) {
    alphahost::Host& s = alphahost::host();
    s.gets++;
    return input == 0 || input == 1 ? &s.image[input] : 0;
}
int opPutField(HostImage* picture) {
    alphahost::Host& s = alphahost::host();
    s.puts++;
    return picture == &s.image[0] ? s.putResult : -99;
}
int opFreeImage(HostImage* picture) {
    alphahost::Host& s = alphahost::host();
    for (int k = 0; k < 2; ++k)
        if (picture == &s.image[k]) s.frees[k]++;
    return 0;
}
}

#endif
