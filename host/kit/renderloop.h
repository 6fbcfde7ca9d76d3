// The per-frame loop of a transition, shared by every command that renders
// one: for each frame, A's (and B's) picture fetched (read ahead in threads
// when cores are spare), the frame rendered whole or by fields, and the
// result handed on and written behind as Y4M.
#ifndef FX_HOST_KIT_RENDERLOOP_H
#define FX_HOST_KIT_RENDERLOOP_H

#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "ease/ease.h"
#include "host/kit/fields.h"
#include "host/kit/picture.h"
#include "host/kit/plugin.h"
#include "host/kit/source.h"

// One input of the loop.
struct LoopInput {
    InputSource* source = nullptr;  // null: not read (B of a one-input plug-in)
    std::vector<int> frames;        // the source's frame for each step
    bool readAhead = true;          // may be read in a thread of its own
    // Supplies the picture of a step itself when it returns 1 (-1 with an
    // error); 0 leaves it to the source.
    std::function<int(size_t step, HostPicture* pic, std::string* error)> take;
    // The source has no frame for the step: false with an error to stop,
    // true to go on with its last picture. Unset: go on.
    std::function<bool(size_t step, std::string* error)> past;
};

// Where the loop's results go.
struct LoopOutput {
    FILE* y4m = nullptr;  // every result also goes here as a Y4M frame, last
    // Takes the result of a step before it is written as Y4M.
    std::function<bool(size_t step, int position, const HostPicture& result,
                       std::string* error)> put;
    // A Y4M write failed (errno tells why): false with the error.
    std::function<bool(std::string* error)> writeFailed;
    // After each rendered step, ok or not.
    std::function<void(size_t step, bool ok)> done;
};

// Where picture i of a transition of length pictures is rendered: the
// position of the run (at[0]; by fields at[0] for the field first in time
// and at[1] for the second) and the run's length. Without a curve, or with
// the linear one, picture i is position i of length, its fields 2i and
// 2i + 1 of 2 length. With another curve the rule of ease/ease.h applies
// to the pictures, and by fields to the 2 length fields in time order:
// field j is where picture j of a transition of 2 length pictures is, so
// both fields of every frame lie on the one curve. False when i or length
// is outside what the rule takes.
struct LoopPlace {
    int at[2];
    int runLength;
};
bool loopPlace(const EaseCurve* ease, int length, int i, bool byFields, LoopPlace* out);

// Renders picture positions[n] of a transition of length frames at step n
// (by fields when order says so), placed by loopPlace with the curve ease,
// from a and, for two-input plug-ins, b, at width x height. put is given
// the picture's number positions[n].
bool renderLoop(Plugin* p, int length, const std::vector<int>& positions, FieldOrder order,
                int width, int height, LoopInput* a, LoopInput* b, LoopOutput* out,
                std::string* error, const EaseCurve* ease = nullptr);

#endif
