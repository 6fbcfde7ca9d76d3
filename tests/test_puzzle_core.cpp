// Puzzle through the operator core and the host picture libraries: the
// descriptor's two grid records, whole renders, and the mask's lifetime
// across begin, render and end actions.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <vector>

#include "core/operator.h"
#include "effects/effects.h"
#include "host/runtime/hostapi.h"
#include "tests/support/hostlib.h"
#include "tests/support/plugins.h"
#include "tests/test_puzzle_support.h"

namespace {

const int kPutResult = 17;

// The two inputs' pictures, lent through the host libraries by `lender`,
// and the releases the libraries report.
struct Host {
    HostImage pic[2];
    std::vector<uint8_t> buf[2];
    int releases = 0;
};

void released(void* ctx, HostImage*) { ((Host*)ctx)->releases++; }

RangeParam* gridParam(uint32_t tag) { return (RangeParam*)entryValue(GetOperatorInfo(), tag); }

int action(uint16_t code, int length = 0, int position = 0) {
    return runAction(operatorAction, code, length, position);
}

class PuzzleOperator : public ::testing::Test {
protected:
    Host h;
    LentPictures lender;

    // Both inputs w x h with the active area (x, y, aw, ah); input 0's bytes
    // below 0x80, input 1's above.
    void setPictures(int w, int ht, int x, int y, int aw, int ah) {
        for (int n = 0; n < 2; ++n) {
            h.buf[n].resize(yuv8FrameSize(w, ht));
            for (size_t k = 0; k < h.buf[n].size(); ++k)
                h.buf[n][k] = (uint8_t)(((k * 29u + n * 7u) & 0x7f) | (n ? 0x80 : 0));
            h.pic[n] = {h.buf[n].data(), (int16_t)w, (int16_t)ht, (int16_t)x,
                        (int16_t)y,      (int16_t)aw, (int16_t)ah};
        }
    }
    // Whether area pixel (x, y) of the handed-back input 0 shows input 0.
    bool showsInput0(int x, int y) const {
        const HostImage& p = h.pic[0];
        return h.buf[0][(p.y + y) * p.width + p.x + x] < 0x80;
    }
    void SetUp() override {
        lender.lendOwn(&h.pic[0], &h.pic[1], kPutResult);
        hostSetRelease(released, &h);
        gridParam(OPE_PARAM2)->value = 2;
        gridParam(OPE_PARAM3)->value = 2;
        puzzleRelease();
        setPictures(96, 48, 16, 8, 64, 32);
    }
    void TearDown() override {
        allocstub::failAt = -1;
        puzzleRelease();
        hostEndRender();
        hostSetSource(nullptr, nullptr);
        hostSetSink(nullptr, nullptr);
        hostSetRelease(nullptr, nullptr);
    }
};

TEST_F(PuzzleOperator, DescriptorHoldsTheTwoGridRecords) {
    const struct { uint32_t tag; uint16_t label, label2; } records[] = {
        {OPE_PARAM2, 0x209, 0x20A}, {OPE_PARAM3, 0x20B, 0x20C}};
    for (const auto& r : records) {
        RangeParam* p = gridParam(r.tag);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->type, PARAM_RANGE);
        EXPECT_EQ(p->label, r.label);
        EXPECT_EQ(p->label2, r.label2);
        EXPECT_EQ(p->minimum, 2);
        EXPECT_EQ(p->maximum, 20);
    }
    EXPECT_EQ(gridParam(OPE_PARAM1), nullptr);
    EXPECT_STREQ((const char*)gridParam(OPE_IDSTRING), puzzleId);
}

TEST_F(PuzzleOperator, RenderComposesIntoInputZerosArea) {
    const std::vector<uint8_t> before = h.buf[0];
    ASSERT_EQ(action(OP_ACTION_RENDER, 100, 30), kPutResult);  // T 180
    EXPECT_EQ(lender.puts, 1);
    EXPECT_EQ(h.releases, 1);
    EXPECT_EQ(hostLentCount(), 0);
    EXPECT_TRUE(showsInput0(1, 1));     // rank 0
    EXPECT_FALSE(showsInput0(62, 1));   // rank 255
    EXPECT_TRUE(showsInput0(1, 30));    // rank 135
    EXPECT_FALSE(showsInput0(62, 30));  // rank 191
    // Luma outside the area is untouched.
    const HostImage& p = h.pic[0];
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            bool inside = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
            if (!inside) {
                ASSERT_EQ(h.buf[0][y * p.width + x], before[y * p.width + x]);
            }
        }
}

TEST_F(PuzzleOperator, RenderReadsTheGridRecords) {
    const struct { int nc, nr, wantC, wantR; } cases[] = {{7, 9, 7, 9}, {0, 25, 2, 20}};
    for (const auto& c : cases) {
        gridParam(OPE_PARAM2)->value = c.nc;
        gridParam(OPE_PARAM3)->value = c.nr;
        ASSERT_EQ(action(OP_ACTION_RENDER, 100, 10), kPutResult);
        EXPECT_EQ(puzzleCache.columns, c.wantC);
        EXPECT_EQ(puzzleCache.rows, c.wantR);
        EXPECT_EQ(puzzleCache.pixelCount, 64 * 32);
    }
}

TEST_F(PuzzleOperator, MaskLivesFromRenderToEnd) {
    // The host may send begin twice without an end between; only end frees.
    const int live = allocstub::live;
    srand(12);
    EXPECT_EQ(action(OP_ACTION_BEGIN), 0);
    EXPECT_EQ(action(OP_ACTION_RENDER, 50, 0), kPutResult);
    uint8_t* mask = puzzleCache.mask;
    EXPECT_NE(mask, nullptr);
    EXPECT_EQ(allocstub::live, live + 1);
    EXPECT_EQ(action(OP_ACTION_BEGIN), 0);
    EXPECT_EQ(action(OP_ACTION_RENDER, 50, 1), kPutResult);
    EXPECT_EQ(puzzleCache.mask, mask);
    EXPECT_EQ(drawsSince(12), 4);  // one build only
    EXPECT_EQ(action(OP_ACTION_END), 0);
    EXPECT_EQ(puzzleCache.mask, nullptr);
    EXPECT_EQ(puzzleCache.columns, -1);
    EXPECT_EQ(allocstub::live, live);
    EXPECT_EQ(hostLentCount(), 0);
    // A render after end, without a begin, builds again; end, end is harmless.
    srand(13);
    EXPECT_EQ(action(OP_ACTION_RENDER, 50, 2), kPutResult);
    EXPECT_EQ(drawsSince(13), 4);
    EXPECT_EQ(action(OP_ACTION_END), 0);
    EXPECT_EQ(action(OP_ACTION_END), 0);
    EXPECT_EQ(allocstub::live, live);
}

TEST_F(PuzzleOperator, MaskAllocationFailureFailsTheRender) {
    const std::vector<uint8_t> before = h.buf[0];
    const int live = allocstub::live;
    // The mask fails (after the scratch picture, where there is one).
    allocstub::failAt = operatorTraits.direct ? 0 : 1;
    EXPECT_EQ(action(OP_ACTION_RENDER, 100, 10), -1);
    EXPECT_EQ(lender.puts, 0);
    EXPECT_EQ(h.releases, 2);
    EXPECT_EQ(hostLentCount(), 0);
    EXPECT_EQ(puzzleCache.mask, nullptr);
    EXPECT_EQ(allocstub::live, live);
    EXPECT_TRUE(h.buf[0] == before);
    EXPECT_EQ(action(OP_ACTION_RENDER, 100, 10), kPutResult);
    EXPECT_NE(puzzleCache.mask, nullptr);
}

}  // namespace
