// Long runs through the real plug-ins, loaded with dlopen and driven through
// their two exports with pictures from the host libraries: many begin,
// render and end cycles of every plug-in, many faulting renders of the
// guarded one, and the protection of what the shells map.
//
// FX_STRESS_RUNS and FX_STRESS_FAULTS shorten the runs for slow tools.
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "api/fxplugin.h"
#include "host/runtime/hostapi.h"
#include "tests/support/hostlib.h"
#include "tests/support/maps.h"
#include "tests/support/plugins.h"
#include "tests/support/random.h"
#include "tests/support/layout.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace {


struct Plugin {
    std::string name;
    OperatorInfoFn info = 0;
    OperatorActionFn action = 0;
    const DescriptorEntry* descriptor = 0;
};

std::vector<std::string> goldenPlugins() { return pluginList(FX_PLUGIN_LIST); }

// Every plug-in, loaded and mapped once for the whole process; or its
// operator's direct-link build, whose action is the descriptor's own.
const std::vector<Plugin>& plugins(bool direct = false) {
    static std::vector<Plugin> all[2];
    std::vector<Plugin>& list = all[direct];
    if (list.empty())
        for (const std::string& name : goldenPlugins()) {
            std::string path = direct ? std::string(FX_DIRECT_DIR) + "/" + name + "_direct.so"
                                      : std::string(FX_PLUGIN_DIR) + "/" + name + ".so";
            void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                ADD_FAILURE() << dlerror();
                continue;
            }
            Plugin p;
            p.name = name;
            p.info = (OperatorInfoFn)dlsym(handle, "GetOperatorInfo");
            p.descriptor = p.info ? p.info() : 0;
            p.action = direct ? (OperatorActionFn)entryValue(p.descriptor, OPE_ACTION)
                              : (OperatorActionFn)dlsym(handle, "OperatorAction");
            if (!p.descriptor || !p.action) {
                ADD_FAILURE() << path << ": no descriptor or no action";
                continue;
            }
            list.push_back(p);
        }
    return list;
}

const Plugin* plugin(const char* name) {
    for (const Plugin& p : plugins())
        if (p.name == name) return &p;
    return 0;
}

int envCount(const char* name, int fallback) {
    const char* s = getenv(name);
    int n = s ? atoi(s) : 0;
    return n > 0 ? n : fallback;
}

// Blocks the process has taken from the allocator and not given back. The
// sanitizer keeps its own figure; elsewhere the allocator's entry points are
// wrapped below (glibc's own statistics count its per-thread caches as in
// use, which hides a slow leak).
#if defined(__SANITIZE_ADDRESS__)
size_t liveHeap() { return __sanitizer_get_current_allocated_bytes(); }
const char* const kHeapUnit = "bytes";
const size_t kHeapSlack = 4096;
#else
volatile long liveBlocks;
size_t liveHeap() { return (size_t)__atomic_load_n(&liveBlocks, __ATOMIC_RELAXED); }
const char* const kHeapUnit = "blocks";
// Lazily made buffers of the run-time library; a leak would be one a run.
const size_t kHeapSlack = 16;
#endif

// A size field of /proc/self/status in kB, or -1.
long statusKb(const char* field) {
    FILE* f = fopen("/proc/self/status", "r");
    char line[256];
    long kb = -1;
    size_t n = strlen(field);
    while (f && fgets(line, sizeof line, f))
        if (strncmp(line, field, n) == 0 && line[n] == ':') kb = atol(line + n + 1);
    if (f) fclose(f);
    return kb;
}

bool underValgrind() {
    const char* preload = getenv("LD_PRELOAD");
    return preload && strstr(preload, "vgpreload");
}

// ---- host side ----

using Host = LentPictures;
using HostScope = LentScope;

int act(const Plugin& p, uint16_t code, int length = 100, int position = 0) {
    return runAction(p.action, code, length, position);
}

// What a render may not touch: input 1, input 0 outside its active area
// (a chroma pair only when neither of its two pixels is inside), and the
// guard bytes around both buffers. Empty when nothing was touched.
std::string untouchedProblem(Host& h) {
    if (!h.guardsIntact()) return "guard bytes overwritten";
    if (memcmp(h.pixels(1), h.before[1].data(), h.bytes()) != 0) return "input 1 changed";
    const uint8_t* now = h.pixels(0);
    const uint8_t* was = h.before[0].data();
    const int w = h.width, ht = h.height;
    for (int y = 0; y < ht; ++y)
        for (int x = 0; x < w; ++x) {
            if (!h.inArea(x, y) && now[y * w + x] != was[y * w + x])
                return "luma outside the area changed at " + std::to_string(x) + "," +
                       std::to_string(y);
            if (h.inArea(x, y) || h.inArea(x ^ 1, y)) continue;
            int cb = cbAtRow(w, ht, x, y);
            if (now[cb] != was[cb] || now[cb + 8] != was[cb + 8])
                return "chroma outside the area changed at " + std::to_string(x) + "," +
                       std::to_string(y);
        }
    return "";
}

// One run: begin, a few renders with a fresh picture size, area, length
// and parameters, end. False (with the failure recorded) on the first fault.
bool cycle(const Plugin& p, Host& h, uint32_t run) {
    Rng rng{run * 2654435761u + (uint32_t)p.name.size() * 97u};
    static const int heights[] = {1, 2, 3, 7, 16, 24, 33};
    static const int lengths[] = {1, 2, 10, 100, 1000};
    h.width = 16 * (1 + rng.below(5));
    h.height = heights[rng.below(7)];
    switch (rng.below(5)) {
    case 0:  // the whole picture
        h.ax = h.ay = 0, h.aw = h.width, h.ah = h.height;
        break;
    case 1:  // empty
        h.ax = rng.below(h.width), h.ay = rng.below(h.height);
        h.aw = rng.below(2) ? 0 : h.width - h.ax, h.ah = h.aw ? 0 : rng.below(h.height - h.ay + 1);
        break;
    case 2:  // one pixel
        h.ax = rng.below(h.width), h.ay = rng.below(h.height), h.aw = h.ah = 1;
        break;
    default:  // anywhere inside
        h.ax = rng.below(h.width), h.ay = rng.below(h.height);
        h.aw = 1 + rng.below(h.width - h.ax), h.ah = 1 + rng.below(h.height - h.ay);
        break;
    }
    setParameters(p.descriptor, rng.next(), true);
    int length = lengths[rng.below(5)];
    SCOPED_TRACE(testing::Message() << p.name << " run " << run << ": " << h.width << "x"
                                    << h.height << " area " << h.ax << "," << h.ay << " "
                                    << h.aw << "x" << h.ah << " length " << length);
    EXPECT_EQ(act(p, OP_ACTION_BEGIN, length), 0);
    bool ok = true;
    for (int k = 0; k < 3 && ok; ++k) {
        int position = k == 0 ? 0 : k == 1 ? length : rng.below(length + 1);
        h.prepare(run + k);
        h.sinkResult = 3 + (int)(run % 5);
        int puts = h.puts;
        int result = act(p, OP_ACTION_RENDER, length, position);
        std::string problem = untouchedProblem(h);
        ok = result == h.sinkResult && h.puts == puts + 1 && problem.empty() &&
             hostLentCount() == 0 && hostRefusedCount() == 0 &&
             memcmp(h.handedBack.data(), h.pixels(0), h.bytes()) == 0;
        EXPECT_TRUE(ok) << "position " << position << ": result " << result << ", "
                        << h.puts - puts << " pictures handed back, " << hostLentCount()
                        << " still lent, " << hostRefusedCount() << " calls refused"
                        << (problem.empty() ? "" : ", ") << problem;
        hostClearEvents();
    }
    EXPECT_EQ(act(p, OP_ACTION_END, length), 0);
    return ok && !testing::Test::HasFailure();
}

}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

static void* counted(void* p) {
    if (p) __atomic_add_fetch(&liveBlocks, 1, __ATOMIC_RELAXED);
    return p;
}
void* malloc(size_t n) { return counted(__libc_malloc(n)); }
void* calloc(size_t n, size_t size) { return counted(__libc_calloc(n, size)); }
void* memalign(size_t align, size_t n) { return counted(__libc_memalign(align, n)); }
void* aligned_alloc(size_t align, size_t n) { return counted(__libc_memalign(align, n)); }
void* valloc(size_t n) { return counted(__libc_memalign((size_t)sysconf(_SC_PAGESIZE), n)); }
int posix_memalign(void** out, size_t align, size_t n) {
    if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
    void* p = counted(__libc_memalign(align, n));
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* realloc(void* p, size_t n) {
    if (!p) return counted(__libc_realloc(0, n));
    void* q = __libc_realloc(p, n);
    if (!q && n == 0) __atomic_sub_fetch(&liveBlocks, 1, __ATOMIC_RELAXED);
    return q;
}
void free(void* p) {
    if (p) __atomic_sub_fetch(&liveBlocks, 1, __ATOMIC_RELAXED);
    __libc_free(p);
}
}
#endif

// Many runs: every render delivers, writes only where it may, gives every
// picture back, and nothing stays allocated.
void cycles(const std::vector<Plugin>& all) {
    Host h;
    HostScope scope(&h);
    ASSERT_EQ(all.size(), goldenPlugins().size());
    ASSERT_FALSE(all.empty());
    const int runs = envCount("FX_STRESS_RUNS", 1000);
    // One run of each first: what the host libraries and the loader keep
    // for the whole process is taken by then.
    for (const Plugin& p : all) ASSERT_TRUE(cycle(p, h, 0)) << p.name;
    for (const Plugin& p : all) {
        hostClearEvents();
        size_t heap = liveHeap();
        for (int run = 1; run <= runs; ++run)
            if (!cycle(p, h, (uint32_t)run)) break;
        hostClearEvents();
        EXPECT_LE(liveHeap(), heap + kHeapSlack)
            << kHeapUnit << " in use, " << p.name << " after " << runs << " runs";
    }
}

TEST(Stress, BeginRenderEndCyclesOfEveryPlugin) { cycles(plugins()); }

// The same runs through the operators linked as ordinary code, which the
// sanitized build instruments (the embedded objects cannot carry it).
TEST(Stress, BeginRenderEndCyclesOfEveryDirectBuild) { cycles(plugins(true)); }

// The text block of every mapped plug-in is executable and read-only,
// and no mapping of the process is writable and executable at once.
TEST(Stress, NoMappingIsWritableAndExecutableWithEveryPluginMapped) {
    Host h;
    HostScope scope(&h);
    const std::vector<Plugin>& all = plugins();
    ASSERT_EQ(all.size(), goldenPlugins().size());
    for (const Plugin& p : all) {
        h.prepare(1);
        EXPECT_EQ(act(p, OP_ACTION_BEGIN), 0) << p.name;
        EXPECT_EQ(act(p, OP_ACTION_RENDER), h.sinkResult) << p.name;
        EXPECT_EQ(act(p, OP_ACTION_END), 0) << p.name;
        // The identification string is read-only data folded into the text.
        const void* id = entryValue(p.descriptor, OPE_IDSTRING);
        ASSERT_TRUE(id) << p.name;
        std::string perms;
        for (const std::string& l : mapsLines()) {
            unsigned long lo, hi;
            char pr[8] = "";
            if (sscanf(l.c_str(), "%lx-%lx %7s", &lo, &hi, pr) == 3 && (uintptr_t)id >= lo &&
                (uintptr_t)id < hi)
                perms = pr;
        }
        EXPECT_EQ(perms.substr(0, 3), "r-x") << p.name << ": block of the operator's text";
    }
    // valgrind keeps its translated code in writable and executable blocks.
    if (underValgrind()) return;
    for (const std::string& l : mapsLines()) {
        unsigned long lo, hi;
        char pr[8] = "";
        ASSERT_EQ(sscanf(l.c_str(), "%lx-%lx %7s", &lo, &hi, pr), 3) << l;
        EXPECT_FALSE(pr[1] == 'w' && pr[2] == 'x') << l;
    }
}

// ---- the guarded plug-in under many faults ----

namespace {

const int kHostSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
enum { kHostSignalCount = sizeof kHostSignals / sizeof kHostSignals[0] };

// The host's own handlers: reached only when a fault escapes the guard.
sigjmp_buf escapedJump;
volatile sig_atomic_t escapedSignal;
void hostFaultHandler(int sig, siginfo_t*, void*) {
    escapedSignal = sig;
    siglongjmp(escapedJump, 1);
}

struct SignalState {
    struct sigaction actions[kHostSignalCount];
    sigset_t mask;
    stack_t stack;
};
SignalState signalState() {
    SignalState s;
    for (int i = 0; i < kHostSignalCount; ++i) sigaction(kHostSignals[i], 0, &s.actions[i]);
    sigprocmask(SIG_BLOCK, 0, &s.mask);
    sigaltstack(0, &s.stack);
    return s;
}
std::string signalStateChange(const SignalState& a, const SignalState& b) {
    for (int i = 0; i < kHostSignalCount; ++i)
        if (a.actions[i].sa_sigaction != b.actions[i].sa_sigaction ||
            a.actions[i].sa_flags != b.actions[i].sa_flags)
            return "handler of signal " + std::to_string(kHostSignals[i]);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sigismember(&a.mask, sig) != sigismember(&b.mask, sig))
            return "mask bit of signal " + std::to_string(sig);
    if (a.stack.ss_sp != b.stack.ss_sp || a.stack.ss_size != b.stack.ss_size ||
        a.stack.ss_flags != b.stack.ss_flags)
        return "alternate stack";
    return "";
}

// Installs handlers, a mask and an alternate stack of the host's own for
// as long as it lives.
struct HostSignals {
    struct sigaction saved[kHostSignalCount];
    sigset_t savedMask;
    stack_t savedStack;
    HostSignals() {
        struct sigaction mine;
        memset(&mine, 0, sizeof mine);
        mine.sa_sigaction = hostFaultHandler;
        mine.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&mine.sa_mask);
        for (int i = 0; i < kHostSignalCount; ++i) sigaction(kHostSignals[i], &mine, &saved[i]);
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGUSR1);
        sigaddset(&block, SIGUSR2);
        sigprocmask(SIG_BLOCK, &block, &savedMask);
        static char stack[64 * 1024];
        stack_t st;
        memset(&st, 0, sizeof st);
        st.ss_sp = stack;
        st.ss_size = sizeof stack;
        sigaltstack(&st, &savedStack);
    }
    ~HostSignals() {
        sigaltstack(&savedStack, 0);
        sigprocmask(SIG_SETMASK, &savedMask, 0);
        for (int i = 0; i < kHostSignalCount; ++i) sigaction(kHostSignals[i], &saved[i], 0);
    }
};

// Pixel storage that faults: pages of several kinds, each holding or
// starting a picture of `bytes` bytes.
struct BadMemory {
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    size_t bytes = 0;
    uint8_t* noAccess = 0;    // one inaccessible page
    uint8_t* tail = 0;        // a readable page followed by an inaccessible one
    uint8_t* readOnly = 0;    // a page of pixels that cannot be written
    uint8_t* pastEnd = 0;     // a shared page of a file of 0 bytes: bus error
    size_t blocksOf(size_t n) const { return (n + page - 1) / page * page; }

    bool make(size_t pictureBytes, const uint8_t* pixels) {
        bytes = pictureBytes;
        size_t one = blocksOf(bytes);
        noAccess = (uint8_t*)mmap(0, one, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        tail = (uint8_t*)mmap(0, 2 * one, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                              -1, 0);
        readOnly = (uint8_t*)mmap(0, one, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                                  -1, 0);
        FILE* f = tmpfile();
        if (f)
            pastEnd = (uint8_t*)mmap(0, one, PROT_READ | PROT_WRITE, MAP_SHARED, fileno(f), 0);
        if (f) fclose(f);  // the mapping keeps the empty file
        if (noAccess == MAP_FAILED || tail == MAP_FAILED || readOnly == MAP_FAILED ||
            pastEnd == MAP_FAILED || !f)
            return false;
        // Half the picture on the readable page, half beyond it.
        memcpy(tail + one - bytes / 2, pixels, bytes / 2);
        mprotect(tail + one, one, PROT_NONE);
        memcpy(readOnly, pixels, bytes);
        mprotect(readOnly, one, PROT_READ);
        return true;
    }
    ~BadMemory() {
        size_t one = blocksOf(bytes);
        if (noAccess && noAccess != MAP_FAILED) munmap(noAccess, one);
        if (tail && tail != MAP_FAILED) munmap(tail, 2 * one);
        if (readOnly && readOnly != MAP_FAILED) munmap(readOnly, one);
        if (pastEnd && pastEnd != MAP_FAILED) munmap(pastEnd, one);
    }
};

}  // namespace

// Faulting renders of several kinds, each at a different stage of the
// render: every one returns -1 without a picture handed back or left lent,
// the host's signal handlers, mask and alternate stack are as they were,
// the next render is right, and what the faulted renders had taken does not
// pile up.
// Everything the loop below changes after its jump point is volatile; the
// compiler cannot see that of the test macros' own locals.
#pragma GCC diagnostic ignored "-Wclobbered"
TEST(StressGuard, FaultingRendersOfTheGuardedPlugin) {
    const Plugin* mz = plugin("megazoomfx");
    if (!mz) GTEST_SKIP() << "megazoomfx is not built";
    Host h;
    h.width = h.aw = 64;
    h.height = h.ah = 32;
    HostScope scope(&h);
    ChoiceParam* direction = (ChoiceParam*)entryValue(mz->descriptor, OPE_PARAM1);
    ASSERT_TRUE(direction);

    // The right pictures for both directions at the first and the last
    // position, before any fault. Input 0 is read in both directions at
    // the first position; input 1 is the tile backwards and, at the last
    // position, the zoomed picture forwards.
    const int positions[2] = {0, 100};
    std::vector<uint8_t> expected[2][2];
    for (int choice = 0; choice < 2; ++choice)
        for (int at = 0; at < 2; ++at) {
            direction->value = choice;
            h.prepare(9);
            ASSERT_EQ(act(*mz, OP_ACTION_RENDER, 100, positions[at]), h.sinkResult);
            expected[choice][at] = h.handedBack;
        }

    BadMemory bad;
    ASSERT_TRUE(bad.make(h.bytes(), h.before[0].data()));
    const size_t one = bad.blocksOf(h.bytes());
    struct Kind {
        const char* what;
        int input;
        uint8_t* data;
    } kinds[] = {
        {"input 0 without pixels", 0, 0},
        {"input 1 without pixels", 1, 0},
        {"input 1 on an inaccessible page", 1, bad.noAccess},
        {"input 0 running into an inaccessible page", 0, bad.tail + one - h.bytes() / 2},
        {"input 0 read-only (written back at the end)", 0, bad.readOnly},
        {"input 1 beyond the end of its file (bus error)", 1, bad.pastEnd},
    };
    const int kindCount = sizeof kinds / sizeof kinds[0];

    // The host's own handlers, mask and alternate stack.
    HostSignals hostSignals;
    const SignalState hostState = signalState();

#if defined(__SANITIZE_ADDRESS__)
    // Each fault costs the sanitizer's run time some milliseconds; the
    // count of allocated bytes is exact, so fewer faults show a leak too.
    const int faults = envCount("FX_STRESS_FAULTS", 2000);
#else
    const int faults = envCount("FX_STRESS_FAULTS", 10000);
#endif
    const int warmUp = 2 * kindCount;
    // Set between the jump point and the end of the loop.
    volatile size_t heap = 0;
    volatile long rss = 0, vsize = 0;
    escapedSignal = 0;
    volatile int i = 0;
    if (sigsetjmp(escapedJump, 1) == 0) {
        for (i = 0; i < warmUp + faults; i = i + 1) {
            if (i == warmUp) {
                hostClearEvents();
                heap = liveHeap();
                rss = statusKb("VmRSS");
                vsize = statusKb("VmSize");
            }
            const Kind& k = kinds[i % kindCount];
            int choice = (i / kindCount) % 2;
            int at = k.input == 1 && choice == 1;
            direction->value = choice;
            h.prepare(9);
            h.picture[k.input].data = k.data;
            int puts = h.puts;
            int result = act(*mz, OP_ACTION_RENDER, 100, positions[at]);
            std::string change = signalStateChange(hostState, signalState());
            ASSERT_TRUE(result == -1 && h.puts == puts && hostLentCount() == 0 &&
                        hostRefusedCount() == 0 && change.empty())
                << "fault " << i << ", " << k.what << ": result " << result << ", "
                << h.puts - puts << " handed back, " << hostLentCount() << " still lent, "
                << hostRefusedCount() << " refused" << (change.empty() ? "" : ", changed: ")
                << change;
            h.prepare(9);
            ASSERT_EQ(act(*mz, OP_ACTION_RENDER, 100, positions[at]), h.sinkResult)
                << "after fault " << i;
            ASSERT_TRUE(h.handedBack == expected[choice][at]) << "after fault " << i << ", "
                                                              << k.what;
            hostClearEvents();
        }
    }
    EXPECT_EQ(escapedSignal, 0) << "signal " << escapedSignal << " reached the host at fault "
                                << i << ", " << kinds[i % kindCount].what;
    hostClearEvents();
    EXPECT_LE(liveHeap(), heap + kHeapSlack)
        << kHeapUnit << " in use after " << faults << " faults";
#if !defined(__SANITIZE_ADDRESS__)
    // 10,000 faults that each kept a 4 KB scratch frame and its tile would
    // hold tens of MB; a few MB of slack for the allocator and the kernel.
    // (The sanitizer's allocator holds freed blocks back on purpose, so
    // there only the count of allocated bytes above says anything.)
    EXPECT_LE(statusKb("VmRSS"), rss + 4096) << "resident kB after " << faults << " faults";
    EXPECT_LE(statusKb("VmSize"), vsize + 4096) << "address space kB after " << faults
                                                << " faults";
#else
    (void)rss, (void)vsize;
#endif
}
