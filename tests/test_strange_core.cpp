// Strange through the operator core with the host picture libraries: the
// one input it fetches, its direction record, and a length it cannot use.
#include <gtest/gtest.h>

#include <string>

#include "core/operator.h"
#include "effects/effects.h"
#include "tests/support/plugins.h"
#include "host/runtime/hostapi.h"
#include "tests/support/hostlib.h"
#include "tests/support/picture.h"

namespace {

// The one input's picture, lent through the host libraries.
struct Host {
    Pic pic;
    HostImage img;
} host;
LentPictures lender;

void setUp(int w, int h, int x, int y, int aw, int ah) {
    host.pic = Pic(w, h);
    host.pic.buf.resize(yuv8FrameSize(w, h));
    host.pic.pattern(50);
    host.img = {host.pic.buf.data(), (int16_t)w, (int16_t)h, (int16_t)x, (int16_t)y, (int16_t)aw,
                (int16_t)ah};
    lender.lendOwn(&host.img, nullptr, 3);
}

ChoiceParam* direction() { return (ChoiceParam*)entryValue(GetOperatorInfo(), OPE_PARAM1); }

int render(int length, int position) {
    return runAction(operatorAction, OP_ACTION_RENDER, length, position);
}

TEST(StrangeOperator, DescriptorHasOneInputAndTheDirectionChoice) {
    const void* info1 = (const void*)99;
    const char* id = nullptr;
    for (const DescriptorEntry* e = GetOperatorInfo(); e->tag; e++) {
        if (e->tag == OPE_INFO1) info1 = e->value;
        if (e->tag == OPE_IDSTRING) id = (const char*)e->value;
    }
    EXPECT_EQ((const void*)1, info1);
    EXPECT_STREQ("$Id: strange.cpp,v 1.3 2001/03/22 12:28:25 fxteam Exp $", id);
    ChoiceParam* p = direction();
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(PARAM_CHOICE, p->type);
    EXPECT_EQ(0x8D, p->label);
    EXPECT_EQ(1u, p->style);
    EXPECT_EQ(0, p->value);
    const uint32_t want[] = {1, 3, 5, 7, 0};
    for (int k = 0; k < 5; k++) EXPECT_EQ(want[k], p->choices[k]) << k;
}

// Only input 0 is fetched; the wipe lands in its own buffer, inside the
// active area only. Direction 3 at the last position of 25 smears column
// 55 of the area over columns 0..55.
TEST(StrangeOperator, RendersFromInputZeroAlone) {
    setUp(736, 580, 16, 2, 720, 576);
    Pic in = host.pic;
    direction()->value = 3;
    EXPECT_EQ(3, render(25, 24));
    direction()->value = 0;
    ASSERT_EQ(1, hostEventCount() - 1);
    HostEvent get = hostEventAt(0);
    EXPECT_EQ(HOST_GET, get.kind);
    EXPECT_EQ(0, get.input);
    EXPECT_EQ(24, get.position);
    EXPECT_EQ(HOST_PUT, hostEventAt(1).kind);
    EXPECT_EQ(1, lender.puts);
    for (int y = 0; y < 580; y += 7)
        for (int x = 0; x < 736; x++) {
            bool inside = x >= 16 && x < 736 && y >= 2 && y < 578;
            int sx = inside && x - 16 <= 55 ? 16 + 55 : x;
            ASSERT_EQ(in.Y(sx, y), host.pic.Y(x, y)) << x << "," << y;
        }
}

TEST(StrangeOperator, LengthMinusTwoFailsAndReleasesTheInput) {
    setUp(64, 24, 0, 0, 64, 24);
    EXPECT_EQ(-1, render(-2, 0));
    EXPECT_EQ(0, lender.puts);
    ASSERT_EQ(2, hostEventCount());
    EXPECT_EQ(HOST_FREE, hostEventAt(1).kind);
    EXPECT_EQ(&host.img, hostEventAt(1).picture);
    EXPECT_EQ(0, hostLentCount());
}

}  // namespace
