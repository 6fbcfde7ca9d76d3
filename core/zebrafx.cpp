// Zebra: a constant mask; nothing is written above the band.
#include "core/operator.h"
#include "effects/effects.h"

// Runs the shared alpha-mask engine with the zebra mask, which it reaches through alphaSettings.
const OperatorTraits operatorTraits = {2, 1, 1, 0};

// alphaEffect dereferences alphaSettings.mask to get the mask's address, so the constant array
// needs a pointer variable whose own address can be stored there.
static const uint8_t* const zebraMaskStart = zebraMask;
AlphaSettings alphaSettings = {&zebraMaskStart, 0};

DescriptorEntry operatorDescriptor[] = {
    {OPE_INFO0, (const void*)0},
    {OPE_INFO1, (const void*)0},
    {OPE_ACTION, (const void*)operatorAction},
    {OPE_IDSTRING, zebraId},
    {OPE_INFO13, (const void*)1},
    {0, 0},
};

int operatorEffect(int start, int end, int position, const Yuv8Frame* in0, const Yuv8Frame* in1,
                   Yuv8Frame* out, const Yuv8Region* region) {
    return alphaEffect(start, end, position, in1, in0, out, region, 0, yuv8SimdLevel());
}

void operatorBegin(void) {}
void operatorEnd(void) { alphaRelease(); }
