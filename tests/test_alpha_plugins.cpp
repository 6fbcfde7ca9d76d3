// The three mask plug-ins loaded by dlopen and driven through their
// exports: every handed-back picture must equal the plain rule applied with
// the committed mask file, so the embedding, the packing and inflating of
// Net's mask and the engine inside the object are checked together.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "api/fxplugin.h"
#include "host/runtime/hostapi.h"
#include "tests/alpha_reference.h"
#include "tests/support/hostlib.h"
#include "tests/support/plugins.h"

namespace {


// Reads the whole file a byte at a time. A file that can't be opened gives an empty vector, which
// the caller's size check against alpharef::MN turns into a test failure.
std::vector<uint8_t> readMask(const char* name) {
    std::vector<uint8_t> d;
    FILE* f = fopen((std::string(FX_MASK_DIR) + "/" + name).c_str(), "rb");
    if (!f) return d;
    // An int, so that EOF stays distinct from the byte 255.
    int c;
    while ((c = fgetc(f)) != EOF) d.push_back((uint8_t)c);
    fclose(f);
    return d;
}

// Each image's data pointer leads into the pixels vector of the same index, so the image has to be
// set again whenever that vector may have moved. Picture 0 is both an input and the place where
// the finished render arrives.
struct Pictures {
    HostImage image[2];
    std::vector<uint8_t> pixels[2];
};

// Length and position default to 0 for the begin and end actions, whose calls here pass neither.
int act(OperatorActionFn fn, uint16_t code, int length = 0, int position = 0) {
    return runAction(fn, code, length, position);
}

// writeSecond goes to the reference rule only, never to the plug-in, so it must agree with what
// the plug-in has built in. hasChoice says whether the descriptor must hold an OPE_PARAM1 entry;
// if so, choices 0 and 1 are both rendered.
struct GoldenPlugin {
    const char* name;
    const char* mask;
    int writeSecond;
    bool hasChoice;
};
// Test output names the plug-in; printed as raw bytes the record's
// padding would be read uninitialised.
void PrintTo(const GoldenPlugin& d, std::ostream* os) { *os << d.name; }

class AlphaPlugins : public ::testing::TestWithParam<GoldenPlugin> {};

TEST_P(AlphaPlugins, RendersFollowTheRuleWithTheCommittedMask) {
    const GoldenPlugin& d = GetParam();
    std::vector<uint8_t> mask = readMask(d.mask);
    ASSERT_EQ((size_t)alpharef::MN, mask.size());
    // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a render, and
    // RTLD_LOCAL keeps the plug-ins' equally named exports apart.
    void* lib = dlopen((std::string(FX_PLUGIN_DIR) + "/" + d.name + ".so").c_str(),
                       RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();
    OperatorInfoFn info = (OperatorInfoFn)dlsym(lib, "GetOperatorInfo");
    OperatorActionFn action = (OperatorActionFn)dlsym(lib, "OperatorAction");
    ASSERT_TRUE(info && action);
    const DescriptorEntry* desc = info();
    ASSERT_NE(nullptr, desc);
    ChoiceParam* order = 0;
    // The descriptor ends at the entry whose tag is 0. The pointer found leads to the plug-in's
    // own parameter, so a value stored through it steers the renders that follow.
    for (const DescriptorEntry* e = desc; e->tag; ++e)
        if (e->tag == OPE_PARAM1) order = (ChoiceParam*)e->value;
    EXPECT_EQ(d.hasChoice, order != 0);

    Pictures pics;
    LentPictures lender;
    lender.lendOwn(&pics.image[0], &pics.image[1], 0);
    struct Run {
        int w, h, x, y, aw, ah;
        // By the band formula of test_alpha_rows.cpp, 255 / length, a length of 25 gives a band of
        // 10, while 300 gives 0 and so no mixed pixels. The second area ends at 336 x 278, leaving
        // margins on all four sides of the 352 x 288 picture.
        int length;
    } runs[] = {{720, 576, 0, 0, 720, 576, 25}, {352, 288, 16, 8, 320, 270, 300}};
    unsigned seed = 21;
    for (const Run& run : runs) {
        std::vector<uint8_t> cache = alpharef::resample(mask.data(), run.w, run.h);
        // Each picture size gets its own begin and end, so the plug-in has to fit its mask to the
        // new size in the second run.
        ASSERT_EQ(0, act(action, OP_ACTION_BEGIN));
        for (int choice = 0; choice < (d.hasChoice ? 2 : 1); ++choice) {
            if (order) order->value = choice;
            // For length 25 these are 0, 8, 12 and 25, which covers both ends of the transition.
            for (int position : {0, run.length / 3, run.length / 2, run.length}) {
                for (int k = 0; k < 2; ++k) {
                    // Two bytes per pixel. Both pictures are filled anew for each render, since
                    // the one before has overwritten picture 0.
                    pics.pixels[k].resize((size_t)2 * run.w * run.h);
                    for (auto& b : pics.pixels[k]) b = (uint8_t)(rand_r(&seed) & 255);
                    pics.image[k] = HostImage{pics.pixels[k].data(), (int16_t)run.w,
                                              (int16_t)run.h, (int16_t)run.x, (int16_t)run.y,
                                              (int16_t)run.aw, (int16_t)run.ah};
                }
                // Copied before the render writes over picture 0. Starting from the first picture
                // also gives the bytes outside the area their expected values.
                std::vector<uint8_t> expected = pics.pixels[0];
                alpharef::compose(cache, pics.pixels[1].data(), pics.pixels[0].data(),
                                  expected.data(), run.w, run.h, run.x, run.y, run.x + run.aw,
                                  run.y + run.ah, 0, run.length, position, choice, d.writeSecond);
                ASSERT_EQ(0, act(action, OP_ACTION_RENDER, run.length, position));
                EXPECT_EQ(0, hostEndRender());
                // The whole buffer is compared, so a write into the margins fails as well.
                ASSERT_TRUE(expected == pics.pixels[0])
                    << d.name << " " << run.w << "x" << run.h << " choice " << choice
                    << " position " << position;
            }
        }
        ASSERT_EQ(0, act(action, OP_ACTION_END));
    }
    if (order) order->value = 0;
    // The lender and the pictures are locals, so the host lets go of them before the test returns.
    hostSetSource(0, 0);
    hostSetSink(0, 0);
    dlclose(lib);
}

// netfx holds no mask outside a run: a render without a begin fails and
// hands nothing back.
TEST(AlphaPluginsNet, RenderOutsideARunFails) {
    void* lib = dlopen((std::string(FX_PLUGIN_DIR) + "/netfx.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();
    OperatorInfoFn info = (OperatorInfoFn)dlsym(lib, "GetOperatorInfo");
    OperatorActionFn action = (OperatorActionFn)dlsym(lib, "OperatorAction");
    ASSERT_TRUE(info && action);
    info();
    Pictures pics;
    LentPictures lender;
    for (int k = 0; k < 2; ++k) {
        // Two flat pictures of 64 x 32 pixels, 4096 bytes each, filled with 40 and 41.
        pics.pixels[k].assign((size_t)2 * 64 * 32, (uint8_t)(40 + k));
        pics.image[k] = HostImage{pics.pixels[k].data(), 64, 32, 0, 0, 64, 32};
    }
    lender.lendOwn(&pics.image[0], &pics.image[1], 0);
    EXPECT_EQ(0, act(action, OP_ACTION_END));  // an end without a begin
    EXPECT_EQ(-1, act(action, OP_ACTION_RENDER, 25, 10));
    EXPECT_EQ(0, hostEndRender());
    // The failed render must not have reached the sink.
    EXPECT_EQ(0, lender.puts);
    ASSERT_EQ(0, act(action, OP_ACTION_BEGIN));
    // The same request now succeeds, so the missing begin was the only reason for the failure
    // above.
    EXPECT_EQ(0, act(action, OP_ACTION_RENDER, 25, 10));
    EXPECT_EQ(1, lender.puts);
    ASSERT_EQ(0, act(action, OP_ACTION_END));
    // The end drops the mask again, so an earlier run must not make a later render succeed.
    EXPECT_EQ(-1, act(action, OP_ACTION_RENDER, 25, 10));
    EXPECT_EQ(0, hostEndRender());
    hostSetSource(0, 0);
    hostSetSink(0, 0);
    dlclose(lib);
}

INSTANTIATE_TEST_SUITE_P(Masks, AlphaPlugins,
                         ::testing::Values(GoldenPlugin{"netfx", "net.raw", 0, false},
                                           GoldenPlugin{"zebrafx", "zebra.raw", 0, false},
                                           GoldenPlugin{"dreamlandfx", "dreamland.raw", 1, true}),
                         [](const ::testing::TestParamInfo<GoldenPlugin>& i) {
                             // The plug-in names serve as test name suffixes, which gtest wants
                             // unique and made of letters, digits and underscores.
                             return std::string(i.param.name);
                         });

}  // namespace
