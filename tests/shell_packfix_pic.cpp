// Packs: position-independent code reaching its data and bss through the GOT
// base (GOTPC, GOTOFF and the pc thunk), as zlib's archive members do.
#include "api/fxplugin.h"

static int counter = 5;
static int zeroed;
static DescriptorEntry descriptor[] = {{OPE_INFO0, 0}, {OPE_INFO1, 0}, {0, 0}};

extern "C" const DescriptorEntry* GetOperatorInfo(void) {
    ++counter;
    zeroed += 2;
    descriptor[0].value = &counter;
    descriptor[1].value = &zeroed;
    return descriptor;
}
