// The native build's own pieces: the packed 4:2:2 conversions at every level
// against the plain form, the operators' random sequence against the C
// library's, the in-process host, and ten operators in one process keeping
// their state apart.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <thread>
#include <vector>

#include "mlt/inproc_host.h"
#include "mlt/ops.h"
#include "mlt/yuyv.h"
#include "yuv8/yuv8.h"

namespace {

std::vector<Yuv8Level> levels() {
    std::vector<Yuv8Level> v = {YUV8_SSE2};
    if (yuv8SimdLevel() == YUV8_AVX2) v.push_back(YUV8_AVX2);
    return v;
}

std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = (uint8_t)g();
    return v;
}

int strideOf(int width) { return (width + 15) & ~15; }

// A 2 x 1 and an 18 x 2 picture by hand: where each byte of Y0 U Y1 V goes,
// and the padding.
TEST(Yuyv, LayoutOfPairsGroupsAndPadding) {
    const uint8_t pair[4] = {10, 20, 30, 40};
    std::vector<uint8_t> y8((size_t)yuv8FrameSize(16, 1), 0xEE);
    fxYuyvToYuv8Plain(pair, 2, 1, y8.data(), 16);
    EXPECT_EQ(y8[0], 10);
    EXPECT_EQ(y8[1], 30);
    EXPECT_EQ(y8[16], 20);  // Cb of pair 0
    EXPECT_EQ(y8[24], 40);  // Cr of pair 0
    for (int x = 2; x < 16; x++) EXPECT_EQ(y8[x], 16) << x;
    for (int p = 1; p < 8; p++) {
        EXPECT_EQ(y8[16 + p], 128) << p;
        EXPECT_EQ(y8[24 + p], 128) << p;
    }

    // Pixel 16 of row 1 is pair 8: the second group, Cb at chroma offset 16.
    const int w = 18, stride = 32;
    std::vector<uint8_t> src = randomBytes(2 * w * 2, 3);
    std::vector<uint8_t> dst((size_t)yuv8FrameSize(stride, 2));
    fxYuyvToYuv8Plain(src.data(), w, 2, dst.data(), stride);
    const uint8_t* s = src.data() + 2 * w + 2 * 16;
    const size_t chroma = (size_t)stride * 2 + stride;
    EXPECT_EQ(dst[stride + 16], s[0]);
    EXPECT_EQ(dst[stride + 17], s[2]);
    EXPECT_EQ(dst[chroma + 16], s[1]);
    EXPECT_EQ(dst[chroma + 24], s[3]);
}

// Every level gives the plain form's bytes, both ways, on random pictures
// whose widths end at every place in a group and a pair of groups.
TEST(Yuyv, LevelsMatchThePlainForm) {
    const int widths[] = {2, 6, 14, 16, 18, 30, 32, 34, 46, 48, 50, 62, 64, 66, 98, 126, 720};
    for (Yuv8Level level : levels()) {
        for (int w : widths) {
            for (int h : {1, 3}) {
                SCOPED_TRACE(testing::Message() << "level " << level << " " << w << "x" << h);
                const int stride = strideOf(w);
                std::vector<uint8_t> src = randomBytes((size_t)2 * w * h, (unsigned)(w * 7 + h));
                const size_t size = (size_t)yuv8FrameSize(stride, h);
                std::vector<uint8_t> plain(size, 1), fast(size, 2);
                fxYuyvToYuv8Plain(src.data(), w, h, plain.data(), stride);
                fxYuyvToYuv8(level, src.data(), w, h, fast.data(), stride);
                ASSERT_EQ(plain, fast);

                // Back: only the picture's bytes are written, the same at every level.
                std::vector<uint8_t> yuv8 = randomBytes(size, (unsigned)(w + 100 * h));
                std::vector<uint8_t> outPlain(src.size() + 64, 0x5A), outFast(outPlain);
                fxYuv8ToYuyvPlain(yuv8.data(), stride, w, h, outPlain.data());
                fxYuv8ToYuyv(level, yuv8.data(), stride, w, h, outFast.data());
                ASSERT_EQ(outPlain, outFast);
                for (size_t i = src.size(); i < outFast.size(); i++) ASSERT_EQ(outFast[i], 0x5A);

                // And the round trip gives the packed picture back.
                std::vector<uint8_t> again(src.size());
                fxYuv8ToYuyv(level, fast.data(), stride, w, h, again.data());
                ASSERT_EQ(again, src);
            }
        }
    }
}

TEST(Rand, FollowsTheCLibrarySequence) {
    for (unsigned seed : {1u, 0u, 7u, 123456789u}) {
        RandSequence g;
        randSeed(&g, seed);
        srand(seed);
        for (int k = 0; k < 40000; k++) ASSERT_EQ(randNext(&g), rand()) << seed << " " << k;
    }
}

// Two YUV8 pictures of the golden kind and a render of them.
struct Pictures {
    int w, h;
    std::vector<uint8_t> a, b;
    HostImage ia, ib;
    Pictures(int width, int height, unsigned seed) : w(width), h(height) {
        a = randomBytes((size_t)yuv8FrameSize(w, h), seed);
        b = randomBytes(a.size(), seed + 1);
        ia = {a.data(), (int16_t)w, (int16_t)h, 0, 0, (int16_t)w, (int16_t)h};
        ib = ia;
        ib.data = b.data();
    }
};

std::vector<uint8_t> renderOnce(FxOperator* op, const std::vector<int>& values, unsigned seed,
                                int position, int length) {
    Pictures p(64, 48, seed);
    EXPECT_EQ(fxRender(op, values, &p.ia, &p.ib, position, length), 0) << op->name;
    return p.a;
}

std::vector<int> initialValues(const FxOperator* op) {
    std::vector<int> v;
    for (const FxParam& p : op->params) v.push_back(p.initial);
    return v;
}

TEST(Operators, TenWithTheHostsParameterNames) {
    std::vector<FxOperator*>& all = fxOperators();
    ASSERT_EQ(all.size(), 10u);
    struct Expect {
        const char* id;
        std::vector<std::string> names;
    };
    const Expect table[] = {
        {"fx.crosszoom", {}},           {"fx.megazoom", {"direction"}},
        {"fx.flyon", {"direction", "mode"}}, {"fx.puzzle", {"columns", "rows"}},
        {"fx.waves", {}},               {"fx.xtc", {"curve"}},
        {"fx.strange", {"direction"}},  {"fx.net", {}},
        {"fx.zebra", {}},               {"fx.dreamland", {"order"}},
    };
    for (const Expect& e : table) {
        FxOperator* op = fxOperatorFind(e.id);
        ASSERT_NE(op, nullptr) << e.id;
        std::vector<std::string> names;
        for (const FxParam& p : op->params) names.push_back(p.name);
        EXPECT_EQ(names, e.names) << e.id;
    }
    const FxOperator* fly = fxOperatorFind("flyonfx");
    EXPECT_EQ(fly->params[0].choices,
              (std::vector<std::string>{"Up and right", "Down and right", "Down and left",
                                        "Up and left"}));
    const FxOperator* puzzle = fxOperatorFind("fx.puzzle");
    EXPECT_EQ(puzzle->params[0].minimum, 2);
    EXPECT_EQ(puzzle->params[0].maximum, 20);
}

// The operators' records read through the shared model: the value syntax
// itself is tested in tests/test_catalog_params.cpp.
TEST(Operators, ParamParsingFollowsTheSharedSyntax) {
    const FxParam& mode = fxOperatorFind("fx.flyon")->params[1];
    const FxParam& columns = fxOperatorFind("puzzle")->params[0];
    struct Case {
        const FxParam* p;
        const char* text;
        int want;  // -1: refused
    };
    const Case cases[] = {
        {&mode, "Fly off", 1}, {&mode, "fly_off", 1}, {&mode, "1", 1},      {&mode, "2", -1},
        {&columns, "20", 20},  {&columns, "010", 10}, {&columns, "0x10", -1}, {&columns, "2.5", -1},
    };
    for (const Case& c : cases) {
        int v = -1;
        std::string why;
        const bool ok = fxParamParse(*c.p, c.text, &v, &why);
        EXPECT_EQ(ok ? v : -1, c.want) << c.text;
    }
}

// Zebra and Dreamland share the mask engine's code, each with its own cache
// keyed by the pixel count only: were their state shared, one would render
// with the other's mask. Puzzle's mask is drawn from its own random
// sequence, which nothing else moves.
TEST(Operators, StateStaysWithEachOperator) {
    FxOperator* zebra = fxOperatorFind("fx.zebra");
    FxOperator* dream = fxOperatorFind("fx.dreamland");
    FxOperator* puzzle = fxOperatorFind("fx.puzzle");
    const std::vector<uint8_t> zebraAlone = renderOnce(zebra, initialValues(zebra), 5, 9, 20);
    const std::vector<uint8_t> puzzleAlone = renderOnce(puzzle, {5, 4}, 5, 9, 20);
    fxFinish(zebra);
    fxFinish(puzzle);
    renderOnce(dream, initialValues(dream), 5, 9, 20);
    for (int k = 0; k < 5; k++) rand();
    EXPECT_EQ(renderOnce(zebra, initialValues(zebra), 5, 9, 20), zebraAlone);
    EXPECT_EQ(renderOnce(puzzle, {5, 4}, 5, 9, 20), puzzleAlone);
    // A render in the middle of a run gives what a fresh run gives.
    renderOnce(puzzle, {5, 4}, 6, 3, 20);
    EXPECT_EQ(renderOnce(puzzle, {5, 4}, 5, 9, 20), puzzleAlone);
    fxFinish(zebra);
    fxFinish(dream);
    fxFinish(puzzle);
}

// The in-process host serves only the job's pictures at the job's position;
// outside a job it lends nothing and takes nothing back.
TEST(Operators, HostServesOnlyTheJob) {
    FxOperator* cross = fxOperatorFind("fx.crosszoom");
    FxJob job;
    Pictures p(32, 16, 9);
    job.pictures[0] = &p.ia;
    job.pictures[1] = &p.ib;
    job.position = 4;
    std::lock_guard<std::mutex> hold(cross->lock);
    // Outside a job nothing is lent; inside one, only at its position.
    EXPECT_EQ(opGetField(0, 4), nullptr);
    EXPECT_EQ(opPutField(&p.ia), -1);
    EXPECT_EQ(opFreeImage(&p.ia), -1);
    fxAction(cross, OP_ACTION_BEGIN, 0, 10, &job);
    EXPECT_EQ(fxAction(cross, OP_ACTION_RENDER, 4, 10, &job), 0);
    EXPECT_EQ(job.delivered, 1);
    EXPECT_EQ(job.refused, 0);
    fxAction(cross, OP_ACTION_END, 0, 10, &job);
}

TEST(Operators, MismatchedPicturesFailAndLeaveAAsItWas) {
    FxOperator* cross = fxOperatorFind("fx.crosszoom");
    Pictures a(32, 16, 1), b(48, 16, 2);
    const std::vector<uint8_t> before = a.a;
    EXPECT_NE(fxRender(cross, {}, &a.ia, &b.ia, 3, 10), 0);
    EXPECT_EQ(a.a, before);
    EXPECT_EQ(cross->rendering.load(), 0);  // a failed render is no longer counted
    fxFinish(cross);
}

// Instances: a render that finds the operator's instances busy gets one of
// its own in a further mapping of the operators' library, and what any
// instance renders, alone or side by side with others, is what the first
// renders alone. Every operator, several positions, with the parameters
// changing between renders.
TEST(Instances, EveryInstanceRendersTheFirstOnesBytes) {
    const int length = 12;
    const int positions[] = {0, 5, 11, 3, 8};
    for (FxOperator* op : fxOperators()) {
        SCOPED_TRACE(op->name);
        std::vector<int> values = initialValues(op), other = values;
        if (!other.empty() && op->params[0].maximum > op->params[0].minimum)
            other[0] = op->params[0].maximum;
        // The reference: the first instance alone, in a run of its own.
        std::vector<std::vector<uint8_t>> want;
        for (int k = 0; k < 10; k++)
            want.push_back(renderOnce(op, k % 2 ? other : values, 40 + k, positions[k % 5],
                                      length));
        fxFinish(op);
        // With the first instance held, a render takes another.
        {
            std::lock_guard<std::mutex> hold(op->lock);
            std::vector<uint8_t> got;
            std::thread t([&] { got = renderOnce(op, values, 40, positions[0], length); });
            t.join();
            EXPECT_EQ(got, want[0]);
            EXPECT_GE(fxInstances(op).size(), 2u);
            EXPECT_GE(fxInstances(op)[1]->mapping, 1);
        }
        // Four threads at once, each through all ten renders from another
        // start; their instances are whichever is free.
        std::vector<std::vector<std::vector<uint8_t>>> got(4);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; t++)
            threads.emplace_back([&, t] {
                for (int n = 0; n < 10; n++) {
                    const int k = (n + 3 * t) % 10;
                    got[(size_t)t].push_back(renderOnce(op, k % 2 ? other : values, 40 + k,
                                                        positions[k % 5], length));
                }
            });
        for (std::thread& t : threads) t.join();
        for (int t = 0; t < 4; t++)
            for (int n = 0; n < 10; n++)
                EXPECT_EQ(got[(size_t)t][(size_t)n], want[(size_t)((n + 3 * t) % 10)])
                    << "thread " << t << " render " << n;
        // The trace's count: every render ended, never more than the threads.
        EXPECT_EQ(op->rendering.load(), 0);
        EXPECT_GE(op->mostAtOnce.load(), 1);
        EXPECT_LE(op->mostAtOnce.load(), 4);
        fxFinish(op);
    }
    // One mapping holds an instance of every operator, so the mappings stay
    // as few as the renders that overlapped.
    EXPECT_LE(fxMappingCount(), 1 + 4);
}

}  // namespace
