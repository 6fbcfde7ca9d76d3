// The catalogue of the ten plug-ins: each one's names, title and what it
// does, from catalog/catalog.def.
#ifndef FX_CATALOG_CATALOG_H
#define FX_CATALOG_CATALOG_H

#include <stddef.h>

struct FxCatalogEntry {
    const char* name;         // the plug-in's file name, "flyonfx"
    const char* shortName;    // "flyon"
    const char* mltId;        // the MLT transition, "fx.flyon"
    const char* title;        // "Fly on"
    const char* description;  // one line of plain words
};

enum {
#define FX_PLUGIN(name, shortName, mltId, title, description) +1
    FX_CATALOG_SIZE = 0
#include "catalog/catalog.def"
#undef FX_PLUGIN
};

// All of them, in build order.
extern const FxCatalogEntry fxCatalog[FX_CATALOG_SIZE];

// The entry with this name, short name or MLT id; null when none has it.
const FxCatalogEntry* fxCatalogFind(const char* anyName);

#endif
