// The operator table: the ten native operators of the catalogue, each with
// its descriptor, its parameters as hosts show them, and its instances.
//
// An operator keeps state between renders (its parameter records, caches,
// and its random sequence), so an instance takes one call at a time, under
// its lock. The operators live in a library of their own (mlt/opslib.h)
// that is mapped once per instance number: instance k of every operator is
// in mapping k, with state of its own, so renders of one operator run side
// by side on different instances.
#ifndef FX_MLT_OPS_H
#define FX_MLT_OPS_H

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/fxplugin.h"
#include "catalog/catalog.h"
#include "catalog/params.h"
#include "catalog/randseq.h"

// One instance of an operator: its entry points and records in one mapping.
struct FxInstance {
    const DescriptorEntry* (*info)(void) = nullptr;
    const DescriptorEntry* descriptor = nullptr;
    int (*action)(const ActionRequest*) = nullptr;
    std::vector<FxParam> params;  // their records are this instance's
    RandSequence* rand = nullptr;       // what its rand() draws from
    std::mutex lock;
    bool begun = false;  // a run is open (BEGIN sent, END not yet)
    int mapping = 0;     // which mapping of the library it is in
};

// An operator, and its first instance (in mapping 0).
struct FxOperator : FxInstance {
    const FxCatalogEntry* entry = nullptr;  // its names, title and description
    const char* name = nullptr;             // "flyonfx"
    std::string id;     // "fx.flyon"
    std::string title;  // "Fly on"
    int inputs = 2;
    // Instances in mappings 1, 2, ..., made when renders overlap; under the
    // table's lock (fxInstanceTake).
    std::vector<std::unique_ptr<FxInstance>> more;
    // Renders running now and the most that ever ran at once (fxRender),
    // for the module's trace.
    std::atomic<int> rendering{0};
    std::atomic<int> mostAtOnce{0};
};

// All of the catalogue, in its order; descriptors read once. Empty when the
// operators' library cannot be mapped (a line on standard error says why).
std::vector<FxOperator*>& fxOperators();
// By any of the catalogue's names ("flyonfx", "flyon", "fx.flyon"); null
// for none.
FxOperator* fxOperatorFind(const std::string& name);

// An instance of op that no other call holds, locked for the caller: the
// first free one, else a new one in the next mapping. When no mapping can
// be made, waits for the first instance.
FxInstance* fxInstanceTake(FxOperator* op);
// Every instance op has now, the first included.
std::vector<FxInstance*> fxInstances(FxOperator* op);
// Mappings of the library made so far.
int fxMappingCount();

#endif
