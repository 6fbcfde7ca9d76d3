// Puzzle: grid columns and rows; the piece mask is released at the end.
#include "core/operator.h"
#include "effects/effects.h"

// Binds the puzzle effect to the operator interface: a render forwards the frames, the region, the
// current column and row values and the SIMD level.
const OperatorTraits operatorTraits = {2, 1, 1, 0};

static RangeParam columns = {PARAM_RANGE, 0x209, 0, 0x20A, 0, 2, 20, 2};
static RangeParam rows = {PARAM_RANGE, 0x20B, 0, 0x20C, 0, 2, 20, 2};

DescriptorEntry operatorDescriptor[] = {
    {OPE_INFO0, (const void*)0},
    {OPE_INFO1, (const void*)0},
    {OPE_PARAM2, &columns},
    {OPE_PARAM3, &rows},
    {OPE_ACTION, (const void*)operatorAction},
    {OPE_IDSTRING, puzzleId},
    {OPE_INFO13, (const void*)1},
    {0, 0},
};

int operatorEffect(int start, int end, int position, const Yuv8Frame* in0, const Yuv8Frame* in1,
                   Yuv8Frame* out, const Yuv8Region* region) {
    // in1 is passed ahead of in0, the reverse of this function's own order; exchanging them would
    // swap the two pictures' roles.
    return puzzleEffect(start, end, position, in1, in0, out, region, columns.value, rows.value,
                        yuv8SimdLevel());
}

void operatorBegin(void) {}
void operatorEnd(void) { puzzleRelease(); }
