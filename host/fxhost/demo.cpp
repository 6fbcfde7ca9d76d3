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

// The demo is made in a private folder inside the target and moved in only
// when complete: an interrupted demo leaves the earlier one as it was.
static bool demoStage(const std::string& dir, std::string* stage, int* slot, std::string* error) {
    for (int tries = 0; tries < 100; tries++) {
        *stage = outTempName(dir);
        SignalBlock block;
        if (mkdir(stage->c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            *error = dir + ": cannot write: " + strerror(errno);
            return false;
        }
        *slot = cleanupAddPath(stage->c_str(), true);
        return true;
    }
    *error = dir + ": cannot find a free temporary name";
    return false;
}

// The gallery's files as it writes them into the staging folder.
static std::vector<std::string> galleryWritten;
static void demoWrote(const std::string& path) { galleryWritten.push_back(path); }

// Makes the folders above a file's name inside dir.
static void makeParents(const std::string& dir, const std::string& rel) {
    for (size_t k = rel.find('/'); k != std::string::npos; k = rel.find('/', k + 1))
        mkdir((dir + "/" + rel.substr(0, k)).c_str(), 0777);
}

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
    std::string stage, stageError;
    int stageSlot = -1;
    if (!demoStage(dir, &stage, &stageSlot, &stageError)) return fail(stageError);
    std::vector<std::string> staged;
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
        std::string clip = stage + "/" + name + ".y4m", sheet = stage + "/" + name + ".png";
        bool ok = pluginProbe(dirs, name, &error) && pluginLoad(dirs, name, &p, &error) &&
                  openInputs(po, p, &a, &b, &error) &&
                  outOpen(clip, &out.y4mFile, &error) &&
                  renderTransition(&p, &a, &b, o.frames, false, &out, &error) &&
                  outCommit(&out.y4mFile, &error);
        ok = ok && writeSheet(p, &out, o.frames, o.columns, o.thumb, sheet, &error);
        sourceClose(&a);
        sourceClose(&b);
        if (!ok) {
            outAbandon(&out.y4mFile);
            fprintf(stderr, "fxhost: %s: %s\n", name, error.c_str());
            failed++;
            continue;
        }
        staged.push_back(name + std::string(".png"));
        staged.push_back(name + std::string(".y4m"));
        printf("%-12s %s/%s.png  %s/%s.y4m\n", name, dir.c_str(), name, dir.c_str(), name);
        rendered.push_back(name);
        made++;
    }
    // The gallery of the plug-ins that rendered here (that are built, with
    // --gallery-only), so a failed one is not reported twice; staged like
    // the rest.
    if (!rendered.empty() && writeGallery(o, stage, dir, rendered, demoWrote, &failed)) made++;
    for (const std::string& path : galleryWritten) staged.push_back(path.substr(stage.size() + 1));
    {
        SignalBlock block;
        for (const std::string& f : staged) {
            makeParents(dir, f);
            if (rename((stage + "/" + f).c_str(), (dir + "/" + f).c_str()) != 0) {
                fprintf(stderr, "fxhost: %s/%s: cannot move into place: %s\n", dir.c_str(),
                        f.c_str(), strerror(errno));
                failed++;
            }
        }
        removeFolder(stage.c_str());
        cleanupDropPath(stageSlot);
        if (made > 0) cleanupCommitted();
    }
    // Folders this run made stay only when something went into them.
    if (made == 0) cleanupNow();
    if (made == 0 && failed == 0) return fail("no plug-ins found in " + dirs[0]);
    return failed ? 1 : 0;
}
