// A test operator for the shared core: two parameters, an effect that
// records its arguments and paints a known pattern, and traits chosen at
// build time (FX_TEST_INPUTS, FX_TEST_PREFILL, FX_TEST_DIRECT) so one source serves every
// variant of the pipeline.
#include "tests/core_test_table.h"

#include "host/runtime/hostapi.h"

#ifndef FX_TEST_INPUTS
#define FX_TEST_INPUTS 2
#endif
#ifndef FX_TEST_PREFILL
#define FX_TEST_PREFILL 0
#endif
#ifndef FX_TEST_DIRECT
#define FX_TEST_DIRECT 0
#endif

#if FX_TEST_DIRECT == 2
// Asked per render: in place at even positions.
static int testInPlaceAt(int, int position) { return (position & 1) == 0; }
const OperatorTraits operatorTraits = {FX_TEST_INPUTS, FX_TEST_PREFILL, 0, testInPlaceAt};
#else
const OperatorTraits operatorTraits = {FX_TEST_INPUTS, FX_TEST_PREFILL, FX_TEST_DIRECT, 0};
#endif

TestOperator testOperator;

static const uint32_t testChoices[] = {0x31, 0x32, 0x33, 0};
ChoiceParam testChoice = {PARAM_CHOICE, 0x30, 0, testChoices, 0};
RangeParam testRange = {PARAM_RANGE, 0x40, 0, 0x41, 0, 2, 20, 2};
const char testId[] = "$Id: testfx.cpp,v 1.1 2001/01/01 00:00:00 test Exp $";

// The entries point at the parameter records themselves, so a value written through the descriptor
// is what operatorEffect reads next. The {0, 0} entry ends the list.
DescriptorEntry operatorDescriptor[] = {
    {OPE_INFO0, (const void*)0},
    {OPE_INFO1, (const void*)(FX_TEST_INPUTS == 1)},
    {OPE_PARAM1, &testChoice},
    {OPE_PARAM2, &testRange},
    {OPE_ACTION, (const void*)operatorAction},
    {OPE_IDSTRING, testId},
    {OPE_INFO13, (const void*)1},
    {0, 0},
};

// Each channel wraps modulo 256: at i = 20 the first is 128 + 140 = 268, stored as 12. The steps
// are odd, so the pattern repeats only after 256 indices.
void testPaintColor(int i, uint8_t* color) {
    color[0] = (uint8_t)(0x80 + i * 7);
    color[1] = (uint8_t)(0x11 + i * 3);
    color[2] = (uint8_t)(0xE5 - i * 5);
}

int operatorEffect(int start, int end, int position, const Yuv8Frame* in0, const Yuv8Frame* in1,
                   Yuv8Frame* out, const Yuv8Region* region) {
    EffectCall c{};
    c.start = start;
    c.end = end;
    c.position = position;
    c.in0 = *in0;
    c.hasIn1 = in1 != 0;
    if (in1) c.in1 = *in1;
    c.out = *out;
    c.region = *region;
    c.choice = testChoice.value;
    c.range = testRange.value;
    c.hostEventsBefore = hostEventCount();
    c.lentDuring = hostLentCount();
    int size = yuv8FrameSize(out->width, out->height);
    c.outAtEntry.assign(out->data, out->data + size);
    // An effect that draws into input 0 directly fails only before drawing.
    if (testOperator.paint && !(FX_TEST_DIRECT && testOperator.effectResult != 0)) {
        for (int y = region->y0; y < region->y_end; y++)
            for (int x = region->x0; x < region->x_end; x++) {
                uint8_t color[3];
                testPaintColor(y * out->width + x, color);
                yuv8PutPixel(out, y * out->width + x, color);
            }
    }
    c.outAtExit.assign(out->data, out->data + size);
    testOperator.calls.push_back(c);
    return testOperator.effectResult;
}

void operatorBegin(void) { testOperator.begins++; }
void operatorEnd(void) { testOperator.ends++; }
