// netfx's operator core with Net's hooks and the engine: the mask buffer's
// lifetime over a run, and renders with and without a mask held.
#include <gtest/gtest.h>

#include "core/operator.h"
#include "tests/support/host.h"
#include "tests/support/plugins.h"
#include "tests/alpha_reference.h"
#include "effects/effects.h"
#include "yuv8/yuv8.h"

namespace {

using alphahost::heap;
using alphahost::host;

int act(uint16_t code, int length = 0, int position = 0) {
    return runAction(operatorAction, code, length, position);
}

const size_t MASK_BYTES = 64980;

class Netfx : public ::testing::Test {
protected:
    void SetUp() override {
        act(OP_ACTION_END);  // whatever an earlier test left
        alphahost::Heap& h = heap();
        h = alphahost::Heap();
        h.watch = MASK_BYTES;
        h.tracking = true;
        // 64 x 32: no block of the picture's pixel count or the scratch
        // buffer has the mask's size.
        alphahost::setPictures(64, 32, 0, 0, 64, 32, 5);
    }
    void TearDown() override {
        heap().tracking = false;
        act(OP_ACTION_END);
    }
};

TEST_F(Netfx, RunTakesAndFreesExactlyOneMaskBuffer) {
    EXPECT_EQ(0, act(OP_ACTION_BEGIN));
    EXPECT_EQ(1, heap().takenOfSize[0]);
    ASSERT_NE(nullptr, netMask);
    EXPECT_EQ(1u, heap().live.count(netMask));
    for (int p = 0; p < 3; ++p) EXPECT_EQ(7, act(OP_ACTION_RENDER, 25, p * 10));
    EXPECT_EQ(3, host().puts);
    EXPECT_EQ(3, host().frees[1]);
    EXPECT_EQ(1, heap().takenOfSize[0]);
    EXPECT_EQ(0, heap().takenOfSize[1]);
    EXPECT_EQ(0, act(OP_ACTION_END));
    EXPECT_EQ(1, heap().takenOfSize[1]);
    EXPECT_EQ(nullptr, netMask);
    // The engine's cache went too: nothing taken in the run is still held.
    EXPECT_TRUE(heap().live.empty()) << heap().live.size() << " blocks still held";
}

TEST_F(Netfx, EndWithoutBeginFreesNothing) {
    EXPECT_EQ(0, act(OP_ACTION_END));
    EXPECT_EQ(0, heap().takenOfSize[1]);
    EXPECT_EQ(nullptr, netMask);
}

TEST_F(Netfx, OtherActionsDoNothing) {
    EXPECT_EQ(0, act(0));
    EXPECT_EQ(0, act(4));
    EXPECT_EQ(0, act(0xffff));
    EXPECT_EQ(0, heap().takenOfSize[0]);
    EXPECT_EQ(0, host().gets);
}

TEST_F(Netfx, BeginTwiceHoldsOneBuffer) {
    act(OP_ACTION_BEGIN);
    uint8_t* first = netMask;
    act(OP_ACTION_BEGIN);
    EXPECT_EQ(first, netMask);
    EXPECT_EQ(1, heap().takenOfSize[0]);
    act(OP_ACTION_END);
    EXPECT_EQ(1, heap().takenOfSize[1]);
}

// Without a mask the render fails, both pictures go back to the host
// released, and input 0 keeps its pixels.
void expectFailedRender() {
    std::vector<uint8_t> before = host().pixels[0];
    int puts = host().puts, f0 = host().frees[0], f1 = host().frees[1];
    EXPECT_EQ(-1, act(OP_ACTION_RENDER, 25, 10));
    EXPECT_EQ(puts, host().puts);
    EXPECT_EQ(f0 + 1, host().frees[0]);
    EXPECT_EQ(f1 + 1, host().frees[1]);
    EXPECT_TRUE(before == host().pixels[0]);
}

TEST_F(Netfx, RenderWithoutBeginFails) {
    expectFailedRender();
    EXPECT_EQ(0, heap().takenOfSize[0]);
}

TEST_F(Netfx, FailedMaskAllocationFailsTheRunsRenders) {
    heap().failOfSize = (int)MASK_BYTES;
    EXPECT_EQ(0, act(OP_ACTION_BEGIN));
    EXPECT_EQ(nullptr, netMask);
    expectFailedRender();
    // The next run gets its mask.
    EXPECT_EQ(0, act(OP_ACTION_BEGIN));
    ASSERT_NE(nullptr, netMask);
    EXPECT_EQ(7, act(OP_ACTION_RENDER, 25, 10));
}

// zlib cannot get memory for its inflate state: the buffer holds no mask,
// so it is given back and renders fail until the next begin.
TEST_F(Netfx, FailedInflateDropsTheBuffer) {
    heap().failOthers = true;
    EXPECT_EQ(0, act(OP_ACTION_BEGIN));
    heap().failOthers = false;
    EXPECT_EQ(nullptr, netMask);
    EXPECT_EQ(1, heap().takenOfSize[0]);
    EXPECT_EQ(1, heap().takenOfSize[1]);
    expectFailedRender();
    EXPECT_EQ(0, act(OP_ACTION_BEGIN));
    ASSERT_NE(nullptr, netMask);
    EXPECT_EQ(7, act(OP_ACTION_RENDER, 25, 10));
}

TEST_F(Netfx, FailedCacheAllocationFailsOneRender) {
    act(OP_ACTION_BEGIN);
    heap().failOfSize = 64 * 32;
    expectFailedRender();
    EXPECT_EQ(7, act(OP_ACTION_RENDER, 25, 10));
}

// Through the core: only the active area changes, as the engine's rule says
// with input 1 incoming and input 0 outgoing, nothing written above the band.
TEST_F(Netfx, RenderComposesTheActiveArea) {
    const int w = 720, h = 576;
    alphahost::setPictures(w, h, 16, 8, 640, 560, 11);
    act(OP_ACTION_BEGIN);
    ASSERT_NE(nullptr, netMask);
    std::vector<uint8_t> cache = alpharef::resample(netMask, w, h);
    for (int position : {0, 9, 13, 25}) {
        std::vector<uint8_t> expected = host().pixels[0];
        alpharef::compose(cache, host().pixels[1].data(), host().pixels[0].data(),
                          expected.data(), w, h, 16, 8, 656, 568, 0, 25, position, 0, 0);
        ASSERT_EQ(7, act(OP_ACTION_RENDER, 25, position));
        ASSERT_TRUE(expected == host().pixels[0]) << "position " << position;
    }
}

}  // namespace
