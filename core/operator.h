// The operator core's own interface: its entries, the per-plug-in table
// that sits beside it, and the conversions between the host's pictures and
// the frames the effects draw on. Only the core, its tables and their tests
// include this.
#ifndef FX_CORE_OPERATOR_H
#define FX_CORE_OPERATOR_H

#include "api/fxplugin.h"

struct Yuv8Frame;
struct Yuv8Region;

// core/image.cpp: a host picture seen as a frame (the same buffer) and its
// active area as a region; the finished area written back into the host's
// picture, by rows, and the per-pixel rule that row copy is checked against.
void frameFromImage(Yuv8Frame* frame, const HostImage* image);
void regionFromImage(Yuv8Region* region, const HostImage* image);
void copyAreaToImage(const Yuv8Frame* frame, const HostImage* image);
void copyAreaToImagePlain(const Yuv8Frame* frame, const HostImage* image);

// The operator core: its entry and its action entry.
extern "C" const DescriptorEntry* GetOperatorInfo(void);
int operatorAction(const ActionRequest* request);

// What each plug-in's table source (core/<plug-in>.cpp) supplies.
struct OperatorTraits {
    int inputs;     // 1 or 2 pictures fetched per render
    int prefill;    // 1: the output's area starts as a copy of input 0
    // 1: the effect draws straight into input 0's own buffer, no scratch
    // picture and no write-back. Only for an effect that writes nothing
    // outside the area (beyond the area pixels' own chroma pairs), reads
    // every pixel of input 0 before it writes over it, and fails only
    // before it draws anything. With prefill, input 0's area already is the
    // copy the effect starts from.
    int direct;
    // Asked at every render when not null, for an operator that may draw in
    // place at some positions only (with the rules of direct): nonzero to
    // draw in place at this request's length and position.
    int (*inPlaceAt)(int end, int position);
};
extern const OperatorTraits operatorTraits;
extern DescriptorEntry operatorDescriptor[];

// Calls the plug-in's effect with its own argument order and the current
// parameter values. in1 is null for single-input operators.
int operatorEffect(int start, int end, int position, const Yuv8Frame* in0,
                   const Yuv8Frame* in1, Yuv8Frame* out, const Yuv8Region* region);
// The hooks behind OP_ACTION_BEGIN and OP_ACTION_END.
void operatorBegin(void);
void operatorEnd(void);

#endif
