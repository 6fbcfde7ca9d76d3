// Test plug-ins and real plug-ins, loaded with dlopen and driven through
// their two exports with pictures from the host libraries.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "api/fxplugin.h"
#include "host/runtime/hostapi.h"
#include "tests/shell_test_operator.h"
#include "tests/support/heap.h"
#include "tests/support/hostlib.h"
#include "tests/support/maps.h"
#include "tests/support/plugins.h"

namespace {


using Plugin = ExportedPlugin;

// A failed load adds a non-fatal failure with the loader's text; the test goes on and gets a
// Plugin whose handle is null.
Plugin openPlugin(const std::string& path) {
    Plugin p = loadPlugin(path);
    if (!p.handle) ADD_FAILURE() << dlerror();
    return p;
}
// Clears the entries along with the handle, because they point into a library that may now be
// unloaded. A second close of the same Plugin finds a null handle and does nothing.
void closePlugin(Plugin* p) {
    if (p->handle) dlclose(p->handle);
    *p = Plugin();
}

std::string testPlugin(const char* variant) {
    return std::string(SHELL_TEST_DIR) + "/shelltest_" + variant + ".so";
}

using Host = LentPictures;

class ShellPlugins : public ::testing::Test {
protected:
    Host h;
    // Declared after h, whose address it takes, so it is built after h and destroyed before it.
    LentScope scope{&h};
    // The order of the last two arguments changes on the way: runAction takes the length before
    // the position.
    int act(const Plugin& p, uint16_t code, int position = 0, int length = 100) {
        return runAction(p.action, code, length, position);
    }
    // Prepares the pictures anew before each render action. A sinkResult set beforehand survives
    // this and comes back as the result; tests that leave it alone expect 5.
    int render(const Plugin& p, int position = 0, int seed = 1) {
        h.prepare(seed);
        return act(p, OP_ACTION_RENDER, position);
    }
};

void setMode(const DescriptorEntry* d, int mode) {
    ((ChoiceParam*)entryValue(d, OPE_PARAM1))->value = mode;
}

}  // namespace

TEST_F(ShellPlugins, ActionBeforeInfoIsRefusedAndTouchesNothing) {
    for (const char* v : {"forward", "guard", "reset"}) {
        Plugin p = openPlugin(testPlugin(v));
        ASSERT_TRUE(p.action && p.info) << v;
        // Nothing is mapped until info is called, so the action export has no operator to forward
        // to and answers -1 itself.
        EXPECT_EQ(act(p, OP_ACTION_BEGIN), -1) << v;
        EXPECT_EQ(render(p), -1) << v;
        EXPECT_EQ(hostEventCount(), 0) << v << ": the operator was not reached";
        // The probe is reached through the descriptor, so it can be looked at only after info. Its
        // zero counts then show that the refused calls were not kept and replayed.
        const DescriptorEntry* d = p.info();
        ASSERT_TRUE(d) << v;
        const ShellTestProbe* probe = (const ShellTestProbe*)entryValue(d, TEST_PROBE_TAG);
        EXPECT_EQ(probe->begins, 0) << v;
        EXPECT_EQ(probe->renders, 0) << v;
        closePlugin(&p);
    }
}

TEST_F(ShellPlugins, DescriptorIsRedirectedOnceAndStaysTheSame) {
    for (const char* v : {"forward", "guard", "reset"}) {
        Plugin p = openPlugin(testPlugin(v));
        const DescriptorEntry* d1 = p.info();
        ASSERT_TRUE(d1) << v;
        EXPECT_EQ(entryValue(d1, OPE_ACTION), (const void*)p.action) << v;
        EXPECT_EQ(entryValue(d1, OPE_INFO13), (const void*)1) << v << ": other entries kept";
        EXPECT_EQ(entryValue(d1, OPE_INFO0), (const void*)0) << v;
        const DescriptorEntry* d2 = p.info();
        EXPECT_EQ(d1, d2) << v;
        EXPECT_EQ(entryValue(d2, OPE_ACTION), (const void*)p.action) << v;
        // The operator's descriptor lives in the mapped data block, not in
        // the library's own image.
        Dl_info where;
        // dladdr returns 0 for an address that lies in no loaded object.
        EXPECT_EQ(dladdr(d1, &where), 0) << v;
        closePlugin(&p);
    }
}

TEST_F(ShellPlugins, ForwardPassesResultsAndBeginUntouched) {
    Plugin p = openPlugin(testPlugin("forward"));
    const DescriptorEntry* d = p.info();
    ASSERT_TRUE(d);
    const ShellTestProbe* probe = (const ShellTestProbe*)entryValue(d, TEST_PROBE_TAG);
    const int32_t* dataWord = (const int32_t*)entryValue(d, TEST_DATA_TAG);
    EXPECT_EQ(*dataWord, TEST_DATA_INITIAL);
    EXPECT_EQ(act(p, OP_ACTION_BEGIN), 0);
    EXPECT_EQ(probe->begins, 1);
    h.sinkResult = 77;
    EXPECT_EQ(render(p, 3), 77);
    EXPECT_EQ(h.handedBack, h.before[1]) << "input 1 copied into input 0's picture";
    EXPECT_EQ(hostLentCount(), 0);
    // The data word grows by one with the render and keeps this through the next begin, which is
    // how the absence of a reset shows.
    EXPECT_EQ(*dataWord, TEST_DATA_INITIAL + 1);
    EXPECT_EQ(act(p, OP_ACTION_BEGIN), 0);
    EXPECT_EQ(probe->begins, 2) << "no reset in a forwarding shell";
    EXPECT_EQ(*dataWord, TEST_DATA_INITIAL + 1);
    EXPECT_EQ(act(p, 99), 0) << "unknown codes answered by the operator";
    setMode(d, MODE_FAIL);
    EXPECT_EQ(render(p), -1);
    EXPECT_EQ(hostLentCount(), 0);
    EXPECT_EQ(act(p, OP_ACTION_END), 0);
    closePlugin(&p);
}

TEST_F(ShellPlugins, UnloadGivesBackTheBlocksAndReloadStartsFresh) {
    Plugin p = openPlugin(testPlugin("forward"));
    const DescriptorEntry* d = p.info();
    ASSERT_TRUE(d);
    EXPECT_EQ(render(p), 5);
    EXPECT_EQ(act(p, OP_ACTION_END), 0);
    ASSERT_TRUE(mapped(d));
    act(p, OP_ACTION_END);
    closePlugin(&p);
    // Only the address in d is used here; the descriptor itself can no longer be read.
    EXPECT_FALSE(mapped(d)) << "the data block is unmapped at unload";

    p = openPlugin(testPlugin("forward"));
    EXPECT_EQ(act(p, OP_ACTION_BEGIN), -1) << "nothing mapped after reload";
    d = p.info();
    ASSERT_TRUE(d);
    // The render before the unload had raised this word, so the initial value shows a new mapping
    // and not a reused one.
    EXPECT_EQ(*(const int32_t*)entryValue(d, TEST_DATA_TAG), TEST_DATA_INITIAL);
    EXPECT_EQ(render(p), 5);
    EXPECT_EQ(act(p, OP_ACTION_END), 0);
    closePlugin(&p);
}

TEST_F(ShellPlugins, NoMappingIsWritableAndExecutable) {
    // All three stay open at once, so the process map read below holds the mappings of each
    // variant.
    std::vector<Plugin> open;
    for (const char* v : {"forward", "guard", "reset"}) {
        open.push_back(openPlugin(testPlugin(v)));
        ASSERT_TRUE(open.back().info()) << v;
    }
    // The reset hands the descriptor back the operator's own action entry,
    // an address in the text block.
    const DescriptorEntry* d = open[2].info();
    EXPECT_EQ(act(open[2], OP_ACTION_BEGIN), 0);
    EXPECT_EQ(permsOf(entryValue(d, OPE_ACTION)).substr(0, 3), "r-x");
    EXPECT_EQ(permsOf(d).substr(0, 3), "rw-");
    // Under valgrind the process holds the tool's own code buffers.
    const char* preload = getenv("LD_PRELOAD");
    if (!(preload && strstr(preload, "vgpreload")))
        for (const std::string& l : mapsLines()) {
            unsigned long lo, hi;
            char perms[8] = "";
            // For a line with rw-p, perms[1] is w and perms[2] is -, which passes; rwxp fails. A
            // line that does not parse leaves perms empty and passes.
            sscanf(l.c_str(), "%lx-%lx %7s", &lo, &hi, perms);
            EXPECT_FALSE(perms[1] == 'w' && perms[2] == 'x') << l;
        }
    for (Plugin& p : open) closePlugin(&p);
}

// ---- reset at a begin action ----

TEST_F(ShellPlugins, ResetKeepsParametersAndClearsEverythingElse) {
    Plugin p = openPlugin(testPlugin("reset"));
    const DescriptorEntry* d = p.info();
    ASSERT_TRUE(d);
    ChoiceParam* mode = (ChoiceParam*)entryValue(d, OPE_PARAM1);
    RangeParam* columns = (RangeParam*)entryValue(d, OPE_PARAM2);
    RangeParam* rows = (RangeParam*)entryValue(d, OPE_PARAM3);
    WordParam* word = (WordParam*)entryValue(d, OPE_PARAM4);
    const ShellTestProbe* probe = (const ShellTestProbe*)entryValue(d, TEST_PROBE_TAG);
    const int32_t* dataWord = (const int32_t*)entryValue(d, TEST_DATA_TAG);

    // Leaves traces in the places the reset must handle: the data word, the bss counters and a
    // held block.
    EXPECT_EQ(render(p), 5);
    EXPECT_EQ(probe->holding, 1);
    EXPECT_EQ(*dataWord, TEST_DATA_INITIAL + 1);
    columns->value = 7;
    rows->value = 9;
    word->value = -4;
    mode->value = MODE_COPY;
    columns->minimum = 99;  // not a value: returns to its initial state

    // A parameter is kept by its value field only: 7, 9 and -4 survive the begin, while minimum,
    // set to 99, goes back to 2 with the rest of the data.
    EXPECT_EQ(act(p, OP_ACTION_BEGIN), 0);
    EXPECT_EQ(columns->value, 7);
    EXPECT_EQ(rows->value, 9);
    EXPECT_EQ(word->value, -4);
    EXPECT_EQ(columns->minimum, 2);
    EXPECT_EQ(*dataWord, TEST_DATA_INITIAL) << "data back to its state after mapping";
    EXPECT_EQ(probe->renders, 0) << "bss cleared";
    EXPECT_EQ(probe->ends, 0);
    EXPECT_EQ(probe->holding, 0);
    EXPECT_EQ(probe->begins, 1) << "the begin itself reached the operator after the reset";

    // The reset brings back the data block as it was right after mapping, before info redirected
    // the action entry, so the operator's own address is in the descriptor again.
    const void* ownAction = entryValue(d, OPE_ACTION);
    EXPECT_NE(ownAction, (const void*)p.action) << "the descriptor holds the operator's own entry";
    EXPECT_EQ(p.info(), d);
    EXPECT_EQ(entryValue(p.info(), OPE_ACTION), ownAction) << "not redirected again";
    EXPECT_EQ(render(p), 5) << "the export still forwards";
    EXPECT_EQ(h.handedBack, h.before[1]);
    ActionRequest other;
    memset(&other, 0, sizeof other);
    other.code = 99;
    EXPECT_EQ(((OperatorActionFn)ownAction)(&other), 0)
        << "the operator's own entry works when called directly";
    EXPECT_EQ(act(p, OP_ACTION_END), 0);
    closePlugin(&p);
}

// A piece-mask-like block held from a render to the end: a begin with no end
// before it must not lose it.
TEST_F(ShellPlugins, ResetReleasesWhatTheOperatorHolds) {
    Plugin p = openPlugin(testPlugin("reset"));
    ASSERT_TRUE(p.info());
    for (int warm = 0; warm < 5; ++warm) {
        act(p, OP_ACTION_BEGIN);
        render(p);
        act(p, OP_ACTION_END);
    }
    size_t before = heapInUse();
    for (int cycle = 0; cycle < 200; ++cycle) {
        ASSERT_EQ(act(p, OP_ACTION_BEGIN), 0);
        ASSERT_EQ(render(p), 5);
        // No end came before this begin, so the block held from the render above is either
        // released by the reset or lost.
        ASSERT_EQ(act(p, OP_ACTION_BEGIN), 0);
        ASSERT_EQ(render(p), 5);
        ASSERT_EQ(act(p, OP_ACTION_END), 0);
        hostClearEvents();
    }
    size_t after = heapInUse();
    // 12.8 MB over 200 cycles is 64 KB for each, so the limit of 1 MB lets through at most about
    // sixteen lost blocks.
    EXPECT_LT(after, before + (1u << 20)) << "200 cycles would leak 12.8 MB of held blocks";
    act(p, OP_ACTION_END);
    closePlugin(&p);
}

// A begin action reaches a forwarding or guarded operator without a reset.
TEST_F(ShellPlugins, OnlyTheResetVariantResets) {
    for (const char* v : {"forward", "guard"}) {
        Plugin p = openPlugin(testPlugin(v));
        const DescriptorEntry* d = p.info();
        ASSERT_TRUE(d);
        EXPECT_EQ(render(p), 5);
        EXPECT_EQ(act(p, OP_ACTION_BEGIN), 0);
        const ShellTestProbe* probe = (const ShellTestProbe*)entryValue(d, TEST_PROBE_TAG);
        // A reset would have cleared renders to 0; the 1 is from the render before the begin.
        EXPECT_EQ(probe->renders, 1) << v;
        EXPECT_EQ(probe->holding, 1) << v;
        EXPECT_EQ(entryValue(d, OPE_ACTION), (const void*)p.action) << v;
        act(p, OP_ACTION_END);
        closePlugin(&p);
    }
}

// ---- the fault guard ----

TEST_F(ShellPlugins, GuardTurnsFaultsIntoMinusOneAndKeepsWorking) {
    Plugin p = openPlugin(testPlugin("guard"));
    const DescriptorEntry* d = p.info();
    ASSERT_TRUE(d);
    // For the stack overflow a signal handler can run only on another stack, as the normal one is
    // used up.
    struct Case {
        int mode;
        const char* what;
    } cases[] = {
        {MODE_SEGV, "null write"},      {MODE_FPE, "division by zero"},
        {MODE_ILL, "undefined instruction"}, {MODE_TRAP, "breakpoint"},
        {MODE_STACK, "stack overflow"}, {MODE_SCRATCH_SEGV, "fault holding scratch"},
        {MODE_BAD_MEMCPY, "fault inside memcpy"},
    };
    // Three rounds in one process, so a fault that leaves something behind, such as a blocked
    // signal, shows up in a later case.
    for (int round = 0; round < 3; ++round)
        for (const Case& c : cases) {
            setMode(d, c.mode);
            EXPECT_EQ(render(p), -1) << c.what;
            EXPECT_EQ(hostLentCount(), 0) << c.what << ": fetched pictures released";
            EXPECT_EQ(hostRefusedCount(), 0) << c.what;
            setMode(d, MODE_COPY);
            h.sinkResult = 10 + c.mode;
            EXPECT_EQ(render(p, 0, c.mode), 10 + c.mode) << "after " << c.what;
            EXPECT_EQ(h.handedBack, h.before[1]) << "after " << c.what;
        }
    act(p, OP_ACTION_END);
    closePlugin(&p);
}

// Only its address matters. Returning from a real SIGSEGV runs the faulting instruction again, so
// if the guard let a fault through to this handler the test would hang instead of failing.
void otherSegvHandler(int) {}

TEST_F(ShellPlugins, GuardRestoresHandlersMaskAndAlternateStack) {
    Plugin p = openPlugin(testPlugin("guard"));
    const DescriptorEntry* d = p.info();
    ASSERT_TRUE(d);

    struct sigaction mine, saved[3];
    memset(&mine, 0, sizeof mine);
    mine.sa_handler = otherSegvHandler;
    const int sigs[3] = {SIGSEGV, SIGFPE, SIGILL};
    for (int i = 0; i < 3; ++i) sigaction(sigs[i], &mine, &saved[i]);
    sigset_t block, maskBefore, maskAfter;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    sigprocmask(SIG_BLOCK, &block, &maskBefore);
    sigprocmask(SIG_BLOCK, 0, &maskBefore);
    static char myStack[65536];
    stack_t st, stBefore, stAfter;
    memset(&st, 0, sizeof st);
    st.ss_sp = myStack;
    st.ss_size = sizeof myStack;
    sigaltstack(&st, &stBefore);
    // Reads the setting back over the older one stored by the line above, so stBefore describes
    // myStack, and that is what each render must leave in place.
    sigaltstack(0, &stBefore);

    // MODE_COPY is the render without a fault; the guard has to put everything back on that path
    // too.
    for (int mode : {MODE_SEGV, MODE_FPE, MODE_ILL, MODE_STACK, MODE_COPY}) {
        setMode(d, mode);
        render(p);
        for (int i = 0; i < 3; ++i) {
            struct sigaction now;
            sigaction(sigs[i], 0, &now);
            EXPECT_EQ((void*)now.sa_handler, (void*)otherSegvHandler) << "mode " << mode;
        }
        sigprocmask(SIG_BLOCK, 0, &maskAfter);
        EXPECT_TRUE(sigismember(&maskAfter, SIGUSR1)) << "mode " << mode;
        // The kernel blocks a signal while its handler runs, so leaving the handler by a jump
        // without restoring the mask would leave SIGSEGV blocked, and the next fault would kill
        // the process.
        EXPECT_FALSE(sigismember(&maskAfter, SIGSEGV)) << "mode " << mode;
        sigaltstack(0, &stAfter);
        EXPECT_EQ(stAfter.ss_sp, stBefore.ss_sp) << "mode " << mode;
        EXPECT_EQ(stAfter.ss_size, stBefore.ss_size) << "mode " << mode;
    }

    stack_t off;
    memset(&off, 0, sizeof off);
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, 0);
    sigprocmask(SIG_UNBLOCK, &block, 0);
    for (int i = 0; i < 3; ++i) sigaction(sigs[i], &saved[i], 0);
    act(p, OP_ACTION_END);
    closePlugin(&p);
}

// Many faulting renders: what each took is given back.
TEST_F(ShellPlugins, RepeatedFaultsDoNotPileUp) {
    Plugin p = openPlugin(testPlugin("guard"));
    const DescriptorEntry* d = p.info();
    ASSERT_TRUE(d);
    setMode(d, MODE_SCRATCH_SEGV);
    // One fault before the baseline, so that what the first one sets up for good is not counted as
    // growth.
    render(p);
    hostClearEvents();
    size_t before = heapInUse();
    for (int i = 0; i < 3000; ++i) {
        // i = 0, 3, 6 and so on divide by zero and the two between fault holding scratch, so 2000
        // of the 3000 renders would lose a block if it were not given back.
        setMode(d, i % 3 == 0 ? MODE_FPE : MODE_SCRATCH_SEGV);
        ASSERT_EQ(render(p), -1) << i;
        ASSERT_EQ(hostLentCount(), 0) << i;
        if (i % 500 == 0) {
            setMode(d, MODE_COPY);
            ASSERT_EQ(render(p), 5) << i;
        }
        hostClearEvents();
    }
    // At 256 KB a fault, eight lost blocks already reach the limit of 2 MB.
    EXPECT_LT(heapInUse(), before + (2u << 20)) << "each fault would leave 256 KB and a frame";
    act(p, OP_ACTION_END);
    closePlugin(&p);
}

// A fault in the host's own code, reached from the operator through
// opGetField, is not the operator's: it reaches the host's handler.
sigjmp_buf hostJump;
// sig_atomic_t is the type a handler may write, and volatile makes the test read it again after
// the jump.
volatile sig_atomic_t hostHandlerRan;
// Jumps out because returning would run the faulting instruction again and fault without end.
void hostSegvHandler(int) {
    hostHandlerRan = 1;
    siglongjmp(hostJump, 1);
}

TEST_F(ShellPlugins, FaultInHostCodeReachesTheHost) {
    Plugin p = openPlugin(testPlugin("guard"));
    const DescriptorEntry* d = p.info();
    ASSERT_TRUE(d);
    struct sigaction mine, saved;
    memset(&mine, 0, sizeof mine);
    mine.sa_handler = hostSegvHandler;
    sigaction(SIGSEGV, &mine, &saved);
    hostHandlerRan = 0;
    // A local changed after sigsetjmp keeps a defined value across siglongjmp only when volatile.
    // 1234 remains because the jump leaves render before it returns a value.
    volatile int result = 1234;
    // The 1 saves the signal mask, so that siglongjmp also unblocks the SIGSEGV whose handler it
    // leaves.
    if (sigsetjmp(hostJump, 1) == 0) {
        h.faultInSource = true;
        result = render(p);
    }
    h.faultInSource = false;
    EXPECT_EQ(hostHandlerRan, 1) << "the host's handler saw its own fault";
    EXPECT_EQ(result, 1234) << "the guard did not turn it into a result";
    struct sigaction now;
    sigaction(SIGSEGV, 0, &now);
    EXPECT_EQ((void*)now.sa_handler, (void*)hostSegvHandler);
    // The jump cut the render short, so the host's side of it is ended here before the next one
    // starts.
    hostEndRender();

    // The guard still works afterwards.
    setMode(d, MODE_SEGV);
    EXPECT_EQ(render(p), -1);
    setMode(d, MODE_COPY);
    EXPECT_EQ(render(p), 5);
    sigaction(SIGSEGV, &saved, 0);
    act(p, OP_ACTION_END);
    closePlugin(&p);
}

// ---- the real plug-ins ----

std::vector<std::string> goldenPlugins() { return pluginList(FX_PLUGIN_LIST); }

std::string runCommand(const std::string& cmd) {
    std::string out;
    FILE* f = popen(cmd.c_str(), "r");
    char buf[512];
    while (f && fgets(buf, sizeof buf, f)) out += buf;
    if (f) pclose(f);
    return out;
}

TEST(Plugins, ExportExactlyTheTwoEntriesAndFindTheirHostLibraries) {
    for (const std::string& name : goldenPlugins()) {
        std::string path = std::string(FX_PLUGIN_DIR) + "/" + name + ".so";
        std::string syms = runCommand("nm -D --defined-only " + path + " | awk '{print $3}' | sort");
        EXPECT_EQ(syms, "GetOperatorInfo\nOperatorAction\n") << name;
        std::string dyn = runCommand("readelf -d " + path);
        EXPECT_NE(dyn.find("RUNPATH"), std::string::npos) << name;
        EXPECT_NE(dyn.find("[$ORIGIN]"), std::string::npos) << name;
        EXPECT_NE(dyn.find("libhostfield.so"), std::string::npos) << name;
        EXPECT_NE(dyn.find("libhostimage.so"), std::string::npos) << name;
    }
}

// Each plug-in renders through its exports exactly as its operator does
// when linked as ordinary code, over parameters, active areas and positions.
TEST_F(ShellPlugins, PluginsRenderLikeTheirOperator) {
    h.width = 48;
    h.height = 32;
    struct Area {
        int x, y, w, h;
    } areas[] = {{0, 0, -1, -1}, {16, 4, 24, 21}, {3, 1, 1, 1}};
    for (const std::string& name : goldenPlugins()) {
        Plugin shell = openPlugin(std::string(FX_PLUGIN_DIR) + "/" + name + ".so");
        Plugin direct = openPlugin(std::string(FX_DIRECT_DIR) + "/" + name + "_direct.so");
        ASSERT_TRUE(shell.info && direct.info) << name;
        const DescriptorEntry* ds = shell.info();
        const DescriptorEntry* dd = direct.info();
        ASSERT_TRUE(ds && dd) << name;
        EXPECT_EQ(entryValue(ds, OPE_ACTION), (const void*)shell.action) << name;
        EXPECT_STREQ((const char*)entryValue(ds, OPE_IDSTRING),
                     (const char*)entryValue(dd, OPE_IDSTRING))
            << name;
        Plugin directPlugin;
        directPlugin.action = (OperatorActionFn)entryValue(dd, OPE_ACTION);
        for (int k = 0; k < 4; ++k)
            for (const Area& area : areas) {
                // The reset variant keeps parameter values, so setting them
                // before the begin action is what a host does.
                setParameters(ds, k);
                setParameters(dd, k);
                h.ax = area.x, h.ay = area.y, h.aw = area.w, h.ah = area.h;
                srand(7);
                int rs = act(shell, OP_ACTION_BEGIN);
                srand(7);
                EXPECT_EQ(rs, act(directPlugin, OP_ACTION_BEGIN)) << name;
                for (int position : {0, 1, 33, 50, 99, 100}) {
                    SCOPED_TRACE(testing::Message() << name << " parameters " << k << " area "
                                                    << area.x << "," << area.y << " position "
                                                    << position);
                    srand(position);
                    h.sinkResult = 3;
                    int a = render(shell, position, position);
                    std::vector<uint8_t> fromShell = h.handedBack;
                    EXPECT_EQ(hostLentCount(), 0);
                    srand(position);
                    int b = render(directPlugin, position, position);
                    EXPECT_EQ(a, b);
                    EXPECT_TRUE(a == 3 || a == -1) << "returns the host's result";
                    EXPECT_TRUE(fromShell == h.handedBack) << "pictures differ";
                    EXPECT_EQ(hostRefusedCount(), 0);
                    hostClearEvents();
                }
                EXPECT_EQ(act(shell, OP_ACTION_END), 0) << name;
                EXPECT_EQ(act(directPlugin, OP_ACTION_END), 0) << name;
            }
        closePlugin(&shell);
        closePlugin(&direct);
    }
}
