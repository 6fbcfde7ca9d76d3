// Mega zoom: one choice, the direction.
#include "core/operator.h"
#include "effects/effects.h"

static const uint32_t directionChoices[] = {0x7A, 0x7B, 0};
static ChoiceParam direction = {PARAM_CHOICE, 0x79, 0, directionChoices, 0};

// In place while the mosaic of input 1 is drawn alone, and while input 1
// zooms over the mosaic of input 0 (whose small tile is scaled first);
// otherwise through a scratch picture: the zoom of input 0 and the mosaic
// of input 0 without zoom read input 0 scaled, at pixels already drawn over.
static int inPlaceAt(int end, int position) {
    return megazoomDrawsInPlace(0, end, position, direction.value);
}
const OperatorTraits operatorTraits = {2, 0, 0, inPlaceAt};

// The parameter entry points at the live record, so a value the host writes there reaches the next
// render.
DescriptorEntry operatorDescriptor[] = {
    {OPE_INFO0, (const void*)0},
    {OPE_INFO1, (const void*)0},
    {OPE_PARAM1, &direction},
    {OPE_ACTION, (const void*)operatorAction},
    {OPE_IDSTRING, megazoomId},
    {OPE_INFO13, (const void*)1},
    {0, 0},
};

int operatorEffect(int start, int end, int position, const Yuv8Frame* in0, const Yuv8Frame* in1,
                   Yuv8Frame* out, const Yuv8Region* region) {
    return megazoomEffect(start, end, position, in1, in0, out, region, direction.value,
                          yuv8SimdLevel());
}

void operatorBegin(void) {}
void operatorEnd(void) {}
