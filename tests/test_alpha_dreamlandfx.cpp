// dreamlandfx's operator core with the engine: the choice parameter is the
// reverse flag, read at every render, and changing it does not rebuild the
// cache.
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

ChoiceParam* orderParam() {
    for (const DescriptorEntry* e = operatorDescriptor; e->tag; ++e)
        if (e->tag == OPE_PARAM1) return (ChoiceParam*)e->value;
    return 0;
}

TEST(Dreamlandfx, ChoiceReversesTheOrderWithoutRebuildingTheCache) {
    ChoiceParam* order = orderParam();
    ASSERT_NE(nullptr, order);
    const int w = 352, h = 288;
    alphahost::setPictures(w, h, 0, 0, w, h, 3);
    act(OP_ACTION_END);
    heap() = alphahost::Heap();
    heap().watch = (size_t)w * h;  // the cache's size
    heap().tracking = true;
    std::vector<uint8_t> cache = alpharef::resample(dreamlandMask, w, h);
    struct Step {
        int value, position;
    } steps[] = {{0, 0}, {0, 12}, {1, 12}, {1, 0}, {2, 12}, {0, 25}, {1, 25}};
    act(OP_ACTION_BEGIN);
    for (const Step& s : steps) {
        order->value = s.value;
        std::vector<uint8_t> expected = host().pixels[0];
        alpharef::compose(cache, host().pixels[1].data(), host().pixels[0].data(),
                          expected.data(), w, h, 0, 0, w, h, 0, 25, s.position, s.value != 0, 1);
        ASSERT_EQ(7, act(OP_ACTION_RENDER, 25, s.position));
        ASSERT_TRUE(expected == host().pixels[0]) << "value " << s.value << " position " << s.position;
    }
    EXPECT_EQ(1, heap().takenOfSize[0]);
    EXPECT_EQ(0, act(OP_ACTION_END));
    EXPECT_EQ(1, heap().takenOfSize[1]);
    EXPECT_TRUE(heap().live.empty());
    heap().tracking = false;
    order->value = 0;
}

// Reversed at position 0 the outgoing picture is copied everywhere except
// where the mask is 255, which mixes; in the normal order at the end the
// same pixels mix and everything else is incoming.
TEST(Dreamlandfx, OnlyTheBrightestPixelsMixAtTheEnds) {
    ChoiceParam* order = orderParam();
    ASSERT_NE(nullptr, order);
    const int w = 720, h = 576;
    std::vector<uint8_t> cache = alpharef::resample(dreamlandMask, w, h);
    struct Case {
        int value, position;
        int other;  // input shown where the mask is below 255
    } cases[] = {{1, 0, 0}, {0, 25, 1}};
    for (const Case& c : cases) {
        alphahost::setPictures(w, h, 0, 0, w, h, 8);
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < w * h; ++i) host().pixels[k][i] = k ? 200 : 50;
        order->value = c.value;
        ASSERT_EQ(7, act(OP_ACTION_RENDER, 25, c.position));
        int mixed = 0;
        for (int i = 0; i < w * h; ++i) {
            int want = cache[i] == 255 ? 125 : c.other ? 200 : 50;
            ASSERT_EQ(want, host().pixels[0][i]) << i;
            mixed += want == 125;
        }
        EXPECT_GT(mixed, 0);
    }
    order->value = 0;
    act(OP_ACTION_END);
}

}  // namespace
