// Test operator for the shell: the core's table with four parameters (one of
// each record type, the choice picking a behaviour) and an effect that copies
// input 1 or faults in the way asked for.
#include "tests/shell_test_operator.h"

#include <stdlib.h>
#include <string.h>

#include "core/operator.h"
#include "yuv8/yuv8.h"

const OperatorTraits operatorTraits = {2, 0, 0, 0};

static ShellTestProbe probe;       // bss
static void* heldBlock;            // bss, released at the end like a cached mask
static int32_t dataWord = TEST_DATA_INITIAL;  // data, changed by every render

static const uint32_t modeChoices[] = {0x300, 0x301, 0x302, 0x303, 0x304,
                                       0x305, 0x306, 0x307, 0x308, 0};
static ChoiceParam mode = {PARAM_CHOICE, 0x200, 0, modeChoices, 0};
static RangeParam columns = {PARAM_RANGE, 0x201, 0, 0x202, 0, 2, 20, 2};
static RangeParam rows = {PARAM_RANGE, 0x203, 0, 0x204, 0, 2, 20, 3};
static WordParam word = {PARAM_WORD, 0x205, 0, 11};

DescriptorEntry operatorDescriptor[] = {
    {OPE_INFO0, (const void*)0},
    {OPE_INFO1, (const void*)0},
    {OPE_PARAM1, &mode},
    {OPE_PARAM2, &columns},
    {OPE_PARAM3, &rows},
    {OPE_PARAM4, &word},
    {OPE_ACTION, (const void*)operatorAction},
    {TEST_PROBE_TAG, &probe},
    {TEST_DATA_TAG, &dataWord},
    {OPE_INFO13, (const void*)1},
    {0, 0},
};

static int recurse(volatile int depth) {
    volatile char frame[512];
    if (depth > (1 << 30)) return 0;  // never reached: the stack runs out first
    frame[depth & 511] = (char)depth;
    return recurse(depth + 1) + frame[0];
}

int operatorEffect(int start, int end, int position, const Yuv8Frame* in0, const Yuv8Frame* in1,
                   Yuv8Frame* out, const Yuv8Region* region) {
    ++probe.renders;
    ++dataWord;
    switch (mode.value) {
    case MODE_COPY:
        yuv8CopyRegion(in1, out, region);
        if (!heldBlock) {
            heldBlock = malloc(1 << 16);
            if (heldBlock) ((volatile char*)heldBlock)[0] = 1;
            probe.holding = heldBlock != 0;
        }
        return 0;
    case MODE_SEGV:
        *(volatile int*)(uintptr_t)position = 1;  // position 0 in the tests
        return 0;
    case MODE_FPE: {
        volatile int zero = 0;
        return 7 / zero;
    }
    case MODE_ILL:
        __builtin_trap();
    case MODE_TRAP:
        __asm__ volatile("int3");
        return 0;
    case MODE_STACK:
        return recurse(0);
    case MODE_SCRATCH_SEGV: {
        volatile char* scratch = (volatile char*)malloc(1 << 18);
        if (scratch) scratch[0] = 1;
        *(volatile int*)(uintptr_t)position = 1;
        return 0;
    }
    case MODE_BAD_MEMCPY:
        memcpy(out->data, (const void*)(uintptr_t)(16 + position), 64);
        return 0;
    default:
        return 1;
    }
}

void operatorBegin(void) { ++probe.begins; }

void operatorEnd(void) {
    ++probe.ends;
    free(heldBlock);
    heldBlock = 0;
    probe.holding = 0;
}
