// Refused: a dynamic initialiser needs a static constructor.
#include "api/fxplugin.h"

static int compute(void) { return *(volatile int*)&compute == 0; }
static int initial = compute();
static DescriptorEntry descriptor[] = {{OPE_INFO0, &initial}, {0, 0}};

extern "C" const DescriptorEntry* GetOperatorInfo(void) { return descriptor; }
