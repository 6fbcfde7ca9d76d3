// The operator table: the catalogue's operators, their descriptors read
// through the shared parameter model, and their instances, each in a
// mapping of the operators' library.
#include "mlt/ops.h"

#include <dlfcn.h>
#include <errno.h>
#include <malloc.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "mlt/opslib.h"

// libfxops.so's bytes (mlt/opslib_image.S).
extern "C" const unsigned char fxOpsImage[], fxOpsImageEnd[];

namespace {

struct Mapping {
    void* handle;
    int fd;  // the memory file it was mapped from; open, so its name stays its own
    const FxOpsEntry* entry;
};

std::mutex tableLock;           // the mappings and every operator's `more`
std::vector<Mapping> mappings;  // under tableLock

// Maps the library once more from a memory file of its own: the system
// then maps it apart from every other copy, with data of its own. Under
// tableLock (or before the table is shared).
const FxOpsEntry* mapLibrary(std::string* why) {
    const int fd = memfd_create("fxops", MFD_CLOEXEC);
    if (fd < 0) {
        *why = std::string("cannot make a memory file: ") + strerror(errno);
        return nullptr;
    }
    const unsigned char* p = fxOpsImage;
    while (p < fxOpsImageEnd) {
        const ssize_t n = write(fd, p, (size_t)(fxOpsImageEnd - p));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *why = std::string("cannot write a memory file: ") + strerror(errno);
            close(fd);
            return nullptr;
        }
        p += n;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    FxOpsEntryFn entryFn = handle ? (FxOpsEntryFn)dlsym(handle, FX_OPS_ENTRY) : nullptr;
    if (!entryFn) {
        *why = std::string("cannot map the operators: ") + (handle ? "no entry" : dlerror());
        if (handle) dlclose(handle);
        close(fd);
        return nullptr;
    }
    const FxOpsHost host = {opGetField, opPutField, opFreeImage};
    const FxOpsEntry* entry = entryFn(&host);
    if (!entry || entry->count != FX_CATALOG_SIZE) {
        *why = "the operators' library does not match the catalogue";
        dlclose(handle);
        close(fd);
        return nullptr;
    }
    mappings.push_back({handle, fd, entry});
    return entry;
}

// Operator k of a mapping as an instance: its entry, its descriptor, its
// random sequence (started as seeded with 1).
void readInstance(FxInstance* in, const FxOpsEntry* e, int k, int mapping) {
    in->info = e->info[k];
    in->rand = e->rand[k];
    in->mapping = mapping;
    randSeed(in->rand, 1);
    in->descriptor = in->info();
    for (const DescriptorEntry* d = in->descriptor; d && d->tag; d++)
        if (d->tag == OPE_ACTION) in->action = (int (*)(const ActionRequest*))d->value;
    in->params = fxParamsOf(in->descriptor);
}

}  // namespace

std::vector<FxOperator*>& fxOperators() {
    static FxOperator table[FX_CATALOG_SIZE];
    static std::vector<FxOperator*> all = [] {
        std::vector<FxOperator*> v;
        std::string why;
        const FxOpsEntry* e = mapLibrary(&why);
        if (!e) {
            fprintf(stderr, "fx: %s\n", why.c_str());
            return v;
        }
        for (int k = 0; k < FX_CATALOG_SIZE; k++) {
            FxOperator* op = &table[k];
            op->entry = &fxCatalog[k];
            op->name = op->entry->name;
            op->id = op->entry->mltId;
            op->title = op->entry->title;
            readInstance(op, e, k, 0);
            for (const DescriptorEntry* d = op->descriptor; d && d->tag; d++)
                if (d->tag == OPE_INFO1 && (intptr_t)d->value == 1) op->inputs = 1;
            v.push_back(op);
        }
        return v;
    }();
    return all;
}

FxOperator* fxOperatorFind(const std::string& name) {
    const FxCatalogEntry* e = fxCatalogFind(name.c_str());
    std::vector<FxOperator*>& all = fxOperators();
    const size_t k = e ? (size_t)(e - fxCatalog) : all.size();
    return k < all.size() ? all[k] : nullptr;
}

FxInstance* fxInstanceTake(FxOperator* op) {
    // From the first render on (not when MLT only reads the metadata): the
    // operators' scratch pictures come from malloc, and kept in the heap
    // rather than mapped and given back at every free, a picture-sized
    // block is not faulted in again at every render.
    static std::once_flag heap;
    std::call_once(heap, [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
    });
    if (op->lock.try_lock()) return op;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        for (auto& in : op->more)
            if (in->lock.try_lock()) return in.get();
        // A new instance, in the next mapping this operator has none in.
        const int k = (int)(op->entry - fxCatalog), mapping = 1 + (int)op->more.size();
        std::string why;
        const FxOpsEntry* e = mapping < (int)mappings.size() ? mappings[(size_t)mapping].entry
                                                             : mapLibrary(&why);
        if (e) {
            std::unique_ptr<FxInstance> in(new FxInstance);
            readInstance(in.get(), e, k, mapping);
            in->lock.lock();
            op->more.push_back(std::move(in));
            return op->more.back().get();
        }
    }
    op->lock.lock();
    return op;
}

std::vector<FxInstance*> fxInstances(FxOperator* op) {
    std::vector<FxInstance*> v = {op};
    std::lock_guard<std::mutex> hold(tableLock);
    for (auto& in : op->more) v.push_back(in.get());
    return v;
}

int fxMappingCount() {
    std::lock_guard<std::mutex> hold(tableLock);
    return (int)mappings.size();
}
