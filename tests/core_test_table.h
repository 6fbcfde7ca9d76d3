// What the test operator's table records about each effect call, and how
// its effect behaves. Shared by core_test_table.cpp and test_core.cpp.
#ifndef FX_TESTS_CORE_TEST_TABLE_H
#define FX_TESTS_CORE_TEST_TABLE_H

#include <vector>

#include "core/operator.h"
#include "yuv8/yuv8.h"

struct EffectCall {
    int start, end, position;
    Yuv8Frame in0, in1, out;
    bool hasIn1;
    Yuv8Region region;
    int choice, range;          // parameter values the effect was given
    int hostEventsBefore;       // host calls made before the effect ran
    int lentDuring;             // pictures lent while the effect ran
    std::vector<uint8_t> outAtEntry;  // the output buffer as the effect found it
    std::vector<uint8_t> outAtExit;   // and as it left it
};

struct TestOperator {
    int effectResult = 0;   // what the effect returns
    bool paint = true;      // whether it draws a pattern over the active area
    std::vector<EffectCall> calls;
    int begins = 0, ends = 0;
};
extern TestOperator testOperator;

// The test operator's parameter records, as the descriptor points to them.
extern ChoiceParam testChoice;
extern RangeParam testRange;
extern const char testId[];

// The colour the effect paints at luma index i.
void testPaintColor(int i, uint8_t* color);

#endif
