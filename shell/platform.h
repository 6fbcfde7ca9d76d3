// The few operating-system services the shell needs: memory blocks with a
// chosen protection, locking, the instruction-cache flush, and a guard that
// turns a fault inside a call into a result.
#ifndef FX_SHELL_PLATFORM_H
#define FX_SHELL_PLATFORM_H

#include <stddef.h>

#include "api/fxplugin.h"

// A fresh zeroed read-write block of at least `size` bytes, or null.
void* platformAllocBlock(size_t size);
// Makes a block read-execute (never writable and executable at once).
bool platformProtectExecutable(void* block, size_t size);
// Failures of these two are ignored by the callers.
bool platformLock(void* block, size_t size);
void platformFlushCode(void* block, size_t size);
void platformFreeBlock(void* block, size_t size);
// Blocks taken and not yet given back, for tests of the failure paths.
extern int platformLiveBlocks;

// Calls fn(request) with faults caught. A synchronous fault (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGTRAP, SIGSYS) raised by the call makes it return -1 and
// sets *faulted. While platformHostDepth is above zero the call is inside the
// host's own code: a fault there is handed to the host's handlers instead.
// The caller's handlers, signal mask and alternate stack are restored before
// it returns.
int platformGuardedCall(int (*fn)(const ActionRequest*), const ActionRequest* request,
                        int* faulted);
extern volatile int platformHostDepth;

#endif
