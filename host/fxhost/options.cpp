// fxhost's command line. Every option is one entry of the table below:
// the help lines, the defaults, the checks of each value and the parser all
// come from it. An option that means different things to different
// commands has an entry per meaning.
#include "host/fxhost/options.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host/kit/names.h"
#include "host/kit/picture.h"
#include "host/kit/progress.h"
#include "host/kit/timetext.h"

namespace {

// One row of the command table. args carries its own leading space because toolUsage() and
// commandUsage() print it straight after the name, and summary has no final full stop because
// commandUsage() adds one.
struct CommandInfo {
    const char* name;
    const char* args;
    const char* summary;
};

// parseArgs() accepts a command word if it is listed here, and toolUsage() prints the rows in this
// order. A new row also needs its own branch in run() in main.cpp, because the last return there
// sends whatever is left to cmdDemo(), and its name has to be added to commandList.
const CommandInfo commands[] = {
    {"list", "", "the plug-ins found, what each transition does and its parameters"},
    {"info", " PLUGIN", "a plug-in's parameters, ranges, defaults and values"},
    {"render", " PLUGIN", "render a transition to a clip (Y4M or encoded) or PNG pictures"},
    {"sheet", " PLUGIN", "render a contact sheet of a transition to a PNG"},
    {"demo", "", "sheets and clips of all ten plug-ins and a gallery page in one folder"},
    {"join", " PLUGIN -o OUT", "join clip A to clip B with the transition: A up to the offset, the "
     "transition, then the rest of B"},
    {"sequence", " ITEM...", "clips and stills one after another, a transition at every cut"},
    {"help", " [COMMAND]", "this text, or a command's"},
};

// The same names as in the table above, written out by hand for error messages; the two have to be
// changed together.
const char commandList[] = "commands: list, info, render, sheet, demo, join, sequence, help";

// The type also decides how the command line is cut up. A flag never uses the next argument, a
// mode takes a value after '=' and nowhere else, and the other types use the next argument when
// there is no '='. takeOption() and the help scan in parseArgs() both depend on this split.
enum OptionType {
    OPT_FLAG,    // no value
    OPT_TEXT,    // any text
    OPT_NAME,    // any text but the empty one
    OPT_LIST,    // repeatable text
    OPT_COUNT,   // a whole number from lo to hi
    OPT_NUMBER,  // any decimal number, kept as text
    OPT_TIME,    // seconds, frames (100f) or a timecode, kept as text (host/kit/timetext.h)
    OPT_CHOICE,  // one of the words in choices, stored as its value
    OPT_MODE,    // as OPT_CHOICE, but only as --name=WORD; alone it is --name=on
    OPT_EASE,    // an easing curve, parsed into Options::ease
};

// Marks an entry whose default is not held in the table: parseArgs() then leaves the member of
// Options as it was initialised. It has to differ from every real default, and 0 is one of those
// (--copy, --fit of sequence).
enum { NO_DEFAULT = -1000 };

// --matrix stores the ColorMatrix by its number.
static_assert(MATRIX_601 == 0 && MATRIX_709 == 1, "the --matrix choices");

// One option as one or more commands understand it. The rows are filled by position, so the order
// of the members is part of the table's format. Of flag, text, number and list a row sets the one
// that fits its type; OPT_EASE sets none, since its result goes to Options::ease.
struct OptionSpec {
    const char* name;      // "--frames"
    const char* alias;     // "-o", or null
    // The space on both sides of each name matters: takes() looks for the name with its spaces, so
    // a row written without the outer ones would not be found.
    const char* commands;  // " render sheet ", or "*" for the global options
    OptionType type;
    // An entry without a label needs no help text either, as optionLines() skips it before reading
    // help. --to, for example, is described on the line of --from.
    const char* label;     // the option in help; null: shown on another entry's line
    const char* help;      // "{default}" stands for the default; '\n' continues the line
    int def;               // OPT_COUNT and OPT_CHOICE: the default, or NO_DEFAULT
    // Both ends are allowed values.
    int lo, hi;            // OPT_COUNT
    // Each word needs its '=' and a number, because choiceValue() reads the number from just
    // behind the '='.
    const char* choices;   // OPT_CHOICE: "on=1|off=0"
    const char* verb;      // OPT_CHOICE: how a refusal puts it ("needs", "takes")
    bool Options::*flag;   // OPT_FLAG
    std::string Options::*text;            // OPT_TEXT, OPT_NAME, OPT_NUMBER
    int Options::*number;                  // OPT_COUNT, OPT_CHOICE
    std::vector<std::string> Options::*list;  // OPT_LIST
    // Tells a typed value from a default: --frames 25 and no --frames both store 25, but framesSet
    // is true for the first alone. takeOption() sets it after the value has been accepted.
    bool Options::*given;  // set when the option is given
    void (*effect)();      // run when the option is given
};

// Effects run while the line is being parsed, in the order typed. With --quiet --progress the bar
// is shown although quietMode stays on; with --progress --quiet it is off.
void beQuiet() {
    quietMode = true;
    progressMode = PROGRESS_OFF;
}
void showProgress() { progressMode = PROGRESS_ON; }

const char setHelp[] = "set a parameter by host name or label number (repeatable)";
const char fieldsHelp[] = "interlaced clips field by field (default) or as frames";
const char overwriteHelp[] = "replace an output that exists (a file, or the frames of\n"
                             "an earlier run of the PNG pattern)";
const char renderOut[] = "OUT.mp4, .mkv, .mov or .webm (encoded by ffmpeg), OUT.y4m,\n"
                         "a PNG pattern (out-%04d.png) or '-' for Y4M on standard output\n"
                         "(default: PLUGIN.y4m)";
const char jsonHelp[] = "the same facts as JSON, for scripts";
// The last words hold because commandUsage() appends easeList() for a command that takes --ease.
const char easeHelp[] =
    "the transition's progress on a curve (default linear): each\n"
    "picture is an exact render at its eased position in a 16 times\n"
    "finer transition; the curves are listed below";
const char matrixHelp[] = "matrix of RGB conversions (default: 601 up to 576 lines)";

// Each of these four macros fills flag, text, number and list, in that order, with one member
// pointer and three nulls. Reordering those members of OptionSpec means changing all four macros.
#define FLAG(m) &Options::m, nullptr, nullptr, nullptr
#define TEXT(m) nullptr, &Options::m, nullptr, nullptr
#define NUMBER(m) nullptr, nullptr, &Options::m, nullptr
#define LIST(m) nullptr, nullptr, nullptr, &Options::m
// Fills the five members def, lo, hi, choices and verb for entries that have no default, range or
// choices. Such short names would clash with ordinary code, so the macros are undefined right
// after the table.
#define N NO_DEFAULT, 0, 0, nullptr, nullptr

// In help order: each command lists its entries in this order.
const OptionSpec options[] = {
    {"--from", nullptr, " render sheet ", OPT_TEXT, "--from A, --to B",
     "outgoing and incoming picture or clip: PNG, Y4M or any media ffmpeg\n"
     "decodes; '-' for stdin (default: the two built-in 720x576 pictures)",
     N, TEXT(from), nullptr, nullptr},
    {"--from", nullptr, " join ", OPT_TEXT, "--from A, --to B",
     "the clips: Y4M, or any media ffmpeg decodes; '-' for stdin", N, TEXT(from), nullptr,
     nullptr},
    {"--to", nullptr, " render sheet join ", OPT_TEXT, nullptr, nullptr, N, TEXT(to), nullptr,
     nullptr},
    {"--output", "-o", " join ", OPT_NAME, "-o OUT", "required: a whole programme is large;\n"
     "OUT.mp4, .mkv, .mov, .webm, .ts, .avi or .mxf (encoded by\n"
     "ffmpeg), OUT.y4m, a PNG pattern (out-%04d.png) or '-' for\n"
     "Y4M on standard output",
     N, TEXT(out), &Options::outGiven, nullptr},
    {"--offset", nullptr, " join ", OPT_TIME, "--offset T",
     "where the transition starts: seconds (4, 1.5), frames (100f)\n"
     "or a timecode (00:00:04.5, 01:30); default: so that it ends\n"
     "where A ends",
     N, TEXT(offset), nullptr, nullptr},
    {"--duration", nullptr, " join ", OPT_TIME, "--duration D",
     "the transition's length, as --offset (default 1 second)", N, TEXT(duration), nullptr,
     nullptr},
    {"--set", nullptr, " join ", OPT_LIST, "--set NAME=VALUE", setHelp, N, LIST(sets), nullptr,
     nullptr},
    {"--fit", nullptr, " render sheet ", OPT_FLAG, "--fit",
     "scale B to A's size instead of refusing different sizes", N, FLAG(fit), nullptr, nullptr},
    {"--fit", nullptr, " join ", OPT_FLAG, "--fit",
     "scale B to A's size; convert its rate and interlacing", N, FLAG(fit), nullptr, nullptr},
    {"--frames", nullptr, " render sheet ", OPT_COUNT, "--frames N",
     "length of the transition in frames (default: the shorter clip's\n"
     "length; {default} for stills and for media piped through ffmpeg)",
     25, 1, 100000, nullptr, nullptr, NUMBER(frames), &Options::framesSet, nullptr},
    {"--fields", nullptr, " render sheet join ", OPT_CHOICE, "--fields on|off", fieldsHelp, 1, 0,
     0, "on=1|off=0", "needs", NUMBER(fields), nullptr, nullptr},
    {"--set", nullptr, " render sheet ", OPT_LIST, "--set NAME=VALUE", setHelp, N, LIST(sets),
     nullptr, nullptr},
    {"--ease", nullptr, " render sheet join sequence ", OPT_EASE, "--ease CURVE", easeHelp, N, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr},
    {"--ease-audio", nullptr, " join ", OPT_FLAG, "--ease-audio",
     "the audio cross-fade follows the --ease curve too (default:\n"
     "a linear cross-fade)",
     N, FLAG(easeAudio), nullptr, nullptr},
    {"--codec", nullptr, " render join ", OPT_TEXT, "--codec C, --crf Q",
     "encoder and quality for ffmpeg (default: ffmpeg's own)", N, TEXT(codec), nullptr,
     nullptr},
    {"--crf", nullptr, " render join ", OPT_NUMBER, nullptr, nullptr, N, TEXT(crf), nullptr, nullptr},
    {"--pix-fmt", nullptr, " join sequence ", OPT_TEXT, "--pix-fmt F",
     "ffmpeg's pixel format of an encoded output (default: A's or the\n"
     "first clip's, as yuv420p, yuv422p10le)",
     N, TEXT(pixFmt), nullptr, nullptr},
    {"--ffmpeg-args", nullptr, " render join ", OPT_TEXT, "--ffmpeg-args 'ARGS'",
     "more output options for ffmpeg (split into words, no shell)", N, TEXT(ffmpegArgs),
     nullptr, nullptr},
    {"--copy", nullptr, " join sequence ", OPT_MODE, "--copy[=auto]",
     "copy the clips' packets and encode only around each cut, from\n"
     "the last keyframe before the transition to the first after it\n"
     "(H.264 and HEVC in mp4, mov, mkv); =auto: a full encode where\n"
     "that cannot be done",
     0, 0, 0, "on=1|auto=2|off=0", "takes", NUMBER(copy), nullptr, nullptr},
    {"--dry-run", nullptr, " join ", OPT_FLAG, "--dry-run",
     "with --copy: show the copied and encoded stretches of video and audio, write nothing", N, FLAG(dryRun),
     nullptr, nullptr},
    {"--no-audio", nullptr, " join ", OPT_FLAG, "--no-audio", "leave the inputs' audio out", N,
     FLAG(noAudio), nullptr, nullptr},
    {"--matrix", nullptr, " render sheet join ", OPT_CHOICE, "--matrix 601|709", matrixHelp,
     NO_DEFAULT, 0, 0, "601=0|709=1", "takes", NUMBER(matrix), nullptr, nullptr},
    {"--threads", nullptr, " render sheet ", OPT_COUNT, "--threads N",
     "render N frames at once, each on an instance of the plug-in\n"
     "of its own (default 1)",
     NO_DEFAULT, 1, 64, nullptr, nullptr, NUMBER(threads), nullptr, nullptr},
    {"--output", "-o", " render ", OPT_NAME, "-o OUT", renderOut, N, TEXT(out),
     &Options::outGiven, nullptr},
    {"--json", nullptr, " join ", OPT_FLAG, "--json",
     "the result as JSON on standard output: the output, its frames\n"
     "and duration, and the timeline",
     N, FLAG(json), nullptr, nullptr},
    {"--overwrite", "-y", " render sheet join ", OPT_FLAG, "--overwrite, -y", overwriteHelp, N,
     FLAG(overwrite), nullptr, nullptr},
    {"--output", "-o", " sheet ", OPT_NAME, "-o FILE.png", "the sheet (default: PLUGIN-sheet.png)",
     N, TEXT(out), &Options::outGiven, nullptr},
    {"--count", nullptr, " sheet ", OPT_COUNT, "--count K",
     "pictures on the sheet (default {default})", 12, 1, 100, nullptr, nullptr, NUMBER(count), nullptr, nullptr},
    {"--columns", nullptr, " sheet ", OPT_COUNT, "--columns C",
     "pictures per row (default {default})", 4, 1, 100, nullptr, nullptr, NUMBER(columns),
     nullptr, nullptr},
    {"--thumb", nullptr, " sheet ", OPT_COUNT, "--thumb W",
     "largest thumbnail width (default {default}); pictures\n"
     "narrower than 160 are enlarged to at least 160",
     240, 16, 2048, nullptr, nullptr, NUMBER(thumb), nullptr, nullptr},
    {"--output", "-o", " demo ", OPT_NAME, "-o FOLDER", "where they go (default: out/demo)", N,
     TEXT(out), &Options::outGiven, nullptr},
    {"--frames", nullptr, " demo ", OPT_COUNT, "--frames N",
     "length of each transition (default {default})", 25, 1, 100000, nullptr, nullptr,
     NUMBER(frames), &Options::framesSet, nullptr},
    {"--count", nullptr, " demo ", OPT_COUNT, "--count K, --columns C",
     "sheet pictures and pictures per row (12, 4)", 12, 1, 100, nullptr, nullptr,
     NUMBER(count), nullptr, nullptr},
    {"--columns", nullptr, " demo ", OPT_COUNT, nullptr, nullptr, 4, 1, 100, nullptr, nullptr,
     NUMBER(columns), nullptr, nullptr},
    {"--thumb", nullptr, " demo ", OPT_COUNT, "--thumb W", "thumbnail width (default {default})",
     240, 16, 2048, nullptr, nullptr, NUMBER(thumb), nullptr, nullptr},
    {"--gallery-only", nullptr, " demo ", OPT_FLAG, "--gallery-only",
     "only the gallery page (index.html) and its previews", N, FLAG(galleryOnly), nullptr,
     nullptr},
    {"--set", nullptr, " info ", OPT_LIST, "--set NAME=VALUE",
     "show the values after these settings", N, LIST(sets), nullptr, nullptr},
    {"--long", nullptr, " info ", OPT_FLAG, "--long",
     "also the descriptor's flags and choice styles", N, FLAG(longForm), nullptr, nullptr},
    {"--long", nullptr, " list ", OPT_FLAG, "--long",
     "also each one's identification string, version and manifest", N, FLAG(longForm),
     nullptr, nullptr},
    {"--json", nullptr, " list info ", OPT_FLAG, "--json", jsonHelp, N, FLAG(json), nullptr,
     nullptr},
    // sequence, all together.
    {"--list", nullptr, " sequence ", OPT_NAME, "--list EDIT.json",
     "the items, cuts and their settings from an edit list\n"
     "instead of ITEMs (see docs/fxhost.md)",
     N, TEXT(listFile), nullptr, nullptr},
    {"--output", "-o", " sequence ", OPT_NAME, "-o OUT",
     "OUT.mp4, .mkv, .mov or .webm (encoded by ffmpeg, with the\n"
     "audio), OUT.y4m, a PNG pattern, OUT.mlt (an MLT document)\n"
     "or '-' for Y4M",
     N, TEXT(out), &Options::outGiven, nullptr},
    {"--transition", nullptr, " sequence ", OPT_NAME, "--transition T",
     "at every cut: a plug-in, 'cut' (none), 'random' or a comma\n"
     "list used in turn (default: cut)",
     N, TEXT(transition), nullptr, nullptr},
    {"--duration", nullptr, " sequence ", OPT_TEXT, "--duration D",
     "each transition's length, seconds or frames (default 1)", N, TEXT(duration), nullptr,
     nullptr},
    {"--seed", nullptr, " sequence ", OPT_COUNT, "--seed N",
     "the random transitions' seed (default: from the clock)", NO_DEFAULT, 0, 2147483647,
     nullptr, nullptr, NUMBER(seed), nullptr, nullptr},
    {"--set", nullptr, " sequence ", OPT_LIST, "--set NAME=VALUE",
     "set a parameter of every cut's plug-in (repeatable)", N, LIST(sets), nullptr, nullptr},
    {"--still", nullptr, " sequence ", OPT_TEXT, "--still D",
     "how long each still lasts, seconds or frames (default 3)", N, TEXT(still), nullptr,
     nullptr},
    {"--size", nullptr, " sequence ", OPT_TEXT, "--size WxH, --rate R",
     "the programme's size and rate (default: the first clip's)", N, TEXT(size), nullptr,
     nullptr},
    {"--rate", nullptr, " sequence ", OPT_TEXT, nullptr, nullptr, N, TEXT(rate), nullptr, nullptr},
    {"--fit", nullptr, " sequence ", OPT_CHOICE, "--fit pad|crop|stretch",
     "how stills and clips of another shape fill the picture\n"
     "(default pad: black bars, aspect kept)",
     0, 0, 0, "pad=0|crop=1|stretch=2", "takes", NUMBER(fitMode), nullptr, nullptr},
    {"--curve", nullptr, " sequence ", OPT_NAME, "--curve C",
     "the audio cross-fades' curve: qsin (equal power, default),\n"
     "tri (linear) or another of ffmpeg's acrossfade curves",
     N, TEXT(curve), nullptr, nullptr},
    {"--audio", nullptr, " sequence ", OPT_NAME, "--audio FILE",
     "music under the whole programme, trimmed and faded out over\n"
     "the last second, instead of the items' sound",
     N, TEXT(audio), nullptr, nullptr},
    {"--audio-mix", nullptr, " sequence ", OPT_FLAG, "--audio-mix",
     "mix --audio with the items' sound instead of replacing it", N, FLAG(audioMix), nullptr,
     nullptr},
    {"--no-audio", nullptr, " sequence ", OPT_FLAG, "--no-audio", "no audio in the output", N,
     FLAG(noAudio), nullptr, nullptr},
    {"--codec", nullptr, " sequence ", OPT_TEXT, "--codec C, --crf Q",
     "encoder and quality for ffmpeg (default: ffmpeg's own)", N, TEXT(codec), nullptr,
     nullptr},
    {"--crf", nullptr, " sequence ", OPT_NUMBER, nullptr, nullptr, N, TEXT(crf), nullptr, nullptr},
    {"--ffmpeg-args", nullptr, " sequence ", OPT_TEXT, "--ffmpeg-args 'ARGS'",
     "more output options for ffmpeg (split into words, no shell)", N, TEXT(ffmpegArgs),
     nullptr, nullptr},
    {"--fields", nullptr, " sequence ", OPT_CHOICE, "--fields on|off", fieldsHelp, 1, 0, 0,
     "on=1|off=0", "needs", NUMBER(fields), nullptr, nullptr},
    {"--matrix", nullptr, " sequence ", OPT_CHOICE, "--matrix 601|709", matrixHelp, NO_DEFAULT,
     0, 0, "601=0|709=1", "takes", NUMBER(matrix), nullptr, nullptr},
    {"--overwrite", nullptr, " sequence ", OPT_FLAG, "--overwrite", overwriteHelp, N,
     FLAG(overwrite), nullptr, nullptr},
    {"--dry-run", nullptr, " sequence ", OPT_FLAG, "--dry-run",
     "print the timeline and check everything; decode and write\nnothing (with --copy: the copied and encoded stretches)",
     N, FLAG(dryRun), nullptr, nullptr},
    {"--json", nullptr, " sequence ", OPT_FLAG, "--json",
     "the result (output, frames, duration, the timeline) as JSON", N, FLAG(json), nullptr,
     nullptr},
    // The global options, before or after the command.
    {"--plugins", nullptr, "*", OPT_TEXT, "--plugins DIR[:DIR]",
     "where plug-ins are (default: $FXHOST_PLUGINS, else beside fxhost)", N, TEXT(pluginsDir),
     nullptr, nullptr},
    {"--quiet", "-q", "*", OPT_FLAG, "--quiet, -q", "no progress bar and no notes", N,
     FLAG(quiet), nullptr, beQuiet},
    {"--progress", nullptr, "*", OPT_FLAG, "--progress",
     "show the progress bar even when standard error is not a terminal", N, FLAG(progress),
     nullptr, showProgress},
    {"--help", "-h", "*", OPT_FLAG, "--help, -h",
     "this text; --version: the version and the plug-in folders", N, FLAG(help), nullptr,
     nullptr},
    {"--version", nullptr, "*", OPT_FLAG, nullptr, nullptr, N, FLAG(version), nullptr, nullptr},
};

#undef FLAG
#undef TEXT
#undef NUMBER
#undef LIST
#undef N

std::vector<std::string> commandNames() {
    std::vector<std::string> names;
    for (const CommandInfo& c : commands) names.push_back(c.name);
    return names;
}

// The match is exact, with no abbreviations and case counting. The result points into the static
// table, and is null for an unknown or empty name.
const CommandInfo* findCommand(const std::string& name) {
    for (const CommandInfo& c : commands)
        if (name == c.name) return &c;
    return nullptr;
}

bool isGlobal(const OptionSpec& s) { return strcmp(s.commands, "*") == 0; }

// For join this looks for " join " in a list such as " render sheet join ". The spaces keep a name
// from matching inside a longer one. Global options are taken by every command.
bool takes(const OptionSpec& s, const std::string& command) {
    return isGlobal(s) || strstr(s.commands, (" " + command + " ").c_str()) != nullptr;
}

// The alias belongs to the entry, not to the option's name: an entry with a null alias answers to
// its long name alone.
bool named(const OptionSpec& s, const std::string& name) {
    return name == s.name || (s.alias && name == s.alias);
}

// The long names of the options the command takes ("*": the global ones).
std::vector<std::string> optionNames(const std::string& command) {
    std::vector<std::string> names;
    for (const OptionSpec& s : options)
        if (command == "*" ? isGlobal(s) : takes(s, command)) names.push_back(s.name);
    return names;
}

// The entry of the option for the command (any entry when command is
// empty), or null.
const OptionSpec* findOption(const std::string& name, const std::string& command) {
    // The first match wins. With a command given, that is the meaning the command uses; with an
    // empty one it is just the first row of that name, which is enough to learn that the option
    // exists and whether it is global.
    for (const OptionSpec& s : options)
        if (named(s, name) && (command.empty() || takes(s, command))) return &s;
    return nullptr;
}

// "--name=value" for a long option: its name and value apart.
bool splitValue(const std::string& a, std::string* name, std::string* value) {
    // The first '=' divides, so --set=NAME=VALUE gives --set and NAME=VALUE. Short options are not
    // split: -o=x stays whole. On false, name and value are left untouched.
    size_t eq = a.find('=');
    if (a.compare(0, 2, "--") != 0 || eq == std::string::npos) return false;
    // Copied before *name is written, because callers pass the same string as a and name. Once a
    // had been cut to the part before '=', eq + 1 would lie past its end and substr would throw.
    std::string v = a.substr(eq + 1);
    *name = a.substr(0, eq);  // may be a itself
    *value = v;
    return true;
}

// The value of a choice, or false when v is none of them.
bool choiceValue(const OptionSpec& s, const std::string& v, int* out) {
    // p stands at the start of a word. For "off" in "on=1|off=0" the first round compares "on", p
    // moves behind the '|', and the second round matches and stores 0. atoi stops by itself at the
    // '|' after a number.
    const char* p = s.choices;
    while (*p) {
        const char* eq = strchr(p, '=');
        const char* end = strchr(p, '|');
        // The last choice has no '|' behind it, so it ends where the string ends.
        if (!end) end = p + strlen(p);
        if (v == std::string(p, eq)) {
            *out = atoi(eq + 1);
            return true;
        }
        // After the last choice p stays on the terminating null, which ends the loop; one step
        // more would read beyond the string.
        p = *end ? end + 1 : end;
    }
    return false;
}

// The choices as "on or off".
std::string choiceWords(const OptionSpec& s) {
    // The word that reaches the end of the string is joined with " or ", the earlier ones with
    // commas: "on=1|auto=2|off=0" becomes "on, auto or off".
    std::string words, p = s.choices;
    for (size_t at = 0; at < p.size();) {
        size_t end = p.find('|', at);
        if (end == std::string::npos) end = p.size();
        std::string word = p.substr(at, p.find('=', at) - at);
        words += (words.empty() ? "" : end == p.size() ? " or " : ", ") + word;
        at = end + 1;
    }
    return words;
}

// Stores the value of option a (as the user wrote its name).
bool applyValue(const OptionSpec& s, const std::string& a, const std::string& v, Options* o,
                std::string* error) {
    // Some cases store the text before checking it. A refusal makes parseArgs() return false and
    // run() exit, so a refused value is not used by a command.
    switch (s.type) {
    // Nothing to store here: takeOption() has already set the flag.
    case OPT_FLAG:
        break;
    case OPT_TEXT:
        o->*s.text = v;
        break;
    // Refuses an empty value, as from -o "" or --output=, which OPT_TEXT lets through.
    case OPT_NAME:
        o->*s.text = v;
        if (v.empty()) {
            *error = a + " needs a name, got ''";
            return false;
        }
        break;
    // Values pile up in the order typed, where a repeated option of another type replaces the
    // earlier value.
    case OPT_LIST:
        (o->*s.list).push_back(v);
        break;
    case OPT_COUNT: {
        char* end;
        // strtol sets errno when the number does not fit a long but does not clear it otherwise,
        // so an old error would make a good number look bad.
        errno = 0;
        long n = strtol(v.c_str(), &end, 10);
        // An empty string has to be refused by itself: strtol returns 0 for it with *end at the
        // null, which would pass for --seed, whose range starts at 0. *end catches trailing text,
        // as in 25x.
        if (v.empty() || *end || errno || n < s.lo || n > s.hi) {
            *error = a + " needs a whole number from " + std::to_string(s.lo) + " to " +
                     std::to_string(s.hi) + ", got '" + v + "'";
            return false;
        }
        // lo and hi are ints, so after the range check the conversion loses nothing.
        o->*s.number = (int)n;
        break;
    }
    // strtod is called just to see whether the whole string reads as a number; its result is
    // dropped and the option keeps the text as typed.
    case OPT_NUMBER: {
        o->*s.text = v;
        char* end;
        strtod(v.c_str(), &end);
        if (v.empty() || *end) {
            *error = a + " needs a number, got '" + v + "'";
            return false;
        }
        break;
    }
    // The curve parser's message is reworded for this tool: its "easing: " prefix (8 characters)
    // goes, and its mention of the list of curves becomes the help command to run. o->command is
    // already set at this point, because --ease is not global and so is parsed after the command.
    case OPT_EASE: {
        std::string why;
        if (!easeParse(v.c_str(), &o->ease, &why)) {
            if (why.compare(0, 8, "easing: ") == 0) why.erase(0, 8);
            // The 18 in the replacement below is the length of this phrase; the two have to change
            // together.
            size_t list = why.find("the list of curves");
            if (list != std::string::npos)
                why.replace(list, 18, "fxhost " + o->command + " --help for the curves");
            *error = a + ": " + why;
            return false;
        }
        break;
    }
    // The parsed time t is dropped and the text kept; parsing here makes a bad time fail as a
    // usage error at once. The --duration of sequence is an OPT_TEXT and does not pass through
    // this check.
    case OPT_TIME: {
        o->*s.text = v;
        TimeText t;
        if (!timeParse(v, &t)) {
            *error = timeProblem(a, v);
            return false;
        }
        break;
    }
    // Both types store the number behind the word, not the word: --copy=auto stores 2.
    case OPT_CHOICE:
    case OPT_MODE:
        if (!choiceValue(s, v, &(o->*s.number))) {
            *error = a + " " + s.verb + " " + choiceWords(s) + ", got '" + v + "'";
            return false;
        }
        break;
    }
    return true;
}

// Takes option a at argument k (its value from "=value" or the next
// argument) for the entry s.
bool takeOption(const OptionSpec& s, const std::string& a, bool hasValue, const std::string& value,
                int argc, char** argv, int* k, Options* o, std::string* error) {
    // Returns with *k on the last argument used, so the loops in parseArgs() can step on with
    // their own k++. On failure *error is set, and neither the given mark nor the effect has
    // happened.
    std::string v = value;
    if (s.type == OPT_FLAG) {
        if (hasValue) {
            *error = a + " takes no value, got '" + value + "'";
            return false;
        }
        o->*s.flag = true;
    } else if (s.type == OPT_MODE && !hasValue) {
        // A mode alone means on and leaves the next argument where it is: in "sequence --copy
        // a.mp4 b.mp4" the file a.mp4 remains an item.
        v = "on";
    } else if (!hasValue) {
        if (*k + 1 >= argc) {
            *error = a + " needs a value";
            return false;
        }
        // The next argument is taken even if it begins with a dash, which is what lets "-o -" and
        // "--from -" mean the standard streams.
        v = argv[++*k];
    }
    if (!applyValue(s, a, v, o, error)) return false;
    if (s.given) o->*s.given = true;
    if (s.effect) s.effect();
    return true;
}

// Help lines of the entries for a command ("*": the global ones).
std::string optionLines(const std::string& command) {
    // Builds the text in table order. The lines for a command leave out the global options,
    // because commandUsage() adds those in a section of their own.
    std::string s;
    for (const OptionSpec& e : options) {
        if (!e.label || (command == "*" ? !isGlobal(e) : isGlobal(e) || !takes(e, command)))
            continue;
        std::string help = e.help;
        // Just the first {default} is replaced, by the number in def, so the placeholder belongs
        // in entries that have a real default. The 9 is its length.
        size_t at = help.find("{default}");
        if (at != std::string::npos) help.replace(at, 9, std::to_string(e.def));
        // snprintf cuts a longer line to 199 characters and the newline goes with the rest, so the
        // first line of a help text has to stay well below that.
        char line[200];
        std::string first = help.substr(0, help.find('\n'));
        // Two spaces, a label padded to 22 and two more spaces make the 26 columns by which the
        // continuation lines below are indented. A label over 22 characters pushes its own first
        // line to the right.
        snprintf(line, sizeof line, "  %-22s  %s\n", e.label, first.c_str());
        s += line;
        for (size_t nl = help.find('\n'); nl != std::string::npos;) {
            // On the last line next is npos. The length computed from it is then huge, and substr
            // stops at the end of the text.
            size_t next = help.find('\n', nl + 1);
            s += std::string(26, ' ') + help.substr(nl + 1, next - nl - 1) + "\n";
            nl = next;
        }
    }
    return s;
}

std::string globalHelp() {
    return "global options (before or after the command):\n" + optionLines("*");
}

}  // namespace

std::string toolUsage() {
    std::string s = "usage: fxhost [--plugins DIR] [--quiet] COMMAND [options]\ncommands:\n";
    for (const CommandInfo& c : commands) {
        // A row is cut at 159 characters, newline included, which limits how long a command's
        // summary can be.
        char line[160];
        snprintf(line, sizeof line, "  %-22s  %s\n", (std::string(c.name) + c.args).c_str(),
                 c.summary);
        s += line;
    }
    return s + globalHelp() +
           "PLUGIN is a name from 'fxhost list' (crosszoomfx, crosszoom or fx.crosszoom) or a "
           "path.\n'fxhost help COMMAND' or 'fxhost COMMAND --help' shows a command's options.\n";
}

// Falls back to the tool's own text for an empty or unknown name as well as for help itself, so a
// plain --help or "fxhost help" needs no case of its own in run().
std::string commandUsage(const std::string& command) {
    const CommandInfo* c = findCommand(command);
    if (!c || command == "help") return toolUsage();
    std::string s = "usage: fxhost " + command + c->args + " [options]\n" + c->summary + ".\n";
    std::string lines = optionLines(command);
    if (!lines.empty()) s += "options:\n" + lines;
    // Asks the option table instead of naming commands, so a command that gains --ease gets the
    // list of curves with it.
    if (findOption("--ease", command)) s += "curves of --ease:\n" + easeList();
    return s + globalHelp();
}

// Works in a fixed order: defaults, a scan for help, global options, the command, that command's
// defaults, its options and arguments, then checks across options. Each false return has set
// *error. A true return with help or version set may leave the command or plug-in empty, so the
// caller has to test those two first.
bool parseArgs(int argc, char** argv, Options* o, std::string* error) {
    // Gives the numbers a value even if help or version ends the parse early. The pass is repeated
    // below for the chosen command's own entries; it cannot undo anything typed before the
    // command, since no global option stores a number.
    for (const OptionSpec& s : options)
        if (s.def != NO_DEFAULT && s.number) o->*s.number = s.def;
    int k = 1;
    std::vector<std::string> args(argv + 1, argv + argc);
    // A help request anywhere wins over errors in the rest of the line.
    for (size_t j = 0; j < args.size(); j++) {
        std::string name, value;
        // The value is attached, so there is no following argument to skip, and --help=x does not
        // count as a help request.
        if (splitValue(args[j], &name, &value)) continue;
        const OptionSpec* s = findOption(args[j], "");
        // Skips the argument that is this option's value: in "-o --help" the second word is an
        // output name, not a request for help.
        if (s && s->type != OPT_FLAG && s->type != OPT_MODE) j++;
        else if (args[j] == "--help" || args[j] == "-h") o->help = true;
    }
    for (; k < argc; k++) {
        std::string a = argv[k], value;
        // The global options end at the first word that is not an option. A lone '-' and an empty
        // argument count as such words.
        if (a.empty() || a[0] != '-' || a == "-") break;
        bool hasValue = splitValue(a, &a, &value);
        // Searches all commands' options, not just the global ones, so that "fxhost --frames 10
        // render" is told that --frames belongs after a command instead of that it is unknown.
        const OptionSpec* s = findOption(a, "");
        if (!s || !isGlobal(*s)) {
            *error = s ? a + " belongs after a command (" + commandList + ")"
                       : "unknown option '" + a + "'" + didYouMean(a, optionNames("*")) +
                             " (see fxhost --help)";
            return false;
        }
        if (!takeOption(*s, a, hasValue, value, argc, argv, &k, o, error)) return false;
    }
    // With help set, parsing stops here, so mistakes in the options after the command are not
    // reported. A word that is no command leaves o->command empty, and commandUsage() then shows
    // the general text.
    if (o->help || o->version) {
        if (k < argc && findCommand(argv[k])) o->command = argv[k];
        if (o->help) return true;
    }
    if (k >= argc) {
        // A lone --version needs no command. With a command the rest of the line is still parsed,
        // and the missing plug-in is forgiven further down.
        if (o->version) return true;
        *error = std::string("no command given (") + commandList + ")";
        return false;
    }
    o->command = argv[k++];
    if (!findCommand(o->command)) {
        // An empty guess means nothing was close enough; the message then lists the commands
        // instead of suggesting one.
        std::string guess = closestName(o->command, commandNames());
        *error = "unknown command '" + o->command + "'" +
                 (guess.empty() ? " (" + std::string(commandList) + ")"
                                : " (did you mean '" + guess + "'?)");
        return false;
    }
    // Defaults that differ between the commands.
    for (const OptionSpec& s : options)
        if (s.def != NO_DEFAULT && s.number && takes(s, o->command)) o->*s.number = s.def;
    // For these commands the first argument that is not an option names the plug-in; a second one
    // is refused as unexpected.
    bool wantsPlugin = o->command == "info" || o->command == "render" || o->command == "sheet" ||
                       o->command == "join";
    for (; k < argc; k++) {
        std::string a = argv[k], value;
        // A lone '-' is treated as an ordinary argument here too, not as an option.
        if (a.size() > 1 && a[0] == '-') {
            bool hasValue = splitValue(a, &a, &value);
            // The command selects the meaning: --fit is a plain flag for render but needs pad,
            // crop or stretch for sequence.
            const OptionSpec* s = findOption(a, o->command);
            // Looking the name up again without a command separates two mistakes: "render --count
            // 5" is told that render takes no --count, while a name in no entry is unknown and
            // gets a suggestion.
            if (!s) {
                *error = findOption(a, "") ? o->command + " takes no " + a + " (see fxhost " +
                                                 o->command + " --help)"
                                           : "unknown option '" + a + "'" +
                                                 didYouMean(a, optionNames(o->command)) +
                                                 " (see fxhost " + o->command + " --help)";
                return false;
            }
            if (!takeOption(*s, a, hasValue, value, argc, argv, &k, o, error)) return false;
        } else if (o->command == "help" && o->helpTopic.empty()) {
            // Stored before the check, and once only: a second topic falls through to the
            // unexpected argument error.
            o->helpTopic = a;
            if (!findCommand(a)) {
                *error = "no help for '" + a + "'" + didYouMean(a, commandNames()) + " (" +
                         commandList + ")";
                return false;
            }
        } else if (wantsPlugin && o->plugin.empty()) {
            o->plugin = a;
        } else if (o->command == "sequence") {
            // The order typed is kept, as it is the order of the programme. How many items there
            // are is not checked here.
            o->inputs.push_back(a);
        } else {
            *error = "unexpected argument '" + a + "'";
            return false;
        }
    }
    // Comes before the checks for required arguments, so "fxhost render --version" works without a
    // plug-in.
    if (o->version) return true;
    if (wantsPlugin && o->plugin.empty()) {
        *error = o->command + " needs a plug-in name (see fxhost list)";
        return false;
    }
    // A dry run writes nothing and so needs no output name. outGiven is tested rather than the
    // text of out, since it records that -o was really typed.
    if (o->command == "join" && !o->outGiven && !o->dryRun) {
        *error = "join needs -o OUT (.mp4, .mkv, .mov, .webm, .ts, .avi, .mxf, .y4m, a PNG "
                 "pattern or '-' for standard output)";
        return false;
    }
    // There is one standard input, and two clips cannot be read from the same stream. Both being
    // '-' is possible just for render, sheet and join, the commands that take --from and --to.
    if (o->from == "-" && o->to == "-") {
        *error = "--from and --to cannot both read standard input";
        return false;
    }
    return true;
}
