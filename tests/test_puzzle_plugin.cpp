// The puzzlefx plug-in loaded like the host loads it: renders through its
// exports against the directly linked effect, and the begin action that
// returns the operator's data to its initial state without losing the mask.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/operator.h"
#include "tests/support/heap.h"
#include "tests/support/hostlib.h"
#include "tests/support/plugins.h"
#include "effects/effects.h"
#include "host/runtime/hostapi.h"
#include "tests/test_puzzle_support.h"

namespace {

ExportedPlugin& plugin() {
    static ExportedPlugin p = loadPlugin(std::string(FX_PLUGIN_DIR) + "/puzzlefx.so");
    return p;
}

const DescriptorEntry* entry(uint32_t tag) {
    for (const DescriptorEntry* e = plugin().info(); e->tag; ++e)
        if (e->tag == tag) return e;
    return nullptr;
}
RangeParam* grid(uint32_t tag) { return (RangeParam*)entry(tag)->value; }

struct Pic {
    std::vector<uint8_t> buf;
    HostImage image;
    Yuv8Frame frame;
    Pic(int w, int h, int x, int y, int aw, int ah, uint32_t seed) : buf(yuv8FrameSize(w, h)) {
        for (uint8_t& b : buf) {
            seed = seed * 1103515245u + 12345u;
            b = (uint8_t)(seed >> 16);
        }
        image = {buf.data(), (int16_t)w, (int16_t)h, (int16_t)x, (int16_t)y, (int16_t)aw,
                 (int16_t)ah};
        frame = {buf.data(), w, h};
    }
    Pic(const Pic& o) : buf(o.buf), image(o.image), frame(o.frame) {
        image.data = frame.data = buf.data();
    }
};

LentPictures lender;
const int kSinkResult = 9;

int action(uint16_t code, int length = 0, int position = 0) {
    return runAction(plugin().action, code, length, position);
}


class PuzzlePlugin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(plugin().handle, nullptr) << dlerror();
        ASSERT_NE(plugin().action, nullptr);
        ASSERT_NE(plugin().info(), nullptr);  // maps the operator
        lender.lendOwn(nullptr, nullptr, kSinkResult);
        action(OP_ACTION_END);  // no mask held from an earlier test
    }
    void TearDown() override {
        action(OP_ACTION_END);
        hostEndRender();
        hostSetSource(nullptr, nullptr);
        hostSetSink(nullptr, nullptr);
    }
};

TEST_F(PuzzlePlugin, RendersLikeTheEffect) {
    const struct { int nc, nr, length, position; } cases[] = {
        {2, 2, 100, 40}, {3, 5, 60, 17}, {20, 20, 30, 12}, {0, 99, 10, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nc << "x" << c.nr << " p " << c.position);
        Pic in0(96, 64, 13, 6, 70, 51, 1), in1(96, 64, 13, 6, 70, 51, 2);
        Pic want = in0;
        lender.lent[0] = &in0.image;
        lender.lent[1] = &in1.image;
        grid(OPE_PARAM2)->value = c.nc;
        grid(OPE_PARAM3)->value = c.nr;
        action(OP_ACTION_END);
        srand(31);
        ASSERT_EQ(action(OP_ACTION_RENDER, c.length, c.position), kSinkResult);

        // The same render with the effect linked here, with the same draws.
        Yuv8Region region;
        regionFromImage(&region, &want.image);
        std::vector<uint8_t> scratch(want.buf.size(), 0);
        Yuv8Frame out = {scratch.data(), 96, 64};
        yuv8CopyRegion(&want.frame, &out, &region);
        puzzleRelease();
        srand(31);
        ASSERT_EQ(puzzleEffect(0, c.length, c.position, &in1.frame, &want.frame, &out, &region,
                               c.nc, c.nr, yuv8SimdLevel()),
                  0);
        copyAreaToImage(&out, &want.image);
        puzzleRelease();
        EXPECT_TRUE(in0.buf == want.buf);
    }
}

TEST_F(PuzzlePlugin, BeginKeepsTheGridAndEmptiesTheCache) {
    Pic in0(96, 48, 16, 8, 64, 32, 3), in1(96, 48, 16, 8, 64, 32, 4);
    lender.lent[0] = &in0.image;
    lender.lent[1] = &in1.image;
    const void* shellAction = dlsym(plugin().handle, "OperatorAction");
    grid(OPE_PARAM2)->value = 7;
    grid(OPE_PARAM3)->value = 9;
    // 64 x 32 in 7 x 9: 8 columns (a 1-wide strip), 11 rows (ph 3, 5 left over).
    const int draws = 11 * 7 + 10 * 8;
    srand(5);
    ASSERT_EQ(action(OP_ACTION_RENDER, 100, 1), kSinkResult);
    EXPECT_EQ(drawsSince(5), draws);
    srand(5);
    ASSERT_EQ(action(OP_ACTION_RENDER, 100, 2), kSinkResult);
    EXPECT_EQ(drawsSince(5), 0);  // the mask is kept between renders

    EXPECT_EQ(action(OP_ACTION_BEGIN), 0);
    EXPECT_EQ(grid(OPE_PARAM2)->value, 7);
    EXPECT_EQ(grid(OPE_PARAM3)->value, 9);
    // The data is back as mapped: the descriptor names the operator's own
    // action entry, and the export still forwards.
    const void* own = entry(OPE_ACTION)->value;
    EXPECT_NE(own, shellAction);
    ASSERT_NE(own, nullptr);
    ActionRequest unknown = {};
    unknown.code = 99;
    EXPECT_EQ(((OperatorActionFn)own)(&unknown), 0);
    srand(5);
    ASSERT_EQ(action(OP_ACTION_RENDER, 100, 3), kSinkResult);
    EXPECT_EQ(drawsSince(5), draws);  // a new mask after begin
}

TEST_F(PuzzlePlugin, BeginReleasesAHeldMask) {
    {
        // Under a sanitizer or valgrind the allocator keeps its own account.
        size_t before = heapInUse();
        void* volatile probe = malloc(1 << 20);
        bool counted = heapInUse() >= before + (1 << 20);
        free(probe);
        if (!counted) GTEST_SKIP() << "the allocator does not report its blocks";
    }
    // A mask of 640 x 480 bytes; a render also leaves the shell holding one
    // scratch picture for the next render of the run, until the run ends.
    Pic in0(640, 480, 0, 0, 640, 480, 5), in1(640, 480, 0, 0, 640, 480, 6);
    lender.lent[0] = &in0.image;
    lender.lent[1] = &in1.image;
    const size_t mask = 640 * 480, scratch = 2 * mask, slack = mask / 4;
    const size_t base = heapInUse();
    const struct { uint16_t code; bool held; } steps[] = {
        {OP_ACTION_BEGIN, false}, {OP_ACTION_RENDER, true}, {OP_ACTION_BEGIN, false},
        {OP_ACTION_RENDER, true}, {OP_ACTION_RENDER, true}, {OP_ACTION_END, false},
        {OP_ACTION_BEGIN, false},
    };
    int k = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << k++);
        int r = action(s.code, 20, 10);
        EXPECT_EQ(r, s.code == OP_ACTION_RENDER ? kSinkResult : 0);
        size_t used = heapInUse();
        if (s.held) {
            EXPECT_GE(used + slack, base + mask);
            EXPECT_LE(used, base + mask + scratch + slack);
        } else {
            EXPECT_LE(used, base + slack);
        }
        EXPECT_EQ(hostLentCount(), 0);
    }
}

}  // namespace

namespace {

// The shell keeps the scratch picture a render frees for the next render of
// the run, so renders do not grow the heap, and gives it back at the end.
TEST_F(PuzzlePlugin, ScratchPictureIsKeptForTheRunOnly) {
    {
        size_t before = heapInUse();
        void* volatile probe = malloc(1 << 20);
        bool counted = heapInUse() >= before + (1 << 20);
        free(probe);
        if (!counted) GTEST_SKIP() << "the allocator does not report its blocks";
    }
    // An area from an odd column over an even width: drawn through a
    // scratch picture, not in place.
    Pic in0(640, 480, 1, 0, 638, 480, 7), in1(640, 480, 0, 0, 640, 480, 8);
    lender.lent[0] = &in0.image;
    lender.lent[1] = &in1.image;
    const size_t scratch = (size_t)yuv8FrameSize(640, 480), slack = scratch / 8;
    const size_t base = heapInUse();
    ASSERT_EQ(action(OP_ACTION_BEGIN, 20), 0);
    ASSERT_EQ(action(OP_ACTION_RENDER, 20, 3), kSinkResult);
    const size_t afterFirst = heapInUse();
    EXPECT_GE(afterFirst, base + scratch);  // mask and kept scratch
    for (int p = 4; p < 20; ++p) {
        ASSERT_EQ(action(OP_ACTION_RENDER, 20, p), kSinkResult);
        // The host library's call log may grow a little; a picture may not.
        EXPECT_LE(heapInUse(), afterFirst + slack) << "position " << p;
    }
    ASSERT_EQ(action(OP_ACTION_END, 20), 0);
    EXPECT_LE(heapInUse(), base + slack);
    EXPECT_EQ(hostLentCount(), 0);
}

}  // namespace
