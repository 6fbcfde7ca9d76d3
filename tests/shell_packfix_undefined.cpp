// Refused: calls a function that the table does not bind.
#include "api/fxplugin.h"

extern "C" int mysteryFunction(void);
static DescriptorEntry descriptor[] = {{0, 0}};

extern "C" const DescriptorEntry* GetOperatorInfo(void) {
    return mysteryFunction() ? descriptor : 0;
}
