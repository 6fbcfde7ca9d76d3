// The plug-in's exports and the hooks around the operator's action.
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "shell/platform.h"
#include "shell/shell.h"

#define FX_EXPORT extern "C" __attribute__((visibility("default")))

ObjectMapping objectMapping;

FX_EXPORT int OperatorAction(const ActionRequest* request);

// ---- picture-sized blocks ----
//
// A block as large as a picture comes from a fresh mapping on every malloc,
// so each render would fault in its scratch picture page by page. The
// operator's malloc and free are bound to these two, which keep the last
// large blocks it freed and hand them out again for a request of the same
// size. What is kept is given back at the end of a run and at unload.
//
// The slots are only touched under keeperBusy, and never while malloc or
// free runs: a guarded action that faults inside them is left by a jump,
// which must not leave the keeper locked.

enum { kKeepMinimum = 256 * 1024, kKeptBlocks = 2, kLargeBlocks = 8 };
struct SizedBlock {
    void* block;
    size_t size;
};
static SizedBlock largeBlocks[kLargeBlocks];  // handed out, not yet freed
static SizedBlock keptBlocks[kKeptBlocks];    // freed, ready for reuse
static std::atomic_flag keeperBusy = ATOMIC_FLAG_INIT;

static void lockKeeper(void) {
    while (keeperBusy.test_and_set(std::memory_order_acquire)) sched_yield();
}
static void unlockKeeper(void) { keeperBusy.clear(std::memory_order_release); }

static void* shellMalloc(size_t n) {
    if (n < kKeepMinimum) return malloc(n);
    void* p = 0;
    lockKeeper();
    for (int i = 0; i < kKeptBlocks && !p; ++i)
        if (keptBlocks[i].block && keptBlocks[i].size == n) {
            p = keptBlocks[i].block;
            keptBlocks[i].block = 0;
        }
    unlockKeeper();
    if (!p) p = malloc(n);
    if (!p) return 0;
    lockKeeper();
    for (int i = 0; i < kLargeBlocks; ++i)
        if (!largeBlocks[i].block) {
            largeBlocks[i].block = p;
            largeBlocks[i].size = n;
            break;
        }
    unlockKeeper();
    return p;
}

static void shellFree(void* p) {
    if (!p) return;
    void* dropped = p;  // what goes back to the system
    lockKeeper();
    for (int i = 0; i < kLargeBlocks; ++i) {
        if (largeBlocks[i].block != p) continue;
        largeBlocks[i].block = 0;
        dropped = 0;
        int k = 0;
        while (k < kKeptBlocks && keptBlocks[k].block) ++k;
        if (k == kKeptBlocks) {
            // Every slot is taken: the oldest kept block makes room.
            dropped = keptBlocks[0].block;
            for (k = 1; k < kKeptBlocks; ++k) keptBlocks[k - 1] = keptBlocks[k];
            k = kKeptBlocks - 1;
        }
        keptBlocks[k] = {p, largeBlocks[i].size};
        break;
    }
    unlockKeeper();
    free(dropped);
}

static void releaseKeptBlocks(void) {
    SizedBlock drop[kKeptBlocks];
    lockKeeper();
    for (int k = 0; k < kKeptBlocks; ++k) {
        drop[k] = keptBlocks[k];
        keptBlocks[k].block = 0;
    }
    unlockKeeper();
    for (int k = 0; k < kKeptBlocks; ++k) free(drop[k].block);
}

// ---- what a guarded action takes ----
//
// In the guarded plug-in the object's malloc, calloc, free and the
// host's picture functions are bound to these wrappers. They note what the
// running action holds, so a faulted action's scratch blocks and fetched
// pictures are given back instead of piling up; and they mark the host's
// code, so that a fault inside it is left to the host (see platform.cpp).

enum { kTrackedBlocks = 64, kTrackedPictures = 16 };
static void* trackedBlocks[kTrackedBlocks];
static HostImage* trackedPictures[kTrackedPictures];

static void track(void** slots, int count, void* p) {
    if (!p) return;
    for (int i = 0; i < count; ++i)
        if (!slots[i]) {
            slots[i] = p;
            return;
        }
}
static void untrack(void** slots, int count, void* p) {
    if (!p) return;
    for (int i = 0; i < count; ++i)
        if (slots[i] == p) {
            slots[i] = 0;
            return;
        }
}

static void* guardMalloc(size_t n) {
    void* p = shellMalloc(n);
    track(trackedBlocks, kTrackedBlocks, p);
    return p;
}
static void* guardCalloc(size_t n, size_t size) {
    void* p = calloc(n, size);
    track(trackedBlocks, kTrackedBlocks, p);
    return p;
}
static void guardFree(void* p) {
    untrack(trackedBlocks, kTrackedBlocks, p);
    shellFree(p);
}
static HostImage* guardGetField(int input, int position) {
    ++platformHostDepth;
    HostImage* p = opGetField(input, position);
    --platformHostDepth;
    track((void**)trackedPictures, kTrackedPictures, p);
    return p;
}
static int guardPutField(HostImage* p) {
    untrack((void**)trackedPictures, kTrackedPictures, p);
    ++platformHostDepth;
    int r = opPutField(p);
    --platformHostDepth;
    return r;
}
static int guardFreeImage(HostImage* p) {
    untrack((void**)trackedPictures, kTrackedPictures, p);
    ++platformHostDepth;
    int r = opFreeImage(p);
    --platformHostDepth;
    return r;
}

static void* guardedBinding(void* f) {
    if (f == (void*)&malloc) return (void*)&guardMalloc;
    if (f == (void*)&calloc) return (void*)&guardCalloc;
    if (f == (void*)&free) return (void*)&guardFree;
    if (f == (void*)&opGetField) return (void*)&guardGetField;
    if (f == (void*)&opPutField) return (void*)&guardPutField;
    if (f == (void*)&opFreeImage) return (void*)&guardFreeImage;
    return f;
}

static void* plainBinding(void* f) {
    if (f == (void*)&malloc) return (void*)&shellMalloc;
    if (f == (void*)&free) return (void*)&shellFree;
    return f;
}

static int guardedAction(OperatorActionFn action, const ActionRequest* request) {
    memset(trackedBlocks, 0, sizeof trackedBlocks);
    memset(trackedPictures, 0, sizeof trackedPictures);
    int faulted = 0;
    int result = platformGuardedCall(action, request, &faulted);
    if (faulted) {
        for (int i = kTrackedPictures - 1; i >= 0; --i)
            if (trackedPictures[i]) opFreeImage(trackedPictures[i]);
        for (int i = kTrackedBlocks - 1; i >= 0; --i)
            if (trackedBlocks[i]) shellFree(trackedBlocks[i]);
    }
    memset(trackedBlocks, 0, sizeof trackedBlocks);
    memset(trackedPictures, 0, sizeof trackedPictures);
    return result;
}

// ---- mapping ----
//
// The first GetOperatorInfo maps the object under mapLock, so threads that
// ask at once map it once; `mapped` then publishes the mapping and the
// saved action entry to every thread without the lock.

static pthread_mutex_t mapLock = PTHREAD_MUTEX_INITIALIZER;
static std::atomic<bool> mapped;
static int imageState;  // 0 not checked yet, 1 intact, -1 damaged

OperatorInfoFn mapEmbeddedObject(void) {
    // Checked once: the loader patches the image in place, so a second
    // look after a failed mapping would see the patches, not damage.
    if (imageState == 0)
        imageState = objectDigest(embeddedObject, embeddedObjectSize) == embeddedObjectDigest ? 1 : -1;
    if (imageState < 0) return 0;
    BindingEntry bound[64];
    BindingTable bindings = shellBindings;
    if (bindings.count <= 64) {
        for (int i = 0; i < bindings.count; ++i) {
            void* f = bindings.entries[i].function;
            bound[i].index = bindings.entries[i].index;
            bound[i].function = shellVariant == SHELL_GUARD ? guardedBinding(f) : plainBinding(f);
        }
        bindings.entries = bound;
    }
    return mapObjectImage(embeddedObject, embeddedObjectSize, &shellPatches, &bindings,
                          shellPristine ? (uint32_t)MAP_PRISTINE : 0u, &objectMapping);
}

// Maps the object and routes its action entry through OperatorAction.
static void mapAndHook(void) {
    if (!mapEmbeddedObject()) return;
    DescriptorEntry* d = (DescriptorEntry*)objectMapping.objectEntry();
    for (DescriptorEntry* e = d; e && e->tag != 0; ++e)
        if (e->tag == OPE_ACTION) {
            objectMapping.savedAction = (OperatorActionFn)e->value;
            e->value = (const void*)&OperatorAction;
        }
}

FX_EXPORT const DescriptorEntry* GetOperatorInfo(void) {
    if (!mapped.load(std::memory_order_acquire)) {
        pthread_mutex_lock(&mapLock);
        if (!objectMapping.objectEntry) mapAndHook();
        bool ok = objectMapping.objectEntry != 0;
        if (ok) mapped.store(true, std::memory_order_release);
        pthread_mutex_unlock(&mapLock);
        if (!ok) return 0;
    }
    return objectMapping.objectEntry();
}

// ---- reset at a begin action ----

static bool isParamTag(uint32_t tag) { return tag >= OPE_PARAM1 && tag <= OPE_PARAM5; }

static void resetOperator(OperatorActionFn action, const ActionRequest* request) {
    ObjectMapping* m = &objectMapping;
    // Any mapped object, also one whose operator has no bss at all (the
    // puzzlefx operator keeps all its state in initialised data).
    if (!m->dataBlock) return;
    // Let the operator release what it holds (the piece mask) before its
    // pointers are returned to their initial values.
    ActionRequest end = *request;
    end.code = OP_ACTION_END;
    action(&end);
    if (m->dataSize != 0) {
        int32_t saved[5] = {0, 0, 0, 0, 0};
        if (m->objectEntry)
            for (const DescriptorEntry* e = m->objectEntry(); e && e->tag != 0; ++e)
                if (isParamTag(e->tag) && e->value)
                    if (int32_t* v = paramValueField((ParamHeader*)e->value))
                        saved[e->tag - OPE_PARAM1] = *v;
        memcpy(m->dataBlock, m->dataBlock + m->dataSize + m->bssSize, m->dataSize);
        if (m->objectEntry)
            for (const DescriptorEntry* e = m->objectEntry(); e && e->tag != 0; ++e)
                if (isParamTag(e->tag) && e->value)
                    if (int32_t* v = paramValueField((ParamHeader*)e->value))
                        *v = saved[e->tag - OPE_PARAM1];
    }
    if (m->bssSize != 0) memset(m->bssStart, 0, m->bssSize);
}

static int forward(OperatorActionFn action, const ActionRequest* request) {
    switch (shellVariant) {
    case SHELL_GUARD:
        return guardedAction(action, request);
    case SHELL_RESET:
        if (request->code == OP_ACTION_BEGIN) resetOperator(action, request);
        return action(request);
    default:
        return action(request);
    }
}

// One action at a time: the operator's state, the guard and the tracked
// blocks are shared by every caller. actionOwner is the thread inside an
// action (0 when none); a call from any other thread meanwhile gets -1.
// The owner itself may come back in: an earlier action of its own that a
// host signal handler left by a jump never reached its end.
static std::atomic<unsigned long> actionOwner;

FX_EXPORT int OperatorAction(const ActionRequest* request) {
    if (!mapped.load(std::memory_order_acquire)) return -1;
    OperatorActionFn action = objectMapping.savedAction;
    if (!action) return -1;
    unsigned long self = (unsigned long)pthread_self();
    unsigned long owner = 0;
    if (!actionOwner.compare_exchange_strong(owner, self, std::memory_order_acquire) &&
        owner != self)
        return -1;
    int result = forward(action, request);
    // Kept blocks serve the renders of one run; a begin or an end gives
    // them back (with whatever the operator freed in its hooks).
    if (request->code == OP_ACTION_BEGIN || request->code == OP_ACTION_END) releaseKeptBlocks();
    actionOwner.store(0, std::memory_order_release);
    return result;
}

void shellUnload(void) {
    releaseKeptBlocks();
    releaseObject(&objectMapping);
}
