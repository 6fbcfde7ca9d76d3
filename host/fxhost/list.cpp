// fxhost list and info: the plug-ins found and what each one takes, as text
// or as JSON.
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "catalog/catalog.h"
#include "host/fxhost/commands.h"
#include "host/fxhost/json.h"
#include "host/fxhost/transition.h"
#include "host/kit/elfnotes.h"
#include "host/kit/params.h"
#include "host/kit/plugin.h"
#include "host/kit/progress.h"

// What each transition looks like, in plain words, from the catalogue.
static std::string describe(const std::string& name) {
    const FxCatalogEntry* e = fxCatalogFind(name.c_str());
    // A name the catalogue lacks gives a null entry, so a plug-in from elsewhere is still listed,
    // with this general text in place of a description.
    return e ? e->description : "a transition (no description known)";
}

// The version and manifest notes, read from the file without loading it.
struct NotesFacts {
    // When this is set, the other fields keep their defaults, so notesText and notesJson test it
    // before they look at anything else.
    std::string error;  // unreadable
    // These tell a note that is absent from one that is present with empty values; the printers go
    // by them and not by empty strings.
    bool hasVersion = false, hasManifest = false;
    std::string description, fileVersion;  // version note
    std::string name, arch;                // manifest note
    // Entries of needs have lost their "Needs=" prefix, while those of other are whole entries as
    // stored.
    std::vector<std::string> needs, other;
};

// Gathers both notes into one value for the text and JSON printers. A file that cannot be read is
// no failure of the command: the reason travels in the result and is shown in place of the notes.
static NotesFacts readNotes(const std::string& path) {
    NotesFacts f;
    PluginNotes notes;
    if (!readPluginNotes(path, &notes, &f.error)) return f;
    f.hasVersion = notes.hasVersion;
    f.description = noteValue(notes.version, "FileDescription");
    f.fileVersion = noteValue(notes.version, "FileVersion");
    f.hasManifest = notes.hasManifest;
    f.name = noteValue(notes.manifest, "Name");
    f.arch = noteValue(notes.manifest, "Architecture");
    for (const std::string& e : notes.manifest) {
        // A manifest may hold several "Needs=" entries, so they are collected here and not fetched
        // by key like the name. "Needs=libm.so.6" matches on its first 6 characters and leaves
        // "libm.so.6". An entry shorter than the prefix simply compares unequal.
        if (e.compare(0, 6, "Needs=") == 0) f.needs.push_back(e.substr(6));
        else if (e.compare(0, 5, "Name=") != 0 && e.compare(0, 13, "Architecture=") != 0)
            f.other.push_back(e);
    }
    return f;
}

// Sets both strings on every path, so callers can print them without a check; an unreadable file
// gives the same text for both.
static void notesText(const NotesFacts& f, std::string* version, std::string* manifest) {
    if (!f.error.empty()) {
        *version = *manifest = "unreadable (" + f.error + ")";
        return;
    }
    *version = f.hasVersion ? "\"" + f.description + "\" " + f.fileVersion : "none";
    if (!f.hasManifest) {
        *manifest = "none";
        return;
    }
    // Name and architecture first, then the libraries it needs, then
    // anything else as stored.
    *manifest = f.name + ", " + f.arch;
    // With two libraries and one further entry the line reads like "wipe, x86-64, needs libc.so.6
    // libm.so.6, Key=1": spaces part the libraries, commas the rest.
    if (!f.needs.empty()) *manifest += ", needs";
    for (const std::string& n : f.needs) *manifest += " " + n;
    for (const std::string& e : f.other) *manifest += ", " + e;
}

static std::string jsonList(const std::vector<std::string>& v) {
    std::string s = "[";
    for (size_t k = 0; k < v.size(); k++) s += (k ? ", " : "") + jsonString(v[k]);
    return s + "]";
}

// Returns bare members without braces, because pluginJson splices them into its own object. Either
// notes_error stands alone, or version and manifest are both there, null where the note is absent.
static std::string notesJson(const NotesFacts& f) {
    if (!f.error.empty()) return "\"notes_error\": " + jsonString(f.error);
    std::string s = "\"version\": ";
    s += f.hasVersion ? "{\"description\": " + jsonString(f.description) +
                            ", \"file_version\": " + jsonString(f.fileVersion) + "}"
                      : "null";
    s += ", \"manifest\": ";
    s += f.hasManifest ? "{\"name\": " + jsonString(f.name) + ", \"architecture\": " +
                             jsonString(f.arch) + ", \"needs\": " + jsonList(f.needs) +
                             ", \"other\": " + jsonList(f.other) + "}"
                       : "null";
    return s;
}

static const char* typeWord(const PluginParam& q) {
    return q.record->type == PARAM_CHOICE ? "choice"
           : q.record->type == PARAM_RANGE ? "integer"
                                           : "other";
}

// The members depend on the record's type: choices for a list, the limits for a range, and for any
// other type its number, with lng only. Default and current close the object for every type.
static std::string paramJson(const PluginParam& q, bool lng) {
    const ParamHeader* r = q.record;
    std::string s = "{\"name\": " + jsonString(q.name) + ", \"text\": " + jsonString(q.text) +
                    ", \"label\": " + std::to_string(r->label) + ", \"type\": \"" +
                    typeWord(q) + "\"";
    if (r->type == PARAM_CHOICE) {
        s += ", \"choices\": " + jsonList(q.choices);
        // The cast holds only because the type was tested just above; style is a field of the
        // choice record and not of the common header.
        if (lng) s += ", \"style\": " + std::to_string(((const ChoiceParam*)r)->style);
    } else if (r->type == PARAM_RANGE) {
        s += ", \"minimum\": " + std::to_string(q.minimum) +
             ", \"maximum\": " + std::to_string(q.maximum) +
             ", \"range_text\": " + jsonString(q.rangeText);
    } else if (lng) {
        s += ", \"record_type\": " + std::to_string(r->type);
    }
    return s + ", \"default\": " + std::to_string(q.initial) +
           ", \"current\": " + std::to_string(paramValue(q)) + "}";
}

// Everything list and info know of a plug-in, for scripts; the
// descriptor's flags only with --long.
static std::string pluginJson(const Plugin& p, bool lng) {
    std::string s = "{\"name\": " + jsonString(p.name) + ", \"path\": " + jsonString(p.path) +
                    ", \"description\": " + jsonString(describe(p.name)) +
                    ", \"inputs\": " + std::to_string(pluginInputs(p)) +
                    ", \"id\": " + jsonString(p.idString) + ", " + notesJson(readNotes(p.path)) +
                    ", \"parameters\": [";
    for (size_t k = 0; k < p.params.size(); k++)
        s += (k ? ", " : "") + paramJson(p.params[k], lng);
    s += "]";
    if (lng)
        s += ", \"flags\": {\"OPE_INFO0\": " + std::to_string(p.info0) + ", \"OPE_INFO1\": " +
             std::to_string(p.info1) + ", \"OPE_INFO13\": " + std::to_string(p.info13) + "}";
    return s + "}";
}

static std::string paramNames(const Plugin& p) {
    if (p.params.empty()) return "no parameters";
    std::string s;
    for (const PluginParam& q : p.params) s += (s.empty() ? "" : ", ") + q.name;
    return s;
}

// Works in two passes: first it collects names and paths from the folders in order, then it probes
// and loads each one and prints it. A plug-in that fails to load gets an entry with its error and
// the rest still follow, but the exit code becomes 1.
int cmdList(const Options& o) {
    std::vector<std::string> dirs = pluginDirs(o.pluginsDir);
    // Each name once: the first folder that has it wins, as for loading.
    std::vector<std::string> names, paths;
    for (const std::string& dir : dirs) {
        DIR* d = opendir(dir.c_str());
        if (!d) {
            note(dir + ": cannot read the plug-in folder: " + strerror(errno));
            continue;
        }
        std::vector<std::string> here;
        while (struct dirent* e = readdir(d)) {
            std::string n = e->d_name;
            // Files starting with "libhost" end in .so too but are not offered as plug-ins.
            if (endsWith(n, ".so") && n.compare(0, 7, "libhost") != 0) here.push_back(n);
        }
        closedir(d);
        // readdir gives no particular order, so each folder is sorted by itself. The folders keep
        // their own order, since the first one wins.
        std::sort(here.begin(), here.end());
        for (const std::string& n : here) {
            std::string name = n.substr(0, n.size() - 3);
            // A name already found hides this file even if the earlier one later fails to load.
            if (std::find(names.begin(), names.end(), name) != names.end()) continue;
            names.push_back(name);
            paths.push_back(dir + "/" + n);
        }
    }
    // This comes before the opening bracket is printed, so a failure here leaves no half-written
    // JSON.
    if (names.empty()) {
        std::string where;
        for (const std::string& d : dirs) where += (where.empty() ? "" : ", ") + d;
        return fail("no plug-ins found (looked in " + where +
                    "); give the folder with --plugins or FXHOST_PLUGINS");
    }
    int bad = 0;
    if (o.json) printf("[");
    for (size_t k = 0; k < names.size(); k++) {
        Plugin p;
        std::string error;
        // The separator goes before an entry, and both the error and the normal branch print it,
        // so a plug-in that fails to load cannot break the array: "\n " for the first, ",\n " for
        // those after it.
        const char* sep = o.json ? (k ? ",\n " : "\n ") : "";
        // The load is tried only once the probe has passed, and error holds the line of whichever
        // failed. The Plugin is new for each name, so nothing carries over from the one before.
        if (!pluginProbe(dirs, paths[k], &error) || !pluginLoad(dirs, paths[k], &p, &error)) {
            if (o.json)
                printf("%s{\"name\": %s, \"path\": %s, \"error\": %s}", sep,
                       jsonString(names[k]).c_str(), jsonString(paths[k]).c_str(),
                       jsonString(error).c_str());
            else
                printf("%-12s (cannot load: %s)\n", printableLine(names[k]).c_str(),
                       printableLine(error).c_str());
            bad++;
            continue;
        }
        if (o.json) {
            printf("%s%s", sep, pluginJson(p, o.longForm).c_str());
            continue;
        }
        printf("%-12s %s (%s)\n", p.name.c_str(), describe(p.name).c_str(),
               paramNames(p).c_str());
        if (!o.longForm) continue;
        std::string version, manifest;
        notesText(readNotes(p.path), &version, &manifest);
        printf("             %s\n             version: %s; manifest: %s\n", p.idString.c_str(),
               version.c_str(), manifest.c_str());
    }
    if (o.json) printf("\n]\n");
    return bad ? 1 : 0;
}

// Prints one plug-in in full. It is probed first, then set up from the options, and only then
// described, so the current values shown are those after the setup.
int cmdInfo(const Options& o) {
    std::string error;
    Plugin p;
    const std::vector<std::string> dirs = pluginDirs(o.pluginsDir);
    if (!pluginProbe(dirs, o.plugin, &error))
        return pluginNameUnknown(dirs, o.plugin) ? usageFail(error) : fail(error);
    // Any code but 0 ends the command and is passed on as its exit code.
    if (int code = setupPlugin(o, &p)) return code;
    if (o.json) {
        printf("%s\n", pluginJson(p, o.longForm).c_str());
        return 0;
    }
    printf("%s  (%s)\n", p.name.c_str(), p.path.c_str());
    printf("  %s\n", describe(p.name).c_str());
    printf("  id:      %s\n", p.idString.c_str());
    std::string version, manifest;
    notesText(readNotes(p.path), &version, &manifest);
    printf("  version: %s\n", version.c_str());
    printf("  manifest: %s\n", manifest.c_str());
    printf("  inputs:  %d (%s)\n", pluginInputs(p),
           pluginInputs(p) == 2 ? "outgoing A and incoming B" : "A only");
    if (o.longForm)
        printf("  flags:   OPE_INFO0 %d, OPE_INFO1 %d, OPE_INFO13 %d\n", p.info0, p.info1,
               p.info13);
    if (p.params.empty()) printf("  parameters: none\n");
    for (const PluginParam& q : p.params) {
        const ParamHeader* r = q.record;
        int cur = paramValue(q);
        if (r->type == PARAM_CHOICE) {
            std::string style =
                o.longForm ? ", style " + std::to_string(((const ChoiceParam*)r)->style) : "";
            printf("  %s: \"%s\" (label 0x%X), choice list%s\n", q.name.c_str(), q.text.c_str(),
                   r->label, style.c_str());
            // Default and current are positions in this list, not the hexadecimal ids beside them.
            // One row can carry both marks. choiceIds is read with the same index, so it has to
            // run parallel to choices.
            for (size_t k = 0; k < q.choices.size(); k++)
                printf("      %zu  %-16s (0x%X)%s%s\n", k, q.choices[k].c_str(),
                       q.choiceIds[k], (int)k == q.initial ? "  default" : "",
                       (int)k == cur ? "  current" : "");
            // A current value outside the list marks no row above, so it gets a line of its own:
            // with three choices and a value of 5, "current: 5".
            if (cur < 0 || cur >= (int)q.choices.size()) printf("      current: %d\n", cur);
        } else if (r->type == PARAM_RANGE) {
            const RangeParam* rp = (const RangeParam*)r;
            printf("  %s: \"%s\" (label 0x%X, \"%s\" 0x%X), integer %d to %d, default %d, "
                   "current %d\n",
                   q.name.c_str(), q.text.c_str(), r->label, q.rangeText.c_str(), rp->label2,
                   rp->minimum, rp->maximum, q.initial, cur);
        } else {
            std::string type = o.longForm ? ", type " + std::to_string(r->type) : "";
            printf("  %s: \"%s\" (label 0x%X)%s, default %d, current %d\n", q.name.c_str(),
                   q.text.c_str(), r->label, type.c_str(), q.initial, cur);
        }
    }
    return 0;
}
