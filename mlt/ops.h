// The native operators in one process: their descriptors, the host picture
// functions they call (served in-process), and one render through an
// operator's action entry.
//
// An operator keeps state between renders (its parameter records, caches,
// and its random sequence), so every call into one operator happens under
// that operator's lock. Different operators render side by side.
#ifndef FX_MLT_OPS_H
#define FX_MLT_OPS_H

#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include "api/fxplugin.h"

// glibc's rand() sequence (the additive generator behind srand/rand), with
// its state in the caller's hands.
struct FxRand {
    int32_t r[34];
    int i;
};
void fxRandSeed(FxRand* g, unsigned seed);
int fxRandNext(FxRand* g);

// One parameter as the host shows it: its host name, texts, and values.
struct FxParam {
    uint32_t tag = 0;                 // OPE_PARAM1..5
    ParamHeader* record = nullptr;
    std::string name;                 // host name ("direction")
    std::string text;                 // label text ("Direction")
    std::vector<std::string> choices; // choice texts, index order; empty for a range
    std::string rangeText;            // a range's second label ("Pieces across")
    int minimum = 0, maximum = 0;
    int initial = 0;                  // the value the operator starts with
};

struct FxOperator {
    const char* name = nullptr;  // "flyonfx"
    const DescriptorEntry* (*info)(void) = nullptr;
    FxRand* rand = nullptr;
    // Filled by fxOperators().
    std::string id;     // "fx.flyon"
    std::string title;  // "Fly on"
    const DescriptorEntry* descriptor = nullptr;
    int (*action)(const ActionRequest*) = nullptr;
    int inputs = 2;
    std::vector<FxParam> params;
    std::mutex lock;
    bool begun = false;  // a run is open (BEGIN sent, END not yet)
};

// All ten, in build order; descriptors read once.
std::vector<FxOperator*>& fxOperators();
FxOperator* fxOperatorFind(const std::string& nameOrId);

// Matches a choice by its text (case, spaces, dashes and underscores
// ignored) or an integer; -1 when it is neither or out of range.
int fxParamParse(const FxParam& p, const std::string& value);

// The pictures of one request: input 0 (written by the render) and input 1.
struct FxJob {
    HostImage* pictures[2] = {nullptr, nullptr};
    int position = 0;
    int delivered = 0;  // opPutField took input 0
    int refused = 0;    // calls with a picture or position that is not the job's
};

// Sends one action with the in-process host serving job; the caller holds
// op->lock. Returns the action's result.
int fxAction(FxOperator* op, uint16_t code, int position, int length, FxJob* job);

// One render as a host does it, under the operator's lock: writes values
// (one per parameter, in op->params order) into the records, opens a run
// when none is open, restarts the operator's random sequence (so a picture
// depends only on its request, not on which renders came before), renders
// position of length and checks that input 0 came back. a and b are YUV8
// pictures; b is ignored for single-input operators. 0 on success.
int fxRender(FxOperator* op, const std::vector<int>& values, HostImage* a, HostImage* b,
             int position, int length);
// Closes the operator's open run (END), under its lock.
void fxFinish(FxOperator* op);

#endif
