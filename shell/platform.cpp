// POSIX forms of the shell's system services.
#include "shell/platform.h"

#include <setjmp.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>

int platformLiveBlocks;

void* platformAllocBlock(size_t size) {
    void* p = mmap(0, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return 0;
    ++platformLiveBlocks;
    return p;
}

bool platformProtectExecutable(void* block, size_t size) {
    return mprotect(block, size, PROT_READ | PROT_EXEC) == 0;
}

bool platformLock(void* block, size_t size) { return mlock(block, size) == 0; }

void platformFlushCode(void* block, size_t size) {
    __builtin___clear_cache((char*)block, (char*)block + size);
}

void platformFreeBlock(void* block, size_t size) {
    if (!block) return;
    munmap(block, size);
    --platformLiveBlocks;
}

// ---- fault guard ----
//
// The guarded call runs with our handlers for the synchronous fault signals
// installed on our own alternate stack, so even a stack overflow of the call
// is caught. A fault while the call is in its own code (or in run-time
// functions it called, such as memcpy with a bad pointer) jumps back to the
// guard, which returns -1. A fault while the call is inside the host's code
// (platformHostDepth > 0), or a signal sent by a process rather than raised
// by a fault, is not ours to swallow: the host's handlers are put back and
// the signal is delivered to them as if the guard had not been there; the
// rest of that call then runs unguarded.

static const int kGuardSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
enum { kGuardSignalCount = sizeof kGuardSignals / sizeof kGuardSignals[0] };

volatile int platformHostDepth;
static struct sigaction hostActions[kGuardSignalCount];
static sigjmp_buf guardJump;
static volatile sig_atomic_t guardActive;
alignas(16) static char guardStack[256 * 1024];
static stack_t lastHostStack;

static void restoreHostActions(void) {
    for (int i = 0; i < kGuardSignalCount; ++i) sigaction(kGuardSignals[i], &hostActions[i], 0);
}

static void guardHandler(int sig, siginfo_t* info, void*) {
    bool raisedByFault = info && info->si_code > 0;
    if (guardActive && platformHostDepth == 0 && raisedByFault) {
        guardActive = 0;
        siglongjmp(guardJump, 1);
    }
    restoreHostActions();
    // A returning fault re-executes the faulting instruction, which then
    // reaches the host's handler with its own details. Signals that do not
    // repeat that way are raised again; they stay pending until we return.
    if (!raisedByFault || sig == SIGTRAP || sig == SIGSYS) raise(sig);
}

int platformGuardedCall(int (*fn)(const ActionRequest*), const ActionRequest* request,
                        int* faulted) {
    stack_t ours, hostStack;
    memset(&ours, 0, sizeof ours);
    ours.ss_sp = guardStack;
    ours.ss_size = sizeof guardStack;
    // Fails when the host calls us while running on its own alternate stack;
    // the guard then uses that stack.
    bool stackSwapped = sigaltstack(&ours, &hostStack) == 0;
    // A host handler that left an earlier call by a jump (after a fault in
    // its own code) left our stack installed: give back the host's instead.
    if (stackSwapped && hostStack.ss_sp == guardStack) hostStack = lastHostStack;
    if (stackSwapped) lastHostStack = hostStack;
    platformHostDepth = 0;

    struct sigaction act;
    memset(&act, 0, sizeof act);
    act.sa_sigaction = guardHandler;
    act.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&act.sa_mask);
    for (int i = 0; i < kGuardSignalCount; ++i) sigaction(kGuardSignals[i], &act, &hostActions[i]);

    volatile int result = -1;
    *faulted = 0;
    // The saved mask is restored by siglongjmp, so a fault leaves the
    // host's signal mask as it was.
    if (sigsetjmp(guardJump, 1) == 0) {
        guardActive = 1;
        result = fn(request);
        guardActive = 0;
    } else {
        *faulted = 1;
        result = -1;
        platformHostDepth = 0;
    }
    restoreHostActions();
    if (stackSwapped) sigaltstack(&hostStack, 0);
    return result;
}

// The library's unload hook gives the mapped blocks back.
void shellUnload(void) __attribute__((weak));

__attribute__((destructor)) static void shellLibraryUnload(void) {
    if (shellUnload) shellUnload();
}
