// XTC through the operator core: its descriptor and choice record, and whole
// renders against a stand-in host.
#include <gtest/gtest.h>

#include <vector>

#include "core/operator.h"
#include "effects/effects.h"
#include "tests/support/plugins.h"
#include "tests/test_xtc_ref.h"

namespace {

// The stand-in host: two pictures of the same size, and a record of the calls.
struct Host {
    // Index 0 is input 0, which also receives the result; each picture's data points into the buf
    // of the same index.
    HostImage pic[2];
    std::vector<uint8_t> buf[2];
    int gets = 0, puts = 0, frees = 0;
    // No test here renders at -99, so a match with the requested position shows that opGetField
    // ran.
    int lastPosition = -99;
    HostImage* put = nullptr;
} host;

// Differs from 0 and from the failure value -1, so a render returning it has passed opPutField's
// result back.
const int kPutResult = 5;

void setPictures(int w, int h, int x, int y, int aw, int ah, Triple c1, Triple c0) {
    // Resets the counters and drops the old buffers; the data pointers set below hold until the
    // next call does this again.
    host = Host();
    for (int n = 0; n < 2; n++) {
        host.buf[n].assign(yuv8FrameSize(w, h), 0);
        Yuv8Frame f = {host.buf[n].data(), w, h};
        uint8_t c[3] = {(uint8_t)(n ? c1[0] : c0[0]), (uint8_t)(n ? c1[1] : c0[1]),
                        (uint8_t)(n ? c1[2] : c0[2])};
        for (int i = 0; i < w * h; i++) yuv8PutPixel(&f, i, c);
        host.pic[n] = {host.buf[n].data(), (int16_t)w, (int16_t)h, (int16_t)x, (int16_t)y,
                       (int16_t)aw, (int16_t)ah};
    }
}

Triple pixelOf(int n, int x, int y) {
    Yuv8Frame f = {host.buf[n].data(), host.pic[n].width, host.pic[n].height};
    uint8_t c[3];
    yuv8GetPixel(&f, y * f.width + x, c);
    return {c[0], c[1], c[2]};
}

// A value written through this pointer stays set for later renders, so the tests that change it
// put 0 back.
ChoiceParam* curveParam() { return (ChoiceParam*)entryValue(GetOperatorInfo(), OPE_PARAM1); }

int render(int length, int position) {
    return runAction(operatorAction, OP_ACTION_RENDER, length, position);
}

const Triple kRed = {81, 90, 239}, kGreen = {144, 53, 34}, kBlack = {16, 128, 128},
             kWhite = {235, 128, 128};

TEST(XtcOperator, DescriptorAndChoice) {
    const DescriptorEntry* d = GetOperatorInfo();
    const char* id = nullptr;
    // The list ends at the entry whose tag is zero.
    for (const DescriptorEntry* e = d; e->tag; e++)
        if (e->tag == OPE_IDSTRING) id = (const char*)e->value;
    ASSERT_NE(id, nullptr);
    EXPECT_STREQ(id, xtcId);
    ChoiceParam* p = curveParam();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, PARAM_CHOICE);
    EXPECT_EQ(p->label, 0xA1);
    EXPECT_EQ(p->style, 0u);
    EXPECT_EQ(p->value, 0);
    ASSERT_NE(p->choices, nullptr);
    EXPECT_EQ(p->choices[0], 0xA2u);
    EXPECT_EQ(p->choices[1], 0xA3u);
    EXPECT_EQ(p->choices[2], 0xA4u);
    EXPECT_EQ(p->choices[3], 0u);
}

// The host's choice reaches the effect; the inputs are not swapped (input 1
// carries weight k); red stays red; only input 0's active area changes.
TEST(XtcOperator, RenderWritesActiveArea) {
    struct Case { int mode, length, position; Triple in1, in0, want; };
    // Black and white at position 5 of 10: k = 128 and T = 255 fold black to 255 and white to 0,
    // the mix is 255 * 128 / 256 = 127, and that converts to luma 125. Mode 9 has no curve and
    // expects mode 0's weights.
    const Case cases[] = {
        {0, 1000, 0, kGreen, kRed, {80, 90, 238}},
        {0, 10, 5, kBlack, kWhite, {125, 128, 128}},
        {1, 10, 0, kRed, kGreen, refXtcPixel(kRed, kGreen, 21, 255)},
        {2, 10, 4, kRed, kGreen, refXtcPixel(kRed, kGreen, 106, 213)},
        {0, 10, 9, kRed, kGreen, refXtcPixel(kRed, kGreen, 213, 85)},
        {9, 10, 9, kRed, kGreen, refXtcPixel(kRed, kGreen, 213, 85)},
    };
    ChoiceParam* p = curveParam();
    ASSERT_NE(p, nullptr);
    for (const Case& c : cases) {
        p->value = c.mode;
        // The even start column and even width keep each chroma pair wholly inside or outside the
        // area, so outside pixels can be compared in full.
        setPictures(32, 4, 4, 1, 20, 2, c.in1, c.in0);
        ASSERT_EQ(render(c.length, c.position), kPutResult);
        EXPECT_EQ(host.puts, 1);
        EXPECT_EQ(host.put, &host.pic[0]);
        // Input 0 leaves through opPutField, so one release remains; a failed render makes two.
        EXPECT_EQ(host.frees, 1);
        EXPECT_EQ(host.lastPosition, c.position);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 32; x++) {
                bool inside = x >= 4 && x < 24 && y >= 1 && y < 3;
                ASSERT_EQ(pixelOf(0, x, y), inside ? c.want : c.in0)
                    << "mode " << c.mode << " pixel " << x << "," << y;
                ASSERT_EQ(pixelOf(1, x, y), c.in1);
            }
    }
    p->value = 0;
}

// A length of -2 gives the effect no quotient: the render fails with -1 and
// both pictures are released, none handed back.
TEST(XtcOperator, ZeroDivisorRenderFails) {
    ChoiceParam* p = curveParam();
    ASSERT_NE(p, nullptr);
    for (int mode = 0; mode < 3; mode++) {
        p->value = mode;
        setPictures(16, 2, 0, 0, 16, 2, kRed, kGreen);
        // The quotient is (position + 1) / (length + 2), so -2 makes the divisor zero.
        EXPECT_EQ(render(-2, 0), -1);
        EXPECT_EQ(host.puts, 0);
        EXPECT_EQ(host.frees, 2);
    }
    p->value = 0;
}

}  // namespace

extern "C" {
// Lends the host's own record, not a copy, so the tests can read the result from host.buf[0]
// afterwards.
HostImage* opGetField(int input, int position) {
    host.gets++;
    host.lastPosition = position;
    return input == 0 || input == 1 ? &host.pic[input] : nullptr;
}
int opPutField(HostImage* picture) {
    host.puts++;
    host.put = picture;
    return kPutResult;
}
// Only counts: the host keeps the buffers, and pixelOf still reads them after the render.
int opFreeImage(HostImage* picture) {
    host.frees++;
    return 0;
}
}
