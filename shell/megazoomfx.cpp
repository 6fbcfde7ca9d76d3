// megazoomfx: every action runs under the fault guard; no patches.
#define FX_BINDINGS(X) \
    X(2, opGetField) X(3, free) X(4, opFreeImage) X(5, opPutField) X(7, cos) X(10, memcpy) X(11, malloc)
#define FX_PATCHES(X)
#define FX_VARIANT SHELL_GUARD
#define FX_PRISTINE 0
#include "shell/table.h"
