// The shared render pipeline and action entry, driven through the host
// libraries with the test operator of core_test_table.cpp. Built once per
// variant: FX_TEST_INPUTS 1 or 2, FX_TEST_PREFILL 0 or 1, FX_TEST_DIRECT 0
// (through a scratch picture), 1 (straight into input 0) or 2 (as asked per
// render: in place at even positions, such as the default 4).
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "host/runtime/hostapi.h"
#include "tests/core_test_table.h"
#include "tests/support/hostlib.h"
#include "tests/support/layout.h"

// Every malloc and free of the core and the YUV8 library goes through these
// (the link wraps both), so a test can count allocations, see what is left
// behind, and make an allocation fail.
namespace alloc {
bool tracking, failNext;
int calls;
std::vector<size_t> sizes;
void* live[64];
int liveCount;
}  // namespace alloc

extern "C" void* __real_malloc(size_t n);
extern "C" void __real_free(void* p);

extern "C" void* __wrap_malloc(size_t n) {
    if (!alloc::tracking) return __real_malloc(n);
    alloc::calls++;
    alloc::sizes.push_back(n);
    if (alloc::failNext) {
        alloc::failNext = false;
        return nullptr;
    }
    void* p = __real_malloc(n);
    if (p && alloc::liveCount < 64) alloc::live[alloc::liveCount++] = p;
    return p;
}

extern "C" void __wrap_free(void* p) {
    for (int k = 0; k < alloc::liveCount; k++) {
        if (alloc::live[k] == p) {
            alloc::live[k] = alloc::live[--alloc::liveCount];
            break;
        }
    }
    __real_free(p);
}

namespace {

const bool twoInputs = FX_TEST_INPUTS == 2;
const bool direct = FX_TEST_DIRECT != 0;  // at the default position

struct Picture {
    HostImage img;
    std::vector<uint8_t> buf;
};

// A picture w x h with active area (x, y, aw, ah) and a recognisable fill.
// `bytes` overrides the buffer size for pictures whose fields are bad.
Picture makePicture(int w, int h, int x, int y, int aw, int ah, int seed, int bytes = -1) {
    Picture p;
    int n = bytes >= 0 ? bytes : yuv8FrameSize(w, h);
    p.buf.resize(n > 0 ? n : 1);
    for (size_t k = 0; k < p.buf.size(); k++) p.buf[k] = (uint8_t)(k * 13 + seed * 71 + 5);
    p.img = HostImage{p.buf.data(), (int16_t)w, (int16_t)h, (int16_t)x,
                      (int16_t)y, (int16_t)aw, (int16_t)ah};
    return p;
}

// The host program: the fixture lends its own pictures (lent[], null for a
// missing input); the sink only answers.
LentPictures host;

// The host calls so far, as "get0:0 get1:1 free1 put0": the input asked for
// and the picture given (by input number, or "null"), then releases and
// hand-backs by picture.
std::string hostCalls() {
    std::string s;
    for (int k = 0; k < hostEventCount(); k++) {
        HostEvent e = hostEventAt(k);
        std::string pic = "?";
        if (!e.picture) pic = "null";
        for (int i = 0; i < 2; i++)
            if (host.lent[i] && e.picture == host.lent[i]) pic = std::to_string(i);
        if (!s.empty()) s += ' ';
        if (e.kind == HOST_GET) s += "get" + std::to_string(e.input) + ":" + pic;
        if (e.kind == HOST_FREE) s += "free" + pic;
        if (e.kind == HOST_PUT) s += "put" + pic;
        if (e.refused) s += "(refused)";
    }
    return s;
}

// Index of the first byte where two buffers differ, -1 when equal; keeps
// failure messages short.
int firstDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return -2;
    for (size_t k = 0; k < a.size(); k++)
        if (a[k] != b[k]) return (int)k;
    return -1;
}

const char* successCalls() { return twoInputs ? "get0:0 get1:1 free1 put0" : "get0:0 put0"; }
const char* failedCalls() { return twoInputs ? "get0:0 get1:1 free1 free0" : "get0:0 free0"; }

// The picture the write-back must leave: `before` with the active area's
// luma and the chroma pairs of columns x, x+2, ... taken from `out`.
std::vector<uint8_t> expectedWriteBack(const std::vector<uint8_t>& before,
                                       const std::vector<uint8_t>& out, const HostImage& p) {
    std::vector<uint8_t> e = before;
    const int w = p.width, h = p.height;
    for (int r = p.y; r < p.y + p.h; r++) {
        for (int c = p.x; c < p.x + p.w; c++) e[r * w + c] = out[r * w + c];
        for (int c = p.x; c < p.x + p.w; c += 2) {
            int u = r * w + c;
            int cb = cbAt(w, h, u);
            e[cb] = out[cb];
            e[cb + 8] = out[cb + 8];
        }
    }
    return e;
}

class Core : public ::testing::Test {
protected:
    Picture in0 = makePicture(48, 6, 3, 1, 29, 4, 1);
    Picture in1 = makePicture(48, 6, 0, 0, 48, 6, 2);

    void SetUp() override {
        host.lent[0] = &in0.img;
        host.lent[1] = twoInputs ? &in1.img : nullptr;
        host.sinkResult = 0;
        host.keepHandedBack = false;
        hostSetSource(lentSource, &host);
        hostSetSink(lentSink, &host);
        hostEndRender();
        hostClearEvents();
        testOperator = TestOperator{};
        testChoice.value = 0;
        testRange.value = 2;
        alloc::calls = 0;
        alloc::sizes.clear();
        alloc::liveCount = 0;
        alloc::failNext = false;
    }
    void TearDown() override {
        EXPECT_EQ(hostEndRender(), 0) << "a picture was still lent";
        EXPECT_EQ(hostRefusedCount(), 0) << "a return was refused: " << hostCalls();
        EXPECT_EQ(alloc::liveCount, 0) << "an allocation was left behind";
        hostSetSource(nullptr, nullptr);
        hostSetSink(nullptr, nullptr);
    }

    int action(int code, int length = 10, int position = 4) {
        ActionRequest req{};
        req.code = (uint16_t)code;
        req.length = length;
        req.position = position;
        // The host calls the value of OPE_ACTION, not the function by name.
        int (*entry)(const ActionRequest*) = nullptr;
        for (const DescriptorEntry* e = GetOperatorInfo(); e->tag; e++)
            if (e->tag == OPE_ACTION) entry = (int (*)(const ActionRequest*))e->value;
        alloc::tracking = true;
        int r = entry(&req);
        alloc::tracking = false;
        return r;
    }
    int render(int length = 10, int position = 4) { return action(OP_ACTION_RENDER, length, position); }
};

TEST_F(Core, DescriptorIsStaticAndPointsAtTheRecords) {
    const DescriptorEntry* d = GetOperatorInfo();
    EXPECT_EQ(GetOperatorInfo(), d);
    const uint32_t tags[] = {OPE_INFO0, OPE_INFO1, OPE_PARAM1, OPE_PARAM2,
                             OPE_ACTION, OPE_IDSTRING, OPE_INFO13, 0};
    for (int k = 0; k < 8; k++) EXPECT_EQ(d[k].tag, tags[k]) << k;
    EXPECT_EQ(d[2].value, &testChoice);
    EXPECT_EQ(d[3].value, &testRange);
    EXPECT_EQ(d[4].value, (const void*)operatorAction);
    EXPECT_EQ(hostEventCount(), 0);
}

// Codes other than render reach at most the begin and end hooks and never
// the host.
TEST_F(Core, OtherCodesGiveZeroWithoutHostCalls) {
    struct Case {
        int code, begins, ends;
    };
    const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {4, 0, 0}, {0xFFFF, 0, 0},
                          {0x0103, 0, 0}, {0x0300, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        testOperator = TestOperator{};
        EXPECT_EQ(action(c.code), 0);
        EXPECT_EQ(hostEventCount(), 0);
        EXPECT_EQ(alloc::calls, 0);
        EXPECT_TRUE(testOperator.calls.empty());
        EXPECT_EQ(testOperator.begins, c.begins);
        EXPECT_EQ(testOperator.ends, c.ends);
    }
}

// The result of opPutField is the action's result, whatever it is.
TEST_F(Core, SuccessReleasesThenHandsBackAndReturnsTheSinkResult) {
    const int sinkResults[] = {0, 1, 7, -1, -2, INT_MAX, INT_MIN};
    for (int s : sinkResults) {
        SCOPED_TRACE(s);
        hostClearEvents();
        testOperator.calls.clear();
        alloc::calls = 0;
        alloc::sizes.clear();
        host.sinkResult = s;
        EXPECT_EQ(render(), s);
        EXPECT_EQ(hostCalls(), successCalls());
        ASSERT_EQ(testOperator.calls.size(), 1u);
        // The effect ran after every fetch and before any return.
        EXPECT_EQ(testOperator.calls[0].hostEventsBefore, FX_TEST_INPUTS);
        EXPECT_EQ(testOperator.calls[0].lentDuring, FX_TEST_INPUTS);
        // One scratch picture of input 0's size, or none when drawing directly.
        if (direct)
            EXPECT_TRUE(alloc::sizes.empty());
        else
            EXPECT_EQ(alloc::sizes, std::vector<size_t>{(size_t)yuv8FrameSize(48, 6)});
        EXPECT_EQ(alloc::liveCount, 0);
    }
}

// The output is a scratch picture of input 0's size, or input 0's own
// buffer when the effect draws directly; no allocation then.
TEST_F(Core, EffectSeesFramesOfTheInputsAndTheirOutput) {
    ASSERT_EQ(render(), 0);
    ASSERT_EQ(testOperator.calls.size(), 1u);
    const EffectCall& c = testOperator.calls[0];
    EXPECT_EQ(c.in0.data, in0.buf.data());
    EXPECT_EQ(c.in0.width, 48);
    EXPECT_EQ(c.in0.height, 6);
    EXPECT_EQ(c.hasIn1, twoInputs);
    if (twoInputs) {
        EXPECT_EQ(c.in1.data, in1.buf.data());
        EXPECT_EQ(c.in1.width, 48);
        EXPECT_EQ(c.in1.height, 6);
    }
    if (direct) {
        EXPECT_EQ(c.out.data, in0.buf.data());
        EXPECT_EQ(alloc::calls, 0);
    } else {
        EXPECT_NE(c.out.data, in0.buf.data());
        EXPECT_EQ(alloc::calls, 1);
    }
    EXPECT_NE(c.out.data, in1.buf.data());
    EXPECT_EQ(c.out.width, 48);
    EXPECT_EQ(c.out.height, 6);
    const int region[12] = {3, 1, 29, 4, 32, 5, 3, 16, 1, 1, 19, 2};
    const int* got = &c.region.x0;
    for (int k = 0; k < 12; k++) EXPECT_EQ(got[k], region[k]) << "region field " << k;
}

TEST_F(Core, OutputIsWrittenIntoTheAreaOfInput0Only) {
    std::vector<uint8_t> before0 = in0.buf, before1 = in1.buf;
    ASSERT_EQ(render(), 0);
    ASSERT_EQ(testOperator.calls.size(), 1u);
    EXPECT_EQ(
        firstDiff(in0.buf, expectedWriteBack(before0, testOperator.calls[0].outAtExit, in0.img)),
        -1);
    for (int i : {1 * 48 + 3, 2 * 48 + 17, 4 * 48 + 31}) {
        uint8_t color[3];
        testPaintColor(i, color);
        EXPECT_EQ(in0.buf[i], color[0]) << i;
    }
    EXPECT_EQ(in0.buf[1 * 48 + 2], before0[1 * 48 + 2]);
    EXPECT_EQ(in0.buf[1 * 48 + 32], before0[1 * 48 + 32]);
    EXPECT_EQ(firstDiff(in1.buf, before1), -1);
}

TEST_F(Core, NullInput0MakesNoOtherHostCall) {
    host.lent[0] = nullptr;
    EXPECT_EQ(render(), -1);
    EXPECT_EQ(hostCalls(), "get0:null");
    EXPECT_TRUE(testOperator.calls.empty());
    EXPECT_EQ(alloc::calls, 0);
}

#if FX_TEST_INPUTS == 2
TEST_F(Core, NullInput1ReleasesInput0Once) {
    std::vector<uint8_t> before = in0.buf;
    host.lent[1] = nullptr;
    EXPECT_EQ(render(), -1);
    EXPECT_EQ(hostCalls(), "get0:0 get1:null free0");
    EXPECT_TRUE(testOperator.calls.empty());
    EXPECT_EQ(alloc::calls, 0);
    EXPECT_EQ(firstDiff(in0.buf, before), -1);
}
#endif

#if FX_TEST_INPUTS == 1
TEST_F(Core, SingleInputFetchesOnlyInput0) {
    host.lent[1] = &in1.img;  // there, but must not be asked for
    EXPECT_EQ(render(), 0);
    EXPECT_EQ(hostCalls(), "get0:0 put0");
}
#endif

#if FX_TEST_DIRECT == 0
TEST_F(Core, AllocationFailureReleasesEverythingAndWritesNothing) {
    std::vector<uint8_t> before = in0.buf;
    alloc::failNext = true;
    host.sinkResult = 99;
    EXPECT_EQ(render(), -1);
    EXPECT_EQ(hostCalls(), failedCalls());
    EXPECT_EQ(alloc::calls, 1);
    EXPECT_TRUE(testOperator.calls.empty());
    EXPECT_EQ(firstDiff(in0.buf, before), -1);
}
#endif

#if FX_TEST_DIRECT != 0
// From an odd column over an even width the write-back leaves out the pair
// of the area's last column, so such an area is drawn through a scratch
// picture: that pair of input 0 keeps its bytes although the effect wrote
// it. Areas from an odd column over an odd width are drawn in place.
TEST_F(Core, OddAreaOfEvenWidthGoesThroughScratch) {
    struct Case {
        int x, aw;
        bool scratch;
    };
    const Case cases[] = {{3, 28, true}, {1, 2, true}, {3, 29, false}, {4, 28, false},
                          {0, 48, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.x) + "+" + std::to_string(k.aw));
        in0 = makePicture(48, 6, k.x, 1, k.aw, 4, 1);
        host.lent[0] = &in0.img;
        hostClearEvents();
        testOperator = TestOperator{};
        alloc::calls = 0;
        std::vector<uint8_t> before = in0.buf;
        ASSERT_EQ(render(), 0);
        ASSERT_EQ(testOperator.calls.size(), 1u);
        const EffectCall& c = testOperator.calls[0];
        EXPECT_EQ(c.out.data != in0.buf.data(), k.scratch);
        EXPECT_EQ(alloc::calls, k.scratch ? 1 : 0);
        EXPECT_EQ(firstDiff(in0.buf, expectedWriteBack(before, c.outAtExit, in0.img)), -1);
        if (k.scratch) {
            for (int r = 1; r < 5; r++) {
                int cb = cbAt(48, 6, r * 48 + k.x + k.aw - 1);
                EXPECT_EQ(in0.buf[cb], before[cb]) << r;
                EXPECT_EQ(in0.buf[cb + 8], before[cb + 8]) << r;
            }
        }
    }
}
#endif

#if FX_TEST_DIRECT == 2
// The operator is asked at every render, with the request's length and
// position: odd positions go through a scratch picture here.
TEST_F(Core, InPlaceIsAskedAtEveryRender) {
    std::vector<uint8_t> before = in0.buf;
    for (int position : {3, 4, 7, 0}) {
        SCOPED_TRACE(position);
        hostClearEvents();
        testOperator = TestOperator{};
        alloc::calls = 0;
        before = in0.buf;
        ASSERT_EQ(render(10, position), 0);
        ASSERT_EQ(testOperator.calls.size(), 1u);
        const EffectCall& c = testOperator.calls[0];
        const bool scratch = position & 1;
        EXPECT_EQ(c.out.data != in0.buf.data(), scratch);
        EXPECT_EQ(alloc::calls, scratch ? 1 : 0);
        EXPECT_EQ(firstDiff(in0.buf, expectedWriteBack(before, c.outAtExit, in0.img)), -1);
    }
}
#endif

// A failing effect may leave the scratch area unwritten, so its output is
// not written back: input 0 keeps its pixels and is released, never handed
// back.
TEST_F(Core, EffectFailureLeavesInputZeroAndReleasesBoth) {
    for (int result : {1, -1, 2, INT_MIN}) {
        SCOPED_TRACE(result);
        hostClearEvents();
        testOperator = TestOperator{};
        testOperator.effectResult = result;
        host.sinkResult = 99;
        in0 = makePicture(48, 6, 3, 1, 29, 4, 1);
        host.lent[0] = &in0.img;
        std::vector<uint8_t> before = in0.buf;
        EXPECT_EQ(render(), -1);
        EXPECT_EQ(hostCalls(), failedCalls());
        ASSERT_EQ(testOperator.calls.size(), 1u);
        EXPECT_EQ(firstDiff(in0.buf, before), -1);
        EXPECT_EQ(alloc::liveCount, 0);
    }
}

// Pictures the pipeline cannot work on safely are refused before anything
// is allocated or written; every fetched picture is released.
TEST_F(Core, BadPicturesAreRefusedAndReleased) {
    struct Case {
        const char* name;
        int w, h, x, y, aw, ah;       // input 0
        int w1, h1;                   // input 1
    };
    const Case cases[] = {
        {"input 1 narrower", 48, 6, 0, 0, 48, 6, 32, 6},
        {"input 1 wider", 48, 6, 0, 0, 16, 6, 64, 6},
        {"input 1 shorter", 48, 6, 0, 0, 48, 6, 48, 5},
        {"input 1 taller", 48, 6, 0, 0, 48, 2, 48, 7},
        {"area past the right edge", 48, 6, 40, 0, 9, 6, 48, 6},
        {"area past the bottom", 48, 6, 0, 3, 48, 4, 48, 6},
        {"area far outside", 48, 6, 100, 100, 4, 4, 48, 6},
        {"negative area x", 48, 6, -1, 0, 8, 6, 48, 6},
        {"negative area y", 48, 6, 0, -2, 8, 2, 48, 6},
        {"negative area width", 48, 6, 8, 0, -4, 6, 48, 6},
        {"negative area height", 48, 6, 0, 4, 8, -1, 48, 6},
        {"negative width", -48, 6, 0, 0, 0, 0, -48, 6},
        {"negative height", 48, -6, 0, 0, 0, 0, 48, -6},
        {"width not a multiple of 16", 40, 6, 0, 0, 40, 6, 40, 6},
        {"width 8", 8, 2, 0, 0, 8, 2, 8, 2},
        {"width 17", 17, 2, 0, 0, 17, 2, 17, 2},
    };
    for (const Case& c : cases) {
        if (!twoInputs && (c.w1 != c.w || c.h1 != c.h)) continue;
        SCOPED_TRACE(c.name);
        Picture p0 = makePicture(c.w, c.h, c.x, c.y, c.aw, c.ah, 3, 4096);
        Picture p1 = makePicture(c.w1, c.h1, 0, 0, c.w1, c.h1, 4, 4096);
        std::vector<uint8_t> before0 = p0.buf, before1 = p1.buf;
        host.lent[0] = &p0.img;
        host.lent[1] = twoInputs ? &p1.img : nullptr;
        host.sinkResult = 5;
        hostClearEvents();
        testOperator = TestOperator{};
        alloc::calls = 0;
        EXPECT_EQ(render(), -1);
        EXPECT_EQ(hostCalls(), failedCalls());
        EXPECT_EQ(alloc::calls, 0);
        EXPECT_TRUE(testOperator.calls.empty());
        EXPECT_EQ(firstDiff(p0.buf, before0), -1);
        EXPECT_EQ(firstDiff(p1.buf, before1), -1);
        EXPECT_EQ(hostLentCount(), 0);
    }
    host.lent[0] = &in0.img;
    host.lent[1] = twoInputs ? &in1.img : nullptr;
}

// Edge pictures that are sound must still render.
TEST_F(Core, SoundEdgePicturesRender) {
    struct Case {
        const char* name;
        int w, h, x, y, aw, ah;
    };
    const Case cases[] = {
        {"empty area", 48, 6, 5, 2, 0, 0},
        {"area is the whole picture", 48, 6, 0, 0, 48, 6},
        {"one pixel in the last corner", 48, 6, 47, 5, 1, 1},
        {"zero-height picture", 16, 0, 0, 0, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p0 = makePicture(c.w, c.h, c.x, c.y, c.aw, c.ah, 5);
        Picture p1 = makePicture(c.w, c.h, 0, 0, c.w, c.h, 6);
        std::vector<uint8_t> before = p0.buf;
        host.lent[0] = &p0.img;
        host.lent[1] = twoInputs ? &p1.img : nullptr;
        hostClearEvents();
        testOperator = TestOperator{};
        EXPECT_EQ(render(), 0);
        EXPECT_EQ(hostCalls(), successCalls());
        ASSERT_EQ(testOperator.calls.size(), 1u);
        EXPECT_EQ(
            firstDiff(p0.buf, expectedWriteBack(before, testOperator.calls[0].outAtExit, p0.img)),
            -1);
    }
    host.lent[0] = &in0.img;
    host.lent[1] = twoInputs ? &in1.img : nullptr;
}

TEST_F(Core, ParameterChangesReachTheNextRender) {
    ChoiceParam* choice = nullptr;
    RangeParam* range = nullptr;
    for (const DescriptorEntry* e = GetOperatorInfo(); e->tag; e++) {
        if (e->tag == OPE_PARAM1) choice = (ChoiceParam*)e->value;
        if (e->tag == OPE_PARAM2) range = (RangeParam*)e->value;
    }
    ASSERT_TRUE(choice && range);
    struct Step {
        int choice, range;
    };
    const Step steps[] = {{0, 2}, {2, 20}, {1, 7}, {1, 7}, {0, 3}};
    for (size_t k = 0; k < sizeof steps / sizeof steps[0]; k++) {
        if (k) {  // the first render sees the initial values
            choice->value = steps[k].choice;
            range->value = steps[k].range;
        }
        ASSERT_EQ(render(), 0);
        ASSERT_EQ(testOperator.calls.size(), k + 1);
        EXPECT_EQ(testOperator.calls[k].choice, steps[k].choice) << k;
        EXPECT_EQ(testOperator.calls[k].range, steps[k].range) << k;
    }
}

// start is always 0; length and position pass through untouched, and the
// position is the one every picture is fetched at.
TEST_F(Core, EffectGetsStartZeroAndTheRequestUnchanged) {
    struct Case {
        int length, position;
    };
    const Case cases[] = {{10, 4}, {0, 0}, {-1, 3}, {-100000, -7}, {1, 1}, {INT_MAX, INT_MIN},
                          {INT_MIN, INT_MAX}, {25, 26}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + "," + std::to_string(c.position));
        hostClearEvents();
        testOperator = TestOperator{};
        ASSERT_EQ(render(c.length, c.position), 0);
        ASSERT_EQ(testOperator.calls.size(), 1u);
        EXPECT_EQ(testOperator.calls[0].start, 0);
        EXPECT_EQ(testOperator.calls[0].end, c.length);
        EXPECT_EQ(testOperator.calls[0].position, c.position);
        for (int k = 0; k < FX_TEST_INPUTS; k++) {
            EXPECT_EQ(hostEventAt(k).kind, HOST_GET);
            EXPECT_EQ(hostEventAt(k).position, c.position);
        }
    }
}

#if FX_TEST_PREFILL == 1
// With prefill the output's area starts as input 0's: luma of the area and
// the chroma pair of every area pixel.
TEST_F(Core, PrefillCopiesInput0IntoTheOutputArea) {
    testOperator.paint = false;
    std::vector<uint8_t> before = in0.buf;
    ASSERT_EQ(render(), 0);
    ASSERT_EQ(testOperator.calls.size(), 1u);
    const std::vector<uint8_t>& out = testOperator.calls[0].outAtEntry;
    const HostImage& p = in0.img;
    for (int r = p.y; r < p.y + p.h; r++)
        for (int c = p.x; c < p.x + p.w; c++) {
            int i = r * p.width + c;
            int cb = yuv8CbIndex(p.width, p.height, i);
            EXPECT_EQ(out[i], before[i]) << i;
            EXPECT_EQ(out[cb], before[cb]) << i;
            EXPECT_EQ(out[cb + 8], before[cb + 8]) << i;
        }
    // An effect that draws nothing leaves input 0 exactly as it was.
    EXPECT_EQ(firstDiff(in0.buf, before), -1);
}
#endif

TEST_F(Core, RendersRepeatWithoutLeaks) {
    for (int k = 0; k < 5; k++) {
        ASSERT_EQ(render(10, k), 0);
        EXPECT_EQ(hostLentCount(), 0);
        EXPECT_EQ(alloc::liveCount, 0);
    }
    EXPECT_EQ(testOperator.calls.size(), 5u);
}

}  // namespace
