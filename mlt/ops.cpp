// The operator table: the catalogue's operators, their descriptors read
// through the shared parameter model, and their random sequences.
#include "mlt/ops.h"

// glibc's TYPE_3 generator: a 31-word additive lagged Fibonacci sequence,
// seeded through the Park-Miller generator and run 310 steps before the
// first output. Kept in a ring of 34 so that words i - 3 and i - 31 are
// both at hand.
void fxRandSeed(FxRand* g, unsigned seed) {
    int32_t* r = g->r;
    r[0] = (int32_t)(seed ? seed : 1);
    for (int i = 1; i < 31; i++) {
        const int32_t hi = r[i - 1] / 127773, lo = r[i - 1] % 127773;
        int32_t word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        r[i] = word;
    }
    for (int i = 31; i < 34; i++) r[i] = r[i - 31];
    g->i = 34;
    for (int k = 0; k < 310; k++) fxRandNext(g);
}

int fxRandNext(FxRand* g) {
    const int i = g->i;
    const uint32_t v = (uint32_t)g->r[(i - 31) % 34] + (uint32_t)g->r[(i - 3) % 34];
    g->r[i % 34] = (int32_t)v;
    g->i = i + 1 == 34 * 1000 ? 34 : i + 1;  // the ring index stays small
    return (int)(v >> 1);
}

// The operators (combined objects, mlt/CMakeLists.txt), each with its entry
// and its random sequence.
#define FX_PLUGIN(name, shortName, mltId, title, description)    \
    extern "C" const DescriptorEntry* fxop_##name##_info(void);  \
    static FxRand name##Rand;                                     \
    extern "C" int fxop_##name##_rand(void) { return fxRandNext(&name##Rand); }
#include "catalog/catalog.def"
#undef FX_PLUGIN

static void readDescriptor(FxOperator* op) {
    op->id = op->entry->mltId;
    op->title = op->entry->title;
    op->descriptor = op->info();
    for (const DescriptorEntry* e = op->descriptor; e && e->tag; e++) {
        if (e->tag == OPE_ACTION) op->action = (int (*)(const ActionRequest*))e->value;
        if (e->tag == OPE_INFO1 && (intptr_t)e->value == 1) op->inputs = 1;
    }
    op->params = fxParamsOf(op->descriptor);
}

std::vector<FxOperator*>& fxOperators() {
    static FxOperator table[FX_CATALOG_SIZE];
    static std::vector<FxOperator*> all = [] {
        std::vector<FxOperator*> v;
        FxOperator* op = table;
#define FX_PLUGIN(id, shortName, mltId, title, description) \
    op->entry = &fxCatalog[op - table];                    \
    op->name = op->entry->name;                             \
    op->info = fxop_##id##_info;                            \
    op->rand = &id##Rand;                                   \
    v.push_back(op++);
#include "catalog/catalog.def"
#undef FX_PLUGIN
        for (FxOperator* o : v) {
            fxRandSeed(o->rand, 1);
            readDescriptor(o);
        }
        return v;
    }();
    return all;
}

FxOperator* fxOperatorFind(const std::string& name) {
    const FxCatalogEntry* e = fxCatalogFind(name.c_str());
    return e ? fxOperators()[(size_t)(e - fxCatalog)] : nullptr;
}
