// fxhost sequence: clips and stills one after another, a transition at
// every cut. Every item is probed and every figure checked before the
// first picture is decoded; then the items are decoded once each, in
// order, at most two at a time (the two sides of a cut). Pictures outside
// the transitions go through as join passes them; each transition goes
// through the render loop. The audio is one ffmpeg filter graph over the
// items' files that follows the same timeline in exact sample counts.
#include "host/fxhost/sequence.h"


#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "ease/ease.h"
#include "catalog/catalog.h"
#include "host/fxhost/commands.h"
#include "host/fxhost/options.h"
#include "host/kit/colour.h"
#include "host/kit/editlist.h"
#include "host/kit/fields.h"
#include "host/kit/media.h"
#include "host/kit/mltxml.h"
#include "host/kit/outfile.h"
#include "host/kit/params.h"
#include "host/kit/picture.h"
#include "host/kit/plugin.h"
#include "host/kit/process.h"
#include "host/kit/progress.h"
#include "host/kit/renderloop.h"
#include "host/kit/source.h"
#include "host/kit/programme.h"
#include "host/kit/progout.h"
#include "host/kit/encoder.h"
#include "host/kit/timetext.h"
#include "host/kit/y4m.h"
#include "host/kit/y4mframe.h"

namespace {

// Builds a programme in two stages that share one Job. The planning functions fill it in a fixed
// order: gatherItems, checkFiles, chooseFormat, placeItems, chooseCuts, then timelineCompute, each
// reading what the earlier ones left. runJob then checks the output and either prints the plan,
// writes an MLT document, or opens the output and lets writeProgramme walk the items. A failing
// step returns false with one line in error, and sequenceRun turns that into cleanup, a message
// and an exit status. sequenceTimeline runs the planning stage alone.
const int kSampleRate = 48000;

// Sets the message and returns false, so that a caller can fail in one return statement. Where the
// command line is to blame, the caller also sets j->usage.
bool refuse(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

// Reads a fraction ("30000/1001" or "30000:1001"), a decimal or a whole number, and leaves r alone
// when it returns false. The last %c catches leftover text: "25/1x" gives four conversions, not
// three, and fails. "29.97" also scans as three parts with '.' as the separator, which is why sep
// is tested before the fraction is accepted.
bool parseRateText(const std::string& t, FrameRate* r) {
    long num, den = 1;
    char sep = 0;
    char tail;
    if (sscanf(t.c_str(), "%ld%c%ld%c", &num, &sep, &den, &tail) == 3 && (sep == '/' || sep == ':')) {
    } else if (t.find('.') != std::string::npos) {
        double v = strtod(t.c_str(), nullptr);
        if (!(v > 0) || v > 1000) return false;
        // The NTSC rates by their usual names.
        static const long ntsc[] = {24, 30, 48, 60, 120};
        // 23.98 lies 0.004 from 24000/1001 and becomes exactly that, while 24.0 is 0.024 away and
        // goes on as 24000/1000. Without this step a typed 29.97 would be 29970/1000 and would not
        // compare equal in sameRate to a file's 30000/1001.
        for (long n : ntsc)
            if (fabs(v - n * 1000.0 / 1001) < 0.006) {
                r->num = n * 1000, r->den = 1001;
                return true;
            }
        num = lround(v * 1000), den = 1000;
    } else if (sscanf(t.c_str(), "%ld%c", &num, &tail) != 1) {
        return false;
    }
    // Both parts stay between 1 and 1000000, so for rates read here the cross products in sameRate
    // are far inside 64 bits.
    if (num <= 0 || den <= 0 || num > 1000000 || den > 1000000) return false;
    r->num = num, r->den = den;
    return true;
}

// What ffprobe says of an item's file, with the figures the programme is
// made from.
struct Probe {
    MediaProbe media;
    bool still = false;
    FrameRate rate;
    bool rateKnown = false;
    std::string interlace = "p";
    double duration = -1;  // seconds
};

// Fills p from ffprobe's answer, then refuses a file without a usable picture. That test comes
// after the fields are set, because runJob also probes the audio bed here and uses what was found
// although a sound file has no picture.
bool probeFile(const std::string& ffmpeg, const std::string& path, Probe* p,
               std::string* error) {
    std::string why;
    if (!mediaProbe(ffmpeg, path, &p->media, &why)) {
        if (ffprobeFind(ffmpeg).empty()) return refuse(error, why);
        return refuse(error, "cannot be read as media (" + why + ")");
    }
    const MediaProbe& m = p->media;
    p->rateKnown = parseRateText(m.rate, &p->rate);
    const std::string& fo = m.fieldOrder;
    // For the mixed orders "tb" and "bt" the first letter decides. Every other value, an empty one
    // included, counts as progressive.
    p->interlace = fo == "tt" || fo == "tb" ? "t" : fo == "bb" || fo == "bt" ? "b" : "p";
    const std::string& f = m.format;
    // ffmpeg's demuxers for single pictures are called image2 or end in "_pipe", as png_pipe does,
    // so the format's name tells a still from a clip.
    p->still = f == "image2" || (f.size() > 5 && f.compare(f.size() - 5, 5, "_pipe") == 0);
    // The picture's own duration is preferred, since the container's can include sound that runs
    // longer. A negative videoDuration means it is not known.
    p->duration = m.videoDuration >= 0 ? m.videoDuration : m.duration;
    if (!m.ok || m.width <= 0 || m.height <= 0)
        return refuse(error, "has no picture ffmpeg can decode");
    return true;
}

// An item as given, then as probed and placed.
struct Item {
    std::string source;
    // still says how the item is treated, stillGiven that the list asked for it. checkFiles leaves
    // the list's word alone, so a clip marked as a still is shown as its first picture, held.
    bool still = false, stillGiven = false;
    std::string in, out, duration;  // as given
    EditCut cut;                    // to the next item, as given
    bool hasCut = false;
    std::string where;              // the list's place, or ""
    Probe probe;
};

std::string itemName(const std::vector<Item>& items, size_t k) {
    return "item " + std::to_string(k + 1) + " (" + items[k].source + ")";
}

// Plug-in names as the catalogue knows them: "waves", "fx.waves", "wavesfx".
std::string pluginName(const std::string& name) {
    const FxCatalogEntry* e = fxCatalogFind(name.c_str());
    return e ? e->name : name;
}

// A small generator for random transitions, the same for a seed everywhere.
uint32_t nextRandom(uint64_t* state) {
    *state = *state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The high bits are used because the low bits of such a generator repeat after short periods.
    // The shift leaves a 31-bit number.
    return (uint32_t)(*state >> 33);
}

// Compares without regard to case. The name must be longer than the tail, so a bare ".mp4" does
// not count as an .mp4 file.
bool endsWith(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    return s.size() > n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// The state of one run. t.items matches items by index, and cut k lies between items k and k + 1,
// so t.cuts and cutPlugin hold one entry fewer than items. The options are only pointed to and
// must outlive the Job.
struct Job {
    const SequenceOptions* o = nullptr;
    std::string ffmpeg;
    std::vector<Item> items;
    Timeline t;
    // The pointers lead into plugins, which owns the objects. Cuts that name the same plug-in
    // share one object, whose settings are those of whichever cut used it last.
    std::vector<Plugin*> cutPlugin;  // per cut, null for a plain cut
    std::map<std::string, std::unique_ptr<Plugin>> plugins;
    std::vector<std::string> cutSets;  // per cut: every setting, joined for the record
    int width = 0, height = 0;
    std::string interlace = "p";
    ColorMatrix matrix = MATRIX_601;
    std::string audioBed;
    bool audioMix = false;
    long seed = -1;
    ProgrammeOutput out;
    bool mlt = false;     // the output is an MLT document, not pictures
    OutFile mltFile;
    // The codec of the sound the programme starts with.
    std::string audioCodec;
    size_t firstClip = (size_t)-1;  // the item the programme's shape is taken from
    // The output's format is known (from the first clip), and is the first
    // clip's own, which the other items are decoded in.
    bool formatKnown = false, keepsFormat = false;
    // Neighbouring items differ in k % 2, so both sides of a cut fit side by side. Items k and k +
    // 2 share a slot, so k has to be closed before k + 2 is opened.
    InputSource src[2];  // the two items decoded at once, by k % 2
    bool open[2] = {false, false};
    Progress bar;
    // Tells a mistake in the command line from a failure of the work: sequenceRun exits with 2
    // when it is set and with 1 otherwise.
    bool usage = false;
};

// Gathers the items and cuts from the list or the command line.
bool gatherItems(Job* j, EditList* list, std::string* error) {
    const SequenceOptions& o = *j->o;
    if (!o.list.empty() && !o.inputs.empty())
        return refuse(error, "give the items either on the command line or in --list, not both");
    if (!o.list.empty()) {
        if (!editListRead(o.list, list, error)) return false;
        for (const EditItem& e : list->items) {
            Item it;
            it.source = e.source;
            it.still = it.stillGiven = e.still;
            it.in = e.in, it.out = e.out, it.duration = e.duration;
            it.cut = e.cut;
            it.hasCut = e.hasCut;
            it.where = e.where;
            j->items.push_back(it);
        }
    } else {
        for (const std::string& s : o.inputs) {
            // An item's file is read more than once: it is probed, decoded, and for an encoded
            // output opened again by ffmpeg for its sound. Standard input could not be read again.
            if (s == "-") return refuse(error, "sequence reads its items from files, not '-'");
            Item it;
            it.source = s;
            j->items.push_back(it);
        }
    }
    if (j->items.empty())
        return refuse(error, "sequence needs its items: files on the command line or --list FILE");
    return true;
}

bool checkFiles(Job* j, std::string* error) {
    for (size_t k = 0; k < j->items.size(); k++) {
        Item& it = j->items[k];
        struct stat st;
        if (stat(it.source.c_str(), &st) != 0)
            return refuse(error, itemName(j->items, k) + ": " + strerror(errno));
        if (!S_ISREG(st.st_mode))
            return refuse(error, itemName(j->items, k) + ": not a regular file");
        std::string why;
        if (!probeFile(j->ffmpeg, it.source, &it.probe, &why))
            return refuse(error, itemName(j->items, k) + ": " + why);
        if (it.stillGiven) continue;
        // A picture file that the list did not mark as a still has no running time to cut from, so
        // in and out are refused. Without them it becomes a still by itself and gets its length in
        // placeItems.
        if (it.probe.still && (!it.in.empty() || !it.out.empty()))
            return refuse(error, itemName(j->items, k) +
                                     ": a still picture has no in or out; give it as \"still\" "
                                     "with a \"duration\"");
        it.still = it.probe.still;
    }
    return true;
}

// The programme's size, rate and interlacing: the first clip's unless
// given.
bool chooseFormat(Job* j, std::string* error) {
    const SequenceOptions& o = *j->o;
    const Item* first = nullptr;
    for (const Item& it : j->items)
        if (!it.still) {
            first = &it;
            break;
        }
    // With stills only, the first one gives the size, the rate is FrameRate's default, and the
    // interlacing stays "p". firstClip then keeps its (size_t)-1, which no index equals.
    const Item& shape = first ? *first : j->items[0];
    if (first) j->firstClip = (size_t)(first - j->items.data());
    // Pictures with halved chroma need an even width, so an odd one loses a column: 1921 & ~1 is
    // 1920.
    j->width = shape.probe.media.width & ~1;
    j->height = shape.probe.media.height;
    if (first && first->probe.rateKnown) j->t.rate = first->probe.rate;
    else j->t.rate = FrameRate();  // 25
    if (first) j->interlace = first->probe.interlace;
    if (!o.size.empty()) {
        int w, h;
        char tail;
        // Exactly two conversions mean that nothing follows the height. "1280x720p" gives three
        // and is refused.
        if (sscanf(o.size.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 2 || h < 2 || w > 8192 ||
            h > 8192 || (w & 1)) {
            j->usage = true;
            return refuse(error, "--size takes WIDTHxHEIGHT with an even width up to 8192, got '" +
                                     o.size + "'");
        }
        j->width = w, j->height = h;
    }
    if (!o.rate.empty() && !parseRateText(o.rate, &j->t.rate)) {
        j->usage = true;
        return refuse(error, "--rate takes frames a second (25, 29.97, 30000/1001), got '" +
                                 o.rate + "'");
    }
    if (j->width < 2 || j->height < 2) return refuse(error, "the programme has no picture size");
    // The matrix of RGB conversions: as the first clip is tagged, else by
    // the programme's height.
    const std::string space = first ? first->probe.media.colorSpace : "";
    j->matrix = o.matrix >= 0                                     ? (ColorMatrix)o.matrix
                : space == "bt709"                                ? MATRIX_709
                : space == "smpte170m" || space == "bt470bg"      ? MATRIX_601
                                                                  : matrixForHeight(j->height);
    // The audio keeps the codec of the first sound the programme starts with.
    for (const Item& it : j->items)
        if (!it.still && !it.probe.media.audio.empty()) {
            j->audioCodec = it.probe.media.audio[0].codec;
            break;
        }
    return true;
}

// Cross multiplication compares the rates without rounding, so 25/1 equals 25000/1000: 25 * 1000
// is 25000 * 1.
bool sameRate(const FrameRate& a, const FrameRate& b) {
    return (int64_t)a.num * b.den == (int64_t)b.num * a.den;
}

// Our own reader counts a Y4M file's frames by seeking over them, without
// reading them all as ffprobe would.
long y4mFrames(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    char magic[10] = {0};
    bool y4m = f && fread(magic, 1, 10, f) == 10 && memcmp(magic, "YUV4MPEG2 ", 10) == 0;
    if (f) fclose(f);
    // Other files stop at the magic, before sourceOpen is tried on them. The -1 tells clipFrames
    // to find the length another way.
    if (!y4m) return -1;
    InputSource s;
    std::string error;
    long n = sourceOpen(path, 0, &s, &error) && s.isClip && !s.decoded ? sourceLength(&s, &error)
                                                                        : -1;
    sourceClose(&s);
    return n;
}

// Frames of a clip at the programme's rate.
long clipFrames(Job* j, Item* it) {
    const Probe& p = it->probe;
    // At equal rates the length is a count of frames, taken from ffprobe's figure, else from our
    // Y4M reader, else from mediaCountFrames. At another rate, or when no count is to be had, it
    // is the duration times the programme's rate: 10 s of a 50 fps clip at 25 gives 250. A result
    // of -1 means unknown, and placeItems then insists on an "out".
    if (p.rateKnown && sameRate(p.rate, j->t.rate)) {
        if (p.media.frames > 0) return p.media.frames;
        long y = y4mFrames(it->source);
        if (y >= 0) return y;
        long n = mediaCountFrames(j->ffmpeg, it->source);
        if (n >= 0) return n;
    }
    if (p.duration > 0) return lround(p.duration * j->t.rate.num / j->t.rate.den);
    return -1;
}

// Turns a typed time into frames at rate r; what names the option or the item in the message. It
// does not touch j->usage, so callers that pass an option's value set that themselves.
bool parseTimeFor(const std::string& what, const std::string& v, const FrameRate& r, long* f,
                  std::string* error) {
    if (editParseTime(v, r.num, r.den, f)) return true;
    return refuse(error, timeProblem(what, v));
}

bool placeItems(Job* j, const EditList& list, std::string* error) {
    const SequenceOptions& o = *j->o;
    const FrameRate& r = j->t.rate;
    // --still wins over the list's default, and "3" is the last resort. A still's own duration in
    // the list replaces the result below.
    std::string stillText = !o.still.empty()               ? o.still
                            : !list.stillDuration.empty() ? list.stillDuration
                                                           : "3";
    long stillLen;
    if (!parseTimeFor("--still", stillText, r, &stillLen, error)) return (j->usage = true), false;
    for (size_t k = 0; k < j->items.size(); k++) {
        Item& it = j->items[k];
        TimelineItem ti;
        ti.source = it.source;
        ti.still = it.still;
        // A clip shown as a still brings no sound, though its file may have some.
        ti.hasAudio = it.probe.media.hasAudio && !it.still;
        std::string name = itemName(j->items, k) + (it.where.empty() ? "" : " at " + it.where);
        if (it.still) {
            ti.length = stillLen;
            if (!it.duration.empty() && !parseTimeFor(name + ": duration", it.duration, r,
                                                      &ti.length, error))
                return false;
        } else {
            ti.available = clipFrames(j, &it);
            if (!it.in.empty() && !parseTimeFor(name + ": in", it.in, r, &ti.in, error))
                return false;
            // Without an "out" the clip runs to its end. A clip of unknown length has -1 here, so
            // it is refused unless "out" was given.
            long out = ti.available;
            if (!it.out.empty() && !parseTimeFor(name + ": out", it.out, r, &out, error))
                return false;
            if (out < 0)
                return refuse(error, name + ": its length is unknown; give its \"out\"");
            if (out <= ti.in)
                return refuse(error, name + ": out " + timeFramesText(out) + " is not after in " +
                                         timeFramesText(ti.in));
            // out is the first frame no longer shown: in 10 and out 60 give 50 frames, 10 to 59.
            // The check above keeps every clip at one frame or more.
            ti.length = out - ti.in;
        }
        j->t.items.push_back(ti);
    }
    return true;
}

// Puts each parameter back to its initial value, then applies sets in order. The object is shared
// by the cuts that name the plug-in, so without the reset a cut would inherit what another had
// set. Empty sets just restore the initial values, which is how sequenceTimeline uses it. A
// parameter for which paramValueField gives null is passed over.
bool resetAndSet(Plugin* p, const std::vector<std::string>& sets, std::string* error) {
    for (PluginParam& q : p->params)
        if (int32_t* v = paramValueField(q.record)) *v = q.initial;
    for (const std::string& s : sets)
        if (!pluginSet(p, s, error)) return false;
    return true;
}

// Settles each cut's transition, duration, curve, ease and settings, and loads the plug-ins. A
// cut's own value in the list comes first, then the command line's, then the list's default, then
// a built-in one where there is one. Durations become frames at j->t.rate, so the format must be
// chosen already. A programme of one item gets no cuts.
bool chooseCuts(Job* j, const EditList& list, std::string* error) {
    const SequenceOptions& o = *j->o;
    std::string turnText = !o.transition.empty()             ? o.transition
                       : !list.defaults.transition.empty() ? list.defaults.transition
                                                           : "cut";
    std::vector<std::string> turn;
    // The <= lets a final comma yield an empty name: "waves," gives "waves" and then "", which is
    // refused. After a proper last name at is size + 1 and the loop ends.
    for (size_t at = 0; at <= turnText.size();) {
        size_t comma = turnText.find(',', at);
        if (comma == std::string::npos) comma = turnText.size();
        std::string w = turnText.substr(at, comma - at);
        if (w.empty()) {
            j->usage = true;
            return refuse(error, "--transition has an empty name in '" + turnText + "'");
        }
        turn.push_back(w);
        at = comma + 1;
    }
    // The word counts only when it stands alone. Inside a longer list it reaches the cuts as a
    // name and is refused there.
    bool random = turn.size() == 1 && turn[0] == "random";
    uint64_t state = 0;
    if (random) {
        // Without --seed the clock supplies one. It is noted here and written to the JSON, so that
        // the same transitions can be had again by passing it back.
        j->seed = o.seed >= 0 ? o.seed : (long)(time(nullptr) % 2147483647);
        state = (uint64_t)j->seed * 2654435761u + 1;
        note("random transitions from --seed " + std::to_string(j->seed));
    }
    std::string durText = !o.duration.empty()               ? o.duration
                          : !list.defaults.duration.empty() ? list.defaults.duration
                                                            : "1";
    std::string curve = !o.curve.empty()               ? o.curve
                        : !list.defaults.curve.empty() ? list.defaults.curve
                                                       : "qsin";
    if (!editCurveKnown(curve)) {
        j->usage = true;
        return refuse(error, "unknown curve '" + curve +
                                 "' (qsin: equal power, tri: linear, or another of acrossfade's)");
    }
    long defaultDur;
    if (!parseTimeFor("--duration", durText, j->t.rate, &defaultDur, error))
        return (j->usage = true), false;
    std::vector<std::string> dirs = pluginDirs(o.pluginsDir);
    std::string last;
    for (size_t k = 0; k + 1 < j->items.size(); k++) {
        const Item& it = j->items[k];
        TimelineCut c;
        std::string where = "the cut after " + itemName(j->items, k);
        std::string name = it.cut.transition;
        if (name.empty()) {
            // Only cuts without a name of their own draw from the generator, so naming one cut in
            // the list can change what the later ones get. The test of FX_CATALOG_SIZE keeps the
            // redraw from looping for ever when the catalogue has a single entry.
            if (random) {
                // Any of the ten, not the one just used.
                do name = fxCatalog[nextRandom(&state) % FX_CATALOG_SIZE].name;
                while (FX_CATALOG_SIZE > 1 && name == last);
            } else {
                // The names go round by the cut's index: with "waves,cut" the cuts after items 1,
                // 2 and 3 get waves, cut and waves. A cut that has its own name still uses up its
                // turn.
                name = turn[k % turn.size()];
            }
        }
        if (name == "random") return refuse(error, where + ": 'random' is for --transition alone");
        last = name;
        // "waves" and "fx.waves" become one name here, so they share one entry in plugins. A name
        // the catalogue does not know is kept as given.
        c.plugin = name == "cut" ? "cut" : pluginName(name);
        c.curve = it.cut.curve.empty() ? curve : it.cut.curve;
        c.ease = !it.cut.ease.empty() ? it.cut.ease : !o.ease.empty() ? o.ease : list.defaults.ease;
        c.duration = defaultDur;
        if (!it.cut.duration.empty() &&
            !parseTimeFor(where + ": duration", it.cut.duration, j->t.rate, &c.duration, error))
            return false;
        // A plain cut has no overlap, whatever duration was asked for. writeProgramme takes a
        // duration of 0 as the sign that there is nothing to blend.
        if (c.plugin == "cut") c.duration = 0;
        else if (c.duration < 1)
            return refuse(error, where + ": a transition lasts at least one frame (use \"cut\" "
                                         "for none)");
        Plugin* p = nullptr;
        if (c.plugin != "cut") {
            auto found = j->plugins.find(c.plugin);
            // Each plug-in is loaded once for the job. The unique_ptr keeps the object at one
            // address while the map grows, so the pointers in cutPlugin stay valid.
            if (found == j->plugins.end()) {
                std::unique_ptr<Plugin> loaded(new Plugin);
                std::string why;
                if (!pluginLoad(dirs, c.plugin, loaded.get(), &why))
                    return refuse(error, where + ": " + why);
                found = j->plugins.emplace(c.plugin, std::move(loaded)).first;
            }
            p = found->second.get();
            // The settings are applied in the order they are joined. For a parameter set more than
            // once, the cut's own value beats the command line's, which beats the list's default.
            c.sets = list.defaults.sets;
            c.sets.insert(c.sets.end(), o.sets.begin(), o.sets.end());
            c.sets.insert(c.sets.end(), it.cut.sets.begin(), it.cut.sets.end());
            std::string why;
            // Applying the settings now finds a bad one before anything is decoded. They do not
            // last, since the next cut may change the shared object, so writeTransition and
            // writeMlt apply them again.
            if (!resetAndSet(p, c.sets, &why)) return refuse(error, where + ": " + why);
        }
        // Plain cuts are pushed too, with a null pointer, so that cutPlugin[k] and t.cuts[k] speak
        // of the same cut.
        j->cutPlugin.push_back(p);
        j->t.cuts.push_back(c);
    }
    return true;
}

// The figures as a table for --dry-run.
void printTimeline(const Job& j) {
    const Timeline& t = j.t;
    printf("%-5s %-30s %8s %8s %8s  %s\n", "item", "source", "in", "out", "start",
           "then (transition, frames)");
    for (size_t k = 0; k < t.items.size(); k++) {
        const TimelineItem& it = t.items[k];
        std::string then = k + 1 < t.items.size()
                               ? (t.cuts[k].plugin == "cut"
                                      ? "cut"
                                      : t.cuts[k].plugin + " " + std::to_string(t.cuts[k].duration) +
                                            (t.cuts[k].ease.empty() ? "" : " ease=" + t.cuts[k].ease))
                               : "-";
        std::string src = it.source + (it.still ? " (still)" : "");
        // in + length is the exclusive out: a clip with in 10 and length 50 shows 10 and 60.
        // t.start comes from timelineCompute, which has to run before the table is printed.
        printf("%-5zu %-30s %8ld %8ld %8ld  %s\n", k + 1, src.c_str(), it.in, it.in + it.length,
               t.start[k], then.c_str());
    }
    printf("total %ld frames, %s s at %s, %dx%d\n", t.total,
           timelineSeconds((double)t.total, t.rate).c_str(), frameRateText(t.rate).c_str(),
           j.width, j.height);
}

std::string jsonText(const std::string& s) {
    std::string o = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') o += '\\', o += (char)c;
        else if (c < 0x20) {
            char b[8];
            snprintf(b, sizeof b, "\\u%04x", c);
            o += b;
        } else o += (char)c;
    }
    return o + "\"";
}

// Describes the job as one JSON line. frames is passed in because it is the planned total for a
// dry run or an MLT document, but the number of pictures written after a render. The seed appears
// only when random transitions were drawn, as it is negative otherwise.
std::string timelineJson(const Job& j, const std::string& output, long frames) {
    const Timeline& t = j.t;
    std::string s = "{\"output\": " + jsonText(output) + ", \"frames\": " + std::to_string(frames) +
                    ", \"duration\": " + timelineSeconds((double)frames, t.rate) +
                    ", \"rate\": \"" + std::to_string(t.rate.num) + "/" +
                    std::to_string(t.rate.den) + "\", \"width\": " + std::to_string(j.width) +
                    ", \"height\": " + std::to_string(j.height);
    if (j.seed >= 0) s += ", \"seed\": " + std::to_string(j.seed);
    s += ", \"timeline\": [";
    for (size_t k = 0; k < t.items.size(); k++) {
        const TimelineItem& it = t.items[k];
        s += std::string(k ? ", " : "") + "{\"item\": " + std::to_string(k + 1) +
             ", \"source\": " + jsonText(it.source) + ", \"still\": " +
             (it.still ? "true" : "false") + ", \"in\": " + std::to_string(it.in) +
             ", \"out\": " + std::to_string(it.in + it.length) +
             ", \"start\": " + std::to_string(t.start[k]);
        if (k + 1 < t.items.size())
            s += ", \"transition\": " + jsonText(t.cuts[k].plugin) +
                 ", \"transition_frames\": " + std::to_string(t.cuts[k].duration);
        s += "}";
    }
    return s + "]}\n";
}

bool chooseOutput(Job* j, std::string* error) {
    const SequenceOptions& o = *j->o;
    ProgrammeOutput* out = &j->out;
    if (o.out.empty())
        return (j->usage = true), refuse(error, "sequence needs -o OUT (.mp4, .mkv, .mov, .webm, "
                                                ".y4m, .png, .mlt or '-')");
    out->target = o.out;
    // A name in .mlt does not reach programmeKind, so out->kind says nothing about such an output.
    // That is why the checks below look at j->mlt beside the kind. Below 0 is an error already
    // described, and 0 a name of no known form.
    int kind = endsWith(o.out, ".mlt") ? 1 : programmeKind(o.out, out, error);
    j->mlt = endsWith(o.out, ".mlt");
    if (kind < 0) return (j->usage = true), false;
    if (kind == 0) {
        j->usage = true;
        return refuse(error, "output '" + o.out +
                                 "' must end in .mp4, .mkv, .mov, .webm, .ts, .m2ts, .avi, .mxf, "
                                 ".y4m, .png or .mlt, or be '-' for Y4M");
    }
    bool encoded = out->kind == PROGRAMME_ENCODE && !j->mlt;
    if (!encoded &&
        (!o.codec.empty() || !o.crf.empty() || !o.ffmpegArgs.empty() || !o.pixFmt.empty()))
        return (j->usage = true),
               refuse(error, "--codec, --crf, --pix-fmt and --ffmpeg-args are for outputs ffmpeg "
                             "encodes (.mp4, .mkv, .mov, .webm)");
    // A dry run writes no pictures, so the JSON may have standard output to itself even with "-o
    // -".
    if (out->kind == PROGRAMME_STDOUT && o.json && !o.dryRun)
        return (j->usage = true), refuse(error, "--json and -o - both want standard output");
    if (out->kind == PROGRAMME_STDOUT && !o.dryRun && isatty(1))
        return refuse(error, "refusing to write a Y4M clip to a terminal; pipe it or use -o FILE");
    // The audio bed is listed with the items, because ffmpeg reads both while the output is being
    // written, and neither may be the target.
    std::vector<std::string> inputs;
    for (const Item& it : j->items) inputs.push_back(it.source);
    if (!j->audioBed.empty()) inputs.push_back(j->audioBed);
    if ((j->mlt || (out->kind != PROGRAMME_PNG && out->kind != PROGRAMME_STDOUT)) &&
        !outCheckNotInput(out->target, inputs, error))
        return (j->usage = true), false;
    // The one rule for every output: what exists is kept unless --overwrite.
    if (!o.dryRun && !outRefuseExisting(out->target, o.overwrite, inputs, error))
        return (j->usage = true), false;
    out->matrix = j->matrix;
    return true;
}

// The ffmpeg filter that makes a still or a clip of another shape the
// programme's.
std::string fitFilter(const Job& j) {
    std::string W = std::to_string(j.width), H = std::to_string(j.height);
    switch (j.o->fit) {
    case 1:
        // Scaled to cover the frame, then cropped in the middle: 1440x1080 in a 1920x1080
        // programme becomes 1920x1440 and loses 180 lines at the top and at the bottom.
        return "scale=" + W + ":" + H + ":force_original_aspect_ratio=increase,crop=" + W + ":" +
               H + ",setsar=1";
    case 2:
        // Stretched to the size without regard to the picture's shape. Each of the three forms
        // ends in setsar=1, because the programme's header declares square pixels.
        return "scale=" + W + ":" + H + ",setsar=1";
    default:
        // Scaled to fit inside, then centred on black: 1440x1080 keeps its size in a 1920x1080
        // programme and gets (1920 - 1440) / 2 = 240 black columns on either side.
        return "scale=" + W + ":" + H + ":force_original_aspect_ratio=decrease,pad=" + W + ":" +
               H + ":(ow-iw)/2:(oh-ih)/2:color=black,setsar=1";
    }
}

// The depth an item's frames are decoded in when they keep their format.
int storedDepth(const Probe& p) {
    std::string pix = decodeFormatFor(p.media.pixFmt);
    size_t n = pix.size();
    // "yuv420p10le" ends in "10le", which atoi reads as 10. A name that does not end in "le" is
    // taken as 8 bits.
    return n > 4 && pix.compare(n - 2, 2, "le") == 0 ? atoi(pix.c_str() + n - 4) : 8;
}

// The yuvj formats are full range by definition, so they count even when the file carries no range
// tag.
bool fullRangeOf(const Probe& p) {
    return p.media.colorRange == "pc" || p.media.pixFmt.compare(0, 4, "yuvj") == 0;
}

// Starts decoding item k into src[k % 2]: as it is when it has the
// programme's shape already, else decoded again by one ffmpeg in that
// shape: its colours converted to the first clip's description, its size
// fitted, its rate and fields made the programme's and, for an encoder, in
// the programme's pixel format, depth and range, so that its pictures
// reach the encoder as the first clip's would. An item of less depth than
// the programme's comes as 8-bit pictures, scaled up by the output's rule.
bool openItem(Job* j, size_t k, std::string* error) {
    const Item& it = j->items[k];
    InputSource* s = &j->src[k % 2];
    *s = InputSource();
    s->matrix = j->matrix;
    // An encoder takes the programme's own format: items decoded as they
    // are keep theirs, and those stored as the programme is pass unchanged.
    s->ownFormat = j->out.kind == PROGRAMME_ENCODE && !j->mlt;
    const Probe& p = it.probe;
    // shaped covers the size, timed the rate and the fields. An item needs both to be read as it
    // is; each one that is missing adds its own filter at the end.
    bool shaped = p.media.width == j->width && p.media.height == j->height;
    bool timed = p.rateKnown && sameRate(p.rate, j->t.rate) && p.interlace == j->interlace;
    // Set before a decoder is started, so that sequenceRun closes the slot when a later step in
    // here fails.
    j->open[k % 2] = true;
    if (it.still) {
        // A still is its first picture, held: ffmpeg decodes no more.
        std::string filter = "trim=end_frame=1," + fitFilter(*j);
        DecodeRequest req;
        req.name = it.source;
        req.path = it.source;
        req.filter = filter;
        req.matrix = j->matrix;
        req.byHeight = false;
        s->name = it.source;
        s->filter = filter;
        if (!mediaDecode(req, s, error)) return false;
        s->name = it.source;
        s->regular = true;
        s->isClip = true;
        s->ended = false;
        s->inLast = true;
        s->holding = false;
        std::string why;
        // The single picture is read at once into s->last, which inLast marks as the frame held
        // there. A still that cannot be decoded thus fails on opening, not in the middle of the
        // programme.
        int got = y4mReadFrame(&s->clip, &s->last, &why);
        // When no picture came, ffmpeg's own failure is reported first. The general message is
        // left for the case where ffmpeg ended well and still gave nothing.
        if (got <= 0 && !childFinish(&s->decoder, decodeContext(it.source, ""), error))
            return false;
        if (got <= 0)
            return refuse(error, got == 0 ? itemName(j->items, k) + ": no picture decoded" : why);
        return true;
    }
    ClipShape shape;
    // Null when the programme has only stills: firstClip is then past every index, and no item has
    // a clip's colours to follow.
    const Probe* first = j->firstClip < j->items.size() ? &j->items[j->firstClip].probe : nullptr;
    // The programme's format, once the first clip has given it.
    const bool programmeFormat = j->formatKnown && j->keepsFormat && s->ownFormat;
    // A 10-bit item in an 8-bit programme is asked for in the programme's format. An 8-bit item in
    // a 10-bit programme fails this test and keeps shape.pixFmt empty.
    if (programmeFormat && storedDepth(p) >= j->out.depth) {
        shape.pixFmt = y4mPixFmt(j->out.chroma, j->out.depth);
        shape.fullRange = j->out.fullRange;
    }
    // The first clip sets the description the others are converted to, so it is left out itself.
    // Grey pictures have no colour to convert.
    if (first && k != j->firstClip && p.media.pixFmt.compare(0, 4, "gray") != 0)
        shape.colour = colourFilter(first->media, programmeFormat && j->out.fullRange, p.media);
    // The range a colour conversion does not bring.
    if (shape.colour.empty() && !shape.pixFmt.empty() && fullRangeOf(p) != shape.fullRange)
        shape.size = std::string("scale=out_range=") + (shape.fullRange ? "pc" : "tv");
    // Asks for a decode in the given shape even when size, rate and fields all fit. The header
    // read below can still raise it.
    bool reshape = !shape.colour.empty();
    // Failures are named as the item, in one line.
    auto named = [&]() {
        // A message that begins with the file's path gets the item's name there instead, so the
        // path does not appear twice. The lambda returns false, so that a failing call can return
        // its result directly.
        const std::string prefix = it.source + ": ";
        if (error->compare(0, prefix.size(), prefix) == 0)
            *error = itemName(j->items, k) + ": " + error->substr(prefix.size());
        return false;
    };
    // ffprobe's word is checked against the header that was actually read. If they disagree, the
    // item is fitted and retimed like any other. If only the stored format differs, reshape sends
    // it to the decode at the end. With nothing to change, the source just opened is used as it
    // is.
    if (shaped && timed) {
        if (!sourceOpen(it.source, (int)(k % 2), s, error)) return named();
        if (!s->isClip) return true;  // a picture our own reader took: held
        shape.size.clear();  // decoded again, its range is brought from what was read
        const Y4mInfo& in = s->clip.info;
        FrameRate r;
        if (in.width != j->width || in.height != j->height || in.interlace != j->interlace ||
            !frameRateParse(in.rate, &r) || !sameRate(r, j->t.rate)) {
            shaped = timed = false;  // ffprobe saw it otherwise: conform it after all
        } else if (!shape.pixFmt.empty() &&
                   (!s->clip.keepDepth || y4mPixFmt(in.chroma, in.depth) != shape.pixFmt ||
                    in.fullRange != shape.fullRange)) {
            reshape = true;
        } else if (!reshape) {
            return true;
        }
    }
    // The fit comes first in the filter chain and a range conversion, where there is one, follows
    // it.
    if (!shaped) shape.size = fitFilter(*j) + (shape.size.empty() ? "" : "," + shape.size);
    // fps repeats or drops pictures to reach the rate. setfield only marks the pictures with the
    // programme's field order and moves no lines.
    if (!timed) {
        std::string field = j->interlace == "t" ? "tff" : j->interlace == "b" ? "bff" : "prog";
        shape.timing = "fps=" + std::to_string(j->t.rate.num) + "/" +
                       std::to_string(j->t.rate.den) + ",setfield=" + field;
    }
    return sourceDecodeShaped(it.source, shape, j->matrix, s, error) || named();
}

// Reads an item to its end and frees its slot; a slot that is not open is left alone. Reading on
// brings out a decoder failure that lies behind the last frame used. When *ok is false on entry, a
// new message goes to ignored, so the first error is the one kept.
void closeItem(Job* j, size_t k, bool* ok, std::string* error) {
    InputSource* s = &j->src[k % 2];
    if (!j->open[k % 2]) return;
    std::string ignored;
    // What is left of an item is read and dropped, not cut off.
    *ok = sourceFinish(s, *ok ? error : &ignored) && *ok;
    sourceClose(s);
    j->open[k % 2] = false;
}

// Frame f of the item in s (a frame past its end repeats its last, so the
// programme keeps the timeline's length), copied as stored when it can be.
bool passFrame(Job* j, InputSource* s, long f, HostPicture* pic, std::string* error) {
    ProgrammeOutput* out = &j->out;
    int w = j->width, h = j->height;
    // The stored frame is tried first, as it needs no conversion. A result of 1 means it can be
    // copied, 0 that it has to go through pic, and below 0 an error. PNG output goes through pic
    // at once.
    if (out->kind != PROGRAMME_PNG) {
        const Y4mFrame* stored;
        int got = sourceFetchStored(s, f, w, h, out->chroma, out->depth, &stored, error);
        if (got < 0) return false;
        // Past the item's end its last frame is still in s->last, and it is copied as stored if
        // the output keeps the clip's format. Otherwise the repeats would be converted while the
        // frame they repeat was not.
        if (got == 0 && s->isClip && s->ended && s->inLast && !s->last.data.empty() &&
            programmeStoresAsClip(*out, s->clip, w, h)) {
            stored = &s->last;
            got = 1;
        }
        if (got == 1) return programmeWriteStored(out, *stored, error);
    }
    if (sourceFetchFrame(s, f, w, h, pic, error) < 0) return false;
    return programmeWritePicture(out, *pic, error);
}

bool writeTransition(Job* j, size_t k, std::string* error) {
    const TimelineCut& c = j->t.cuts[k];
    const TimelineItem& a = j->t.items[k];
    const TimelineItem& b = j->t.items[k + 1];
    Plugin* p = j->cutPlugin[k];
    // The plug-in may still hold another cut's values, or those of the last cut chooseCuts tried,
    // so it is set up anew for this one.
    if (!resetAndSet(p, c.sets, error)) return false;
    FieldOrder order = j->o->fields ? fieldOrder(j->interlace, j->height) : FIELDS_NONE;
    std::vector<int> positions;
    LoopInput inA, inB;
    inA.source = &j->src[k % 2];
    inB.source = &j->src[(k + 1) % 2];
    for (long n = 0; n < c.duration; n++) {
        positions.push_back((int)n);
        // The last c.duration frames of A meet the first ones of B. With a.in 0, a.length 100 and
        // 25 frames, A gives 75 to 99 and B gives b.in to b.in + 24. writeProgramme leaves out
        // these same frames on both sides.
        inA.frames.push_back((int)(a.in + a.length - c.duration + n));
        inB.frames.push_back((int)(b.in + n));
    }
    LoopOutput lo;
    // 4:2:2 8-bit Y4M goes out as the loop writes it; other forms through us.
    const bool direct = j->out.kind != PROGRAMME_PNG && j->out.chroma == "422" && j->out.depth == 8;
    if (direct) lo.y4m = j->out.stream;
    else lo.put = [&](size_t, int, const HostPicture& result, std::string* err) {
        return programmeWritePicture(&j->out, result, err);
    };
    lo.writeFailed = [&](std::string* err) { return programmeWriteFailed(&j->out, err); };
    lo.done = [&](size_t, bool ok) {
        // On the direct path the loop writes to the stream itself and no programme writer sees the
        // frame, so it is counted here. runJob compares the count with the timeline, so a missed
        // one would fail the whole run.
        if (ok && direct) j->out.frames++;
        progressStep(&j->bar, j->out.frames);
    };
    EaseCurve ease;
    if (!c.ease.empty() && !easeParse(c.ease.c_str(), &ease, error)) return false;
    // A cut without an ease passes null. The curve otherwise lives on this function's stack, so
    // the loop may use it only until it returns.
    return renderLoop(p, (int)c.duration, positions, order, j->width, j->height, &inA, &inB, &lo,
                      error, c.ease.empty() ? nullptr : &ease);
}

// Gives "sequence 2/5 b.mp4" for the second of five items. The directory is left out to keep the
// progress line short.
std::string itemLabel(const Job& j, size_t k) {
    const std::string& path = j.items[k].source;
    size_t slash = path.rfind('/');
    return "sequence " + std::to_string(k + 1) + "/" + std::to_string(j.items.size()) + " " +
           (slash == std::string::npos ? path : path.substr(slash + 1));
}

bool writeProgramme(Job* j, std::string* error) {
    size_t n = j->items.size();
    HostPicture pic;
    // The first item may be open already, for the programme's format.
    if (!j->open[0] && !openItem(j, 0, error)) return false;
    for (size_t k = 0; k < n; k++) {
        const TimelineItem& it = j->t.items[k];
        j->bar.label = itemLabel(*j, k);
        long din = k ? j->t.cuts[k - 1].duration : 0;
        long dout = k + 1 < n ? j->t.cuts[k].duration : 0;
        InputSource* s = &j->src[k % 2];
        // The first din frames went out with the transition before, and the last dout belong to
        // the next one. Of 100 frames with 25 shared before and 10 after, frames 25 to 89 pass
        // here. When the two transitions meet there is nothing in between, and the loop does not
        // run.
        for (long f = din; f < it.length - dout; f++) {
            if (!passFrame(j, s, it.in + f, &pic, error)) return false;
            progressStep(&j->bar, j->out.frames);
        }
        if (k + 1 == n) break;
        bool ok = true;
        // At a plain cut the old item is closed before the next one opens, so the two are never
        // decoded together.
        if (dout == 0) {
            closeItem(j, k, &ok, error);
            if (!ok || !openItem(j, k + 1, error)) return false;
            continue;
        }
        // A transition needs both sides open. Item k is closed right after it, which frees the
        // slot that item k + 2 will take in the next round.
        if (!openItem(j, k + 1, error) || !writeTransition(j, k, error)) return false;
        closeItem(j, k, &ok, error);
        if (!ok) return false;
    }
    bool ok = true;
    closeItem(j, n - 1, &ok, error);
    return ok;
}

// ffmpeg's arguments for the output: our Y4M on its standard input, the
// audio graph over the items' files, the pictures as the first clip's.
bool encoderArgs(Job* j, const InputSource* first, std::vector<std::string>* in,
                 std::vector<std::string>* args, std::string* error) {
    const SequenceOptions& o = *j->o;
    std::vector<std::string> extra;
    if (!splitWords(o.ffmpegArgs, &extra, error)) return (j->usage = true), false;
    const char* muxer = encoderMuxer(j->out.target);
    AudioPlan plan;
    plan.sampleRate = kSampleRate;
    plan.mix = j->audioMix;
    // Input 0 is the Y4M on ffmpeg's standard input, so the files read for their sound are
    // numbered from 1 in the order they are added.
    int inputs = 1;
    bool any = false;
    if (!o.noAudio) {
        for (const TimelineItem& it : j->t.items) {
            int index = -1;
            // plan.input gets one entry for each item, with -1 for one that adds no sound, so that
            // its indices match the timeline's. A bed that is not mixed replaces the items' sound
            // altogether, and their files are then not given to ffmpeg.
            if (it.hasAudio && (j->audioBed.empty() || j->audioMix)) {
                in->insert(in->end(), {"-vn", "-i", it.source});
                index = inputs++;
                any = true;
            }
            plan.input.push_back(index);
        }
        if (!j->audioBed.empty()) {
            in->insert(in->end(), {"-vn", "-i", j->audioBed});
            plan.bedInput = inputs++;
            any = true;
        }
    }
    if (any) {
        // An explicit -map switches off ffmpeg's own choice of streams, so the pictures have to be
        // mapped beside the graph's sound.
        in->insert(in->end(), {"-filter_complex", timelineAudioGraph(j->t, plan), "-map",
                               "0:v:0", "-map", "[aout]"});
        // Lossless sound stays lossless where the container takes it (PCM
        // in .mov stays PCM); lossy sound is encoded anew anyway, in the
        // container's usual codec, which holds the timeline's exact length.
        const std::string& c = j->audioCodec;
        bool lossless = c.compare(0, 4, "pcm_") == 0 || c == "flac" || c == "alac";
        std::string enc = lossless ? programmeAudioEncoder(c, muxer) : "";
        // With lossy sound, or when programmeAudioEncoder names nothing, no codec is passed and
        // ffmpeg takes its default for the container.
        if (!enc.empty()) args->insert(args->end(), {"-c:a", enc});
    }
    if (!o.codec.empty()) args->insert(args->end(), {"-c:v", o.codec});
    if (!o.crf.empty()) args->insert(args->end(), {"-crf", o.crf});
    std::vector<std::string> video = programmeVideoArgs(o.pixFmt, o.codec, first, j->matrix, muxer);
    args->insert(args->end(), video.begin(), video.end());
    // ffmpeg holds finished packets back until every output stream has started. The higher limit
    // gives it room when sound and pictures start far apart.
    args->insert(args->end(), {"-max_muxing_queue_size", "4096"});
    // The user's words come after all others, so that an option repeated there overrides the one
    // chosen here.
    args->insert(args->end(), extra.begin(), extra.end());
    return true;
}

// Writes the timeline as a document that names the files, places and transitions; no picture is
// decoded. It reads t.start, so timelineCompute must have run. On failure the file is left to
// sequenceRun, which abandons it.
bool writeMlt(Job* j, std::string* error) {
    MltProgramme m;
    m.width = j->width;
    m.height = j->height;
    m.rateNum = j->t.rate.num;
    m.rateDen = j->t.rate.den;
    m.progressive = j->interlace == "p";
    for (size_t k = 0; k < j->t.items.size(); k++) {
        const TimelineItem& it = j->t.items[k];
        MltItem mi;
        mi.source = it.source;
        mi.still = it.still;
        mi.in = it.in;
        mi.length = it.length;
        mi.start = j->t.start[k];
        m.items.push_back(mi);
    }
    for (size_t k = 0; k < j->t.cuts.size(); k++) {
        const TimelineCut& c = j->t.cuts[k];
        MltCut mc;
        mc.duration = c.duration;
        if (j->cutPlugin[k]) {
            const FxCatalogEntry* e = fxCatalogFind(c.plugin.c_str());
            // A plug-in that the catalogue does not list gets a service name made from its own,
            // with "fx." before it.
            mc.service = e ? e->mltId : "fx." + c.plugin;
            Plugin* p = j->cutPlugin[k];
            // The settings are applied to the plug-in and read back from it, so the document
            // carries every parameter with its final value, those left at their initial value
            // included.
            if (!resetAndSet(p, c.sets, error)) return false;
            for (const PluginParam& q : p->params)
                mc.properties.emplace_back(q.name, std::to_string(paramValue(q)));
        }
        m.cuts.push_back(mc);
    }
    if (!outOpen(j->out.target, &j->mltFile, error)) return false;
    std::string text = mltXml(m);
    if (fwrite(text.data(), 1, text.size(), j->mltFile.file) != text.size())
        return refuse(error, "writing " + j->out.target + " failed: " + strerror(errno));
    return outCommit(&j->mltFile, error);
}

bool runJob(Job* j, std::string* error) {
    const SequenceOptions& o = *j->o;
    EditList list;
    // The flag is raised for the length of gatherItems, so that any failure in there, an edit list
    // that cannot be read included, counts as a usage error.
    j->usage = true;
    if (!gatherItems(j, &list, error)) return false;
    j->usage = false;
    // Settled before chooseOutput, which has to know the bed in order to keep the output from
    // being written over it.
    j->audioBed = !o.audio.empty() ? o.audio : list.audio;
    j->audioMix = o.audioMix || list.audioMix;
    if (!ffmpegFind(&j->ffmpeg, error)) return false;
    if (!checkFiles(j, error)) return false;
    std::string bedCodec;
    if (!j->audioBed.empty()) {
        struct stat st;
        if (stat(j->audioBed.c_str(), &st) != 0)
            return refuse(error, "--audio " + j->audioBed + ": " + strerror(errno));
        Probe p;
        std::string why;
        // The result is not used: for a sound file probeFile fills p and then returns false
        // because there is no picture. hasAudio decides instead.
        probeFile(j->ffmpeg, j->audioBed, &p, &why);
        if (!p.media.hasAudio) return refuse(error, "--audio " + j->audioBed + ": has no audio stream");
        bedCodec = p.media.audio[0].codec;
    }
    // The order matters. placeItems and chooseCuts turn times into frames, which needs the rate
    // chooseFormat has settled.
    if (!chooseFormat(j, error) || !placeItems(j, list, error) || !chooseCuts(j, list, error))
        return false;
    // A bed that replaces the items' sound is what the programme starts with.
    if (!bedCodec.empty() && !j->audioMix) j->audioCodec = bedCodec;
    // Works out t.start and t.total from the items and cuts. The table, the JSON, the MLT
    // document, the progress bar and the final count of frames all rely on them.
    if (!timelineCompute(&j->t, error)) return false;
    if (!chooseOutput(j, error)) return false;
    // A dry run ends here, with the planning done and no output opened.
    if (o.dryRun) {
        if (o.json) fputs(timelineJson(*j, j->out.target, j->t.total).c_str(), stdout);
        else printTimeline(*j);
        return true;
    }
    if (j->mlt) {
        if (!writeMlt(j, error)) return false;
        if (o.json) fputs(timelineJson(*j, j->out.target, j->t.total).c_str(), stdout);
        return true;
    }
    // Sound counts when there is a bed or when at least one clip has some, unless --no-audio is
    // given. It decides only whether the note below is printed.
    bool audio = !o.noAudio && (!j->audioBed.empty() ||
                                [&] {
                                    for (const TimelineItem& it : j->t.items)
                                        if (it.hasAudio) return true;
                                    return false;
                                }());
    if (j->out.kind != PROGRAMME_ENCODE && audio)
        note("the audio is left out; Y4M and PNG outputs carry none (.mp4, .mkv, .mov and "
             ".webm do)");
    std::vector<std::string> in, args;
    if (j->out.kind == PROGRAMME_ENCODE) {
        // The first clip is opened before the output: the programme is
        // stored and encoded in its format. Kept open when it comes first.
        size_t first = 0;
        while (first < j->items.size() && j->items[first].still) first++;
        // Stays null when every item is a still. The output then keeps the format it had, and
        // programmeVideoArgs gets no clip to follow.
        const InputSource* shape = nullptr;
        if (first < j->items.size()) {
            if (!openItem(j, first, error)) return false;
            shape = &j->src[first % 2];
            if (shape->isClip) {
                // From here on openItem can bring the other items to this format. The first clip
                // was opened while formatKnown was still false, so it came in its own.
                programmeStoreAs(&j->out, shape->clip.info, shape->clip.keepDepth);
                j->formatKnown = true;
                j->keepsFormat = shape->clip.keepDepth;
            }
        }
        bool ok = encoderArgs(j, shape, &in, &args, error);
        // writeProgramme begins with item 0 and gives out slots by k % 2. A first clip further on
        // would hold a slot that an earlier item needs, so it is closed here and opened again in
        // its turn. When it is item 0 it stays open, and writeProgramme does not open it twice.
        if (first > 0 && first < j->items.size()) {
            sourceClose(&j->src[first % 2]);
            j->open[first % 2] = false;
        }
        if (!ok) return false;
    }
    std::vector<std::string> inputs;
    for (const Item& it : j->items) inputs.push_back(it.source);
    // The output is opened only now, with the plan checked and ffmpeg's arguments complete, so
    // earlier errors leave nothing behind.
    if (!programmeOpen(&j->out, j->ffmpeg, in, args, o.overwrite, inputs, error)) return false;
    Y4mInfo info;
    info.width = j->width;
    info.height = j->height;
    info.rate = std::to_string(j->t.rate.num) + ":" + std::to_string(j->t.rate.den);
    info.interlace = j->interlace;
    info.aspect = "1:1";
    if (!programmeHeader(&j->out, info, error)) return false;
    progressStart(&j->bar, itemLabel(*j, 0), j->t.total, j->out.kind == PROGRAMME_STDOUT);
    bool ok = writeProgramme(j, error);
    progressEnd(&j->bar);
    // The sound follows the timeline's length, so another number of pictures would leave the two
    // unequal. The mismatch becomes an error while the output can still be abandoned.
    if (ok && j->out.frames != j->t.total)
        ok = refuse(error, "wrote " + timeFramesText(j->out.frames) +
                               " instead of the timeline's " + std::to_string(j->t.total));
    if (!ok) return false;
    if (!programmeFinish(&j->out, error)) return false;
    if (o.json) fputs(timelineJson(*j, j->out.target, j->out.frames).c_str(), stdout);
    return true;
}

}  // namespace

// Plans a programme with the same steps as runJob, up to timelineCompute, and writes nothing. The
// output's name is not looked at and the audio bed is not probed. *usage is set either way, but *t
// only on success.
bool sequenceTimeline(const SequenceOptions& o, Timeline* t, std::string* error, bool* usage) {
    Job j;
    j.o = &o;
    EditList list;
    j.usage = true;
    bool ok = gatherItems(&j, &list, error);
    if (ok) {
        j.usage = false;
        ok = ffmpegFind(&j.ffmpeg, error) && checkFiles(&j, error) && chooseFormat(&j, error) &&
             placeItems(&j, list, error) && chooseCuts(&j, list, error) &&
             timelineCompute(&j.t, error);
    }
    *usage = j.usage;
    if (ok) *t = j.t;
    // The plug-ins stay loaded: each is left with its settings at load, so
    // that a job that loads it again in this process starts from those.
    std::string ignored;
    for (auto& p : j.plugins) resetAndSet(p.second.get(), {}, &ignored);
    return ok;
}

// Runs the job and cleans up after it. A failure may come before an output was opened, so
// outAbandon and programmeAbandon must accept one that never was. The slots are closed by their
// open flags, because openItem and writeProgramme return on an error without closing them.
int sequenceRun(const SequenceOptions& o) {
    Job j;
    j.o = &o;
    std::string error;
    bool ok = runJob(&j, &error);
    if (!ok && j.mlt) outAbandon(&j.mltFile);
    else if (!ok) programmeAbandon(&j.out);
    for (int k = 0; k < 2; k++)
        if (j.open[k]) sourceClose(&j.src[k]);
    if (!ok) {
        fprintf(stderr, "fxhost: %s\n", error.c_str());
        return j.usage ? 2 : 1;
    }
    return 0;
}

SequenceOptions sequenceOptionsOf(const Options& o) {
    SequenceOptions s;
    s.inputs = o.inputs;
    s.list = o.listFile;
    s.pluginsDir = o.pluginsDir;
    // Without -o the name becomes empty and chooseOutput refuses it, unless the run fails earlier.
    // render, by contrast, makes up a name from the plug-in's.
    s.out = o.outGiven ? o.out : "";
    s.transition = o.transition;
    s.duration = o.duration;
    s.still = o.still;
    s.curve = o.curve;
    // A linear curve becomes an empty text, which chooseCuts reads as not given, so the list's
    // default ease applies then.
    s.ease = easeIsLinear(o.ease) ? "" : easeText(o.ease);
    s.sets = o.sets;
    s.seed = o.seed;
    s.size = o.size;
    s.rate = o.rate;
    // fitMode holds 0, 1 or 2 for the pad, crop and stretch forms of fitFilter. The fit switch in
    // Options is another field, which cmdRender reads.
    s.fit = o.fitMode;
    s.audio = o.audio;
    s.audioMix = o.audioMix;
    s.noAudio = o.noAudio;
    s.codec = o.codec;
    s.crf = o.crf;
    s.pixFmt = o.pixFmt;
    s.ffmpegArgs = o.ffmpegArgs;
    s.fields = o.fields;
    s.overwrite = o.overwrite;
    s.dryRun = o.dryRun;
    s.json = o.json;
    s.matrix = o.matrix;
    s.copy = o.copy;
    return s;
}
