// The xtcfx plug-in loaded like the host loads it: renders through its
// two exports against the plain reference pixel, with the host's picture
// libraries lending the pictures.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/fxplugin.h"
#include "tests/support/hostlib.h"
#include "tests/support/plugins.h"
#include "host/runtime/hostapi.h"
#include "tests/test_xtc_ref.h"
#include "yuv8/yuv8.h"

namespace {

ExportedPlugin& plugin() {
    static ExportedPlugin p = loadPlugin(std::string(FX_PLUGIN_DIR) + "/xtcfx.so");
    return p;
}

// A host picture in YUV8 layout.
struct Pic {
    int w, h;
    std::vector<uint8_t> buf;
    HostImage image;
    Pic(int w_, int h_, int x, int y, int aw, int ah) : w(w_), h(h_), buf(yuv8FrameSize(w_, h_)) {
        image = {buf.data(), (int16_t)w, (int16_t)h, (int16_t)x, (int16_t)y, (int16_t)aw,
                 (int16_t)ah};
    }
    Pic(const Pic& o) : w(o.w), h(o.h), buf(o.buf), image(o.image) { image.data = buf.data(); }
    int cb(int x, int y) const { return yuv8CbIndex(w, h, y * w + x); }
    void put(int x, int y, Triple c) {
        buf[y * w + x] = (uint8_t)c[0];
        buf[cb(x, y)] = (uint8_t)c[1];
        buf[cb(x, y) + 8] = (uint8_t)c[2];
    }
    Triple get(int x, int y) const { return {buf[y * w + x], buf[cb(x, y)], buf[cb(x, y) + 8]}; }
};

LentPictures lender;
const int kSinkResult = 3;

ChoiceParam* curve(const ExportedPlugin& p) { return (ChoiceParam*)entryValue(p.info(), OPE_PARAM1); }

int renderWith(Pic& in1, Pic& in0, int mode, int length, int position) {
    ExportedPlugin& p = plugin();
    ChoiceParam* c = curve(p);
    if (!c) return -99;
    c->value = mode;
    lender.lendOwn(&in0.image, &in1.image, kSinkResult);
    return runAction(p.action, OP_ACTION_RENDER, length, position);
}

void scramble(Pic& p, uint32_t seed) {
    for (uint8_t& b : p.buf) {
        seed = seed * 1103515245u + 12345u;
        b = (uint8_t)(seed >> 16);
    }
}

TEST(XtcPlugin, Loads) {
    ExportedPlugin& p = plugin();
    ASSERT_NE(p.handle, nullptr) << dlerror();
    ASSERT_NE(p.info, nullptr);
    ASSERT_NE(p.action, nullptr);
    ChoiceParam* c = curve(p);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->label, 0xA1);
    EXPECT_EQ(c->value, 0);
}

// Red stays red, green stays green: input 0 alone, through both conversions.
TEST(XtcPlugin, TrueColours) {
    ASSERT_NE(plugin().handle, nullptr);
    struct Case { Triple in0, want; };
    const Case cases[] = {
        {{81, 90, 239}, {80, 90, 238}},    // red
        {{144, 53, 34}, {144, 54, 34}},    // green
        {{40, 239, 109}, {40, 238, 110}},  // blue
    };
    for (const Case& c : cases) {
        Pic in1(32, 2, 0, 0, 32, 2), in0(32, 2, 0, 0, 32, 2);
        for (int x = 0; x < 32; x++)
            for (int y = 0; y < 2; y++) {
                in1.put(x, y, {126, 128, 128});
                in0.put(x, y, c.in0);
            }
        ASSERT_EQ(renderWith(in1, in0, 0, 1000, 0), kSinkResult);
        for (int x = 0; x < 32; x++)
            for (int y = 0; y < 2; y++) ASSERT_EQ(in0.get(x, y), c.want) << x << "," << y;
    }
}

// Scrambled pictures with an inner active area at an odd column: input 0's
// buffer ends up as the reference drew it, input 1 untouched, every lent
// picture returned once.
TEST(XtcPlugin, RendersAsReference) {
    ASSERT_NE(plugin().handle, nullptr);
    struct Case { int mode, length, position, k, t; };
    const Case cases[] = {
        {0, 10, 0, 21, 42},   {1, 10, 4, 106, 255}, {2, 10, 4, 106, 213},
        {0, 10, 5, 128, 255}, {1, 10, 9, 213, 84},  {2, 10, 9, 213, 255},
        {0, 10, 9, 213, 85},  {4, 10, 9, 213, 85},
    };
    for (const Case& c : cases) {
        Pic in1(48, 6, 5, 1, 30, 4), in0(48, 6, 5, 1, 30, 4);
        scramble(in1, 11);
        scramble(in0, 12);
        const Pic keep1 = in1;
        Pic drawn = in0;
        for (int y = 1; y < 5; y++)
            for (int x = 5; x < 35; x++)
                drawn.put(x, y, refXtcPixel(in1.get(x, y), in0.get(x, y), c.k, c.t));
        // The write-back takes the area's luma, and the chroma pairs of
        // columns 5, 7, ..., 33 only: the pair of column 34 keeps input 0's.
        Pic want = in0;
        for (int y = 1; y < 5; y++)
            for (int x = 5; x < 35; x++) {
                want.buf[y * 48 + x] = drawn.buf[y * 48 + x];
                if ((x - 5) % 2 == 0) {
                    want.buf[want.cb(x, y)] = drawn.buf[drawn.cb(x, y)];
                    want.buf[want.cb(x, y) + 8] = drawn.buf[drawn.cb(x, y) + 8];
                }
            }
        ASSERT_EQ(renderWith(in1, in0, c.mode, c.length, c.position), kSinkResult);
        EXPECT_EQ(in0.buf, want.buf) << "mode " << c.mode << " at " << c.position;
        EXPECT_EQ(in1.buf, keep1.buf);
        EXPECT_EQ(lender.puts, 1);
        EXPECT_EQ(hostLentCount(), 0);
        EXPECT_EQ(hostRefusedCount(), 0);
    }
}

// A length of -2: the render fails with -1, both pictures go back released.
TEST(XtcPlugin, ZeroDivisorFails) {
    ASSERT_NE(plugin().handle, nullptr);
    Pic in1(16, 2, 0, 0, 16, 2), in0(16, 2, 0, 0, 16, 2);
    scramble(in1, 1);
    scramble(in0, 2);
    const Pic keep0 = in0;
    EXPECT_EQ(renderWith(in1, in0, 0, -2, 0), -1);
    EXPECT_EQ(lender.puts, 0);
    EXPECT_EQ(hostLentCount(), 0);
    EXPECT_EQ(hostRefusedCount(), 0);
    curve(plugin())->value = 0;
}

}  // namespace
