// crosszoomfx: forwards every action; the scaler is built at full size, so no patches.
#define FX_BINDINGS(X) \
    X(2, opGetField) X(3, free) X(4, opFreeImage) X(5, opPutField) X(9, memcpy) X(10, malloc)
#define FX_PATCHES(X)
#define FX_VARIANT SHELL_FORWARD
#define FX_PRISTINE 0
#include "shell/table.h"
