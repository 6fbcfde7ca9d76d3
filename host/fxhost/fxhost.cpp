// fxhost: lists, describes and renders transition plug-ins on stills and
// clips, makes contact sheets and the demo of all ten plug-ins.
//
// A transition of length N is one run: BEGIN, RENDER at positions 0 to
// N - 1 (each with length N), END. Picture k of a clip feeds position k.
//
// Exit codes: 0 success, 2 a usage error (options, names, settings), 1
// anything else; 128 plus the signal number after an interrupt, 141 when
// standard output is a pipe that closed.
#include <dirent.h>
#include <errno.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "host/kit/cleanup.h"
#include "host/kit/elfnotes.h"
#include "host/kit/fields.h"
#include "host/fxhost/join.h"
#include "host/kit/outfile.h"
#include "host/kit/params.h"
#include "host/kit/picture.h"
#include "host/kit/pipeline.h"
#include "host/kit/plugin.h"
#include "host/kit/progress.h"
#include "host/kit/render.h"
#include "host/kit/sheet.h"
#include "host/kit/source.h"
#include "host/kit/y4m.h"

// Turns a command line into one of seven commands on transition plug-ins and makes sure their
// output arrived before the exit code is returned. Control goes from main through run to
// parseArgs, which fills one Options record, and then to the command's own function. Rendering
// commands load the plug-in, open the inputs, settle the length and then hand everything to
// renderTransition, which feeds pictures into an Outputs record. A clip or a PNG sequence is
// committed only after the whole run succeeded, and is abandoned otherwise. The functions for list
// and info only read facts and print them as text or JSON. Each command reports a failure as a
// line on standard error and returns its exit code.
static const char toolVersion[] = "1.1";

// The demo renders these in this order and under these names, so each one must match the name of a
// .so file without its ending. A name that no plug-in folder holds is skipped with a note and does
// not count as a failure.
static const char* const demoPlugins[] = {"crosszoomfx", "megazoomfx", "flyonfx", "puzzlefx",
                                          "wavesfx",     "xtcfx",      "strangefx", "netfx",
                                          "zebrafx",     "dreamlandfx"};

// The commands, their one-line summaries and their own options' help.
struct CommandInfo {
    // Matched exactly by findCommand, and also the word that optionRules lists and that run
    // compares, so a rename has to be made in all three places.
    const char* name;
    // Starts with a space when it is not empty, because the usage texts append it to the name
    // directly: "render" and " PLUGIN" give "render PLUGIN".
    const char* args;
    // Has no full stop of its own; commandUsage adds one, while toolUsage prints it bare in its
    // table.
    const char* summary;
    // May be empty, in which case commandUsage leaves out the "options:" heading.
    const char* help;
};

// Printed before the command's own rows, for render and sheet only. The join command takes several
// of the same options but describes them in its own help, so a change to a shared option has to be
// made in both texts.
static const char inputHelp[] =
    "  --from A, --to B        outgoing and incoming picture: PNG or Y4M, '-' for stdin\n"
    "                          (default: the two built-in 720x576 pictures)\n"
    "  --fit                   scale B to A's size instead of refusing different sizes\n"
    "  --frames N              length of the transition (default 25)\n"
    "  --fields on|off         interlaced clips field by field (default) or as frames\n"
    "  --set NAME=VALUE        set a parameter by host name or label number (repeatable)\n"
    "  --matrix 601|709        matrix of RGB conversions (default: 601 up to 576 lines)\n";

// The order here is the order of the general usage text. A new command needs an entry here, its
// name in commandList and in the optionRules rows it accepts, and a branch in run, which treats
// whatever it does not recognise as demo.
static const CommandInfo commands[] = {
    {"list", "", "the plug-ins found, what each transition does and its parameters",
     "  --long                  also each one's identification string, version and manifest\n"
     "  --json                  the same facts as JSON, for scripts\n"},
    {"info", " PLUGIN", "a plug-in's parameters, ranges, defaults and values",
     "  --set NAME=VALUE        show the values after these settings\n"
     "  --long                  also the descriptor's flags and choice styles\n"
     "  --json                  the same facts as JSON, for scripts\n"},
    {"render", " PLUGIN", "render a transition to PNG pictures or a Y4M clip",
     "  -o OUT                  OUT.y4m, a PNG pattern (out-%04d.png) or '-' for Y4M on\n"
     "                          standard output (default: PLUGIN.y4m)\n"
     "  --overwrite             replace the frames of an earlier run of the PNG pattern\n"},
    {"sheet", " PLUGIN", "render a contact sheet of a transition to a PNG",
     "  -o FILE.png             the sheet (default: PLUGIN-sheet.png)\n"
     "  --count K               pictures on the sheet (default 12)\n"
     "  --columns C             pictures per row (default 4)\n"
     "  --thumb W               largest thumbnail width (default 240); pictures\n"
     "                          narrower than 160 are enlarged to at least 160\n"},
    {"demo", "", "sheets and clips of all ten plug-ins in one folder",
     "  -o FOLDER               where they go (default: out/demo)\n"
     "  --frames N              length of each transition (default 25)\n"
     "  --count K, --columns C  sheet pictures and pictures per row (12, 4)\n"
     "  --thumb W               thumbnail width (default 240)\n"},
    {"join", " PLUGIN", "join clip A to clip B with the transition: A up to the offset, the "
     "transition, then the rest of B",
     "  --from A, --to B        the clips: Y4M, or any media ffmpeg decodes; '-' for stdin\n"
     "  -o OUT                  OUT.mp4, .mkv, .mov or .webm (encoded by ffmpeg), OUT.y4m,\n"
     "                          a PNG pattern or '-' for Y4M (default: PLUGIN.y4m)\n"
     "  --offset T              where the transition starts: seconds (4, 1.5) or frames\n"
     "                          (100f); default: so that it ends where A ends\n"
     "  --duration D            the transition's length, seconds or frames (default 1)\n"
     "  --set NAME=VALUE        set a parameter by host name or label number (repeatable)\n"
     "  --fit                   scale B to A's size; convert its rate and interlacing\n"
     "  --fields on|off         interlaced clips field by field (default) or as frames\n"
     "  --codec C, --crf Q      encoder and quality for ffmpeg (default: ffmpeg's own)\n"
     "  --ffmpeg-args 'ARGS'    more output options for ffmpeg (split into words, no shell)\n"
     "  --no-audio              leave the inputs' audio out\n"
     "  --matrix 601|709        matrix of RGB conversions (default: 601 up to 576 lines)\n"
     "  --overwrite             replace the frames of an earlier run of the PNG pattern\n"},
    {"help", " [COMMAND]", "this text, or a command's", ""},
};

// Added to the end of both the general usage and each command's usage, since these options are
// accepted on either side of the command.
static const char globalHelp[] =
    "global options (before or after the command):\n"
    "  --plugins DIR[:DIR]     where plug-ins are (default: $FXHOST_PLUGINS, else beside fxhost)\n"
    "  --quiet, -q             no progress bar and no notes\n"
    "  --progress              show the progress bar even when standard error is not a terminal\n"
    "  --help, -h              this text; --version: the version and the plug-in folders\n";

// Matches the whole name, case included, and returns null for an unknown or empty name. parseArgs
// uses that to refuse a command, and run uses it to fall back to the general usage.
static const CommandInfo* findCommand(const std::string& name) {
    for (const CommandInfo& c : commands)
        if (name == c.name) return &c;
    return nullptr;
}

static std::string toolUsage() {
    std::string s = "usage: fxhost [--plugins DIR] [--quiet] COMMAND [options]\ncommands:\n";
    for (const CommandInfo& c : commands) {
        // Holds 159 characters and the final zero. The indent, the 22-column name, the gap and the
        // newline take 27 of them, which leaves 132 for a summary; snprintf would cut a longer one
        // and lose the newline with it.
        char line[160];
        snprintf(line, sizeof line, "  %-22s  %s\n", (std::string(c.name) + c.args).c_str(),
                 c.summary);
        s += line;
    }
    return s + globalHelp + "'fxhost help COMMAND' or 'fxhost COMMAND --help' shows a command's "
                            "options.\n";
}

// Builds one command's help from its table entry, in the order usage line, summary, shared input
// options where they apply, own options, global options.
static std::string commandUsage(const CommandInfo& c) {
    std::string s = "usage: fxhost " + std::string(c.name) + c.args + " [options]\n" + c.summary +
                    ".\n";
    std::string name = c.name;
    if (name == "render" || name == "sheet") s += "options:\n" + std::string(inputHelp) + c.help;
    else if (*c.help) s += "options:\n" + std::string(c.help);
    return s + globalHelp;
}

// Options: each with the commands that take it ("*": all).
struct OptionRule {
    // Compared whole, so neither an abbreviation nor the form --frames=10 is recognised; a value
    // is always the next argument.
    const char* name;
    // Read only by the early search for --help, which must step over values. The branches in
    // parseArgs take their values themselves, so this flag has to agree with them.
    bool value;
    // Each command stands between spaces, the first and last included, because parseArgs looks for
    // the name with a space on both sides.
    const char* commands;
};
// Says which options exist and where they are allowed, while parseArgs holds what each one does.
// An option added here without a branch there would pass the check and then be taken for a plug-in
// name or an unexpected argument.
static const OptionRule optionRules[] = {
    {"--plugins", true, "*"},          {"--quiet", false, "*"},
    {"-q", false, "*"},                {"--progress", false, "*"},
    {"--help", false, "*"},            {"-h", false, "*"},
    {"--version", false, "*"},         {"--from", true, " render sheet join "},
    {"--to", true, " render sheet join "},  {"--fit", false, " render sheet join "},
    {"--fields", true, " render sheet join "},
    {"--frames", true, " render sheet demo "},
    {"--set", true, " info render sheet join "},
    {"-o", true, " render sheet demo join "},
    {"--output", true, " render sheet demo join "},
    {"--overwrite", false, " render join "},
    {"--matrix", true, " render sheet join "},
    {"--offset", true, " join "},      {"--duration", true, " join "},
    {"--codec", true, " join "},       {"--crf", true, " join "},
    {"--ffmpeg-args", true, " join "}, {"--no-audio", false, " join "},
    {"--long", false, " list info "},  {"--json", false, " list info "},
    {"--count", true, " sheet demo "}, {"--columns", true, " sheet demo "},
    {"--thumb", true, " sheet demo "},
};

// Returns null when the argument is not an option of the table, which is also the answer for plain
// words such as a plug-in's name.
static const OptionRule* findOption(const std::string& name) {
    for (const OptionRule& o : optionRules)
        if (name == o.name) return &o;
    return nullptr;
}

// Filled once by parseArgs and passed as const to the commands after that. The defaults are the
// ones the help texts quote, so the two have to be changed together.
struct Options {
    // An empty from or to means that the option was not given, for which the help promises a
    // built-in picture.
    std::string command, plugin, pluginsDir, from, to, out;
    // Lets each command choose its own default name, such as PLUGIN.y4m for render and out/demo
    // for the demo.
    bool outGiven = false;
    // Kept in command-line order, which is also the order in which setupPlugin applies them.
    std::vector<std::string> sets;
    int frames = 25;
    int count = 12, columns = 4, thumb = 240;
    bool fit = false;
    bool overwrite = false;
    bool longForm = false, json = false;  // list and info
    bool help = false, version = false;
    std::string helpTopic;  // help COMMAND
    bool fields = true;
    // Tells an explicit --frames 25 from the default 25. Only the default may be replaced by the
    // length of a clip in transitionLength.
    bool framesSet = false;
    int matrix = -1;  // --matrix, -1: by A's height
    std::string offset, duration, codec, crf, ffmpegArgs;  // join
    bool noAudio = false;
};

// Exit codes.
enum { EXIT_USAGE = 2 };

// Prints the message and returns 1, so that a command can end with "return fail(...)".
static int fail(const std::string& message) {
    fprintf(stderr, "fxhost: %s\n", message.c_str());
    return 1;
}

// The same for a mistake in the command line, with exit code 2, so scripts can tell a wrong call
// from a run that failed.
static int usageFail(const std::string& message) {
    fprintf(stderr, "fxhost: %s\n", message.c_str());
    return EXIT_USAGE;
}

// Accepts a whole decimal number from lo to hi, both included, and leaves *out untouched on
// failure. The text must be used up: for "25f" strtol stops at the f, *end is not zero and the
// value is refused.
static bool parseCount(const std::string& opt, const std::string& v, int lo, int hi, int* out,
                       std::string* error) {
    char* end;
    // strtol reports a number too large for long only through errno and does not clear it on
    // success, so an old value would make a good number look bad.
    errno = 0;
    long n = strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || errno || n < lo || n > hi) {
        *error = opt + " needs a whole number from " + std::to_string(lo) + " to " +
                 std::to_string(hi) + ", got '" + v + "'";
        return false;
    }
    *out = (int)n;
    return true;
}

// Written by hand and quoted in several error messages, so it has to follow the commands table.
static const char commandList[] = "commands: list, info, render, sheet, demo, join, help";

// The global options without a value (--help is found beforehand).
static bool globalFlag(const std::string& a, Options* o) {
    // Both flags set progressMode, so the later of --quiet and --progress decides about the bar,
    // while quietMode stays on once --quiet was seen.
    if (a == "--quiet" || a == "-q") {
        quietMode = true;
        progressMode = PROGRESS_OFF;
    } else if (a == "--progress") {
        progressMode = PROGRESS_ON;
    } else if (a == "--version") {
        o->version = true;
    } else {
        // Reports --help as handled without storing anything, because parseArgs has already set
        // o->help. False tells the caller to try its other options.
        return a == "--help" || a == "-h";
    }
    return true;
}

// Global options may stand before the command; every option may follow it.
static bool parseArgs(int argc, char** argv, Options* o, std::string* error) {
    // One index for both loops: the first stops at the command, and the second goes on right after
    // it.
    int k = 1;
    std::vector<std::string> args(argv + 1, argv + argc);
    // A help request anywhere wins over errors in the rest of the line.
    for (size_t j = 0; j < args.size(); j++) {
        // The value after an option is skipped, so in "--set --help" the second word is the value
        // of --set and does not ask for help.
        const OptionRule* rule = findOption(args[j]);
        if (rule && rule->value) j++;
        else if (args[j] == "--help" || args[j] == "-h") o->help = true;
    }
    for (; k < argc; k++) {
        std::string a = argv[k];
        // The first argument that is not an option is the command. An empty argument and a lone
        // "-" end the loop as well and are then refused as unknown commands.
        if (a.empty() || a[0] != '-' || a == "-") break;
        const OptionRule* rule = findOption(a);
        // Only options marked "*" may stand here. An option that belongs to some command gets a
        // message of its own, so that "fxhost --frames 10 render" explains the order instead of
        // calling --frames unknown.
        if (!rule || strcmp(rule->commands, "*") != 0) {
            *error = rule ? a + " belongs after a command (" + commandList + ")"
                          : "unknown option '" + a + "' (see fxhost --help)";
            return false;
        }
        if (a != "--plugins") {
            globalFlag(a, o);
        } else if (k + 1 >= argc) {
            *error = a + " needs a value";
            return false;
        } else {
            o->pluginsDir = argv[++k];
        }
    }
    if (o->help || o->version) {
        // With "fxhost --help render" the command is picked up here so that run shows the help of
        // render. A word that is no command is ignored, and the general usage appears.
        if (k < argc && findCommand(argv[k])) o->command = argv[k];
        if (o->help) return true;
    }
    if (k >= argc) {
        // A bare --version is complete without a command. With a command after it, the rest of the
        // line is still parsed and its errors are still reported.
        if (o->version) return true;
        *error = std::string("no command given (") + commandList + ")";
        return false;
    }
    o->command = argv[k++];
    if (!findCommand(o->command)) {
        *error = "unknown command '" + o->command + "' (" + commandList + ")";
        return false;
    }
    bool wantsPlugin = o->command == "info" || o->command == "render" || o->command == "sheet" ||
                       o->command == "join";
    // The added spaces make the search below match whole names only: " info " is found in " list
    // info ", but part of a longer command name would not be.
    std::string padded = " " + o->command + " ";
    for (; k < argc; k++) {
        std::string a = argv[k];
        // Takes the next argument whatever it looks like, so "-" and values that start with a dash
        // get through. It moves k forward, and the loop then continues after the value.
        auto value = [&](std::string* dst) {
            if (k + 1 >= argc) {
                *error = a + " needs a value";
                return false;
            }
            *dst = argv[++k];
            return true;
        };
        std::string v;
        // A lone "-" is no option, so it skips the table and goes on as a plain argument.
        if (a.size() > 1 && a[0] == '-') {
            const OptionRule* rule = findOption(a);
            if (!rule) {
                *error = "unknown option '" + a + "' (see fxhost " + o->command + " --help)";
                return false;
            }
            if (strcmp(rule->commands, "*") != 0 && !strstr(rule->commands, padded.c_str())) {
                *error = o->command + " takes no " + a + " (see fxhost " + o->command +
                         " --help)";
                return false;
            }
        }
        if (a == "--plugins") {
            if (!value(&o->pluginsDir)) return false;
        } else if (globalFlag(a, o)) {
        } else if (a == "--from") {
            if (!value(&o->from)) return false;
        } else if (a == "--to") {
            if (!value(&o->to)) return false;
        } else if (a == "-o" || a == "--output") {
            if (!value(&o->out)) return false;
            o->outGiven = true;
            // An explicit empty name is refused here, since it would otherwise replace the
            // command's default name with nothing.
            if (o->out.empty()) {
                *error = a + " needs a name, got ''";
                return false;
            }
        } else if (a == "--set") {
            if (!value(&v)) return false;
            o->sets.push_back(v);
        } else if (a == "--fit") {
            o->fit = true;
        } else if (a == "--overwrite") {
            o->overwrite = true;
        } else if (a == "--fields") {
            if (!value(&v)) return false;
            if (v != "on" && v != "off") {
                *error = "--fields needs on or off, got '" + v + "'";
                return false;
            }
            o->fields = v == "on";
        } else if (a == "--long") {
            o->longForm = true;
        } else if (a == "--json") {
            o->json = true;
        } else if (a == "--frames") {
            if (!value(&v) || !parseCount(a, v, 1, 100000, &o->frames, error)) return false;
            o->framesSet = true;
        } else if (a == "--offset") {
            if (!value(&o->offset)) return false;
        } else if (a == "--duration") {
            if (!value(&o->duration)) return false;
        } else if (a == "--codec") {
            if (!value(&o->codec)) return false;
        } else if (a == "--crf") {
            if (!value(&o->crf)) return false;
            char* end;
            // Only checks that the whole text is a number. The text itself is what is kept and
            // handed to the join.
            strtod(o->crf.c_str(), &end);
            if (o->crf.empty() || *end) {
                *error = "--crf needs a number, got '" + o->crf + "'";
                return false;
            }
        } else if (a == "--ffmpeg-args") {
            if (!value(&o->ffmpegArgs)) return false;
        } else if (a == "--no-audio") {
            o->noAudio = true;
        } else if (a == "--matrix") {
            if (!value(&v)) return false;
            if (v != "601" && v != "709") {
                *error = "--matrix takes 601 or 709, got '" + v + "'";
                return false;
            }
            o->matrix = v == "709" ? MATRIX_709 : MATRIX_601;
        } else if (a == "--count") {
            if (!value(&v) || !parseCount(a, v, 1, 100, &o->count, error)) return false;
        } else if (a == "--columns") {
            if (!value(&v) || !parseCount(a, v, 1, 100, &o->columns, error)) return false;
        } else if (a == "--thumb") {
            if (!value(&v) || !parseCount(a, v, 16, 2048, &o->thumb, error)) return false;
        } else if (o->command == "help" && o->helpTopic.empty()) {
            // The first plain word after help is the topic, and a second one ends up as an
            // unexpected argument.
            o->helpTopic = a;
            if (!findCommand(a)) {
                *error = "no help for '" + a + "' (" + commandList + ")";
                return false;
            }
        } else if (wantsPlugin && o->plugin.empty()) {
            o->plugin = a;
        } else {
            *error = "unexpected argument '" + a + "'";
            return false;
        }
    }
    // Stands before the checks below, so "fxhost info --version" does not ask for a plug-in name.
    if (o->version) return true;
    if (wantsPlugin && o->plugin.empty()) {
        *error = o->command + " needs a plug-in name (see fxhost list)";
        return false;
    }
    // Standard input can be read only once, so the two pictures cannot both come from it.
    if (o->from == "-" && o->to == "-") {
        *error = "--from and --to cannot both read standard input";
        return false;
    }
    return true;
}

// Compares without regard to ASCII case by lowering only the characters of s: "CLIP.Y4M" ends with
// ".y4m". The tail itself must therefore be given in lower case.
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

// Where the pictures of one run go.
struct Outputs {
    // Stays true for standard output too; y4mStdout only says where the clip goes, and
    // renderTransition writes nothing for y4mStdout alone.
    bool y4m = false;
    OutFile y4mFile;          // or stdout when y4mStdout
    bool y4mStdout = false;
    bool png = false;         // a PNG sequence, or one picture
    PngSequence seq;          // the sequence when pngSingle is empty
    std::string pngSingle;    // the one picture's name
    // Must ascend without repeats when all positions are rendered, because renderTransition waits
    // for one entry at a time and moves on only when it is reached.
    std::vector<int> sheetAt; // positions kept for a sheet
    // Filled by renderTransition in the order of sheetAt, one picture for each entry, which is how
    // writeSheet hands the two to sheetCompose.
    std::vector<HostPicture> sheetPics;
    // When set, only the positions in sheetAt are rendered, still as parts of a transition of the
    // full length.
    bool sheetOnly = false;
    ColorMatrix matrix = MATRIX_601;  // of PNG pictures   // render only the sheet's positions
};

// Gives up the clip file or the PNG sequence of a failed run. Bytes sent to standard output cannot
// be taken back, and a single PNG is written in one call, so neither has anything to give up here.
static void abandonOutputs(Outputs* out) {
    if (out->y4m && !out->y4mStdout) outAbandon(&out->y4mFile);
    if (out->png && out->pngSingle.empty()) seqAbandon(&out->seq);
}

static std::string sizeText(const InputSource& s) {
    return std::to_string(sourceWidth(s)) + "x" + std::to_string(sourceHeight(s));
}

// Reads errno as the failed write left it, so it has to be called straight after that write. It
// always returns false, which lets the caller assign the result to ok.
static bool writeFailed(const Outputs& out, std::string* error) {
    if (out.y4mStdout) exitIfStdoutBroken(errno);
    *error = (out.y4mStdout ? std::string("standard output") : out.y4mFile.path) +
             ": writing failed: " + strerror(errno);
    return false;
}

// Renders one transition of plug-in p from a (and b) into the outputs.
// An interlaced A is rendered field by field unless fields is off.
static bool renderTransition(Plugin* p, InputSource* a, InputSource* b, int length, bool fit,
                             Outputs* out, std::string* error, bool fields = true) {
    // A plug-in with one input never has b fetched, and its render call gets a null second
    // picture.
    bool two = pluginInputs(*p) == 2;
    int w = sourceWidth(*a), h = sourceHeight(*a);
    // Repeats the size rule for callers and inputs that reach this point with different sizes.
    // With fit the sizes may differ, as each fetch below asks for A's width and height.
    if (two && (sourceWidth(*b) != w || sourceHeight(*b) != h) && !fit) {
        *error = "picture sizes differ: " + a->name + " is " + sizeText(*a) + ", " + b->name +
                 " is " + sizeText(*b) + " (use --fit to scale B to A)";
        return false;
    }
    if (out->y4m) {
        Y4mInfo info;
        // The output clip takes over A's stream properties, such as its interlacing and pixel
        // aspect. A still has none, so it is written as progressive with square pixels.
        if (a->isClip) info = a->clip.info;
        else info.aspect = "1:1", info.interlace = "p";
        info.width = w;
        info.height = h;
        FILE* f = out->y4mStdout ? stdout : out->y4mFile.file;
        if (!y4mWriteHeader(f, info)) {
            *error = (out->y4mStdout ? std::string("standard output") : out->y4mFile.path) +
                     ": cannot write the Y4M header: " + strerror(errno);
            return false;
        }
    }
    std::vector<int> positions;
    // A sheet of 4 pictures from 25 frames may need only four renders, yet each keeps its own
    // position number, so the pictures are the same as those of a full run.
    if (out->sheetOnly) positions = out->sheetAt;
    else
        for (int k = 0; k < length; k++) positions.push_back(k);

    RenderRun run;
    // A alone decides whether fields are used, since the output carries A's interlacing. A still A
    // always gives whole frames, even when B is an interlaced clip.
    FieldOrder order = fields && a->isClip ? fieldOrder(a->clip.info.interlace, h) : FIELDS_NONE;
    FieldPair fieldsA, fieldsB;
    HostPicture pa, pb, woven;  // frames to split into fields, and the result
    // Turns true after the first round. In field mode a still's two fields are then used again
    // without fetching or splitting it once more.
    bool stillsReady = false;
    // Set before the readers start, so that each source knows the last picture this run will ask
    // of it.
    a->lastPosition = b->lastPosition = positions.empty() ? 0 : positions.back();
    // With cores to spare, clips are read ahead and Y4M written behind.
    SourceReader readA, readB;
    FrameWriter writer;
    // Set even when no background writer is started, because writerPut and writerFinish are called
    // on this object either way.
    writer.file = out->y4mStdout ? stdout : out->y4mFile.file;
    if (pipelinePays()) {
        if (a->isClip) readerStart(&readA, a, positions, w, h, 2);
        if (two && b->isClip) readerStart(&readB, b, positions, w, h, 2);
        if (out->y4m) writerStart(&writer, writer.file, 2);
    }
    Progress bar;
    progressStart(&bar, p->name, (long)positions.size(), out->y4mStdout);
    // In field mode every frame is two steps of the transition, so 25 frames are announced to the
    // plug-in as a run of 50.
    runBegin(&run, p, order == FIELDS_NONE ? length : 2 * length);
    bool ok = true;
    size_t nextSheet = 0;
    for (size_t n = 0; ok && n < positions.size(); n++) {
        int k = positions[n];
        // Frames go straight into the pictures lent to the render, or into
        // those split into fields.
        bool framed = order == FIELDS_NONE;
        // A clip gives a new picture at each position and a still only in the first round. For a
        // plug-in with one input newB stays false.
        bool newA = a->isClip || !stillsReady, newB = two && (b->isClip || !stillsReady);
        // In frame mode stills are fetched again for each position too, because the result is left
        // in run.in0 and the writer may take its buffer. In field mode the fields are separate
        // copies, so only new pictures are fetched.
        if (((framed || newA) && !pipeFetch(&readA, a, k, w, h, framed ? &run.in0 : &pa, error)) ||
            (two && (framed || newB) &&
             !pipeFetch(&readB, b, k, w, h, framed ? &run.in1 : &pb, error))) {
            ok = false;
            break;
        }
        stillsReady = true;
        if (!framed && newA) fieldsSplit(pa, &fieldsA);
        if (!framed && newB) fieldsSplit(pb, &fieldsB);
        if (framed ? !runRender(&run, k, run.in0, two ? &run.in1 : nullptr, error)
                   : !runRenderFields(&run, k, order, fieldsA, two ? &fieldsB : nullptr, &woven,
                                      error)) {
            ok = false;
            break;
        }
        // In frame mode the result stands where A's picture was, so A cannot be used again from
        // here on in this round.
        HostPicture& result = framed ? run.in0 : woven;
        if (out->png) {
            std::vector<uint8_t> rgb;
            pictureToRgb(result, &rgb, out->matrix);
            int rw = result.image.w, rh = result.image.h;
            ok = out->pngSingle.empty() ? seqWrite(&out->seq, k, rgb.data(), rw, rh, error)
                                        : writePngFile(out->pngSingle, rgb.data(), rw, rh, error);
        }
        // With sheetAt 0, 8, 16, 24 the cursor waits at 8 while positions 1 to 7 pass. The picture
        // is copied because the result's buffer is used again or given to the writer.
        if (ok && nextSheet < out->sheetAt.size() && out->sheetAt[nextSheet] == k) {
            out->sheetPics.emplace_back();
            pictureCopy(result, &out->sheetPics.back());
            nextSheet++;
        }
        // Last: the writer takes the picture's buffer.
        if (ok && out->y4m && !writerPut(&writer, &result)) ok = writeFailed(*out, error);
        progressStep(&bar, (long)n + 1);
    }
    // Everything from here to progressEnd also runs after a failed round, since the loop leaves by
    // break and not by return. The readers work on a and b, so they must stop before the caller
    // closes those sources.
    readerStop(&readA);
    readerStop(&readB);
    // The writer works behind the loop, so a write can fail after the last picture was handed over
    // and show only here. The test of ok comes second: the writer is always finished, but an
    // earlier error keeps its message.
    if (!writerFinish(&writer) && ok) ok = writeFailed(*out, error);
    runEnd(&run);
    progressEnd(&bar);
    // Pictures may still sit in stdout's buffer, so success is reported only after they went out.
    // A file gets its final check in outCommit instead.
    if (ok && out->y4mStdout && fflush(stdout) != 0) {
        exitIfStdoutBroken(errno);
        *error = "writing to standard output failed: " + std::string(strerror(errno));
        ok = false;
    }
    return ok;
}

// Loads the plug-in and applies the settings: 0, or the exit code after
// printing the one line (a bad setting is a usage error).
static int setupPlugin(const Options& o, Plugin* p) {
    std::string error;
    if (!pluginLoad(pluginDirs(o.pluginsDir), o.plugin, p, &error)) return fail(error);
    // Settings are applied in the order given and stop at the first bad one. A plug-in that does
    // not load gives exit code 1, a refused setting gives 2.
    for (const std::string& s : o.sets)
        if (!pluginSet(p, s, &error)) return usageFail(error);
    return 0;
}

static bool openInputs(const Options& o, const Plugin& p, InputSource* a, InputSource* b,
                       std::string* error) {
    // Passes on -1 when --matrix was not given. B gets a definite matrix below, taken from A's
    // height, so that a B of another size is not converted by a different rule than A.
    a->matrix = o.matrix;
    if (!sourceOpen(o.from, 0, a, error)) return false;
    b->matrix = o.matrix >= 0 ? o.matrix : matrixForHeight(sourceHeight(*a));
    // B is left unopened here, and a --to that was given is only mentioned in a note. Callers
    // still close both sources.
    if (pluginInputs(p) == 1) {
        if (!o.to.empty()) note(p.name + " renders from one picture; --to is not used");
        return true;
    }
    return sourceOpen(o.to, 1, b, error) &&
           sourceConform(*a, b, o.fit, (ColorMatrix)b->matrix, error);
}

// Without --frames a transition lasts as long as the shorter clip whose
// length is known (a file's); a stream's is not known before its end.
static bool transitionLength(const Options& o, const Plugin& p, InputSource* a, InputSource* b,
                             int* frames, std::string* error) {
    *frames = o.frames;
    // An explicit --frames wins without asking either source for its length.
    if (o.framesSet) return true;
    long shortest = -1;
    for (InputSource* s : {a, b}) {
        if (s == b && pluginInputs(p) == 1) continue;
        long n = sourceLength(s, error);
        // -2 is the failure result and ends the command with the source's error. Other values that
        // are not positive just leave this source out of the comparison.
        if (n == -2) return false;
        if (n > 0 && (shortest < 0 || n < shortest)) shortest = n;
    }
    // Clips of 40 and 30 frames give 30. If neither length is known, the default of 25 stays. The
    // limit of 100000 is the one that --frames has too, and it keeps the cast to int in range.
    if (shortest > 0) *frames = (int)std::min(shortest, 100000L);
    return true;
}

// The rest of a longer clip is read, not cut off, so that its producer
// finishes well.
static bool finishInputs(InputSource* a, InputSource* b, std::string* error) {
    bool ok = sourceFinish(a, error);
    // sourceFinish stands before ok in the test so that B is read to its end even when A has
    // already failed.
    return sourceFinish(b, error) && ok;
}

// Lists each parameter as two spaces and name=value, for a sheet's title. A choice shows its text,
// unless its value lies outside the list, where the bare number is shown.
static std::string settingsText(const Plugin& p) {
    std::string s;
    for (const PluginParam& q : p.params) {
        int v = paramValue(q);
        std::string val = q.record->type == PARAM_CHOICE && v >= 0 && v < (int)q.choices.size()
                              ? q.choiceTexts[v]
                              : std::to_string(v);
        s += "  " + q.name + "=" + val;
    }
    return s;
}

// Picks the kind of output from the name and refuses a bad one before any input is opened. Then it
// opens the inputs, fixes the length, opens the output, renders and commits. The order matters for
// PNG names, which depend on the number of frames.
static int cmdRender(const Options& o) {
    std::string error;
    Plugin p;
    if (int code = setupPlugin(o, &p)) return code;
    Outputs out;
    std::string target = o.outGiven ? o.out : p.name + ".y4m";
    std::vector<std::string> inputs = {o.from, o.to};
    if (target == "-") {
        out.y4m = out.y4mStdout = true;
    } else if (endsWith(target, ".y4m")) {
        out.y4m = true;
    } else if (endsWith(target, ".png")) {
        out.png = true;
        // A bad pattern is caught here as a usage error, before the inputs are opened; seqOpen
        // gets the pattern itself later.
        if (target.find('%') != std::string::npos) {
            PngPattern check;
            if (!patternParse(target, &check, &error)) return usageFail(error);
        }
    } else {
        return usageFail("output '" + target + "' must end in .png or .y4m, or be '-' for Y4M "
                         "on standard output");
    }
    // Comes before the inputs are opened, so nothing is read from a pipe only to be refused.
    if (out.y4mStdout && isatty(1))
        return usageFail("refusing to write a Y4M clip to a terminal; pipe it or use -o FILE");
    InputSource a, b;
    int frames;
    // The length is asked for only when both inputs opened. Both are closed on failure whichever
    // step failed, so sourceClose is also called on a source that never opened.
    if (!openInputs(o, p, &a, &b, &error) || !transitionLength(o, p, &a, &b, &frames, &error)) {
        sourceClose(&a);
        sourceClose(&b);
        return fail(error);
    }
    // Several pictures from a plain name are numbered.
    if (out.png && target.find('%') == std::string::npos) {
        // "wipe.png" with 25 frames becomes "wipe-%04d.png"; with one frame the name is used as it
        // is. The 4 removed characters are ".png", which endsWith has already confirmed.
        if (frames > 1) target = target.substr(0, target.size() - 4) + "-%04d.png";
        else out.pngSingle = target;
    }
    out.matrix = o.matrix >= 0 ? (ColorMatrix)o.matrix : matrixForHeight(sourceHeight(a));
    // Keeps the output from replacing a file that is being read. A sequence is left out because
    // seqOpen is given the inputs for its own names.
    if (!(out.png && out.pngSingle.empty()) && !outCheckNotInput(target, inputs, &error)) {
        sourceClose(&a);
        sourceClose(&b);
        return fail(error);
    }
    bool ok = true;
    if (out.png && out.pngSingle.empty())
        ok = seqOpen(target, o.overwrite, inputs, &out.seq, &error);
    if (ok && out.y4m && !out.y4mStdout) ok = outOpen(target, &out.y4mFile, &error);
    // The inputs are read to their end before the output is committed, so a source that fails late
    // still makes the whole command fail.
    ok = ok && renderTransition(&p, &a, &b, frames, o.fit, &out, &error, o.fields) &&
         finishInputs(&a, &b, &error);
    if (ok && out.y4m && !out.y4mStdout) ok = outCommit(&out.y4mFile, &error);
    if (ok && out.png && out.pngSingle.empty()) ok = seqCommit(&out.seq, &error);
    sourceClose(&a);
    sourceClose(&b);
    if (!ok) {
        abandonOutputs(&out);
        return fail(error);
    }
    return 0;
}

// Needs a finished renderTransition that kept its sheet pictures in out. The title holds the
// plug-in's name, the length and the current settings, as in "netfx  N=25" followed by its
// parameters.
static bool writeSheet(const Plugin& p, Outputs* out, int length, int columns, int thumb,
                       const std::string& path, std::string* error) {
    std::vector<uint8_t> rgb;
    int w, h;
    std::string title = p.name + "  N=" + std::to_string(length) + settingsText(p);
    sheetCompose(out->sheetPics, out->sheetAt, length, columns, thumb, title, &rgb, &w, &h);
    return writePngFile(path, rgb.data(), w, h, error);
}

static int cmdSheet(const Options& o) {
    std::string error;
    Plugin p;
    if (int code = setupPlugin(o, &p)) return code;
    std::string target = o.outGiven ? o.out : p.name + "-sheet.png";
    if (!endsWith(target, ".png"))
        return usageFail("sheet output '" + target + "' must end in .png");
    // Checked before anything is opened, although the sheet is written only at the very end, so a
    // wrong name does not cost a whole render.
    if (!outCheckNotInput(target, {o.from, o.to}, &error)) return fail(error);
    InputSource a, b;
    int frames;
    if (!openInputs(o, p, &a, &b, &error) || !transitionLength(o, p, &a, &b, &frames, &error)) {
        sourceClose(&a);
        sourceClose(&b);
        return fail(error);
    }
    Outputs out;
    // Depends on the final length, so it has to follow transitionLength.
    out.sheetAt = sheetPositions(frames, o.count);
    out.sheetOnly = true;
    bool ok = renderTransition(&p, &a, &b, frames, o.fit, &out, &error, o.fields) &&
              finishInputs(&a, &b, &error) &&
              writeSheet(p, &out, frames, o.columns, o.thumb, target, &error);
    sourceClose(&a);
    sourceClose(&b);
    return ok ? 0 : fail(error);
}

// Copies the options into the join's own record and leaves the work to joinRun. Offset, duration
// and quality are passed on as the text that was typed. A new join option has to be added here as
// well, or it is parsed and then has no effect.
static int cmdJoin(const Options& o) {
    JoinOptions j;
    j.plugin = o.plugin;
    j.pluginsDir = o.pluginsDir;
    j.from = o.from;
    j.to = o.to;
    // Empty stands for "not given", so the default name is left to joinRun.
    j.out = o.outGiven ? o.out : "";
    j.sets = o.sets;
    j.offset = o.offset;
    j.duration = o.duration;
    j.codec = o.codec;
    j.crf = o.crf;
    j.ffmpegArgs = o.ffmpegArgs;
    j.noAudio = o.noAudio;
    j.fit = o.fit;
    j.fields = o.fields;
    j.overwrite = o.overwrite;
    j.matrix = o.matrix;
    return joinRun(j);
}

// An interrupted demo removes what it wrote, finished pictures included.
static void demoWrote(const std::string& path) { cleanupAddPath(path.c_str(), false); }

static int cmdDemo(const Options& o) {
    std::string dir = o.outGiven ? o.out : "out/demo";
    // Make the folder and its parents.
    for (size_t k = 1; k <= dir.size(); k++) {
        // Cuts dir at each slash and makes the folders from the outside in: "out/demo" makes "out"
        // at k = 3 and "out/demo" at k = 8. Starting at 1 keeps the empty part before a leading
        // slash from being made.
        if (k == dir.size() || dir[k] == '/') {
            std::string part = dir.substr(0, k);
            // Only folders that this run made are registered for removal; one that was there
            // before gives EEXIST and is left alone.
            if (mkdir(part.c_str(), 0777) == 0) cleanupAddEmptyFolder(part.c_str());
            else if (errno != EEXIST)
                return fail(part + ": cannot make folder: " + strerror(errno));
        }
    }
    std::vector<std::string> dirs = pluginDirs(o.pluginsDir);
    int failed = 0, made = 0;
    for (const char* name : demoPlugins) {
        if (pluginFind(dirs, name).empty()) {
            note(std::string("skipping ") + name + ": not built (no " + name + ".so in " +
                 dirs[0] + ")");
            continue;
        }
        std::string error;
        Plugin p;
        // The demo takes no --from, --to or --set, so openInputs gets empty names and the plug-ins
        // run with their own defaults.
        Options po = o;
        po.plugin = name;
        po.sets.clear();
        InputSource a, b;
        Outputs out;
        out.y4m = true;
        // With y4m set as well, one pass serves both results: all frames go to the clip and the
        // chosen ones are also kept for the sheet.
        out.sheetAt = sheetPositions(o.frames, o.count);
        std::string clip = dir + "/" + name + ".y4m", sheet = dir + "/" + name + ".png";
        // The chain stops at the first step that fails, and error then holds that step's line. The
        // clip is committed before its sheet is made.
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
            // One failing plug-in does not stop the others, but it turns the final exit code into
            // 1.
            failed++;
            continue;
        }
        printf("%-12s %s  %s\n", name, sheet.c_str(), clip.c_str());
        made++;
    }
    // Folders this run made stay only when something went into them.
    if (made == 0) cleanupNow();
    // Only for the case in which every name was skipped. If plug-ins failed, their lines have been
    // printed already and the next return gives 1.
    if (made == 0 && failed == 0) return fail("no plug-ins found in " + dirs[0]);
    return failed ? 1 : 0;
}

// What each transition looks like, in plain words.
static const struct {
    // Must equal the plug-in's name exactly; describe gives a general text for any name without an
    // entry.
    const char* name;
    const char* text;
} descriptions[] = {
    {"crosszoomfx", "zooms into the middle of A, then out of the middle of B"},
    {"megazoomfx", "one picture shrinks into a mosaic of tiles while the other grows out of "
                   "its own middle and fades in over it"},
    {"flyonfx", "B flies in small from a corner along a curve and grows to cover A, or A "
                "flies off into a corner"},
    {"puzzlefx", "cuts the picture into jigsaw pieces that turn from A to B one at a time"},
    {"wavesfx", "A ripples, fades into an equally rippling B, which then calms down"},
    {"xtcfx", "fades from A to B through folded colours that pass near the negative"},
    {"strangefx", "wipes its one picture in from an edge, smearing the edge over the part not "
                  "yet reached"},
    {"netfx", "B shows through round spots that grow and join until A is left in small "
              "islands that vanish"},
    {"zebrafx", "B replaces A through narrow wavy stripes, like a zebra's hide"},
    {"dreamlandfx", "B breaks in through crumpled facets from the borders to the middle, or "
                    "from the middle outwards"},
};

static std::string describe(const std::string& name) {
    for (const auto& d : descriptions)
        if (name == d.name) return d.text;
    return "a transition (no description known)";
}

// A JSON string: quotes, backslashes and control characters escaped,
// other bytes as they are.
static std::string jsonString(const std::string& s) {
    std::string o = "\"";
    // The unsigned type matters: as signed char, a UTF-8 byte from 0x80 up would be negative, pass
    // the test below 0x20 and be escaped as a control character.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            o += '\\';
            o += (char)c;
        } else if (c == '\n') {
            o += "\\n";
        } else if (c == '\t') {
            o += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char b[8];
            snprintf(b, sizeof b, "\\u%04x", c);
            o += b;
        } else {
            o += (char)c;
        }
    }
    return o + "\"";
}

// The version and manifest notes, read from the file without loading it.
struct NotesFacts {
    // When this is set the remaining fields keep their defaults, so notesText and notesJson test
    // it first.
    std::string error;  // unreadable
    bool hasVersion = false, hasManifest = false;
    std::string description, fileVersion;  // version note
    std::string name, arch;                // manifest note
    // needs holds the names without their "Needs=" prefix, while other keeps whole entries of the
    // form in which they were stored.
    std::vector<std::string> needs, other;
};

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
        // An entry is sorted by its prefix, and 6, 5 and 13 are the prefix lengths with the equals
        // sign. Name and Architecture were read above and are kept out of the remainder so that
        // they do not appear twice.
        if (e.compare(0, 6, "Needs=") == 0) f.needs.push_back(e.substr(6));
        else if (e.compare(0, 5, "Name=") != 0 && e.compare(0, 13, "Architecture=") != 0)
            f.other.push_back(e);
    }
    return f;
}

// Sets both texts in every case: the reason when the notes are unreadable, "none" for a missing
// note.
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
    if (!f.needs.empty()) *manifest += ", needs";
    for (const std::string& n : f.needs) *manifest += " " + n;
    for (const std::string& e : f.other) *manifest += ", " + e;
}

// An empty list becomes "[]", so scripts always find an array.
static std::string jsonList(const std::vector<std::string>& v) {
    std::string s = "[";
    for (size_t k = 0; k < v.size(); k++) s += (k ? ", " : "") + jsonString(v[k]);
    return s + "]";
}

// Returns members without braces, for pluginJson to place inside its object. Unreadable notes give
// a single "notes_error" in place of "version" and "manifest", while a note that is merely absent
// gives null.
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

// The type decides which extra members appear: the list for a choice, the limits for an integer.
// "default" and "current" are always there, and for a choice they are indexes into "choices",
// counted from 0.
static std::string paramJson(const PluginParam& q, bool lng) {
    const ParamHeader* r = q.record;
    std::string s = "{\"name\": " + jsonString(q.name) + ", \"text\": " + jsonString(q.text) +
                    ", \"label\": " + std::to_string(r->label) + ", \"type\": \"" +
                    typeWord(q) + "\"";
    if (r->type == PARAM_CHOICE) {
        s += ", \"choices\": " + jsonList(q.choiceTexts);
        // The cast is valid only inside this branch, where the header's type says that the record
        // is a ChoiceParam.
        if (lng) s += ", \"style\": " + std::to_string(((const ChoiceParam*)r)->style);
    } else if (r->type == PARAM_RANGE) {
        s += ", \"minimum\": " + std::to_string(paramMin(q)) +
             ", \"maximum\": " + std::to_string(paramMax(q)) +
             ", \"range_text\": " + jsonString(q.rangeText);
    } else if (lng) {
        // For types without a word of their own, the raw number is given, and only with --long.
        s += ", \"record_type\": " + std::to_string(r->type);
    }
    return s + ", \"default\": " + std::to_string(q.initial) +
           ", \"current\": " + std::to_string(paramValue(q)) + "}";
}

// Everything list and info know of a plug-in, for scripts; the
// descriptor's flags only with --long.
static std::string pluginJson(const Plugin& p, bool lng) {
    // Reads the notes from the file at p.path, while the parameters and the identification string
    // come from the loaded plug-in.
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

// Collects the names first and loads afterwards. A folder that cannot be read only gives a note,
// and a plug-in that does not load gets a line of its own, so one bad item does not hide the rest.
static int cmdList(const Options& o) {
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
            // Leaves out libraries whose names begin with "libhost", which are not listed as
            // plug-ins.
            if (endsWith(n, ".so") && n.compare(0, 7, "libhost") != 0) here.push_back(n);
        }
        closedir(d);
        // readdir gives no fixed order. Sorting within each folder keeps the folders' own order,
        // so the list is alphabetical only inside a folder.
        std::sort(here.begin(), here.end());
        for (const std::string& n : here) {
            std::string name = n.substr(0, n.size() - 3);
            if (std::find(names.begin(), names.end(), name) != names.end()) continue;
            names.push_back(name);
            paths.push_back(dir + "/" + n);
        }
    }
    // Stands before the opening bracket, so no unfinished JSON is printed in this case.
    if (names.empty()) return fail("no plug-ins in " + dirs[0]);
    int bad = 0;
    if (o.json) printf("[");
    for (size_t k = 0; k < names.size(); k++) {
        Plugin p;
        std::string error;
        // The separator goes before an object, not after it, so the last one has no comma. Failed
        // plug-ins print an object too, which keeps the array valid.
        const char* sep = o.json ? (k ? ",\n " : "\n ") : "";
        // Uses the path found above and not the name, so the file that is loaded is the one the
        // line reports.
        if (!pluginProbe(dirs, paths[k], &error) || !pluginLoad(dirs, paths[k], &p, &error)) {
            if (o.json)
                printf("%s{\"name\": %s, \"path\": %s, \"error\": %s}", sep,
                       jsonString(names[k]).c_str(), jsonString(paths[k]).c_str(),
                       jsonString(error).c_str());
            else
                printf("%-12s (cannot load: %s)\n", names[k].c_str(), error.c_str());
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

// Applies the --set options before printing, so "current" shows their effect while "default" still
// shows the initial value.
static int cmdInfo(const Options& o) {
    std::string error;
    Plugin p;
    if (!pluginProbe(pluginDirs(o.pluginsDir), o.plugin, &error)) return fail(error);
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
            // k is the choice's index, and q.initial and cur are compared with it, so one row can
            // carry both marks.
            for (size_t k = 0; k < q.choices.size(); k++)
                printf("      %zu  %-16s (0x%X)%s%s\n", k, q.choiceTexts[k].c_str(),
                       q.choices[k], (int)k == q.initial ? "  default" : "",
                       (int)k == cur ? "  current" : "");
            // A value outside the list matches no row above, so it is printed as a number instead
            // of being lost.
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

static int showVersion(const Options& o) {
    printf("fxhost %s\n", toolVersion);
    // Names the origin of the folders in the order the help gives: the option, then the
    // environment variable, then the tool's own place.
    std::string from = !o.pluginsDir.empty()        ? "--plugins"
                       : getenv("FXHOST_PLUGINS") ? "FXHOST_PLUGINS"
                                                  : "beside the tool";
    std::vector<std::string> dirs = pluginDirs(o.pluginsDir);
    std::string list;
    for (const std::string& d : dirs) list += (list.empty() ? "" : ":") + d;
    printf("plug-ins: %s (%s)\n", list.c_str(), from.c_str());
    return 0;
}

static int run(int argc, char** argv) {
    Options o;
    std::string error;
    if (!parseArgs(argc, argv, &o, &error)) {
        // The usage text follows only when fxhost was called without any argument; any other
        // mistake gets one line.
        fprintf(stderr, "fxhost: %s\n%s", error.c_str(),
                argc < 2 ? toolUsage().c_str() : "");
        return EXIT_USAGE;
    }
    // Help comes before --version when both are given, and goes to standard output with exit code
    // 0, since it was asked for.
    if (o.help || o.command == "help") {
        const CommandInfo* c = findCommand(o.command == "help" ? o.helpTopic : o.command);
        // "help" without a topic, "help help" and --help without a command all show the general
        // text. The strings are temporaries that live until fputs returns, so their c_str() may be
        // passed directly.
        fputs(c && std::string(c->name) != "help" ? commandUsage(*c).c_str() : toolUsage().c_str(),
              stdout);
        return 0;
    }
    if (o.version) return showVersion(o);
    if (o.command == "list") return cmdList(o);
    if (o.command == "info") return cmdInfo(o);
    if (o.command == "render") return cmdRender(o);
    if (o.command == "sheet") return cmdSheet(o);
    if (o.command == "join") return cmdJoin(o);
    // parseArgs lets only names from the commands table through, so what is left here is demo.
    return cmdDemo(o);
}

// Whatever a command printed must have reached standard output.
static int checkStdout(int code) {
    // Cleared so that an error number from earlier work is not blamed on standard output.
    errno = 0;
    // ferror also catches a write that failed earlier, when flushing now has nothing left to
    // report. errno may then be 0, which is why the message below has a plain "write error".
    bool ok = fflush(stdout) == 0 && !ferror(stdout);
    int why = errno;
    // Closing can bring out an error that flushing did not show. An error already found keeps its
    // own number. Nothing may be printed to stdout after this.
    if (fclose(stdout) != 0 && ok) ok = false, why = errno;
    if (ok) return code;
    if (code != 0) return code;  // the failure has had its one line
    if (why == EPIPE) return 141;  // the reader went away: end quietly, as on SIGPIPE
    fprintf(stderr, "fxhost: writing to standard output failed: %s\n",
            why ? strerror(why) : "write error");
    return code ? code : 1;
}

int main(int argc, char** argv) {
    // Comes before any command can create a temporary file or folder.
    cleanupInstall();
    // Plug-ins take a scratch picture from malloc for every render and give
    // it back after. By default the first ones are mapped and unmapped and
    // a freed top of the heap is handed back to the system, so the same
    // pages fault in again; the heap keeps them instead. Our own pictures
    // have mappings of their own (pictureAlloc).
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    // 256 MiB of free memory may stay at the top of the heap before it is given back; the line
    // above keeps blocks below 16 MiB on the heap.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // Pictures up to 8192 x 8192 can exhaust a 32-bit address space; the
    // registry still knows every temporary file to remove.
    try {
        return checkStdout(run(argc, argv));
    } catch (const std::bad_alloc&) {
        // Runs before the message, so temporary files are gone even when printing fails.
        cleanupNow();
        return fail("out of memory");
    } catch (const std::exception& e) {
        // Threads that cannot start, and the like.
        cleanupNow();
        return fail(std::string("cannot go on: ") + e.what());
    }
}
