// Turns a plug-in's table source into the shell's tables. The source
// defines, before including this header:
//   FX_BINDINGS(X)  X(index, function) for every bound symbol; fxpack reads
//                   the same list to put each function's symbol at its index
//   FX_PATCHES(X)   X(position, byte) for every patched image byte
//   FX_VARIANT      SHELL_FORWARD, SHELL_GUARD or SHELL_RESET
//   FX_PRISTINE     1 when the data block keeps a pristine copy of the data
// A table that binds a function not named below defines FX_ADDR_<name>.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "shell/shell.h"

// The functions an object may be bound to. cos and sin are overloaded in
// C++, so each name is given its exact type here.
#define FX_ADDR_malloc (void*)&malloc
#define FX_ADDR_calloc (void*)&calloc
#define FX_ADDR_free (void*)&free
#define FX_ADDR_memcpy (void*)&memcpy
#define FX_ADDR_rand (void*)&rand
#define FX_ADDR_cos (void*)(double (*)(double))&cos
#define FX_ADDR_sin (void*)(double (*)(double))&sin
#define FX_ADDR_opGetField (void*)&opGetField
#define FX_ADDR_opPutField (void*)&opPutField
#define FX_ADDR_opFreeImage (void*)&opFreeImage

#define FX_BINDING_ENTRY(index, function) {index, FX_ADDR_##function},
#define FX_PATCH_ENTRY(position, value) {position, value},

static const BindingEntry fxBindingEntries[] = {FX_BINDINGS(FX_BINDING_ENTRY){0, 0}};
static const PatchEntry fxPatchEntries[] = {FX_PATCHES(FX_PATCH_ENTRY){0, 0}};

const BindingTable shellBindings = {fxBindingEntries,
                                    (int)(sizeof fxBindingEntries / sizeof fxBindingEntries[0]) - 1};
const PatchTable shellPatches = {fxPatchEntries,
                                 (int)(sizeof fxPatchEntries / sizeof fxPatchEntries[0]) - 1};
const int shellVariant = FX_VARIANT;
const int shellPristine = FX_PRISTINE;
