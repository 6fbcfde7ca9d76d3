// Four threads driving one plug-in at once. A plug-in takes one action at a
// time: every call either renders, exactly as a lone caller would have, or
// is refused with -1 while another thread's action runs. Nothing crashes and
// no picture comes back wrong.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/operator.h"
#include "host/runtime/hostapi.h"
#include "tests/support/hostlib.h"
#include "tests/support/plugins.h"

namespace {

enum { kWidth = 96, kHeight = 64, kLength = 8, kThreads = 4, kRendersPerThread = 24 };

// Each thread's own two pictures and what its renders handed back; the
// libraries' source and sink pass each call on to the calling thread's.
struct Caller : LentPictures {
    Caller() {
        width = kWidth;
        height = kHeight;
        sinkResult = 0;
    }
};
thread_local Caller* caller;

HostImage* sourceFn(void*, int input, int position) {
    return caller ? lentSource(caller, input, position) : nullptr;
}
int sinkFn(void*, HostImage* p) { return lentSink(caller, p); }

int act(OperatorActionFn action, uint16_t code, int position) {
    return runAction(action, code, kLength, position);
}

TEST(PluginThreads, FourThreadsGetRendersOrRefusalsNeverCrashes) {
    std::vector<std::string> names = pluginList(FX_PLUGIN_LIST);
    ASSERT_FALSE(names.empty());
    hostSetSource(sourceFn, nullptr);
    hostSetSink(sinkFn, nullptr);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ExportedPlugin p = loadPlugin(std::string(FX_PLUGIN_DIR) + "/" + name + ".so");
        ASSERT_TRUE(p.info && p.action) << dlerror();

        // The first GetOperatorInfo maps the object: all four ask at once.
        std::vector<const DescriptorEntry*> seen(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { seen[t] = p.info(); });
        for (std::thread& t : threads) t.join();
        threads.clear();
        for (int t = 0; t < kThreads; ++t) ASSERT_TRUE(seen[t]) << "thread " << t;
        for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);

        // What a lone caller gets at each position of one run.
        Caller lone;
        caller = &lone;
        ASSERT_EQ(act(p.action, OP_ACTION_BEGIN, 0), 0);
        std::vector<std::vector<uint8_t>> expected(kLength);
        for (int k = 0; k < kLength; ++k) {
            lone.prepare(k);
            ASSERT_EQ(act(p.action, OP_ACTION_RENDER, k), 0) << "position " << k;
            expected[k] = lone.handedBack;
        }
        caller = nullptr;

        std::atomic<int> rendered{0}, refused{0}, wrong{0}, odd{0};
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                Caller mine;
                caller = &mine;
                for (int i = 0; i < kRendersPerThread; ++i) {
                    int k = (t + i) % kLength;
                    mine.prepare(k);
                    int before = mine.puts;
                    int r = act(p.action, OP_ACTION_RENDER, k);
                    if (r == -1 && mine.puts == before) {
                        ++refused;
                    } else if (r == 0 && mine.puts == before + 1) {
                        ++rendered;
                        if (mine.handedBack != expected[k]) ++wrong;
                    } else {
                        ++odd;
                    }
                }
                caller = nullptr;
            });
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(odd.load(), 0) << "results other than a render or -1";
        EXPECT_EQ(wrong.load(), 0) << "renders that differ from a lone caller's";
        EXPECT_GT(rendered.load(), 0);
        EXPECT_EQ(rendered + refused, kThreads * kRendersPerThread);
        EXPECT_EQ(hostLentCount(), 0);

        caller = &lone;
        EXPECT_EQ(act(p.action, OP_ACTION_END, 0), 0);
        // Once the others are done, a single caller is served again (a new
        // run: puzzlefx lays out new pieces, so only the hand-back counts).
        EXPECT_EQ(act(p.action, OP_ACTION_BEGIN, 0), 0);
        lone.prepare(0);
        int puts = lone.puts;
        EXPECT_EQ(act(p.action, OP_ACTION_RENDER, 0), 0);
        EXPECT_EQ(lone.puts, puts + 1);
        EXPECT_EQ(act(p.action, OP_ACTION_END, 0), 0);
        caller = nullptr;
        hostClearEvents();
        dlclose(p.handle);
    }
    hostSetSource(nullptr, nullptr);
    hostSetSink(nullptr, nullptr);
}

}  // namespace
