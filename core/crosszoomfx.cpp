// Cross zoom: no parameters, no state, output drawn whole by the effect.
#include "core/operator.h"
#include "effects/effects.h"

// Through a scratch picture: the first half reads input 0 magnified, at
// pixels already drawn over, and the scaler's corners reach one column and
// one row past the area.
const OperatorTraits operatorTraits = {2, 0, 0, 0};

DescriptorEntry operatorDescriptor[] = {
    {OPE_INFO0, (const void*)0},
    {OPE_INFO1, (const void*)0},
    {OPE_ACTION, (const void*)operatorAction},
    {OPE_IDSTRING, crosszoomId},
    {OPE_INFO13, (const void*)1},
    {0, 0},
};

int operatorEffect(int start, int end, int position, const Yuv8Frame* in0, const Yuv8Frame* in1,
                   Yuv8Frame* out, const Yuv8Region* region) {
    // Input 1 goes in ahead of input 0.
    return crosszoomEffect(start, end, position, in1, in0, out, region, yuv8SimdLevel());
}

void operatorBegin(void) {}
void operatorEnd(void) {}
