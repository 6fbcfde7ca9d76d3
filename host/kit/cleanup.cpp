// The cleanup registry and the signal handler that uses it.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/kit/cleanup.h"

// The handler only reads these: a slot's path is written before its kind
// is set, and kinds change only with the signals blocked.
enum { SLOTS = 64, SLOT_FREE = 0, SLOT_FILE = 1, SLOT_FOLDER = 2, SLOT_EMPTY = 3 };
static char slotPath[SLOTS][PATH_MAX];
static volatile sig_atomic_t slotKind[SLOTS];
static volatile pid_t childPid[SLOTS];
static pid_t ownerPid;

static const int handledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

SignalBlock::SignalBlock() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : handledSignals) sigaddset(&s, sig);
    sigprocmask(SIG_BLOCK, &s, &saved);
}

SignalBlock::~SignalBlock() { sigprocmask(SIG_SETMASK, &saved, nullptr); }

// Empties the open folder fd: its files, and the folders in it down to
// depth more levels (a demo's staging folder holds previews/ and
// variants/). System calls only, so that the signal handler may use it.
static void emptyFolder(int fd, int depth) {
    alignas(8) char buf[4096];
    // Entries may shift as others go; read again until nothing is left.
    for (int pass = 0; pass < 16; pass++) {
        bool removed = false;
        lseek(fd, 0, SEEK_SET);
        long n;
        while ((n = syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0) {
            for (long off = 0; off < n;) {
                // struct linux_dirent64: inode, offset, record length, type, name.
                unsigned short len;
                memcpy(&len, buf + off + 16, sizeof len);
                const char* name = buf + off + 19;
                if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0) {
                    if (unlinkat(fd, name, 0) == 0) {
                        removed = true;
                    } else if (errno == EISDIR && depth > 0) {
                        int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                        if (sub >= 0) {
                            emptyFolder(sub, depth - 1);
                            close(sub);
                        }
                        if (unlinkat(fd, name, AT_REMOVEDIR) == 0) removed = true;
                    }
                }
                off += len;
            }
        }
        if (!removed) break;
    }
}

// Removes a folder and what it holds (three levels deep at most).
void removeFolder(const char* path) {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        emptyFolder(fd, 3);
        close(fd);
    }
    rmdir(path);
}

static void cleanupRun() {
    for (int k = 0; k < SLOTS; k++)
        if (childPid[k] > 0) kill(childPid[k], SIGKILL);
    for (int k = 0; k < SLOTS; k++) {
        pid_t pid = childPid[k];
        if (pid <= 0) continue;
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        childPid[k] = 0;
    }
    // Files first, then the folders that may hold them, deepest first.
    for (int k = 0; k < SLOTS; k++)
        if (slotKind[k] == SLOT_FILE) unlink(slotPath[k]), slotKind[k] = SLOT_FREE;
    for (int k = 0; k < SLOTS; k++)
        if (slotKind[k] == SLOT_FOLDER) removeFolder(slotPath[k]), slotKind[k] = SLOT_FREE;
    for (;;) {
        int deepest = -1;
        size_t longest = 0;
        for (int k = 0; k < SLOTS; k++) {
            size_t n = slotKind[k] == SLOT_EMPTY ? strlen(slotPath[k]) : 0;
            if (n > longest) deepest = k, longest = n;
        }
        if (deepest < 0) break;
        rmdir(slotPath[deepest]);
        slotKind[deepest] = SLOT_FREE;
    }
}

static void onSignal(int sig) {
    // A forked child that has not yet run exec has no outputs of its own.
    if (getpid() != ownerPid) _exit(128 + sig);
    if (sig == SIGPIPE) {
        // Only a broken standard output ends the run; a child's pipe makes
        // its write fail with EPIPE instead.
        struct pollfd p = {1, POLLOUT, 0};
        if (poll(&p, 1, 0) != 1 || !(p.revents & (POLLERR | POLLHUP))) return;
    }
    int saved = errno;
    cleanupRun();
    errno = saved;
    _exit(128 + sig);
}

static volatile sig_atomic_t hangupIgnored;

bool cleanupHangupIgnored() { return hangupIgnored != 0; }

static volatile sig_atomic_t committed;

bool cleanupIsCommitted() { return committed != 0; }

void cleanupCommitted() {
    committed = 1;
    sigset_t s;
    sigemptyset(&s);
    for (int sig : handledSignals) sigaddset(&s, sig);
    sigprocmask(SIG_BLOCK, &s, nullptr);
}

void cleanupInstall() {
    ownerPid = getpid();
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // open takes the lowest free number, which is fd itself.
        int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got >= 0 && got != fd) close(got);
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : handledSignals) sigaddset(&sa.sa_mask, sig);
    for (int sig : handledSignals) {
        // A hang-up ignored on purpose (nohup) stays ignored.
        struct sigaction old;
        if (sig == SIGHUP && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
            hangupIgnored = 1;
            continue;
        }
        sigaction(sig, &sa, nullptr);
    }
}

static int addSlot(const char* path, int kind) {
    if (strlen(path) >= PATH_MAX) return -1;
    SignalBlock block;
    for (int k = 0; k < SLOTS; k++) {
        if (slotKind[k] != SLOT_FREE) continue;
        strcpy(slotPath[k], path);
        slotKind[k] = kind;
        return k;
    }
    return -1;
}

int cleanupAddPath(const char* path, bool folder) {
    return addSlot(path, folder ? SLOT_FOLDER : SLOT_FILE);
}

int cleanupAddEmptyFolder(const char* path) { return addSlot(path, SLOT_EMPTY); }

void cleanupDropPath(int slot) {
    if (slot < 0 || slot >= SLOTS) return;
    SignalBlock block;
    slotKind[slot] = SLOT_FREE;
}

int cleanupAddChild(pid_t pid) {
    SignalBlock block;
    for (int k = 0; k < SLOTS; k++) {
        if (childPid[k] != 0) continue;
        childPid[k] = pid;
        return k;
    }
    return -1;
}

void cleanupDropChild(int slot) {
    if (slot < 0 || slot >= SLOTS) return;
    SignalBlock block;
    childPid[slot] = 0;
}

void cleanupNow() {
    SignalBlock block;
    cleanupRun();
}

void exitIfStdoutBroken(int err) {
    if (err != EPIPE) return;
    cleanupNow();
    _exit(128 + SIGPIPE);
}
