// A small plug-in for the host tool's tests: a luma and chroma cross-fade
// with one choice and one range parameter. A range value of 20 makes the
// render fail after releasing both inputs; a choice of 1 swaps the inputs.
#include <stdint.h>
#include <string.h>

#include "api/fxplugin.h"

static const uint32_t orderChoices[] = {0x228, 0x229, 0};
static ChoiceParam order = {PARAM_CHOICE, 0x227, 0, orderChoices, 0};
static RangeParam pieces = {PARAM_RANGE, 0x209, 0, 0x20A, 0, 2, 20, 2};
static const char idString[] = "$Id: testfade.c,v 1.0 2001/01/01 00:00:00 test Exp $";

extern "C" int testAction(const ActionRequest* r);

static DescriptorEntry descriptor[] = {
    {OPE_INFO0, (const void*)0},   {OPE_INFO1, (const void*)0},
    {OPE_PARAM1, &order},          {OPE_PARAM2, &pieces},
    {OPE_ACTION, (const void*)testAction}, {OPE_IDSTRING, idString},
    {OPE_INFO13, (const void*)1},  {0, 0},
};

extern "C" __attribute__((visibility("default"))) const DescriptorEntry* GetOperatorInfo(void) {
    return descriptor;
}

extern "C" int testAction(const ActionRequest* r) {
    if (r->code != OP_ACTION_RENDER) return 0;
    HostImage* a = opGetField(0, r->position);
    if (!a) return -1;
    HostImage* b = opGetField(1, r->position);
    if (!b) {
        opFreeImage(a);
        return -1;
    }
    if (pieces.value == 20) {
        opFreeImage(b);
        opFreeImage(a);
        return -1;
    }
    const HostImage* from = order.value ? b : a;
    const HostImage* to = order.value ? a : b;
    int n = r->length > 1 ? r->length - 1 : 1;
    int k = r->position;
    size_t size = (size_t)2 * a->width * a->height;
    uint8_t* d = a->data;
    for (size_t i = 0; i < size; i++)
        d[i] = (uint8_t)((from->data[i] * (n - k) + to->data[i] * k) / n);
    opFreeImage(b);
    return opPutField(a);
}
