// The operator core shared by every plug-in: the entry that hands out the
// descriptor, the action entry, and the render pipeline. What differs between
// plug-ins lives in their table source (core/<plug-in>.cpp).
#include "core/operator.h"

#include <stdlib.h>

#include "yuv8/yuv8.h"

extern "C" const DescriptorEntry* GetOperatorInfo(void) { return operatorDescriptor; }

// A picture the pipeline can work on without reading or writing outside its
// buffer: sizes not negative, width a multiple of 16, active area inside.
static bool pictureUsable(const HostImage* p) {
    if (p->width < 0 || p->height < 0 || (p->width & 15) != 0) return false;
    if (p->x < 0 || p->y < 0 || p->w < 0 || p->h < 0) return false;
    return p->x + p->w <= p->width && p->y + p->h <= p->height;
}

static int render(const ActionRequest* request) {
    HostImage* in0 = opGetField(0, request->position);
    if (!in0) return -1;
    HostImage* in1 = 0;
    if (operatorTraits.inputs == 2) {
        in1 = opGetField(1, request->position);
        if (!in1) {
            opFreeImage(in0);
            return -1;
        }
    }
    int result = -1;
    uint8_t* buffer = 0;
    bool usable = pictureUsable(in0) &&
                  (!in1 || (in1->width == in0->width && in1->height == in0->height));
    // The write-back takes the chroma pairs of columns x, x + 2, ...: from an
    // odd x over an even width it leaves out the pair of the area's last
    // column, which an effect drawing in place would change. Such areas go
    // through the scratch picture.
    const bool inPlace = operatorTraits.direct != 0 ||
                         (operatorTraits.inPlaceAt &&
                          operatorTraits.inPlaceAt(request->length, request->position) != 0);
    const bool direct = inPlace && !((in0->x & 1) && !(in0->w & 1));
    if (usable && !direct) buffer = yuv8FrameAlloc(in0->width, in0->height);
    if (buffer || (usable && direct)) {
        Yuv8Frame f0, f1, out;
        Yuv8Region region;
        if (in1) frameFromImage(&f1, in1);
        frameFromImage(&f0, in0);
        out = f0;
        if (buffer) out.data = buffer;
        regionFromImage(&region, in0);
        if (operatorTraits.prefill && buffer) yuv8CopyRegion(&f0, &out, &region);
        result = operatorEffect(0, request->length, request->position, &f0, in1 ? &f1 : 0, &out,
                                &region);
        // A failed effect may have left the scratch area unwritten; the
        // host's picture keeps its own pixels then.
        if (result == 0 && buffer) copyAreaToImage(&out, in0);
        free(buffer);
    }
    if (in1) opFreeImage(in1);
    if (result != 0) {
        opFreeImage(in0);
        return -1;
    }
    return opPutField(in0);
}

// The one stack realignment of the operator. A host may call with the stack
// aligned to four bytes only, while the effects' vector code keeps 16- and
// 32-byte values in aligned stack slots: everything below this entry runs on
// a realigned stack.
__attribute__((force_align_arg_pointer)) int operatorAction(const ActionRequest* request) {
    switch (request->code) {
    case OP_ACTION_BEGIN:
        operatorBegin();
        return 0;
    case OP_ACTION_END:
        operatorEnd();
        return 0;
    case OP_ACTION_RENDER:
        return render(request);
    default:
        return 0;
    }
}
