// One render run through the host picture libraries, whole frames or by
// fields.
#include <string.h>

#include "host/kit/render.h"
#include "host/kit/fields.h"
#include "host/kit/picture.h"
#include "host/kit/plugin.h"
#include "host/runtime/hostapi.h"

// The run. The host libraries call back into these with the run as context.
static HostImage* runSource(void* ctx, int input, int position) {
    RenderRun* run = (RenderRun*)ctx;
    // Only the position being rendered is served; runRender sets it before it sends the action.
    if (position != run->position) return nullptr;
    if (input == 0) return &run->in0.image;
    if (input == 1 && pluginInputs(*run->plugin) == 2) return &run->in1.image;
    return nullptr;
}

static int runSink(void* ctx, HostImage* picture) {
    RenderRun* run = (RenderRun*)ctx;
    // The result is made in place in in0, so no other picture is accepted. On refusal delivered
    // stays false and runRender reports a failure.
    if (picture != &run->in0.image) return -1;
    run->delivered = true;
    return 0;
}

static void runReport(void* ctx, const char* message) {
    RenderRun* run = (RenderRun*)ctx;
    // The count runs over the whole run; runRender compares it before and after to find reports
    // from one render.
    run->problems++;
    run->lastReport = message;
}

static int sendAction(RenderRun* run, uint16_t code, int position) {
    ActionRequest r;
    // Fields not set below go to the plugin as zero.
    memset(&r, 0, sizeof r);
    r.code = code;
    r.length = run->length;
    r.position = position;
    return run->plugin->action(&r);
}

// The callbacks are set before the begin action is sent. They hold the run's address, so it must
// stay in place until runEnd.
void runBegin(RenderRun* run, Plugin* p, int length) {
    run->plugin = p;
    run->length = length;
    run->problems = 0;
    hostSetSource(runSource, run);
    hostSetSink(runSink, run);
    hostSetRelease(nullptr, nullptr);
    hostSetReport(runReport, run);
    hostClearEvents();
    sendAction(run, OP_ACTION_BEGIN, 0);
}

// b must be given when the plugin takes two inputs. On success the result is in run->in0, until
// the next render overwrites it.
bool runRender(RenderRun* run, int k, const HostPicture& a, const HostPicture* b,
               std::string* error) {
    // A fresh copy of A each time: the render writes its result into it.
    // B is lent as a copy too, so a stray write cannot reach the source.
    // Pictures the caller fetched straight into in0 and in1 are fresh.
    if (&a != &run->in0) pictureCopy(a, &run->in0);
    if (pluginInputs(*run->plugin) == 2 && b != &run->in1) pictureCopy(*b, &run->in1);
    run->position = k;
    run->delivered = false;
    int before = run->problems;
    int result = sendAction(run, OP_ACTION_RENDER, k);
    // Done before the result is judged, so a failed render is closed like a good one.
    hostEndRender();
    hostClearEvents();
    // The message is only made for a render that went wrong.
    if (result == 0 && run->delivered && run->problems == before) return true;
    std::string at = run->plugin->name + ": position " + std::to_string(k) + " of " +
                     std::to_string(run->length) + ": ";
    if (result != 0 || !run->delivered) {
        *error = at + (result == -1 ? "the render failed" : "the render gave result " +
                                                                std::to_string(result));
        // Result 0 gets here only when nothing was delivered, so this text replaces the one about
        // the result.
        if (result == 0) *error = at + "the render did not hand back its picture";
        return false;
    }
    *error = at + "misused the host's pictures: " + run->lastReport;
    return false;
}

void runEnd(RenderRun* run) {
    // Sent while the callbacks are still set; they are cleared afterwards so that the host keeps
    // no pointer to this run.
    sendAction(run, OP_ACTION_END, 0);
    hostSetSource(nullptr, nullptr);
    hostSetSink(nullptr, nullptr);
    hostSetReport(nullptr, nullptr);
}

bool runRenderFields(RenderRun* run, int k, FieldOrder order, const FieldPair& a,
                     const FieldPair* b, HostPicture* out, std::string* error) {
    // Each frame is two field positions: frame 3 renders 6 and 7.
    const int at[2] = {2 * k, 2 * k + 1};
    return runRenderFieldsAt(run, at, order, a, b, out, error);
}

bool runRenderFieldsAt(RenderRun* run, const int at[2], FieldOrder order, const FieldPair& a,
                       const FieldPair* b, HostPicture* out, std::string* error) {
    out->image = a.frame;
    // Two bytes per pixel. The copied image still points at a's pixels, so data is redirected once
    // this buffer has its final size.
    out->pixels.assign((size_t)2 * a.frame.width * a.frame.height, 0);
    out->image.data = out->pixels.data();
    int firstParity = order == FIELDS_BOTTOM_FIRST ? 1 : 0;
    for (int n = 0; n < 2; n++) {
        // at follows time, not parity: with the bottom field first, at[0] goes with parity 1 and
        // at[1] with parity 0.
        int parity = n == 0 ? firstParity : 1 - firstParity;
        if (!runRender(run, at[n], a.field[parity], b ? &b->field[parity] : nullptr, error))
            return false;
        // Must come before the next render, which overwrites in0 with the other field.
        fieldWeave(run->in0, parity, out);
    }
    return true;
}

// The returned picture belongs to the run or to scratch and lasts until the next call that uses
// them; null means failure, with error set.
HostPicture* runRenderFrame(RenderRun* run, int k, FieldOrder order, const HostPicture& a,
                            const HostPicture* b, FieldScratch* scratch, std::string* error) {
    if (order == FIELDS_NONE) return runRender(run, k, a, b, error) ? &run->in0 : nullptr;
    fieldsSplit(a, &scratch->a);
    if (b) fieldsSplit(*b, &scratch->b);
    if (!runRenderFields(run, k, order, scratch->a, b ? &scratch->b : nullptr, &scratch->woven,
                         error))
        return nullptr;
    return &scratch->woven;
}
