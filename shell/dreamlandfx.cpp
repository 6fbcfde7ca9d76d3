// dreamlandfx: forwards every action.
#define FX_BINDINGS(X) \
    X(2, opGetField) X(3, free) X(4, opFreeImage) X(5, opPutField) X(7, malloc) X(10, memcpy)
#define FX_PATCHES(X)
#define FX_VARIANT SHELL_FORWARD
// Only SHELL_RESET restores initial data from the pristine copy; forwarding never reads it.
#define FX_PRISTINE 0
#include "shell/table.h"
