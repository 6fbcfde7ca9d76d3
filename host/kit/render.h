// One render run of a plug-in: BEGIN, renders, END; frames whole or by
// fields.
#ifndef FX_HOST_KIT_RENDER_H
#define FX_HOST_KIT_RENDER_H

#include <string>

#include "host/kit/fields.h"
#include "host/kit/picture.h"
#include "host/kit/plugin.h"

// One run: BEGIN, renders, END.
struct RenderRun {
    Plugin* plugin = nullptr;
    int length = 0;
    HostPicture in0;         // the fresh copy lent as input 0
    HostPicture in1;
    int position = 0;
    bool delivered = false;  // opPutField received input 0
    int problems = 0;        // refused calls and leftover pictures
    std::string lastReport;
};
void runBegin(RenderRun* run, Plugin* p, int length);
// Renders position k from a and b into run->in0; b is ignored for
// single-input plug-ins.
bool runRender(RenderRun* run, int k, const HostPicture& a, const HostPicture* b,
               std::string* error);
void runEnd(RenderRun* run);
// Renders frame k of a run begun with twice the frame count: both fields of
// a (and b, ignored for single-input plug-ins) woven into out.
bool runRenderFields(RenderRun* run, int k, FieldOrder order, const FieldPair& a,
                     const FieldPair* b, HostPicture* out, std::string* error);
// The same with each field's position given: at[0] for the field first in
// time, at[1] for the second (an eased run's fields are not 2k and 2k + 1).
bool runRenderFieldsAt(RenderRun* run, const int at[2], FieldOrder order, const FieldPair& a,
                       const FieldPair* b, HostPicture* out, std::string* error);
// Frame k of a (and b) in a run begun with length N for whole frames
// (order FIELDS_NONE) or 2N by fields: the rendered picture, run->in0 or
// the woven frame in scratch, or null with an error: one frame as the loop
// in renderloop.h renders it.
struct FieldScratch {
    FieldPair a, b;
    HostPicture woven;
};
HostPicture* runRenderFrame(RenderRun* run, int k, FieldOrder order, const HostPicture& a,
                            const HostPicture* b, FieldScratch* scratch, std::string* error);

#endif
