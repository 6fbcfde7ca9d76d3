// fxhost demo: sheets and clips of all ten plug-ins in one folder, and the
// gallery page of their previews.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "catalog/catalog.h"
#include "host/fxhost/commands.h"
#include "host/fxhost/gallery.h"
#include "host/fxhost/transition.h"
#include "host/kit/cleanup.h"
#include "host/kit/outfile.h"
#include "host/kit/plugin.h"
#include "host/kit/progress.h"
#include "host/kit/sheet.h"
#include "host/kit/source.h"

// An interrupted demo removes what it wrote, finished pictures included.
static void demoWrote(const std::string& path) { cleanupAddPath(path.c_str(), false); }

int cmdDemo(const Options& o) {
    std::string dir = o.outGiven ? o.out : "out/demo";
    // Make the folder and its parents.
    for (size_t k = 1; k <= dir.size(); k++) {
        if (k == dir.size() || dir[k] == '/') {
            std::string part = dir.substr(0, k);
            if (mkdir(part.c_str(), 0777) == 0) cleanupAddEmptyFolder(part.c_str());
            else if (errno != EEXIST)
                return fail(part + ": cannot make folder: " + strerror(errno));
        }
    }
    std::vector<std::string> dirs = pluginDirs(o.pluginsDir);
    int failed = 0, made = 0;
    std::vector<std::string> rendered;  // for the gallery
    for (const FxCatalogEntry& entry : fxCatalog) {
        const char* name = entry.name;
        if (pluginFind(dirs, name).empty()) {
            note(std::string("skipping ") + name + ": not built (no " + name + ".so in " +
                 dirs[0] + ")");
            continue;
        }
        if (o.galleryOnly) {
            rendered.push_back(name);
            continue;
        }
        std::string error;
        Plugin p;
        Options po = o;
        po.plugin = name;
        po.sets.clear();
        InputSource a, b;
        Outputs out;
        out.y4m = true;
        out.sheetAt = sheetPositions(o.frames, o.count);
        std::string clip = dir + "/" + name + ".y4m", sheet = dir + "/" + name + ".png";
        bool ok = pluginProbe(dirs, name, &error) && pluginLoad(dirs, name, &p, &error) &&
                  openInputs(po, p, &a, &b, &error) &&
                  outOpen(clip, &out.y4mFile, &error) &&
                  renderTransition(&p, &a, &b, o.frames, false, &out, &error) &&
                  outCommit(&out.y4mFile, &error);
        if (ok) demoWrote(clip);
        ok = ok && writeSheet(p, &out, o.frames, o.columns, o.thumb, sheet, &error);
        if (ok) demoWrote(sheet);
        sourceClose(&a);
        sourceClose(&b);
        if (!ok) {
            outAbandon(&out.y4mFile);
            fprintf(stderr, "fxhost: %s: %s\n", name, error.c_str());
            failed++;
            continue;
        }
        printf("%-12s %s  %s\n", name, sheet.c_str(), clip.c_str());
        rendered.push_back(name);
        made++;
    }
    // The gallery of the plug-ins that rendered here (that are built, with
    // --gallery-only), so a failed one is not reported twice.
    if (!rendered.empty() && writeGallery(o, dir, rendered, demoWrote, &failed)) made++;
    // Folders this run made stay only when something went into them.
    if (made == 0) cleanupNow();
    if (made == 0 && failed == 0) return fail("no plug-ins found in " + dirs[0]);
    return failed ? 1 : 0;
}
