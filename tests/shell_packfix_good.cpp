// Packs: code, data, bss and calls of bound functions only.
#include <stdlib.h>

#include "api/fxplugin.h"

static int counter;
static int table[4] = {1, 2, 3, 4};
static DescriptorEntry descriptor[] = {{OPE_INFO13, (const void*)1}, {OPE_INFO0, table}, {0, 0}};

extern "C" const DescriptorEntry* GetOperatorInfo(void) {
    volatile char* p = (volatile char*)malloc(++counter);
    if (p) *p = 0;
    free((void*)p);
    return descriptor;
}
