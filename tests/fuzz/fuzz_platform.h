// Accounting of the fuzz targets' platform layer (fuzz_platform.cpp).
#ifndef FX_TESTS_FUZZ_PLATFORM_H
#define FX_TESTS_FUZZ_PLATFORM_H

// Blocks taken and not yet given back.
extern int fuzzBlocksHeld;
// Block requests refused for their size (above 64 MB), as a system short
// of memory would refuse them.
extern int fuzzBlocksRefused;
// Number of block requests that still succeed; -1 for all of them.
extern int fuzzFailAlloc;

#endif
