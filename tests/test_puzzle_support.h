// A malloc that can be told to fail and that counts live blocks. The test
// programs that include it are linked with -Wl,--wrap=malloc,--wrap=free,
// so every malloc and free of the code under test comes through here.
#ifndef FX_TEST_PUZZLE_ALLOC_H
#define FX_TEST_PUZZLE_ALLOC_H

#include <stddef.h>

namespace allocstub {
// The next `failAt` mallocs succeed and the one after fails; -1: none fails.
extern int failAt;
// Blocks taken minus blocks given back, since the program started.
extern int live;
}  // namespace allocstub

#endif
