// The operators' library: the ten native operators in one shared object of
// their own, which the module maps once per instance (mlt/ops.cpp). An
// operator's state (its parameter records, caches and random sequence) is
// static data of that object, so every mapping is an independent set of the
// ten operators.
#ifndef FX_MLT_OPSLIB_H
#define FX_MLT_OPSLIB_H

#include "api/fxplugin.h"
#include "catalog/catalog.h"
#include "catalog/randseq.h"

extern "C" {

// The host picture functions the operators of a mapping call.
struct FxOpsHost {
    HostImage* (*getField)(int input, int position);
    int (*putField)(HostImage* picture);
    int (*freeImage)(HostImage* picture);
};

// One mapping's operators, in the catalogue's order: each one's
// GetOperatorInfo and its random sequence (what its rand() draws from).
struct FxOpsEntry {
    int count;
    const DescriptorEntry* (*info[FX_CATALOG_SIZE])(void);
    RandSequence* rand[FX_CATALOG_SIZE];
};

// The one export: binds the mapping's picture functions to host and gives
// its operators.
typedef const FxOpsEntry* (*FxOpsEntryFn)(const FxOpsHost* host);
#define FX_OPS_ENTRY "fxops_entry"
}

#endif
