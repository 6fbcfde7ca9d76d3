// fxhost: lists, describes and renders transition plug-ins on stills and
// clips, makes contact sheets and the demo of all ten plug-ins.
//
// A transition of length N is one run: BEGIN, RENDER at positions 0 to
// N - 1 (each with length N), END. Picture k of a clip feeds position k.
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "host/elfnotes.h"
#include "host/fxhost.h"

// Runs one command from the command line and turns its outcome into an exit status: run parses the
// arguments into an Options, then hands it to the function for that command. The render, sheet and
// demo commands share one path: the plug-in is loaded and its settings applied, the inputs are
// opened, and renderTransition drives the run and delivers each picture to whatever an Outputs
// record asks for. The order matters, since the plug-in decides whether a second input is opened
// at all. Errors travel up as a bool and a string, and the caller prints them on standard error,
// so standard output stays free for a clip.
static const char* const demoPlugins[] = {"crosszoomfx", "megazoomfx", "flyonfx", "puzzlefx",
                                          "wavesfx",     "xtcfx",      "strangefx", "netfx",
                                          "zebrafx",     "dreamlandfx"};

// The defaults quoted here are repeated text: the numbers live in Options and the demo folder in
// cmdDemo, so a change there needs one here too.
static const char usage[] =
    "usage: fxhost COMMAND [options]\n"
    "commands:\n"
    "  list                    the plug-ins found and their identification strings\n"
    "  info PLUGIN             a plug-in's parameters, ranges, defaults and values\n"
    "  render PLUGIN           render a transition to PNG pictures or a Y4M clip\n"
    "  sheet PLUGIN            render a contact sheet of a transition to a PNG\n"
    "  demo                    sheets and clips of all ten plug-ins in one folder\n"
    "options:\n"
    "  --plugins DIR[:DIR]     where plug-ins are (default: $FXHOST_PLUGINS, else beside fxhost)\n"
    "  --from A, --to B        outgoing and incoming picture: PNG or Y4M, '-' for stdin\n"
    "                          (default: the two built-in 720x576 pictures)\n"
    "  --fit                   scale B to A's size instead of refusing different sizes\n"
    "  --frames N              length of the transition (default 25)\n"
    "  --set NAME=VALUE        set a parameter by host name or label number\n"
    "  -o OUT                  render: pattern.png (e.g. out-%04d.png), file.y4m or '-'\n"
    "                          sheet: file.png; demo: folder (default out/demo)\n"
    "  --count K, --columns C  sheet: pictures on the sheet (default 12) and per row (4)\n"
    "  --thumb W               sheet: thumbnail width (default 240)\n";

// An empty string means the option was not given, and each command then picks its own default. The
// options are the same for all commands; one that a command has no use for is accepted and
// ignored.
struct Options {
    std::string command, plugin, pluginsDir, from, to, out;
    std::vector<std::string> sets;
    int frames = 25;
    int count = 12, columns = 4, thumb = 240;
    bool fit = false;
};

// Returns 1 so that a command can report and leave in one statement, "return fail(error)". Usage
// errors do not come through here, as they exit with 2.
static int fail(const std::string& message) {
    fprintf(stderr, "fxhost: %s\n", message.c_str());
    return 1;
}

static bool parseCount(const std::string& opt, const std::string& v, int lo, int hi, int* out,
                       std::string* error) {
    char* end;
    // strtol sets errno on overflow but does not clear it on success, so an old value would make a
    // good number look bad.
    errno = 0;
    long n = strtol(v.c_str(), &end, 10);
    // Each test catches a different input: "" would parse as 0, "25x" leaves end at the x, and a
    // number too large for a long sets errno. On failure *out keeps its default.
    if (v.empty() || *end || errno || n < lo || n > hi) {
        *error = opt + " needs a whole number from " + std::to_string(lo) + " to " +
                 std::to_string(hi) + ", got '" + v + "'";
        return false;
    }
    *out = (int)n;
    return true;
}

static bool parseArgs(int argc, char** argv, Options* o, std::string* error) {
    if (argc < 2) {
        *error = "no command given (commands: list, info, render, sheet, demo, help)";
        return false;
    }
    o->command = argv[1];
    static const char* const commands[] = {"list", "info", "render", "sheet", "demo", "help"};
    if (std::find_if(std::begin(commands), std::end(commands), [&](const char* c) {
            return o->command == c;
        }) == std::end(commands)) {
        *error = "unknown command '" + o->command +
                 "' (commands: list, info, render, sheet, demo, help)";
        return false;
    }
    // Only these three take a plug-in name; for the others any bare word is an error.
    bool wantsPlugin = o->command == "info" || o->command == "render" || o->command == "sheet";
    for (int k = 2; k < argc; k++) {
        std::string a = argv[k];
        // Takes the next word as the value whatever it starts with, so "-o -" and "--from -" work.
        // It captures k by reference and moves it on, which keeps the loop from reading the value
        // as an argument of its own.
        auto value = [&](std::string* dst) {
            if (k + 1 >= argc) {
                *error = a + " needs a value";
                return false;
            }
            *dst = argv[++k];
            return true;
        };
        std::string v;
        if (a == "--plugins") {
            if (!value(&o->pluginsDir)) return false;
        } else if (a == "--from") {
            if (!value(&o->from)) return false;
        } else if (a == "--to") {
            if (!value(&o->to)) return false;
        } else if (a == "-o" || a == "--output") {
            if (!value(&o->out)) return false;
        } else if (a == "--set") {
            if (!value(&v)) return false;
            // Only collected here; names and values can be checked only once the plug-in is
            // loaded, in setupPlugin.
            o->sets.push_back(v);
        } else if (a == "--fit") {
            o->fit = true;
        } else if (a == "--frames") {
            if (!value(&v) || !parseCount(a, v, 1, 100000, &o->frames, error)) return false;
        } else if (a == "--count") {
            if (!value(&v) || !parseCount(a, v, 1, 100, &o->count, error)) return false;
        } else if (a == "--columns") {
            if (!value(&v) || !parseCount(a, v, 1, 100, &o->columns, error)) return false;
        } else if (a == "--thumb") {
            if (!value(&v) || !parseCount(a, v, 16, 2048, &o->thumb, error)) return false;
        } else if (a.size() > 1 && a[0] == '-') {
            *error = "unknown option '" + a + "' (see fxhost help)";
            return false;
        } else if (wantsPlugin && o->plugin.empty()) {
            // The first bare word names the plug-in and a second one is refused. A lone "-" also
            // gets here, since the option test above wants more than one character.
            o->plugin = a;
        } else {
            *error = "unexpected argument '" + a + "'";
            return false;
        }
    }
    if (wantsPlugin && o->plugin.empty()) {
        *error = o->command + " needs a plug-in name (see fxhost list)";
        return false;
    }
    // Both inputs would be taking bytes from the same stream. One "-" with a file or a built-in
    // picture for the other input is fine.
    if (o->from == "-" && o->to == "-") {
        *error = "--from and --to cannot both read standard input";
        return false;
    }
    return true;
}

// Letter case is folded in s only, so tail must be given in lower case: "CLIP.Y4M" matches ".y4m",
// but no name would ever match ".Y4M".
static bool endsWith(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    if (s.size() < n) return false;
    for (size_t k = 0; k < n; k++) {
        char c = s[s.size() - n + k];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != tail[k]) return false;
    }
    return true;
}

// A PNG pattern may hold one %d conversion (with an optional 0 and width)
// and %% for a percent sign; anything else is refused.
static bool checkPattern(const std::string& p, int* conversions, std::string* error) {
    *conversions = 0;
    // The pattern is later used as a snprintf format with a single int argument, so any other
    // conversion, or a second %d, would read arguments that are not there. Every '%' must
    // therefore be accounted for here.
    for (size_t k = 0; k < p.size(); k++) {
        if (p[k] != '%') continue;
        // An escaped percent sign takes both characters, so the second one is not taken for the
        // start of a conversion.
        if (k + 1 < p.size() && p[k + 1] == '%') {
            k++;
            continue;
        }
        // Up to three digits may stand between '%' and 'd'. In "out-%04d.png" k is 4, j passes the
        // digits at 5 and 6 and stops on the d at 7, where the scan goes on; "%0004d" has four
        // digits and is refused.
        size_t j = k + 1;
        while (j < p.size() && j < k + 4 && p[j] >= '0' && p[j] <= '9') j++;
        if (j >= p.size() || p[j] != 'd') {
            *error = "output pattern '" + p + "' may hold only one %d (like %04d)";
            return false;
        }
        (*conversions)++;
        k = j;
    }
    if (*conversions > 1) {
        *error = "output pattern '" + p + "' holds more than one %d";
        return false;
    }
    return true;
}

// The pattern must have passed checkPattern. Without a conversion the extra argument is ignored by
// snprintf, which is how a single picture gets its plain name, and "%%" still becomes "%".
static std::string patternName(const std::string& pattern, int k) {
    char buf[4096];
    snprintf(buf, sizeof buf, pattern.c_str(), k);
    return buf;
}

// Where the pictures of one run go.
struct Outputs {
    // Set for a clip to a file and to standard output alike; y4mFile is used only when y4mStdout
    // is false.
    bool y4m = false;
    OutFile y4mFile;          // or stdout when y4mStdout
    bool y4mStdout = false;
    std::string pngPattern;   // empty: no PNG pictures
    // Only files whose write succeeded are listed, for abandonOutputs to remove if a later picture
    // fails.
    std::vector<std::string> written;
    // Must be in rising order, because renderTransition walks it with one cursor alongside the
    // positions. sheetPics runs parallel to it: picture n belongs to position sheetAt[n].
    std::vector<int> sheetAt; // positions kept for a sheet
    std::vector<HostPicture> sheetPics;
    bool sheetOnly = false;   // render only the sheet's positions
};

// Undoes a failed render so that no partial sequence is left behind. What has gone to standard
// output cannot be taken back.
static void abandonOutputs(Outputs* out) {
    if (out->y4m && !out->y4mStdout) outAbandon(&out->y4mFile);
    for (const std::string& f : out->written) unlink(f.c_str());
    out->written.clear();
}

static std::string sizeText(const InputSource& s) {
    return std::to_string(sourceWidth(s)) + "x" + std::to_string(sourceHeight(s));
}

// Renders one transition of plug-in p from a (and b) into the outputs.
static bool renderTransition(Plugin* p, InputSource* a, InputSource* b, int length, bool fit,
                             Outputs* out, std::string* error) {
    // For a single-input plug-in b was never opened, so every use of b below has to be guarded by
    // this flag.
    bool two = pluginInputs(*p) == 2;
    int w = sourceWidth(*a), h = sourceHeight(*a);
    // A's size is the size of the output. This test and the header below come before runBegin, so
    // their early returns leave no run open.
    if (two && (sourceWidth(*b) != w || sourceHeight(*b) != h) && !fit) {
        *error = "picture sizes differ: " + a->name + " is " + sizeText(*a) + ", " + b->name +
                 " is " + sizeText(*b) + " (use --fit to scale B to A)";
        return false;
    }
    if (out->y4m) {
        Y4mInfo info;
        // A clip passes on its rate, interlacing and aspect to the output. A still has none of
        // these, so it gets the Y4mInfo default of 25:1, square pixels and progressive.
        if (a->isClip) info = a->clip.info;
        else info.aspect = "1:1", info.interlace = "p";
        info.width = w;
        info.height = h;
        FILE* f = out->y4mStdout ? stdout : out->y4mFile.file;
        if (!y4mWriteHeader(f, info)) {
            *error = "cannot write the Y4M header";
            return false;
        }
    }
    std::vector<int> positions;
    // For a sheet alone the positions in between are not rendered. The run is still begun with the
    // full length, so each thumbnail shows what the whole transition has at that position.
    if (out->sheetOnly) positions = out->sheetAt;
    else
        for (int k = 0; k < length; k++) positions.push_back(k);

    RenderRun run;
    HostPicture pa, pb;
    bool stillsReady = false;
    Progress bar;
    progressStart(&bar, p->name, (long)positions.size());
    runBegin(&run, p, length);
    bool ok = true;
    size_t nextSheet = 0;
    for (size_t n = 0; ok && n < positions.size(); n++) {
        int k = positions[n];
        // Both sources move to position k before either is converted. Positions only rise, so a
        // clip can be read forwards, even from a pipe.
        if (!sourceAdvance(a, k, error) || (two && !sourceAdvance(b, k, error))) {
            ok = false;
            break;
        }
        // A still is converted once, at the first position, and its picture reused; a clip is
        // converted at each position. Passing w and h for both inputs is what brings B to A's size
        // under --fit.
        if (a->isClip || !stillsReady) sourcePicture(*a, w, h, &pa);
        if (two && (b->isClip || !stillsReady)) sourcePicture(*b, w, h, &pb);
        stillsReady = true;
        if (!runRender(&run, k, pa, two ? &pb : nullptr, error)) {
            ok = false;
            break;
        }
        // The plug-in's result stands in the run's own input 0, which the next render fills
        // afresh. It must be written or copied before the loop goes round.
        const HostPicture& result = run.in0;
        if (out->y4m && !y4mWriteFrame(out->y4mStdout ? stdout : out->y4mFile.file, result)) {
            *error = "writing the Y4M output failed: " + std::string(strerror(errno));
            ok = false;
        }
        if (ok && !out->pngPattern.empty()) {
            std::vector<uint8_t> rgb;
            pictureToRgb(result, &rgb);
            // Numbered by position, not by how many files were written, so the first picture is 0.
            std::string name = patternName(out->pngPattern, k);
            if (!writePngFile(name, rgb.data(), result.image.w, result.image.h, error))
                ok = false;
            else out->written.push_back(name);
        }
        // The cursor moves on by one match per rendered position. With sheetAt {0, 12, 24} in a
        // full render of 25, it matches at k = 0, 12 and 24 and all other pictures pass by.
        if (ok && nextSheet < out->sheetAt.size() && out->sheetAt[nextSheet] == k) {
            out->sheetPics.emplace_back();
            pictureCopy(result, &out->sheetPics.back());
            nextSheet++;
        }
        progressStep(&bar, (long)n + 1);
    }
    // Reached after a failure too, since the loop leaves by break or by ok and not by return: each
    // BEGIN gets its END.
    runEnd(&run);
    progressEnd(&bar);
    // Written frames may still sit in the stdio buffer, so a full disk or closed pipe may show
    // only at this flush. A clip in a file is settled by the caller through outCommit.
    if (ok && out->y4mStdout && fflush(stdout) != 0) {
        *error = "writing to standard output failed";
        ok = false;
    }
    return ok;
}

static bool setupPlugin(const Options& o, Plugin* p, std::string* error) {
    // Loading comes first because settings are looked up among the loaded plug-in's parameters.
    // They are applied in command-line order and the first bad one ends the command.
    if (!pluginLoad(pluginDirs(o.pluginsDir), o.plugin, p, error)) return false;
    for (const std::string& s : o.sets)
        if (!pluginSet(p, s, error)) return false;
    return true;
}

static bool openInputs(const Options& o, const Plugin& p, InputSource* a, InputSource* b,
                       std::string* error) {
    // The second argument tells which built-in picture stands in when no path was given: 0 for the
    // outgoing, 1 for the incoming.
    if (!sourceOpen(o.from, 0, a, error)) return false;
    // Leaves b in its default state and still succeeds; an unneeded --to earns a note, not an
    // error.
    if (pluginInputs(p) == 1) {
        if (!o.to.empty())
            fprintf(stderr, "fxhost: note: %s renders from one picture; --to is not used\n",
                    p.name.c_str());
        return true;
    }
    return sourceOpen(o.to, 1, b, error);
}

static std::string settingsText(const Plugin& p) {
    std::string s;
    for (const PluginParam& q : p.params) {
        int v = paramValue(q);
        // A choice is shown by its text, but only when the value is a valid index into the list;
        // otherwise the bare number is shown. Each entry starts with two spaces so that the result
        // can be appended straight to a sheet's title.
        std::string val = q.record->type == PARAM_CHOICE && v >= 0 && v < (int)q.choices.size()
                              ? q.choiceTexts[v]
                              : std::to_string(v);
        s += "  " + q.name + "=" + val;
    }
    return s;
}

static int cmdRender(const Options& o) {
    std::string error;
    Plugin p;
    if (!setupPlugin(o, &p, &error)) return fail(error);
    Outputs out;
    std::string target = o.out.empty() ? p.name + ".y4m" : o.out;
    // The kind of output follows from the name alone: "-" and .y4m give a clip, .png gives
    // pictures, and anything else is refused before an input is opened.
    if (target == "-") {
        out.y4m = out.y4mStdout = true;
    } else if (endsWith(target, ".y4m")) {
        out.y4m = true;
    } else if (endsWith(target, ".png")) {
        int conv;
        if (!checkPattern(target, &conv, &error)) return fail(error);
        // With 25 frames "out.png" becomes "out-%04d.png" and gives out-0000.png to out-0024.png;
        // with one frame the name stays as it is. The 4 characters cut off are the ".png" that
        // endsWith has just matched.
        if (conv == 0) {
            // Several pictures from a plain name are numbered.
            if (o.frames > 1) target = target.substr(0, target.size() - 4) + "-%04d.png";
        }
        out.pngPattern = target;
    } else {
        return fail("output '" + target + "' must end in .png or .y4m, or be '-' for Y4M on "
                    "standard output");
    }
    if (out.y4mStdout && isatty(1))
        return fail("refusing to write a Y4M clip to a terminal; pipe it or use -o FILE");
    InputSource a, b;
    if (!openInputs(o, p, &a, &b, &error)) return fail(error);
    // Opened after the inputs, so that a mistyped input name does not touch the output. A clip
    // counts as done only when outCommit succeeds after the last frame.
    if (out.y4m && !out.y4mStdout && !outOpen(target, &out.y4mFile, &error)) return fail(error);
    bool ok = renderTransition(&p, &a, &b, o.frames, o.fit, &out, &error);
    if (ok && out.y4m && !out.y4mStdout) ok = outCommit(&out.y4mFile, &error);
    sourceClose(&a);
    sourceClose(&b);
    if (!ok) {
        abandonOutputs(&out);
        return fail(error);
    }
    return 0;
}

static bool writeSheet(const Plugin& p, Outputs* out, int length, int columns, int thumb,
                       const std::string& path, std::string* error) {
    std::vector<uint8_t> rgb;
    int w, h;
    // Gives a title such as "netfx  N=25" followed by the settings in force, so a sheet tells how
    // it was made.
    std::string title = p.name + "  N=" + std::to_string(length) + settingsText(p);
    sheetCompose(out->sheetPics, out->sheetAt, length, columns, thumb, title, &rgb, &w, &h);
    return writePngFile(path, rgb.data(), w, h, error);
}

static int cmdSheet(const Options& o) {
    std::string error;
    Plugin p;
    if (!setupPlugin(o, &p, &error)) return fail(error);
    std::string target = o.out.empty() ? p.name + "-sheet.png" : o.out;
    if (!endsWith(target, ".png")) return fail("sheet output '" + target + "' must end in .png");
    InputSource a, b;
    if (!openInputs(o, p, &a, &b, &error)) return fail(error);
    Outputs out;
    out.sheetAt = sheetPositions(o.frames, o.count);
    // With --frames 100 and the default count, 12 pictures are rendered instead of 100. y4m and
    // pngPattern stay unset, so the pictures are only kept in memory for writeSheet.
    out.sheetOnly = true;
    bool ok = renderTransition(&p, &a, &b, o.frames, o.fit, &out, &error) &&
              writeSheet(p, &out, o.frames, o.columns, o.thumb, target, &error);
    sourceClose(&a);
    sourceClose(&b);
    return ok ? 0 : fail(error);
}

static int cmdDemo(const Options& o) {
    std::string dir = o.out.empty() ? "out/demo" : o.out;
    // Make the folder and its parents.
    for (size_t k = 1; k <= dir.size(); k++) {
        // Makes each prefix that ends before a '/' or at the end of the name: "out/demo" gives
        // "out" at k = 3 and "out/demo" at k = 8. Starting at 1 keeps the leading '/' of an
        // absolute path from giving an empty name. Folders that already exist are fine.
        if (k == dir.size() || dir[k] == '/') {
            std::string part = dir.substr(0, k);
            if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
                return fail(part + ": cannot make folder: " + strerror(errno));
        }
    }
    std::vector<std::string> dirs = pluginDirs(o.pluginsDir);
    int failed = 0, made = 0;
    for (const char* name : demoPlugins) {
        // A plug-in that was not built is skipped with a note and does not count as a failure.
        if (pluginFind(dirs, name).empty()) {
            fprintf(stderr, "fxhost: note: skipping %s: not built (no %s.so in %s)\n", name,
                    name, dirs[0].c_str());
            continue;
        }
        std::string error;
        Plugin p;
        Options po = o;
        po.plugin = name;
        // Parameter names belong to one plug-in, so a --set could be refused by the others; the
        // demo shows each with its defaults.
        po.sets.clear();
        InputSource a, b;
        Outputs out;
        out.y4m = true;
        // sheetOnly stays false: a single run writes the whole clip and keeps the sheet's pictures
        // on the way, so nothing is rendered twice.
        out.sheetAt = sheetPositions(o.frames, o.count);
        std::string clip = dir + "/" + name + ".y4m", sheet = dir + "/" + name + ".png";
        // The chain stops at the first step that fails, with its message in error. The loop then
        // goes on to the next plug-in, so one failure does not cost the rest of the demo.
        bool ok = setupPlugin(po, &p, &error) && openInputs(po, p, &a, &b, &error) &&
                  outOpen(clip, &out.y4mFile, &error) &&
                  renderTransition(&p, &a, &b, o.frames, false, &out, &error) &&
                  outCommit(&out.y4mFile, &error) &&
                  writeSheet(p, &out, o.frames, o.columns, o.thumb, sheet, &error);
        sourceClose(&a);
        sourceClose(&b);
        if (!ok) {
            outAbandon(&out.y4mFile);
            fprintf(stderr, "fxhost: %s: %s\n", name, error.c_str());
            failed++;
            continue;
        }
        printf("%-12s %s  %s\n", name, sheet.c_str(), clip.c_str());
        made++;
    }
    // Having skipped every plug-in is an error, as nothing was made. Otherwise the status is 1 if
    // at least one failed, however many succeeded.
    if (made == 0 && failed == 0) return fail("no plug-ins found in " + dirs[0]);
    return failed ? 1 : 0;
}

// The version and manifest notes, read from the file without loading it.
static void notesText(const std::string& path, std::string* version, std::string* manifest) {
    PluginNotes notes;
    std::string error;
    // A read error becomes the text of both notes instead of a failure, so list and info still
    // print what else they know.
    if (!readPluginNotes(path, &notes, &error)) {
        *version = *manifest = "unreadable (" + error + ")";
        return;
    }
    if (notes.hasVersion)
        *version = "\"" + noteValue(notes.version, "FileDescription") + "\" " +
                   noteValue(notes.version, "FileVersion");
    else
        *version = "none";
    if (!notes.hasManifest) {
        *manifest = "none";
        return;
    }
    // Name and architecture first, then the libraries it needs, then
    // anything else as stored.
    std::string needs, other;
    // Entries "Name=netfx", "Architecture=X" and "Needs=libm.so.6" come out as "netfx, X, needs
    // libm.so.6", whatever their stored order. Several needs are joined by spaces after a single
    // "needs".
    for (const std::string& e : notes.manifest) {
        if (e.compare(0, 6, "Needs=") == 0) needs += " " + e.substr(6);
        else if (e.compare(0, 5, "Name=") != 0 && e.compare(0, 13, "Architecture=") != 0)
            other += ", " + e;
    }
    *manifest = noteValue(notes.manifest, "Name") + ", " +
                noteValue(notes.manifest, "Architecture") +
                (needs.empty() ? "" : ", needs" + needs) + other;
}

static int cmdList(const Options& o) {
    std::vector<std::string> dirs = pluginDirs(o.pluginsDir);
    // Each name once: the first folder that has it wins, as for loading.
    std::vector<std::string> names, paths;
    for (const std::string& dir : dirs) {
        DIR* d = opendir(dir.c_str());
        if (!d) {
            // An unreadable folder is only noted, so that the others on the search path are still
            // listed.
            fprintf(stderr, "fxhost: note: %s: cannot read the plug-in folder: %s\n",
                    dir.c_str(), strerror(errno));
            continue;
        }
        std::vector<std::string> here;
        while (struct dirent* e = readdir(d)) {
            std::string n = e->d_name;
            // Files whose names start with "libhost" are left out of the listing although they end
            // in .so.
            if (endsWith(n, ".so") && n.compare(0, 7, "libhost") != 0) here.push_back(n);
        }
        closedir(d);
        // readdir gives no particular order. Sorting within each folder makes the listing
        // repeatable and keeps the order of the folders themselves.
        std::sort(here.begin(), here.end());
        for (const std::string& n : here) {
            // Drops the ".so", so names and paths stay parallel: entry k of one belongs to entry k
            // of the other.
            std::string name = n.substr(0, n.size() - 3);
            if (std::find(names.begin(), names.end(), name) != names.end()) continue;
            names.push_back(name);
            paths.push_back(dir + "/" + n);
        }
    }
    if (names.empty()) return fail("no plug-ins in " + dirs[0]);
    int bad = 0;
    for (size_t k = 0; k < names.size(); k++) {
        Plugin p;
        std::string error;
        // Loads by the path found above and not by name, so the line printed describes that very
        // file. One that does not load still gets its line, and makes the exit status 1.
        if (!pluginLoad(dirs, paths[k], &p, &error)) {
            printf("%-12s (cannot load: %s)\n", names[k].c_str(), error.c_str());
            bad++;
            continue;
        }
        std::string version, manifest;
        notesText(p.path, &version, &manifest);
        printf("%-12s %s\n             version: %s; manifest: %s\n", p.name.c_str(),
               p.idString.c_str(), version.c_str(), manifest.c_str());
    }
    return bad ? 1 : 0;
}

static int cmdInfo(const Options& o) {
    std::string error;
    Plugin p;
    // Applies any --set as well, so the values marked current below show the effect of a setting
    // without rendering.
    if (!setupPlugin(o, &p, &error)) return fail(error);
    printf("%s  (%s)\n", p.name.c_str(), p.path.c_str());
    printf("  id:      %s\n", p.idString.c_str());
    std::string version, manifest;
    notesText(p.path, &version, &manifest);
    printf("  version: %s\n", version.c_str());
    printf("  manifest: %s\n", manifest.c_str());
    printf("  inputs:  %d (%s)\n", pluginInputs(p),
           pluginInputs(p) == 2 ? "outgoing A and incoming B" : "A only");
    printf("  flags:   OPE_INFO0 %d, OPE_INFO1 %d, OPE_INFO13 %d\n", p.info0, p.info1, p.info13);
    if (p.params.empty()) printf("  parameters: none\n");
    for (const PluginParam& q : p.params) {
        const ParamHeader* r = q.record;
        int cur = paramValue(q);
        // The record's type decides which larger record it may be cast to: ChoiceParam for a
        // choice, RangeParam for a range. A parameter of another type is printed from the common
        // header alone.
        if (r->type == PARAM_CHOICE) {
            printf("  %s: \"%s\" (label 0x%X), choice list, style %u\n", q.name.c_str(),
                   q.text.c_str(), r->label, ((const ChoiceParam*)r)->style);
            for (size_t k = 0; k < q.choices.size(); k++)
                printf("      %zu  %-16s (0x%X)%s%s\n", k, q.choiceTexts[k].c_str(),
                       q.choices[k], (int)k == q.initial ? "  default" : "",
                       (int)k == cur ? "  current" : "");
            // A value outside the list matched no line above, so it is printed on its own.
            if (cur < 0 || cur >= (int)q.choices.size()) printf("      current: %d\n", cur);
        } else if (r->type == PARAM_RANGE) {
            const RangeParam* rp = (const RangeParam*)r;
            printf("  %s: \"%s\" (label 0x%X, \"%s\" 0x%X), integer %d to %d, default %d, "
                   "current %d\n",
                   q.name.c_str(), q.text.c_str(), r->label, q.rangeText.c_str(), rp->label2,
                   rp->minimum, rp->maximum, q.initial, cur);
        } else {
            printf("  %s: \"%s\" (label 0x%X), type %d, default %d, current %d\n",
                   q.name.c_str(), q.text.c_str(), r->label, r->type, q.initial, cur);
        }
    }
    return 0;
}

static int run(int argc, char** argv) {
    Options o;
    std::string error;
    if (!parseArgs(argc, argv, &o, &error)) {
        // The full usage text follows only when there were no arguments at all; after a mistake
        // the one-line message is not buried under it. Status 2 sets usage errors apart from
        // failed work, which gives 1.
        fprintf(stderr, "fxhost: %s\n%s", error.c_str(), argc < 2 ? usage : "");
        return 2;
    }
    if (o.command == "help") {
        fputs(usage, stdout);
        return 0;
    }
    if (o.command == "list") return cmdList(o);
    if (o.command == "info") return cmdInfo(o);
    if (o.command == "render") return cmdRender(o);
    if (o.command == "sheet") return cmdSheet(o);
    // parseArgs lets only the six known commands through, so what is left here is "demo". A
    // command added to its list without a test above would run the demo.
    return cmdDemo(o);
}

int main(int argc, char** argv) {
    // Pictures up to 8192 x 8192 can exhaust a 32-bit address space.
    try {
        // bad_alloc is caught here for all commands, so running out of memory ends in one line and
        // status 1 and not in an abort.
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
}
