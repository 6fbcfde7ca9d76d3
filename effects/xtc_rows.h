// XTC's vector kernels, beside the rule in xtc.cpp: whole 16-pixel groups of
// one row, computed as the rule computes them, byte for byte.
#ifndef FX_EFFECTS_XTC_ROWS_H
#define FX_EFFECTS_XTC_ROWS_H

#include <stdint.h>

// Whole groups of row `row` (n: luma plane size) from column x up to xe, at
// threshold t and weight k of input 1; each returns the column after the
// last group it worked. The AVX2 form runs only where the level says so.
int xtcGroupsSse2(const uint8_t* a, const uint8_t* b, uint8_t* o, int n, int row, int x,
                  int xe, int t, int k);
int xtcGroupsAvx2(const uint8_t* a, const uint8_t* b, uint8_t* o, int n, int row, int x,
                  int xe, int t, int k);

#endif
