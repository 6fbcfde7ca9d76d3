// Edit lists in JSON. Every key is known or refused by name and place, so
// that a typing slip never passes as a default.
#include "host/kit/editlist.h"


#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ease/ease.h"
#include "host/kit/json.h"
#include "host/kit/timetext.h"


// Turns the JSON text of an edit list into an EditList. editListRead loads a file and hands its
// text to editListParse, which walks the document with a Context that holds the name for messages,
// the folder for relative paths and the caller's error string. The Context's checks write one
// message with line and column and return false, and their callers return at once, so the first
// problem ends the parse and may leave the list partly filled. Times are checked for their form
// but kept as text, to be turned into frames by editParseTime once a rate is given.
static const std::string kTimeForms =
    "seconds (1.5), frames (\"40f\") or a timecode (\"00:00:04.5\")";
namespace {

// Lives for one parse. error belongs to the caller and must outlive the Context, which only writes
// through it.
struct Context {
    std::string name, folder;
    std::string* error;
    // Returns false in every case, so that a check can report and leave in one statement.
    bool fail(const JsonValue& at, const std::string& what) {
        *error = name + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
                 what;
        return false;
    }
    std::string place(const JsonValue& at) const {
        return name + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
    }
    // Only the keys named in allowed ("a b c").
    bool keys(const JsonValue& obj, const char* allowed, const std::string& what) {
        // Spaces are put around both the list and the key so that only whole names match: "dur" is
        // not taken for "duration".
        std::string list = allowed;
        for (const auto& m : obj.members) {
            if ((" " + list + " ").find(" " + m.first + " ") != std::string::npos) continue;
            std::string shown = list;
            for (char& c : shown)
                if (c == ' ') c = ',';
            // The search moves on past the two characters just written; otherwise it would find
            // the comma it had put there and never end.
            size_t at = 0;
            while ((at = shown.find(',', at)) != std::string::npos) shown.replace(at, 1, ", "), at += 2;
            return fail(m.second, "unknown key \"" + m.first + "\" in " + what + " (known: " +
                                      shown + ")");
        }
        return true;
    }
    bool text(const JsonValue& v, const std::string& key, std::string* out) {
        if (v.kind != JsonValue::STRING)
            return fail(v, "\"" + key + "\" needs a string, got " + jsonKindName(v.kind));
        *out = v.text;
        return true;
    }
    // A time: a number of seconds or a string ("1.5", "40f").
    bool time(const JsonValue& v, const std::string& key, std::string* out) {
        // A number is kept as the parser's text, not its double, so it reaches the later
        // conversion to frames in the same form as a string would.
        if (v.kind == JsonValue::NUMBER) {
            if (v.number < 0) return fail(v, "\"" + key + "\" cannot be negative");
            *out = v.text;
            return true;
        }
        if (v.kind != JsonValue::STRING)
            return fail(v, "\"" + key + "\" needs " + kTimeForms + ", got " +
                               jsonKindName(v.kind));
        // The clip's rate is not known here, so 25 frames a second stands in to test the form, and
        // the frame count is thrown away. A string that would exceed FX_MAX_FRAMES at that rate is
        // refused too.
        long unused;
        if (!editParseTime(v.text, 25, 1, &unused))
            return fail(v, "\"" + key + "\" needs " + kTimeForms + ", got \"" +
                               v.text + "\"");
        *out = v.text;
        return true;
    }
    // Relative names are taken from the folder of the edit list, not from the working directory:
    // with the folder "cuts", "a.mp4" becomes "cuts/a.mp4". Absolute names pass unchanged.
    std::string path(const std::string& p) const {
        if (p.empty() || p[0] == '/' || folder.empty()) return p;
        return folder + "/" + p;
    }
    // Serves both an item's own cut and the defaults of the whole list. Only the keys present are
    // written, so the other fields of c keep what they held.
    bool cut(const JsonValue& v, const std::string& what, EditCut* c) {
        if (v.kind != JsonValue::OBJECT)
            return fail(v, what + " needs an object, got " + jsonKindName(v.kind));
        if (!keys(v, "transition duration set curve ease", what)) return false;
        for (const auto& m : v.members) {
            const JsonValue& x = m.second;
            if (m.first == "transition" && !text(x, m.first, &c->transition)) return false;
            if (m.first == "duration" && !time(x, m.first, &c->duration)) return false;
            if (m.first == "curve") {
                if (!text(x, m.first, &c->curve)) return false;
                if (!editCurveKnown(c->curve))
                    return fail(x, "unknown curve \"" + c->curve +
                                       "\" (qsin: equal power, tri: linear, and ffmpeg's "
                                       "acrossfade curves)");
            }
            if (m.first == "ease") {
                if (!text(x, m.first, &c->ease)) return false;
                // Parsed only to refuse a bad curve early; the list keeps the text, not the parsed
                // curve.
                EaseCurve curve;
                std::string why;
                if (!easeParse(c->ease.c_str(), &curve, &why)) {
                    // The message speaks of a list of curves that the reader of an edit list does
                    // not have in view, so those 18 characters are replaced by the command that
                    // prints it. Other messages pass unchanged.
                    size_t list = why.find("the list of curves");
                    if (list != std::string::npos)
                        why.replace(list, 18, "fxhost sequence --help for the curves");
                    return fail(x, why);
                }
            }
            if (m.first == "set") {
                if (x.kind != JsonValue::OBJECT)
                    return fail(x, "\"set\" needs an object of parameter values, got " +
                                       std::string(jsonKindName(x.kind)));
                // A set replaces the values c held before; the two are not merged.
                c->sets.clear();
                for (const auto& s : x.members) {
                    if (s.second.kind != JsonValue::NUMBER && s.second.kind != JsonValue::STRING)
                        return fail(s.second, "parameter \"" + s.first +
                                                  "\" needs a number or a choice's name");
                    // Stored as name=value, so "side" with the choice "left" becomes "side=left".
                    // Arrays, objects, booleans and null have been refused above.
                    c->sets.push_back(s.first + "=" + s.second.text);
                }
            }
        }
        return true;
    }
    // n counts from 1 and serves the messages only.
    bool item(const JsonValue& v, size_t n, EditItem* it) {
        std::string what = "item " + std::to_string(n);
        if (v.kind != JsonValue::OBJECT)
            return fail(v, what + " needs an object, got " + jsonKindName(v.kind));
        // The position is kept as text in the item, so that it can still be named after the JSON
        // document is gone.
        it->where = place(v);
        const JsonValue* clip = jsonMember(v, "clip");
        const JsonValue* still = jsonMember(v, "still");
        // True when both are missing and when both are given, so past this point exactly one of
        // the pointers is set, and clip alone tells the kind.
        if (!clip == !still)
            return fail(v, what + " needs either \"clip\" or \"still\"");
        // The known keys depend on the kind: a still has no "in" or "out", and a clip has no
        // "duration", so each is refused by name on the wrong one.
        if (!keys(v, clip ? "clip in out cut" : "still duration cut", what + " (a " +
                                                     (clip ? "clip" : "still") + ")"))
            return false;
        it->still = still != nullptr;
        for (const auto& m : v.members) {
            const JsonValue& x = m.second;
            if (m.first == "clip" || m.first == "still") {
                if (!text(x, m.first, &it->source)) return false;
                // Tested before the folder is considered, so an empty name gets its own message at
                // its own place.
                if (it->source.empty()) return fail(x, what + ": an empty file name");
                it->source = path(it->source);
            }
            if (m.first == "in" && !time(x, m.first, &it->in)) return false;
            if (m.first == "out" && !time(x, m.first, &it->out)) return false;
            if (m.first == "duration" && !time(x, m.first, &it->duration)) return false;
            if (m.first == "cut") {
                // An empty object counts as a cut too. The list's defaults are not merged in here;
                // the item holds just what it was given.
                it->hasCut = true;
                if (!cut(x, what + "'s \"cut\"", &it->cut)) return false;
            }
        }
        return true;
    }
};

}  // namespace

// The match is exact, including case, so "Tri" is unknown.
bool editCurveKnown(const std::string& curve) {
    static const char* const names[] = {"tri",  "qsin", "esin",  "hsin", "log",  "ipar",
                                        "qua",  "cub",  "squ",   "cbr",  "par",  "exp",
                                        "iqsin", "ihsin", "dese", "desi", "losi", "nofade"};
    for (const char* n : names)
        if (curve == n) return true;
    return false;
}

bool editParseTime(const std::string& v, long num, long den, long* frames) {
    // The tool's one syntax for times: seconds, frames or a timecode.
    TimeText t;
    // The rate is tested first, so the conversion below never works with a zero or negative one.
    if (num <= 0 || den <= 0 || !timeParse(v, &t)) return false;
    FrameRate r;
    r.num = num, r.den = den;
    long f = timeFrames(t, r);
    // The frame count must lie between 0 and FX_MAX_FRAMES, both included. On failure *frames is
    // left untouched.
    if (f < 0 || f > FX_MAX_FRAMES) return false;
    *frames = f;
    return true;
}

bool editListParse(const std::string& text, const std::string& name, const std::string& folder,
                   EditList* list, std::string* error) {
    *list = EditList();
    JsonValue doc;
    std::string why;
    if (!jsonParse(text, &doc, &why)) {
        *error = name + ":" + why;
        return false;
    }
    Context c{name, folder, error};
    if (doc.kind != JsonValue::OBJECT)
        return c.fail(doc, "an edit list is an object with \"items\"");
    if (!c.keys(doc, "items transition duration set curve ease still audio audio_mix",
                "the edit list"))
        return false;
    EditCut defaults;
    for (const auto& m : doc.members) {
        const JsonValue& x = m.second;
        // A still's default length, checked like any other time and kept as text.
        if (m.first == "still" && !c.time(x, m.first, &list->stillDuration)) return false;
        if (m.first == "audio") {
            if (!c.text(x, m.first, &list->audio)) return false;
            list->audio = c.path(list->audio);
        }
        if (m.first == "audio_mix") {
            if (x.kind != JsonValue::BOOL) return c.fail(x, "\"audio_mix\" needs true or false");
            list->audioMix = x.boolean;
        }
    }
    // The list's defaults for every cut: the same keys as a cut's own.
    JsonValue cutKeys;
    // Copies the five cut keys into an object of their own, because cut refuses keys it does not
    // know and would stop at "items". The members keep their own positions, so a message still
    // points at the right line of the file.
    cutKeys.kind = JsonValue::OBJECT;
    cutKeys.line = doc.line, cutKeys.column = doc.column;
    for (const auto& m : doc.members)
        if (m.first == "transition" || m.first == "duration" || m.first == "set" ||
            m.first == "curve" || m.first == "ease")
            cutKeys.members.push_back(m);
    if (!c.cut(cutKeys, "the edit list", &list->defaults)) return false;
    const JsonValue* items = jsonMember(doc, "items");
    if (!items) return c.fail(doc, "the edit list has no \"items\"");
    if (items->kind != JsonValue::ARRAY)
        return c.fail(*items, "\"items\" needs an array, got " +
                                  std::string(jsonKindName(items->kind)));
    if (items->items.empty()) return c.fail(*items, "\"items\" is empty");
    for (size_t k = 0; k < items->items.size(); k++) {
        // The item is added first and filled in place, so a failure leaves it in the list half
        // filled; the list is only to be used when the parse returns true.
        list->items.emplace_back();
        if (!c.item(items->items[k], k + 1, &list->items.back())) return false;
    }
    // Exists because an empty array was refused above.
    const EditItem& last = list->items.back();
    // A cut belongs to the gap after its item, so n items have at most n - 1 cuts.
    if (last.hasCut)
        return c.fail(items->items.back(), "item " + std::to_string(list->items.size()) +
                                               " is the last; it has no cut after it");
    return true;
}

bool editListRead(const std::string& path, EditList* list, std::string* error) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        *error = path + ": " + strerror(errno);
        return false;
    }
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
        // The limit is 64 MiB, 67108864 bytes. It is tested after each block, so at most one
        // buffer beyond it is ever held and a huge or endless input stops early.
        if (text.size() > (64u << 20)) {
            fclose(f);
            *error = path + ": too large for an edit list";
            return false;
        }
    }
    // fread returns 0 both at the end and on an error, and only ferror tells them apart. It has to
    // be asked before fclose, after which the stream may no longer be used.
    bool bad = ferror(f);
    fclose(f);
    if (bad) {
        *error = path + ": cannot be read";
        return false;
    }
    size_t slash = path.rfind('/');
    // "cuts/list.json" gives "cuts", "/list.json" gives "/" rather than nothing, and "list.json"
    // gives an empty folder, which leaves relative names as they are.
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash ? slash : 1);
    return editListParse(text, path, folder, list, error);
}
