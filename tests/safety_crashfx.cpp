// A plug-in that crashes while the host reads it: its GetOperatorInfo
// writes through a null pointer.
#include "core/operator.h"

extern "C" __attribute__((visibility("default"))) const DescriptorEntry* GetOperatorInfo(void) {
    *(volatile int*)nullptr = 1;
    return nullptr;
}
