// One render through the operator core and the host libraries for the
// plug-in this file is built for (AREA_PLUGIN 1: cross zoom,
// 2: mega zoom, 3: fly on): the effect sees the right inputs in the right
// order with the current parameters, and a failing effect gives -1 with
// both inputs released.
#include "core/operator.h"
#include "effects/effects.h"
#include "tests/support/plugins.h"
#include "host/runtime/hostapi.h"
#include "tests/support/hostlib.h"
#include "tests/test_area_support.h"

namespace {

// The two inputs' pictures, lent through the host libraries.
struct HostSide {
    // These point into the buffers below, so they are set again after each fill.
    HostImage pictures[2];
    Picture buffers[2];
};
// Shared by the tests in this file. A successful render leaves its result in buffer 0, so each
// case calls setUp again first.
HostSide host;
LentPictures lender;

// Patterns 20 and 21 tell the two inputs apart, so swapped inputs show up in the result. The 5 is
// the answer a successful render is expected to pass back.
void setUp(int w, int h, int x, int y, int aw, int ah) {
    for (int k = 0; k < 2; k++) {
        fillPattern(host.buffers[k], w, h, 20 + k);
        host.pictures[k] = {host.buffers[k].bytes.data(), (int16_t)w, (int16_t)h,
                            (int16_t)x,  (int16_t)y, (int16_t)aw, (int16_t)ah};
    }
    lender.lendOwn(&host.pictures[0], &host.pictures[1], 5);
}

// The callers take null to mean that this plug-in has no such parameter.
ChoiceParam* param(uint32_t tag) { return (ChoiceParam*)entryValue(GetOperatorInfo(), tag); }

// Calls the effect directly as the reference for the render, with input 1 ahead of input 0. Cross
// zoom ignores a and b, Mega zoom takes only a, and Fly on takes both.
int effect(int length, int position, const Yuv8Frame* f0, const Yuv8Frame* f1, Yuv8Frame* out,
           const Yuv8Region* r, int a, int b) {
#if AREA_PLUGIN == 1
    return crosszoomEffect(0, length, position, f1, f0, out, r, yuv8SimdLevel());
#elif AREA_PLUGIN == 2
    return megazoomEffect(0, length, position, f1, f0, out, r, a, yuv8SimdLevel());
#else
    return flyonEffect(0, length, position, f1, f0, out, r, a, b, yuv8SimdLevel());
#endif
}

int render(int length, int position) {
    return runAction(operatorAction, OP_ACTION_RENDER, length, position);
}

TEST(AreaCore, RenderMatchesTheEffect) {
    const struct {
        int length, position, a, b;
    } cases[] = {{10, 0, 0, 0}, {10, 4, 1, 0}, {10, 7, 3, 1}, {9, 9, 1, 1}, {20, 15, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "length=" << c.length << " p=" << c.position);
        // The area starts at an odd column and has an odd width, with margins on every side.
        setUp(64, 40, 3, 2, 45, 31);
        if (ChoiceParam* p = param(OPE_PARAM1)) p->value = c.a;
        if (ChoiceParam* p = param(OPE_PARAM2)) p->value = c.b;

        Picture out;
        fillBytes(out, 64, 40, 0);
        Yuv8Region r = makeRegion(64, 40, 3, 2, 45, 31);
        // Has to come before the render, which overwrites buffer 0 with its result.
        ASSERT_EQ(0, effect(c.length, c.position, &host.buffers[0].frame, &host.buffers[1].frame,
                            &out.frame, &r, c.a, c.b));

        EXPECT_EQ(5, render(c.length, c.position));
        EXPECT_EQ(1, lender.puts);
        EXPECT_EQ(0, hostLentCount());
        EXPECT_EQ(0, hostRefusedCount());
        EXPECT_TRUE(areaEqual(host.buffers[0].frame, out.frame, r));
    }
    // The parameters outlive the test, so they go back to 0 for the tests that follow.
    if (ChoiceParam* p = param(OPE_PARAM1)) p->value = 0;
    if (ChoiceParam* p = param(OPE_PARAM2)) p->value = 0;
}

TEST(AreaCore, ZeroDivisorGivesMinusOneAndReleasesBoth) {
    for (int position : {0, 3}) {
        setUp(48, 32, 0, 0, 48, 32);
        // The effects divide by length + 2, as in (position + 1) / (length + 2), so -2 makes the
        // divisor 0 at either position.
        EXPECT_EQ(-1, render(-2, position));
        EXPECT_EQ(0, lender.puts);
        EXPECT_EQ(0, hostLentCount());
        EXPECT_EQ(0, hostRefusedCount());
        int frees = 0;
        // Adds 1 for each release event. Two are expected on both passes, one per input, so the
        // event log has to start afresh each time.
        for (int k = 0; k < hostEventCount(); k++) frees += hostEventAt(k).kind == HOST_FREE;
        EXPECT_EQ(2, frees);
    }
}

TEST(AreaCore, OtherActionsAnswerZero) {
    for (int code : {(int)OP_ACTION_BEGIN, (int)OP_ACTION_END, 0, 9}) {
        // Only the code is filled in, so these actions must answer without a length, a position or
        // pictures.
        ActionRequest q = {};
        q.code = (uint16_t)code;
        EXPECT_EQ(0, operatorAction(&q)) << code;
    }
}

}  // namespace
