// The C library's random sequence (catalog/randseq.h).
#include "catalog/randseq.h"

// The C library's TYPE_3 generator: a 31-word additive lagged Fibonacci
// sequence, seeded through the Park-Miller generator and run 310 steps
// before the first number. Kept in a ring of 34 so that words i - 3 and
// i - 31 are both at hand.
void randSeed(RandSequence* g, unsigned seed) {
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
    for (int k = 0; k < 310; k++) randNext(g);
}

int randNext(RandSequence* g) {
    const int i = g->i;
    const uint32_t v = (uint32_t)g->r[(i - 31) % 34] + (uint32_t)g->r[(i - 3) % 34];
    g->r[i % 34] = (int32_t)v;
    g->i = i + 1 == 34 * 1000 ? 34 : i + 1;  // the ring index stays small
    return (int)(v >> 1);
}
