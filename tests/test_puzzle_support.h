// Test support for Puzzle: a malloc that can be told to fail and that
// counts live blocks, and a count of the generator's draws. The test programs
// are linked with -Wl,--wrap=malloc,--wrap=free, so every malloc and free of
// the code under test comes through here.
#ifndef FX_TEST_PUZZLE_SUPPORT_H
#define FX_TEST_PUZZLE_SUPPORT_H

#include <stddef.h>

namespace allocstub {
// The next `failAt` mallocs succeed and the one after fails; -1: none fails.
extern int failAt;
// Blocks taken minus blocks given back, since the program started.
extern int live;
}  // namespace allocstub

// How many values rand drew since srand(seed): the position of the next
// value in the seeded sequence (-1 when not within 100000). Reseeds.
int drawsSince(unsigned seed);

#endif
