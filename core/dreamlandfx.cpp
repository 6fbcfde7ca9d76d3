// Dreamland: a constant mask; the choice reverses the order.
#include "core/operator.h"
#include "effects/effects.h"

// Draws a two-input effect straight in input 0's buffer. Prefill copies input 0 only when the core
// falls back to a scratch picture, for an area with odd x and even width. The host picks the order
// through the descriptor's record, which operatorEffect reads at each render.
const OperatorTraits operatorTraits = {2, 1, 1, 0};

static const uint8_t* const dreamlandMaskStart = dreamlandMask;
AlphaSettings alphaSettings = {&dreamlandMaskStart, 1};

static const uint32_t orderChoices[] = {0x228, 0x229, 0};
static ChoiceParam order = {PARAM_CHOICE, 0x227, 0, orderChoices, 0};

DescriptorEntry operatorDescriptor[] = {
    {OPE_INFO0, (const void*)0},
    {OPE_INFO1, (const void*)0},
    {OPE_PARAM1, &order},
    {OPE_ACTION, (const void*)operatorAction},
    {OPE_IDSTRING, dreamlandId},
    {OPE_INFO13, (const void*)1},
    {0, 0},
};

int operatorEffect(int start, int end, int position, const Yuv8Frame* in0, const Yuv8Frame* in1,
                   Yuv8Frame* out, const Yuv8Region* region) {
    // Input 1 is passed before input 0, the reverse of the core's order.
    return alphaEffect(start, end, position, in1, in0, out, region, order.value, yuv8SimdLevel());
}

void operatorBegin(void) {}
void operatorEnd(void) { alphaRelease(); }
