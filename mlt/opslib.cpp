// The operators' library (mlt/opslib.h): the combined operators
// (mlt/CMakeLists.txt), a random sequence for each, and the picture
// functions they import, passed on to the host that mapped this copy.
#include "mlt/opslib.h"

namespace {
FxOpsHost host;
}

extern "C" HostImage* opGetField(int input, int position) {
    return host.getField ? host.getField(input, position) : nullptr;
}
extern "C" int opPutField(HostImage* picture) {
    return host.putField ? host.putField(picture) : -1;
}
extern "C" int opFreeImage(HostImage* picture) {
    return host.freeImage ? host.freeImage(picture) : -1;
}

// Each operator's calls of rand go to fxop_NAME_rand, a sequence of its own,
// so no other code in the process moves it.
#define FX_PLUGIN(name, shortName, mltId, title, description)    \
    extern "C" const DescriptorEntry* fxop_##name##_info(void);  \
    static RandSequence name##Rand;                                     \
    extern "C" int fxop_##name##_rand(void) { return randNext(&name##Rand); }
#include "catalog/catalog.def"
#undef FX_PLUGIN

extern "C" __attribute__((visibility("default"))) const FxOpsEntry* fxops_entry(
    const FxOpsHost* h) {
    static FxOpsEntry entry;
    if (h) host = *h;
    int k = 0;
#define FX_PLUGIN(name, shortName, mltId, title, description) \
    entry.info[k] = fxop_##name##_info;                        \
    entry.rand[k] = &name##Rand;                               \
    k++;
#include "catalog/catalog.def"
#undef FX_PLUGIN
    entry.count = k;
    return &entry;
}
