// puzzlefx: the operator's data returns to its initial state at every begin action.
#define FX_BINDINGS(X) \
    X(1, malloc) X(2, rand) X(3, free) X(6, opGetField) X(7, opFreeImage) X(8, opPutField) X(12, memcpy)
#define FX_PATCHES(X)
#define FX_VARIANT SHELL_RESET
#define FX_PRISTINE 1
#include "shell/table.h"
