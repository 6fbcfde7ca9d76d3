/*
 * Wraps malloc and free to count live blocks and inject one failure, and measures how far rand has
 * advanced.
 */
#include "tests/test_puzzle_support.h"

#include <stdlib.h>

extern "C" void* __real_malloc(size_t n);
extern "C" void __real_free(void* p);

namespace allocstub {
int failAt = -1;
int live = 0;
}  // namespace allocstub

extern "C" void* __wrap_malloc(size_t n) {
    if (allocstub::failAt == 0) {
        // Disarms itself: with failAt 2, two calls succeed, the third fails and later ones succeed
        // again.
        allocstub::failAt = -1;
        return nullptr;
    }
    if (allocstub::failAt > 0) --allocstub::failAt;
    void* p = __real_malloc(n);
    if (p) ++allocstub::live;
    return p;
}

extern "C" void __wrap_free(void* p) {
    if (p) --allocstub::live;
    __real_free(p);
}

int drawsSince(unsigned seed) {
    int next = rand();
    srand(seed);
    for (int k = 0; k < 100000; ++k)
        if (rand() == next) return k;
    return -1;
}
