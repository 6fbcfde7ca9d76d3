// glibc's rand() sequence (the additive generator behind srand/rand), with
// its state in the caller's hands.
#ifndef FX_MLT_RAND_H
#define FX_MLT_RAND_H

#include <stdint.h>

struct FxRand {
    int32_t r[34];
    int i;
};
void fxRandSeed(FxRand* g, unsigned seed);
int fxRandNext(FxRand* g);

#endif
