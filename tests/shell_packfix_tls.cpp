// Refused: thread-local storage.
#include "api/fxplugin.h"

static __thread int perThread;
static DescriptorEntry descriptor[] = {{0, 0}};

extern "C" const DescriptorEntry* GetOperatorInfo(void) {
    // Each thread counts from its own zero, so its first call already returns descriptor.
    ++perThread;
    return perThread ? descriptor : 0;
}
