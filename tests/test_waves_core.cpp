// Waves through the operator core with the host picture libraries: whole
// renders, and a temporary picture that cannot be allocated.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/operator.h"
#include "effects/effects.h"
#include "tests/support/plugins.h"
#include "host/runtime/hostapi.h"
#include "tests/support/hostlib.h"
#include "tests/support/picture.h"

// Mallocs of exactly `failSize` bytes: the first `failSkip` succeed, the
// next one fails. The program is linked with -Wl,--wrap=malloc.
static size_t failSize = 0;
static int failSkip = 0;
extern "C" void* __real_malloc(size_t n);
extern "C" void* __wrap_malloc(size_t n) {
    if (failSize && n == failSize) {
        if (failSkip-- == 0) {
            failSize = 0;
            return nullptr;
        }
    }
    return __real_malloc(n);
}

namespace {

// The two inputs' pictures, lent through the host libraries.
struct Host {
    Pic pic[2];
    HostImage img[2];
} host;
LentPictures lender;

void setUp(int w, int h, int x, int y, int aw, int ah) {
    for (int n = 0; n < 2; n++) {
        host.pic[n] = Pic(w, h);
        host.pic[n].buf.resize(yuv8FrameSize(w, h));
        host.pic[n].pattern(40 + n);
        host.img[n] = {host.pic[n].buf.data(), (int16_t)w, (int16_t)h, (int16_t)x, (int16_t)y,
                       (int16_t)aw, (int16_t)ah};
    }
    lender.lendOwn(&host.img[0], &host.img[1], 7);
}

int render(int length, int position) {
    return runAction(operatorAction, OP_ACTION_RENDER, length, position);
}

int count(int kind, int input) {
    int n = 0;
    for (int k = 0; k < hostEventCount(); k++) {
        HostEvent e = hostEventAt(k);
        if (e.kind != kind) continue;
        if (kind == HOST_GET ? e.input == input : e.picture == &host.img[input]) n++;
    }
    return n;
}

TEST(WavesOperator, RendersBothInputsIntoInputZero) {
    struct { int pos; int shows; } cases[] = {{0, 0}, {100, 1}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.pos);
        setUp(64, 24, 16, 2, 32, 20);
        Pic in0 = host.pic[0], in1 = host.pic[1];
        EXPECT_EQ(7, render(100, c.pos));
        Pic& shown = c.shows ? in1 : in0;
        for (int y = 0; y < 24; y++)
            for (int x = 0; x < 64; x++) {
                bool inside = x >= 16 && x < 48 && y >= 2 && y < 22;
                ASSERT_EQ(inside ? shown.Y(x, y) : in0.Y(x, y), host.pic[0].Y(x, y)) << x << "," << y;
            }
        EXPECT_EQ(in1.buf, host.pic[1].buf);
        EXPECT_EQ(1, lender.puts);
        EXPECT_EQ(1, count(HOST_FREE, 1));
        EXPECT_EQ(0, hostLentCount());
    }
}

// Phase 2 needs a temporary picture (drawn in place, it is the only
// picture-sized block of the render); without one the render fails and
// both inputs go back released, input 0 unchanged.
TEST(WavesOperator, MiddlePhaseWithoutTemporaryPictureFails) {
    setUp(64, 24, 0, 0, 64, 24);
    Pic in0 = host.pic[0];
    failSize = (size_t)yuv8FrameSize(64, 24);
    failSkip = 0;
    EXPECT_EQ(-1, render(100, 50));
    EXPECT_EQ(0u, failSize) << "the temporary picture was not asked for";
    EXPECT_EQ(in0.buf, host.pic[0].buf);
    EXPECT_EQ(0, lender.puts);
    EXPECT_EQ(1, count(HOST_FREE, 0));
    EXPECT_EQ(1, count(HOST_FREE, 1));
    EXPECT_EQ(0, hostLentCount());
    // And with memory the same render succeeds.
    setUp(64, 24, 0, 0, 64, 24);
    EXPECT_EQ(7, render(100, 50));
    EXPECT_EQ(1, lender.puts);
    EXPECT_EQ(0, hostLentCount());
}

TEST(WavesOperator, OtherActionsAnswerZero) {
    setUp(64, 24, 0, 0, 64, 24);
    for (int code : {(int)OP_ACTION_BEGIN, (int)OP_ACTION_END, 0, 9}) {
        ActionRequest r = {};
        r.code = (uint16_t)code;
        EXPECT_EQ(0, operatorAction(&r));
    }
    EXPECT_EQ(0, hostEventCount());
}

}  // namespace
