// The operator table: the ten native operators of the catalogue in one
// process, each with its descriptor, its parameters as hosts show them, its
// own random sequence and its lock.
//
// An operator keeps state between renders (its parameter records, caches,
// and its random sequence), so every call into one operator happens under
// that operator's lock. Different operators render side by side.
#ifndef FX_MLT_OPS_H
#define FX_MLT_OPS_H

#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include "api/fxplugin.h"
#include "catalog/catalog.h"
#include "catalog/params.h"

// glibc's rand() sequence (the additive generator behind srand/rand), with
// its state in the caller's hands.
struct FxRand {
    int32_t r[34];
    int i;
};
void fxRandSeed(FxRand* g, unsigned seed);
int fxRandNext(FxRand* g);

struct FxOperator {
    const FxCatalogEntry* entry = nullptr;  // its names, title and description
    const char* name = nullptr;             // "flyonfx"
    const DescriptorEntry* (*info)(void) = nullptr;
    FxRand* rand = nullptr;
    // Filled by fxOperators().
    std::string id;     // "fx.flyon"
    std::string title;  // "Fly on"
    const DescriptorEntry* descriptor = nullptr;
    int (*action)(const ActionRequest*) = nullptr;
    int inputs = 2;
    std::vector<FxParam> params;
    std::mutex lock;
    bool begun = false;  // a run is open (BEGIN sent, END not yet)
};

// All of the catalogue, in its order; descriptors read once.
std::vector<FxOperator*>& fxOperators();
// By any of the catalogue's names ("flyonfx", "flyon", "fx.flyon"); null
// for none.
FxOperator* fxOperatorFind(const std::string& name);

#endif
