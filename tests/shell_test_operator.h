// The shell's test operator: what the tests can see of it and the
// behaviours its first parameter selects.
#ifndef FX_TESTS_SHELL_TEST_OPERATOR_H
#define FX_TESTS_SHELL_TEST_OPERATOR_H

#include <stdint.h>

// Descriptor tags no real operator uses; their values point at the probe
// (in the operator's bss) and at a word of its initialised data.
enum : uint32_t { TEST_PROBE_TAG = 0x4F504520, TEST_DATA_TAG = 0x4F504521 };
enum : int32_t { TEST_DATA_INITIAL = 1234 };

struct ShellTestProbe {
    int32_t renders;
    int32_t begins;
    int32_t ends;
    int32_t holding;   // 1 while a block taken at a render is held until the end
};

// Values of the OPE_PARAM1 choice.
enum ShellTestMode {
    MODE_COPY = 0,       // output = input 1, and a block is held until the end
    MODE_SEGV = 1,       // write through a null pointer
    MODE_FPE = 2,        // integer division by zero
    MODE_ILL = 3,        // undefined instruction
    MODE_TRAP = 4,       // breakpoint
    MODE_STACK = 5,      // unbounded recursion
    MODE_SCRATCH_SEGV = 6,  // take a large scratch block, then fault
    MODE_BAD_MEMCPY = 7,    // memcpy from a bad address (the fault is in the C library)
    MODE_FAIL = 8,       // the effect reports failure
};

#endif
