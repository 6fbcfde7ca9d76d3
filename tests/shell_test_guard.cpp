// Test plug-in table: every action runs under the fault guard.
#define FX_BINDINGS(X) \
    X(1, malloc) X(2, free) X(4, opGetField) X(5, opPutField) X(6, opFreeImage) X(9, memcpy)
#define FX_PATCHES(X)
#define FX_VARIANT SHELL_GUARD
#define FX_PRISTINE 0
#include "shell/table.h"
