// The shell's system services for the loader and packer fuzz targets: blocks
// come from the heap, so the address sanitizer sees every access outside
// them, and every block taken and given back is counted. Nothing is ever
// made executable; the targets never run mapped code.
#include "tests/fuzz/fuzz_platform.h"

#include <stdlib.h>
#include <string.h>

#include "shell/platform.h"

int fuzzBlocksHeld;
int fuzzFailAlloc = -1;

// Blocks beyond this are refused as the system would refuse them when short
// of memory; the loader accepts sizes far above any operator's.
enum : size_t { kLargestBlock = 64u << 20 };

int fuzzBlocksRefused;

void* platformAllocBlock(size_t size) {
    if (size > kLargestBlock) {
        ++fuzzBlocksRefused;
        return 0;
    }
    if (fuzzFailAlloc == 0) return 0;
    if (fuzzFailAlloc > 0) --fuzzFailAlloc;
    void* p = calloc(1, size);
    if (p) ++fuzzBlocksHeld;
    return p;
}

bool platformProtectExecutable(void*, size_t) { return true; }
bool platformLock(void*, size_t) { return true; }
void platformFlushCode(void*, size_t) {}

void platformFreeBlock(void* block, size_t) {
    if (!block) return;
    --fuzzBlocksHeld;
    free(block);
}

volatile int platformHostDepth;

int platformGuardedCall(int (*fn)(const ActionRequest*), const ActionRequest* request,
                        int* faulted) {
    *faulted = 0;
    return fn(request);
}
