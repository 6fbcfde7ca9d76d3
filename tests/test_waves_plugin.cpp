// The wavesfx and strangefx plug-ins loaded like the host loads them:
// renders through their two exports compared with the effects linked here
// directly, with the host's picture libraries lending the pictures.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/fxplugin.h"
#include "tests/support/hostlib.h"
#include "tests/support/plugins.h"
#include "effects/effects.h"
#include "host/runtime/hostapi.h"
#include "tests/support/picture.h"

namespace {

ExportedPlugin load(const char* name) { return loadPlugin(std::string(FX_PLUGIN_DIR) + "/" + name); }

// The function-local static loads the plug-in on the first call and hands the same one to later
// calls, so a parameter value written into it lasts from one render to the next.
ExportedPlugin& waves() {
    static ExportedPlugin p = load("wavesfx.so");
    return p;
}
ExportedPlugin& strange() {
    static ExportedPlugin p = load("strangefx.so");
    return p;
}

// The two inputs' pictures, lent through the host libraries; the sink
// answers 1.
struct Pictures {
    // The images hold raw pointers into these pictures' buffers, so a buffer must not be resized
    // or replaced while its image is lent.
    Pic pic[2];
    HostImage img[2];
} pics;
LentPictures lender;

Yuv8Region setUp(int w, int h, int x, int y, int aw, int ah) {
    for (int n = 0; n < 2; n++) {
        pics.pic[n] = Pic(w, h);
        // The resize has to come before data() is taken below, because it may move the buffer.
        pics.pic[n].buf.resize(yuv8FrameSize(w, h));
        pics.pic[n].pattern(60 + n);
        pics.img[n] = {pics.pic[n].buf.data(), (int16_t)w, (int16_t)h, (int16_t)x,
                         (int16_t)y, (int16_t)aw, (int16_t)ah};
    }
    lender.lendOwn(&pics.img[0], &pics.img[1], 1);
    return makeRegion(w, h, x, y, aw, ah);
}

int render(ExportedPlugin& p, int length, int position) {
    return runAction(p.action, OP_ACTION_RENDER, length, position);
}

// Input 0 as the render leaves it: the effect's output over the active area
// (an even-aligned, even-wide one, so whole chroma pairs), the rest as it was.
Pic expected(Pic in0, const Yuv8Region& r, const std::vector<uint8_t>& out) {
    // The effect's bytes get a picture of their own so that copyFrom can address them by column
    // and row. in0 is a by-value copy, which leaves the caller's picture alone. For the area 16,
    // 4, 64, 110 the loops cover columns 16 to 79 and rows 4 to 113.
    Pic o(in0.w, in0.h);
    o.buf = out;
    for (int y = r.y0; y < r.y_end; y++)
        for (int x = r.x0; x < r.x_end; x++) in0.copyFrom(o, x, y, x, y);
    return in0;
}

TEST(WavesPlugin, RendersLikeTheEffect) {
    ExportedPlugin& p = waves();
    ASSERT_TRUE(p.handle) << dlerror();
    ASSERT_TRUE(p.info && p.action);
    ASSERT_NE(nullptr, p.info());
    for (int pos : {0, 13, 40, 47, 50, 59, 60, 88, 100}) {
        SCOPED_TRACE(pos);
        // Set up again for each position, since a render draws into input 0's own buffer. The
        // copies below must be taken before the render to keep the untouched inputs.
        Yuv8Region r = setUp(96, 120, 16, 4, 64, 110);
        Pic in0 = pics.pic[0], in1 = pics.pic[1];
        std::vector<uint8_t> out(in0.buf.size(), 0);
        Yuv8Frame f0 = in0.frame(), f1 = in1.frame(), fo = {out.data(), 96, 120};
        ASSERT_EQ(0,
                  wavesEffect(0, 100, pos, &f0, &f1, &fo, &r, yuv8SimdLevel(), WAVES_FORM_CHEAPER));
        // The 1 is the sink's answer passed back through the plug-in.
        ASSERT_EQ(1, render(p, 100, pos));
        EXPECT_EQ(1, lender.puts);
        EXPECT_EQ(expected(in0, r, out).buf, pics.pic[0].buf);
        EXPECT_EQ(in1.buf, pics.pic[1].buf);
        EXPECT_EQ(0, hostLentCount());
    }
}

TEST(StrangePlugin, RendersLikeTheEffectInEveryDirection) {
    ExportedPlugin& p = strange();
    ASSERT_TRUE(p.handle) << dlerror();
    ASSERT_TRUE(p.info && p.action);
    ChoiceParam* dir = nullptr;
    // The entry list ends at a zero tag. The pointer found leads to the parameter the plug-in
    // itself reads, so writing its value picks the direction of the next render.
    for (const DescriptorEntry* e = p.info(); e->tag; e++)
        if (e->tag == OPE_PARAM1) dir = (ChoiceParam*)e->value;
    ASSERT_NE(nullptr, dir);
    for (int d = 0; d < 4; d++) {
        for (int pos : {0, 11, 24}) {
            SCOPED_TRACE("direction " + std::to_string(d) + " at " + std::to_string(pos));
            Yuv8Region r = setUp(96, 60, 16, 4, 64, 50);
            Pic in0 = pics.pic[0];
            std::vector<uint8_t> out(in0.buf.size(), 0);
            Yuv8Frame f0 = in0.frame(), fo = {out.data(), 96, 60};
            ASSERT_EQ(0, strangeEffect(0, 25, pos, &f0, &fo, &r, d, yuv8SimdLevel()));
            dir->value = d;
            ASSERT_EQ(1, render(p, 25, pos));
            EXPECT_EQ(1, lender.puts);
            EXPECT_EQ(expected(in0, r, out).buf, pics.pic[0].buf);
            // Exactly two host events, the first for input 0: also fetching input 1 would raise
            // the count.
            ASSERT_EQ(2, hostEventCount());
            EXPECT_EQ(0, hostEventAt(0).input);
        }
    }
    // The plug-in stays loaded, so the last direction, 3, would otherwise remain set.
    dir->value = 0;
    setUp(96, 60, 16, 4, 64, 50);
    // A length of -2 must fail with nothing reaching the sink and no picture still lent.
    EXPECT_EQ(-1, render(p, -2, 0));
    EXPECT_EQ(0, lender.puts);
    EXPECT_EQ(0, hostLentCount());
}

}  // namespace
