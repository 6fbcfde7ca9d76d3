// fxhost sheet: a contact sheet of a transition.

#include "host/fxhost/commands.h"
#include "host/fxhost/transition.h"
#include "host/kit/cleanup.h"
#include "host/kit/outfile.h"
#include "host/kit/sheet.h"
#include "host/kit/source.h"

// Sets up the plug-in, settles the target name and opens the inputs, then renders only the sampled
// positions into memory and writes them as one PNG. The plug-in comes first because its name makes
// the default target, and the target is checked before an input is opened. Once openInputs has
// run, failures too close both sources.
int cmdSheet(const Options& o) {
    std::string error;
    Plugin p;
    if (int code = setupPlugin(o, &p)) return code;
    std::string target = o.outGiven ? o.out : p.name + "-sheet.png";
    if (!endsWith(target, ".png"))
        return usageFail("sheet output '" + target + "' must end in .png");
    if (!outCheckNotInput(target, {o.from, o.to}, &error)) return fail(error);
    if (!outRefuseExisting(target, o.overwrite, {o.from, o.to}, &error)) return usageFail(error);
    InputSource a, b;
    int frames;
    if (!openInputs(o, p, &a, &b, &error) || !transitionLength(o, p, &a, &b, &frames, &error)) {
        sourceClose(&a);
        sourceClose(&b);
        return fail(error);
    }
    if (!addInstances(o, &p, (int)sheetPositions(frames, o.count).size(), &error)) {
        sourceClose(&a);
        sourceClose(&b);
        return fail(error);
    }
    Outputs out;
    out.sheetAt = sheetPositions(frames, o.count);
    out.sheetOnly = true;
    bool ok = renderTransition(&p, &a, &b, frames, o.fit, &out, &error, o.fields, &o.ease) &&
              finishInputs(&a, &b, &error) &&
              writeSheet(p, &out, frames, o.columns, o.thumb, target, &error, &o.ease);
    // Blocks the handled signals once the PNG is written, so a late Ctrl-C no longer turns a
    // finished run into exit code 130.
    if (ok) cleanupCommitted();
    sourceClose(&a);
    sourceClose(&b);
    return ok ? 0 : fail(error);
}
