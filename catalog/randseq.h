// The random sequence the operators draw from: the C library's rand() and
// srand(), with the state in the caller's hands. Every host serves its
// operators this one sequence (the host tool per render thread, the MLT
// module per operator), so a seed draws the same numbers everywhere.
#ifndef FX_CATALOG_RANDSEQ_H
#define FX_CATALOG_RANDSEQ_H

#include <stdint.h>

struct RandSequence {
    int32_t r[34];
    int i;
};

// The sequence of a seed (0 counts as 1, as srand has it), and its next number.
void randSeed(RandSequence* s, unsigned seed);
int randNext(RandSequence* s);

#endif
