// Strange: the single-input operator; one choice, the direction.
#include "core/operator.h"
#include "effects/effects.h"

// Binds the strange effect to the operator interface, forwarding the first input and the chosen
// direction.
const OperatorTraits operatorTraits = {1, 0, 1, 0};

static const uint32_t directionChoices[] = {1, 3, 5, 7, 0};
// The descriptor table holds this object's address and operatorEffect reads its value on each
// call, so a value stored here reaches the next render.
static ChoiceParam direction = {PARAM_CHOICE, 0x8D, 1, directionChoices, 0};

DescriptorEntry operatorDescriptor[] = {
    {OPE_INFO0, (const void*)0},
    {OPE_INFO1, (const void*)1},
    {OPE_PARAM1, &direction},
    {OPE_ACTION, (const void*)operatorAction},
    {OPE_IDSTRING, strangeId},
    {OPE_INFO13, (const void*)1},
    {0, 0},
};

int operatorEffect(int start, int end, int position, const Yuv8Frame* in0, const Yuv8Frame*,
                   Yuv8Frame* out, const Yuv8Region* region) {
    return strangeEffect(start, end, position, in0, out, region, direction.value, yuv8SimdLevel());
}

void operatorBegin(void) {}
void operatorEnd(void) {}
