// XTC: one choice, the threshold curve.
#include "core/operator.h"
#include "effects/effects.h"

// Binds the XTC effect to the operator interface, forwarding both inputs and the chosen curve.
const OperatorTraits operatorTraits = {2, 0, 1, 0};

static const uint32_t curveChoices[] = {0xA2, 0xA3, 0xA4, 0};
static ChoiceParam curve = {PARAM_CHOICE, 0xA1, 0, curveChoices, 0};

DescriptorEntry operatorDescriptor[] = {
    {OPE_INFO0, (const void*)0},
    {OPE_INFO1, (const void*)0},
    {OPE_PARAM1, &curve},
    {OPE_ACTION, (const void*)operatorAction},
    {OPE_IDSTRING, xtcId},
    {OPE_INFO13, (const void*)1},
    {0, 0},
};

int operatorEffect(int start, int end, int position, const Yuv8Frame* in0, const Yuv8Frame* in1,
                   Yuv8Frame* out, const Yuv8Region* region) {
    // The inputs go in as in1, then in0, and curve.value is read afresh on each call, so no copy
    // of the choice can go stale.
    return xtcEffect(start, end, position, in1, in0, out, region, curve.value, yuv8SimdLevel());
}

void operatorBegin(void) {}
void operatorEnd(void) {}
