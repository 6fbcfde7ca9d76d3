// The catalogue, from its definition file.
#include "catalog/catalog.h"

#include <string.h>

// Builds the table by expanding each FX_PLUGIN line of the definition file into one entry, then
// searches it linearly; names must match exactly, case included, and the first hit wins.
const FxCatalogEntry fxCatalog[FX_CATALOG_SIZE] = {
#define FX_PLUGIN(name, shortName, mltId, title, description) \
    {#name, #shortName, mltId, title, description},
#include "catalog/catalog.def"
#undef FX_PLUGIN
};

const FxCatalogEntry* fxCatalogFind(const char* anyName) {
    if (!anyName) return nullptr;
    for (const FxCatalogEntry& e : fxCatalog)
        if (!strcmp(anyName, e.name) || !strcmp(anyName, e.shortName) ||
            !strcmp(anyName, e.mltId))
            return &e;
    return nullptr;
}
