// The plug-in interface: the records, codes and tags that cross between a
// host and a plug-in, the host's three picture functions a plug-in calls,
// and one function type per export of a plug-in (GetOperatorInfo,
// OperatorAction). Hosts, the shell, the core and the tests all speak
// through this header alone.
#ifndef FX_API_FXPLUGIN_H
#define FX_API_FXPLUGIN_H

#include <stddef.h>
#include <stdint.h>

// The host's picture record. Operators read it and write only into the
// pixels of input 0.
struct HostImage {
    uint8_t* data;     // YUV8 buffer
    int16_t width;
    int16_t height;
    int16_t x;         // active area
    int16_t y;
    int16_t w;
    int16_t h;
};

// One request from the host.
struct ActionRequest {
    uint16_t code;
    uint8_t reserved[6];
    int32_t length;
    int32_t position;
};

enum : uint16_t {
    OP_ACTION_BEGIN = 1,
    OP_ACTION_END = 2,
    OP_ACTION_RENDER = 3,
};

// Descriptor tags: 'OPE' in the upper three bytes, a number in the low byte.
enum : uint32_t {
    OPE_INFO0 = 0x4F504500,
    OPE_INFO1 = 0x4F504501,
    OPE_ACTION = 0x4F504503,
    OPE_PARAM1 = 0x4F504504,
    OPE_PARAM2 = 0x4F504505,
    OPE_PARAM3 = 0x4F504506,
    OPE_PARAM4 = 0x4F504507,
    OPE_PARAM5 = 0x4F504508,
    OPE_INFO13 = 0x4F50450D,
    OPE_IDSTRING = 0x4F504510,
};

// One descriptor entry: a tag and a value word that holds an integer or a
// pointer, as the tag says. A zero tag ends the list.
struct DescriptorEntry {
    uint32_t tag;
    const void* value;
};

// Parameter records. All share the 4-byte header; the host writes `value`.
enum : int16_t { PARAM_CHOICE = 0, PARAM_RANGE = 2, PARAM_WORD = 5 };

struct ParamHeader {
    int16_t type;
    uint16_t label;
};

struct ChoiceParam {       // type 0
    int16_t type;
    uint16_t label;
    uint32_t style;
    const uint32_t* choices;   // identifiers, ended by 0
    int32_t value;             // index of the selected choice
};

struct RangeParam {        // type 2
    int16_t type;
    uint16_t label;
    uint32_t zero0;
    uint32_t label2;
    uint32_t zero1;
    int32_t minimum;
    int32_t maximum;
    int32_t value;
};

struct WordParam {         // type 5
    int16_t type;
    uint16_t label;
    uint32_t word;
    int32_t value;
};

// The value word the host writes in a parameter record; null for a type
// that has none.
static inline int32_t* paramValueField(ParamHeader* p) {
    switch (p->type) {
    case PARAM_CHOICE: return &((ChoiceParam*)p)->value;
    case PARAM_RANGE: return &((RangeParam*)p)->value;
    case PARAM_WORD: return &((WordParam*)p)->value;
    }
    return 0;
}

// The records as the host lays them out: the 32-bit ABI, four-byte
// pointers. A native build of the same sources (64-bit pointers) uses them
// only inside one process, so the layout is pinned for the i386 build alone.
#if defined(__i386__)
static_assert(offsetof(HostImage, data) == 0 && offsetof(HostImage, width) == 4 &&
              offsetof(HostImage, height) == 6 && offsetof(HostImage, x) == 8 &&
              offsetof(HostImage, y) == 10 && offsetof(HostImage, w) == 12 &&
              offsetof(HostImage, h) == 14 && sizeof(HostImage) == 16, "HostImage layout");
static_assert(offsetof(ActionRequest, code) == 0 && offsetof(ActionRequest, length) == 8 &&
              offsetof(ActionRequest, position) == 12 && sizeof(ActionRequest) == 16,
              "ActionRequest layout");
static_assert(offsetof(DescriptorEntry, tag) == 0 && offsetof(DescriptorEntry, value) == 4 &&
              sizeof(DescriptorEntry) == 8, "descriptor entry is two words");
static_assert(offsetof(ParamHeader, type) == 0 && offsetof(ParamHeader, label) == 2 &&
              sizeof(ParamHeader) == 4, "parameter header");
static_assert(offsetof(ChoiceParam, style) == 4 && offsetof(ChoiceParam, choices) == 8 &&
              offsetof(ChoiceParam, value) == 12 && sizeof(ChoiceParam) == 16, "choice record");
static_assert(offsetof(RangeParam, zero0) == 4 && offsetof(RangeParam, label2) == 8 &&
              offsetof(RangeParam, zero1) == 12 && offsetof(RangeParam, minimum) == 16 &&
              offsetof(RangeParam, maximum) == 20 && offsetof(RangeParam, value) == 24 &&
              sizeof(RangeParam) == 28, "range record");
static_assert(offsetof(WordParam, word) == 4 && offsetof(WordParam, value) == 8 &&
              sizeof(WordParam) == 12, "type 5 record");
#endif

// The host's picture functions, bound into the operator by the shell.
extern "C" {
HostImage* opGetField(int input, int position);
int opPutField(HostImage* picture);
int opFreeImage(HostImage* picture);
}

// The exports of a plug-in, as a host finds them.
typedef const DescriptorEntry* (*OperatorInfoFn)(void);
typedef int (*OperatorActionFn)(const ActionRequest* request);

#endif
