// The in-process host: the host picture functions the operators call
// (opGetField, opPutField, opFreeImage), served from the pictures of the
// render running on the calling thread, and one render through an
// operator's action entry.
#ifndef FX_MLT_INPROC_HOST_H
#define FX_MLT_INPROC_HOST_H

#include <vector>

#include "mlt/ops.h"

// The pictures of one request: input 0 (written by the render) and input 1.
struct FxJob {
    HostImage* pictures[2] = {nullptr, nullptr};
    int position = 0;
    int delivered = 0;  // opPutField took input 0
    int refused = 0;    // calls with a picture or position that is not the job's
};

extern "C" {
HostImage* opGetField(int input, int position);
int opPutField(HostImage* picture);
int opFreeImage(HostImage* picture);
}

// Sends one action to an instance with the in-process host serving job;
// the caller holds in->lock. Returns the action's result.
int fxAction(FxInstance* in, uint16_t code, int position, int length, FxJob* job);

// One render as a host does it, on an instance of the operator that no
// other render holds (fxInstanceTake): writes values (one per parameter, in
// op->params order) into its records, opens a run on it when none is open,
// restarts its random sequence (so a picture depends only on its request,
// not on which renders came before or on which instance), renders position
// of length and checks that input 0 came back. a and b are YUV8 pictures; b
// is ignored for single-input operators. Counts the renders of op running
// at once (op->rendering, op->mostAtOnce). 0 on success.
int fxRender(FxOperator* op, const std::vector<int>& values, HostImage* a, HostImage* b,
             int position, int length);
// Closes the open run (END) of every instance of the operator, each under
// its lock.
void fxFinish(FxOperator* op);

#endif
