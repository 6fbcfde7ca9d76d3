// One plug-in's core table (FX_PLUGIN_NAME names it) linked with the
// shared core and stand-in effects: its descriptor and parameter records as
// stored, the hooks each action code reaches, and the order of the frames
// and parameter values handed to the effect.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/operator.h"
#include "effects/effects.h"
#include "host/runtime/hostapi.h"
#include "tests/support/hostlib.h"
#include "tests/support/plugins.h"

// The tests empty stubLog before an action and compare all of it afterwards, so a missing, extra
// or reordered call shows up as a text difference. Each logged call ends in a space, which the
// expected strings therefore carry too.
extern std::string stubLog;
extern const uint8_t* stubIn0;
extern const uint8_t* stubIn1;

namespace {

struct Expected {
    const char* name;
    const char* descriptor;  // as describe() prints it
    int inputs, prefill;
    int direct;              // drawn straight into input 0: the effect's output is in0
    const char* begin;       // stub calls of OP_ACTION_BEGIN
    const char* end;         // and of OP_ACTION_END
    const char* render;      // the effect call, parameters set by setParams()
};

// Parameter values are set before the render: a choice to its number of
// choices minus one (the last choice), a range to its minimum plus the
// position of the record in the descriptor.
const Expected expectedTables[] = {
    {"puzzlefx",
     "INFO0=0 INFO1=0 PARAM2:range(0x209,0,0x20A,0,2..20)=2 PARAM3:range(0x20B,0,0x20C,0,2..20)=2 "
     "ACTION ID:Puzzle INFO13=1",
     2, 1, 1, "", "puzzleRelease ", "puzzle(0,10,4,in1,in0,in0,4,5) "},
    {"crosszoomfx", "INFO0=0 INFO1=0 ACTION ID:crosszoom INFO13=1", 2, 0, 0, "", "",
     "crosszoom(0,10,4,in1,in0,out) "},
    {"netfx", "INFO0=0 INFO1=0 ACTION ID:Net INFO13=1", 2, 1, 1, "netMaskLoad ",
     "netMaskFree alphaRelease ", "alpha(0,10,4,in1,in0,in0,0) "},
    {"wavesfx", "INFO0=0 INFO1=0 ACTION ID:waves INFO13=1", 2, 0, 0, "", "",
     "waves(0,10,4,in0,in1,out) "},
    {"zebrafx", "INFO0=0 INFO1=0 ACTION ID:zebra INFO13=1", 2, 1, 1, "", "alphaRelease ",
     "alpha(0,10,4,in1,in0,in0,0) "},
    {"megazoomfx", "INFO0=0 INFO1=0 PARAM1:choice(0x79,0,[0x7A,0x7B])=0 ACTION ID:megazoom INFO13=1",
     2, 0, 0, "", "", "megazoom(0,10,4,in1,in0,out,1) "},
    {"xtcfx", "INFO0=0 INFO1=0 PARAM1:choice(0xA1,0,[0xA2,0xA3,0xA4])=0 ACTION ID:xtc INFO13=1", 2,
     0, 1, "", "", "xtc(0,10,4,in1,in0,in0,2) "},
    {"dreamlandfx",
     "INFO0=0 INFO1=0 PARAM1:choice(0x227,0,[0x228,0x229])=0 ACTION ID:dreamland INFO13=1", 2, 1, 1,
     "", "alphaRelease ", "alpha(0,10,4,in1,in0,in0,1) "},
    {"flyonfx",
     "INFO0=0 INFO1=0 PARAM1:choice(0x83,1,[0x2,0x4,0x6,0x8])=0 PARAM2:choice(0x84,0,[0x85,0x86])=0 "
     "ACTION ID:flyon INFO13=1",
     2, 0, 0, "", "", "flyon(0,10,4,in1,in0,out,3,1) "},
    {"strangefx", "INFO0=0 INFO1=1 PARAM1:choice(0x8D,1,[0x1,0x3,0x5,0x7])=0 ACTION ID:strange INFO13=1",
     1, 0, 1, "", "", "strange(0,10,4,in0,in0,3) "},
};

// Gives nullptr when no row carries the name the build was given. Both tests assert on that before
// they read the row, so a new plug-in needs a row here first.
const Expected* expected() {
    for (const Expected& e : expectedTables)
        if (strcmp(e.name, FX_PLUGIN_NAME) == 0) return &e;
    return nullptr;
}

std::string hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// The type in the common header decides which record the pointer is read as. An unknown type
// prints only its number, which matches no expected text. The choice list ends at a zero, so 0
// cannot itself be a choice.
std::string describeParam(const void* p) {
    const ParamHeader* h = (const ParamHeader*)p;
    if (h->type == PARAM_CHOICE) {
        const ChoiceParam* c = (const ChoiceParam*)p;
        std::string s = "choice(" + hex(c->label) + "," + std::to_string(c->style) + ",[";
        for (const uint32_t* k = c->choices; *k; k++) s += (k == c->choices ? "" : ",") + hex(*k);
        return s + "])=" + std::to_string(c->value);
    }
    if (h->type == PARAM_RANGE) {
        const RangeParam* r = (const RangeParam*)p;
        // The two zero fields are printed as well, so a stored value other than 0 in either one
        // fails the comparison.
        return "range(" + hex(r->label) + "," + std::to_string(r->zero0) + "," + hex(r->label2) +
               "," + std::to_string(r->zero1) + "," + std::to_string(r->minimum) + ".." +
               std::to_string(r->maximum) + ")=" + std::to_string(r->value);
    }
    return "type" + std::to_string(h->type);
}

// Walks the entries up to the zero tag and joins them with single spaces. Entry order is part of
// the text, so two swapped entries fail even if their contents are right.
std::string describe(const DescriptorEntry* d) {
    const char* ids[][2] = {{crosszoomId, "crosszoom"}, {megazoomId, "megazoom"},
                            {flyonId, "flyon"},         {puzzleId, "Puzzle"},
                            {wavesId, "waves"},         {xtcId, "xtc"},
                            {strangeId, "strange"},     {netId, "Net"},
                            {zebraId, "zebra"},         {dreamlandId, "dreamland"}};
    std::string s;
    for (; d->tag; d++) {
        if (!s.empty()) s += ' ';
        uint32_t t = d->tag;
        if (t == OPE_INFO0 || t == OPE_INFO1 || t == OPE_INFO13) {
            s += (t == OPE_INFO0 ? "INFO0=" : t == OPE_INFO1 ? "INFO1=" : "INFO13=") +
                 std::to_string((uintptr_t)d->value);
        } else if (t >= OPE_PARAM1 && t <= OPE_PARAM5) {
            s += "PARAM" + std::to_string(t - OPE_PARAM1 + 1) + ":" + describeParam(d->value);
        } else if (t == OPE_ACTION) {
            // Compares the address: an entry pointing at another function prints ACTION? and so
            // matches no row.
            s += d->value == (const void*)operatorAction ? "ACTION" : "ACTION?";
        } else if (t == OPE_IDSTRING) {
            // The ID strings are matched by pointer, not by their characters. An equal string
            // stored elsewhere stays "?".
            std::string name = "?";
            for (auto& id : ids)
                if (d->value == id[0]) name = id[1];
            s += "ID:" + name;
        } else {
            s += hex(t);
        }
    }
    return s;
}

// k counts every descriptor entry, because the loop header advances it on continue too. In
// puzzlefx the ranges are entries 2 and 3 with minimum 2, so they become 4 and 5, the last two
// arguments of its render text. The new values stay in the plug-in's own records;
// DescriptorAsStored expects the stored ones and is declared first, which is the order gtest runs
// them in by default.
void setParams() {
    int k = 0;
    for (const DescriptorEntry* d = GetOperatorInfo(); d->tag; d++, k++) {
        if (d->tag < OPE_PARAM1 || d->tag > OPE_PARAM5) continue;
        const ParamHeader* h = (const ParamHeader*)d->value;
        if (h->type == PARAM_CHOICE) {
            ChoiceParam* c = (ChoiceParam*)d->value;
            int n = 0;
            while (c->choices[n]) n++;
            // The last choice is the count less one: flyonfx has four and two choices, which gives
            // the 3 and 1 in its render text.
            c->value = n - 1;
        } else if (h->type == PARAM_RANGE) {
            RangeParam* r = (RangeParam*)d->value;
            r->value = r->minimum + k;
        }
    }
}

// The images below keep raw pointers into these vectors, so the vectors must be defined first and
// never resized.
std::vector<uint8_t> pic0(yuv8FrameSize(32, 4), 10), pic1(yuv8FrameSize(32, 4), 20);
HostImage img0{pic0.data(), 32, 4, 0, 0, 32, 4}, img1{pic1.data(), 32, 4, 0, 0, 32, 4};

// The 10 and 4 passed here come back as the second and third arguments of each expected effect
// call.
int act(int code) { return runAction(operatorAction, (uint16_t)code, 10, 4); }

TEST(CoreTable, DescriptorAsStored) {
    const Expected* e = expected();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(describe(GetOperatorInfo()), e->descriptor);
    EXPECT_EQ(operatorTraits.inputs, e->inputs);
    EXPECT_EQ(operatorTraits.prefill, e->prefill);
    EXPECT_EQ(operatorTraits.direct, e->direct);
}

TEST(CoreTable, ActionsReachTheirHooksAndTheEffect) {
    const Expected* e = expected();
    ASSERT_NE(e, nullptr);
    // The addresses of the two pictures let the expected texts speak of in0 and in1, which makes
    // the order of the frames visible.
    stubIn0 = pic0.data();
    stubIn1 = pic1.data();
    LentPictures lender;
    lender.lendOwn(&img0, &img1, 0);

    stubLog.clear();
    EXPECT_EQ(act(OP_ACTION_BEGIN), 0);
    EXPECT_EQ(stubLog, e->begin);
    stubLog.clear();
    EXPECT_EQ(act(OP_ACTION_END), 0);
    EXPECT_EQ(stubLog, e->end);
    stubLog.clear();
    // Codes 0 and 4 must succeed without reaching a hook. The event count checked after them also
    // covers begin and end, so none of the four may touch the host.
    EXPECT_EQ(act(0), 0);
    EXPECT_EQ(act(4), 0);
    EXPECT_EQ(stubLog, "");
    EXPECT_EQ(hostEventCount(), 0);

    setParams();
    EXPECT_EQ(act(OP_ACTION_RENDER), 0);
    EXPECT_EQ(stubLog, e->render);
    // With two inputs this is 2 + 1 + 1 = 4 events; with one input there is no free, so 1 + 1 + 0
    // = 2.
    EXPECT_EQ(hostEventCount(), e->inputs + 1 + (e->inputs == 2));  // gets, free, put
    EXPECT_EQ(hostLentCount(), 0);
    EXPECT_EQ(lender.puts, 1);
    // lender is local to this test, so the host's source and sink are cleared before it goes out
    // of scope.
    hostSetSource(nullptr, nullptr);
    hostSetSink(nullptr, nullptr);
}

}  // namespace
