// netfx: forwards every action; the object carries zlib's inflate.
#define FX_BINDINGS(X) \
    X(1, malloc) X(2, free) X(5, opGetField) X(6, opFreeImage) X(7, opPutField) X(12, memcpy) X(17, calloc)
#define FX_PATCHES(X)
#define FX_VARIANT SHELL_FORWARD
#define FX_PRISTINE 0
#include "shell/table.h"
