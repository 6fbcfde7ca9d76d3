// strangefx: forwards every action.
#define FX_BINDINGS(X) \
    X(3, opGetField) X(4, free) X(5, opPutField) X(6, opFreeImage) X(10, memcpy) X(11, malloc)
// With no patches the table keeps only its {0, 0} terminator, count 0.
#define FX_PATCHES(X)
#define FX_VARIANT SHELL_FORWARD
#define FX_PRISTINE 0
#include "shell/table.h"
