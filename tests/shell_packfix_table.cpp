// Table of the packer fixtures.
#define FX_BINDINGS(X) \
    X(1, malloc) X(3, free)
#define FX_PATCHES(X)
#define FX_VARIANT SHELL_FORWARD
#define FX_PRISTINE 0
#include "shell/table.h"
