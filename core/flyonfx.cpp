// Fly on: the anchor direction and the mode.
#include "core/operator.h"
#include "effects/effects.h"

// Through a scratch picture: flying off, input 0 is read scaled at pixels
// already drawn over, and the scaler's rectangles may reach into the margins.
const OperatorTraits operatorTraits = {2, 0, 0, 0};

static const uint32_t directionChoices[] = {2, 4, 6, 8, 0};
static const uint32_t modeChoices[] = {0x85, 0x86, 0};
// The value is an index into the list, not an identifier: 0 selects 2 and 3 selects 8; the 0 that
// closes the list is no choice.
static ChoiceParam direction = {PARAM_CHOICE, 0x83, 1, directionChoices, 0};
static ChoiceParam mode = {PARAM_CHOICE, 0x84, 0, modeChoices, 0};

DescriptorEntry operatorDescriptor[] = {
    {OPE_INFO0, (const void*)0},
    {OPE_INFO1, (const void*)0},
    {OPE_PARAM1, &direction},
    {OPE_PARAM2, &mode},
    {OPE_ACTION, (const void*)operatorAction},
    {OPE_IDSTRING, flyonId},
    {OPE_INFO13, (const void*)1},
    {0, 0},
};

int operatorEffect(int start, int end, int position, const Yuv8Frame* in0, const Yuv8Frame* in1,
                   Yuv8Frame* out, const Yuv8Region* region) {
    return flyonEffect(start, end, position, in1, in0, out, region, direction.value, mode.value,
                       yuv8SimdLevel());
}

void operatorBegin(void) {}
void operatorEnd(void) {}
