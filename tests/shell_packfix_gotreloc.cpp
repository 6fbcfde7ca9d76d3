// Refused: compiled position-independent, a preemptible global is reached
// through a GOT entry, which the image has no way to express.
#include "api/fxplugin.h"

int sharedCounter = 3;
DescriptorEntry descriptor[] = {{0, 0}};

extern "C" const DescriptorEntry* GetOperatorInfo(void) {
    ++sharedCounter;
    return descriptor;
}
