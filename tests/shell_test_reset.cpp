// Test plug-in table: the operator's data returns to its initial state at every begin action.
#define FX_BINDINGS(X) \
    X(1, malloc) X(2, free) X(4, opGetField) X(5, opPutField) X(6, opFreeImage) X(9, memcpy)
#define FX_PATCHES(X)
#define FX_VARIANT SHELL_RESET
#define FX_PRISTINE 1
#include "shell/table.h"
