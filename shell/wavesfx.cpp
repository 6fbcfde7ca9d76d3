// wavesfx: forwards every action.
#define FX_BINDINGS(X) \
    X(1, sin) X(2, free) X(5, opGetField) X(6, opFreeImage) X(7, opPutField) X(13, memcpy) X(14, malloc)
#define FX_PATCHES(X)
#define FX_VARIANT SHELL_FORWARD
// Zero: no pristine copy of the data is kept beside it.
#define FX_PRISTINE 0
#include "shell/table.h"
