// XTC's vector kernels, beside the rule in xtc.cpp: whole 16-pixel groups of
// one row, computed as the rule computes them, byte for byte.
#ifndef FX_EFFECTS_XTC_ROWS_H
#define FX_EFFECTS_XTC_ROWS_H

#include <stdint.h>

#include "yuv8/yuv8.h"

// Whole groups of row `row` (n: luma plane size) from column x up to xe, at
// threshold t and weight k of input 1; each returns the column after the
// last group it worked. The AVX2 form runs only where the level says so.
int xtcGroupsSse2(const uint8_t* a, const uint8_t* b, uint8_t* o, int n, int row, int x,
                  int xe, int t, int k);
int xtcGroupsAvx2(const uint8_t* a, const uint8_t* b, uint8_t* o, int n, int row, int x,
                  int xe, int t, int k);
// Four groups at a time; runs only where xtcHasAvx512 says so.
int xtcGroupsAvx512(const uint8_t* a, const uint8_t* b, uint8_t* o, int n, int row, int x,
                    int xe, int t, int k);

// Nonzero when the processor has AVX-512BW and VNNI and the system saves
// the 512-bit registers. Asked once.
int xtcHasAvx512();

// xtcEffect with the 512-bit kernel allowed (wide nonzero, at the AVX2 level
// and where xtcHasAvx512 says so) or not: the kernels of every level can
// then be checked on one processor.
int xtcEffectWith(int start, int end, int position, const Yuv8Frame* in1, const Yuv8Frame* in0,
                  Yuv8Frame* out, const Yuv8Region* region, int mode, Yuv8Level level, int wide);

#endif
