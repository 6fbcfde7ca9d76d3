// Waves: no parameters; input 0 comes first in the effect's arguments.
#include "core/operator.h"
#include "effects/effects.h"

// In place at every position: the row forms keep the source rows that are
// still to be read (in their rings or delayed rows) before they draw over
// them, and where they cannot, the effect draws through a picture of its
// own.
static int inPlaceAt(int end, int position) { return wavesDrawsInPlace(0, end, position); }
const OperatorTraits operatorTraits = {2, 0, 0, inPlaceAt};

DescriptorEntry operatorDescriptor[] = {
    {OPE_INFO0, (const void*)0},
    {OPE_INFO1, (const void*)0},
    {OPE_ACTION, (const void*)operatorAction},
    {OPE_IDSTRING, wavesId},
    {OPE_INFO13, (const void*)1},
    {0, 0},
};

int operatorEffect(int start, int end, int position, const Yuv8Frame* in0, const Yuv8Frame* in1,
                   Yuv8Frame* out, const Yuv8Region* region) {
    return wavesEffect(start, end, position, in0, in1, out, region, yuv8SimdLevel(),
                       WAVES_FORM_CHEAPER, wavesWide());
}

void operatorBegin(void) {}
void operatorEnd(void) {}
