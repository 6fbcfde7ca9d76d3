// fxhost sequence --copy. Each cut on its own: a window from the last
// start of the item before, at or before the transition, to the first
// start of the item after, after it, encoded as that cut of the sequence;
// the items' packets copied between the windows. Two cuts whose windows
// would overlap (an item with no start between them) share one window.
// Each item's packets are cut as they are at the starts the stretches need
// into Matroska files; a window is an ordinary sequence of those files
// with in and out points, run as a process of its own and encoded with the
// first item's codec, profile,
// level, pixel format and colour; the stretches and the audio (the
// sequence's own, encoded whole with the source's codec) are joined as
// join --copy joins them.
#include "host/fxhost/sequencecopy.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "host/fxhost/copyrun.h"
#include "host/fxhost/join.h"
#include "host/fxhost/json.h"
#include "host/kit/encoder.h"
#include "host/kit/media.h"
#include "host/kit/outfile.h"
#include "host/kit/process.h"
#include "host/kit/programme.h"
#include "host/kit/progress.h"

namespace {

int fail(const std::string& text, int code = 1) {
    fprintf(stderr, "fxhost: %s\n", text.c_str());
    return code;
}

std::string itemName(const Timeline& t, size_t k) {
    return "item " + std::to_string(k + 1) + " (" + t.items[k].source + ")";
}

// The first rule the items break, in one line; "" when all hold.
std::string ruleFailed(const Timeline& t, const std::vector<CopyStream>& s,
                       const std::string& muxer) {
    for (size_t k = 0; k < t.items.size(); k++)
        if (t.items[k].still)
            return itemName(t, k) + " is a still picture; packets are copied from clips only";
    for (size_t k = 0; k < t.items.size(); k++) {
        std::string rule = copyRuleFailed(s[0], s[k], muxer);
        if (!rule.empty()) return rule;
        const TimelineItem& it = t.items[k];
        if (it.in + it.length > (long)s[k].packets.size())
            return itemName(t, k) + " has " + std::to_string(s[k].packets.size()) +
                   " video packets, fewer than the " + std::to_string(it.in + it.length) +
                   " frames the programme takes of it";
    }
    FrameRate r;
    std::string rate = s[0].rate;
    if (rate.find('/') != std::string::npos) rate[rate.find('/')] = ':';
    if (!frameRateParse(rate, &r) || (int64_t)r.num * t.rate.den != (int64_t)t.rate.num * r.den)
        return itemName(t, 0) + ": its frame rate " + s[0].rate + " is not the programme's";
    return "";
}

// One item's packets cut into files at the starts the stretches need:
// file i holds frames [at(i - 1), at(i)), at(-1) = 0, the last to the end.
struct ItemCut {
    std::vector<long> points;  // ascending, inside (0, packets)
    long packets = 0;
    std::string stem;
    long begin(size_t i) const { return i ? points[i - 1] : 0; }
    long end(size_t i) const { return i < points.size() ? points[i] : packets; }
    // The file that starts at frame f (0 or a point); past the last for
    // the end.
    size_t at(long f) const {
        if (f >= packets) return points.size() + 1;
        return (size_t)(std::upper_bound(points.begin(), points.end(), f) - points.begin());
    }
    std::string file(const std::string& folder, size_t i) const {
        return folder + "/" + stem + std::to_string(i) + ".mkv";
    }
};

std::string framesText(long f) { return std::to_string(f) + "f"; }

// The window's edit list: each of its items as a file with in and out
// points, each cut as the sequence's own.
std::string windowList(const CopyStretch& w, const std::vector<CopyItem>& items,
                       const std::vector<ItemCut>& cuts, const Timeline& t,
                       const std::string& folder, std::string* error) {
    std::string text = "{\"items\": [";
    for (size_t k = w.first; k <= w.last; k++) {
        long from, to;
        copyStretchPiece(w, items, k, &from, &to);
        const ItemCut& c = cuts[k];
        size_t i = c.at(copyStartAtOrBefore(*items[k].stream, from));
        if (c.end(i) < to) {
            *error = itemName(t, k) + ": frames " + std::to_string(from) + "-" +
                     std::to_string(to - 1) + " lie in more than one piece";
            return "";
        }
        text += std::string(k > w.first ? ", " : "") + "{\"clip\": " +
                jsonString(c.file(folder, i)) + ", \"in\": \"" + framesText(from - c.begin(i)) +
                "\", \"out\": \"" + framesText(to - c.begin(i)) + "\"";
        if (k < w.last) {
            const TimelineCut& cut = t.cuts[k];
            text += ", \"cut\": {\"transition\": " + jsonString(cut.plugin);
            if (cut.plugin != "cut") {
                text += ", \"duration\": \"" + framesText(cut.duration) + "\"";
                if (!cut.ease.empty()) text += ", \"ease\": " + jsonString(cut.ease);
                // Each setting once, its last value (as they were applied).
                std::vector<std::pair<std::string, std::string>> sets;
                for (const std::string& s : cut.sets) {
                    size_t eq = s.find('=');
                    std::string name = s.substr(0, eq),
                                value = eq == std::string::npos ? "" : s.substr(eq + 1);
                    auto same = std::find_if(sets.begin(), sets.end(),
                                             [&](const auto& p) { return p.first == name; });
                    if (same != sets.end()) same->second = value;
                    else sets.push_back({name, value});
                }
                text += ", \"set\": {";
                for (size_t n = 0; n < sets.size(); n++)
                    text += std::string(n ? ", " : "") + jsonString(sets[n].first) + ": " +
                            jsonString(sets[n].second);
                text += "}";
            }
            text += "}";
        }
        text += "}";
    }
    return text + "]}\n";
}

bool writeText(const std::string& path, const std::string& text, std::string* error) {
    FILE* f = fopen(path.c_str(), "w");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) {
        if (f) fclose(f);
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

int sequenceCopyRun(const SequenceOptions& o) {
    SequenceOptions plain = o;
    plain.copy = COPY_OFF;
    std::string clash = !o.codec.empty()        ? "--codec"
                        : !o.ffmpegArgs.empty() ? "--ffmpeg-args"
                        : !o.size.empty()       ? "--size"
                        : !o.rate.empty()       ? "--rate"
                                                : "";
    if (!clash.empty())
        return fail("--copy keeps the items' own stream; it cannot be given with " + clash, 2);
    if (o.out.empty() && !o.dryRun)
        return fail("sequence needs -o OUT (.mp4, .mkv or .mov with --copy)", 2);
    Timeline t;
    std::string error;
    bool usage = false;
    if (!sequenceTimeline(plain, &t, &error, &usage)) return fail(error, usage ? 2 : 1);
    std::string ffmpeg;
    if (!ffmpegFind(&ffmpeg, &error)) return fail(error);
    // Each file probed once, however often it is an item.
    std::vector<std::string> paths;
    std::map<std::string, size_t> index;
    for (const TimelineItem& it : t.items)
        if (!it.still && index.emplace(it.source, paths.size()).second) paths.push_back(it.source);
    std::vector<CopyStream> probed;
    if (!copyProbe(ffmpeg, paths, &probed, &error)) return fail(error);
    std::vector<CopyStream> streams;
    for (const TimelineItem& it : t.items)
        streams.push_back(it.still ? CopyStream() : probed[index[it.source]]);
    // A dry run with no output shows the stretches of any container.
    const char* m = o.out.empty() ? "matroska" : encoderMuxer(o.out);
    std::string muxer = m ? m : "";
    std::string rule = ruleFailed(t, streams, muxer);
    if (!rule.empty()) {
        if (o.copy == COPY_ON) return fail("--copy: " + rule);
        note("--copy=auto: " + rule + "; encoding the whole programme");
        if (o.dryRun) {
            printf("encode     the whole programme\n");
            return 0;
        }
        return sequenceRun(plain);
    }
    std::string crf = copyCrfRefused(streams[0], o.crf);
    if (!crf.empty()) return fail("--copy: " + crf, 2);
    std::vector<CopyItem> items(t.items.size());
    std::vector<long> cutFrames;
    for (size_t k = 0; k < items.size(); k++) {
        items[k].stream = &streams[k];
        items[k].in = t.items[k].in;
        items[k].length = t.items[k].length;
        if (k + 1 < items.size()) cutFrames.push_back(t.cuts[k].duration);
    }
    std::vector<CopyStretch> plan = copyStretches(items, cutFrames);
    // The result: the output, its frames and each stretch's output frames.
    auto json = [&]() {
        std::string j = "{\"output\": " + jsonString(o.out) + ", \"frames\": " +
                        std::to_string(t.total) + ", \"stretches\": [";
        for (size_t n = 0; n < plan.size(); n++)
            j += std::string(n ? ", " : "") + "{\"" + (plan[n].copy ? "copy" : "encode") +
                 "\": [" + std::to_string(plan[n].outFrom) + ", " +
                 std::to_string(plan[n].outTo) + "]}";
        printf("%s]}\n", j.c_str());
    };
    if (o.dryRun) {
        if (o.json) json();
        else printf("%s", copyStretchesText(plan, items, cutFrames, t.rate).c_str());
        return 0;
    }
    std::vector<std::string> inputs = paths;
    if (!o.audio.empty()) inputs.push_back(o.audio);
    if (!outCheckNotInput(o.out, inputs, &error) ||
        !outRefuseExisting(o.out, o.overwrite, inputs, &error))
        return fail(error, 2);

    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return fail("cannot find fxhost's own program to encode the windows with");
    exe[n] = 0;
    const std::string self = exe;
    CopyTemp tmp;
    if (!copyTempMake(&tmp, &error)) return fail(error);
    // Where each item's packets are cut: the copied stretches' ends, and
    // the starts around each window's piece, from which it is decoded.
    std::vector<ItemCut> cuts(items.size());
    std::vector<std::set<long>> points(items.size());
    for (const CopyStretch& s : plan) {
        for (size_t k = s.first; k <= s.last; k++) {
            const CopyStream& st = *items[k].stream;
            long from, to;
            copyStretchPiece(s, items, k, &from, &to);
            if (s.copy) {
                points[k].insert({from, to});
                // A stretch after another starts with one group of
                // pictures of its own, which carries its parameter sets.
                if (s.outFrom > 0) points[k].insert(copyStartAtOrAfter(st, from + 1));
            } else {
                points[k].insert({copyStartAtOrBefore(st, from), copyStartAtOrAfter(st, to)});
            }
        }
    }
    for (size_t k = 0; k < items.size(); k++) {
        cuts[k].packets = (long)items[k].stream->packets.size();
        cuts[k].stem = "i" + std::to_string(k) + "-";
        for (long p : points[k])
            if (p > 0 && p < cuts[k].packets) cuts[k].points.push_back(p);
    }
    // The audio, while the rest is made: the sequence's own graph over the
    // items' files, in the first item's audio codec, into the output's own
    // kind of container, which keeps the encoder's priming as the output
    // will.
    CopyChild audioJob;
    std::string audioPath;
    if (!o.noAudio) {
        std::vector<std::string> av = copyFfmpegBase(ffmpeg);
        AudioPlan ap;
        ap.sampleRate = 48000;
        ap.mix = o.audioMix;
        int next = 0;
        bool any = false;
        std::string codec;
        for (size_t k = 0; k < t.items.size(); k++) {
            int in = -1;
            if (t.items[k].hasAudio && (o.audio.empty() || o.audioMix)) {
                av.insert(av.end(), {"-vn", "-i", t.items[k].source});
                in = next++;
                any = true;
                if (codec.empty()) codec = streams[k].audioCodec;
            }
            ap.input.push_back(in);
        }
        if (!o.audio.empty()) {
            av.insert(av.end(), {"-vn", "-i", o.audio});
            ap.bedInput = next++;
            any = true;
        }
        if (any) {
            audioPath = tmp.path + (muxer == "matroska" ? "/audio.mka" : "/audio.mp4");
            av.insert(av.end(), {"-filter_complex", timelineAudioGraph(t, ap), "-map", "[aout]"});
            if (!codec.empty()) av.insert(av.end(), {"-c:a", copyAudioEncoder(codec)});
            av.insert(av.end(), {"-f", muxer == "matroska" ? "matroska" : "mp4", audioPath});
            if (!childStart(av, -1, -1, &audioJob.c, &error)) return fail(error);
            audioJob.live = true;
        }
    }
    // Every item's cutting side by side.
    {
        std::vector<CopyChild> jobs(items.size());
        for (size_t k = 0; k < items.size(); k++) {
            std::string at;
            for (long p : cuts[k].points) at += (at.empty() ? "" : ",") + std::to_string(p);
            if (!childStart(copyCutArgv(ffmpeg, t.items[k].source, at, tmp.path, cuts[k].stem),
                            -1, -1, &jobs[k].c, &error))
                return fail(error);
            jobs[k].live = true;
        }
        for (size_t k = 0; k < items.size(); k++) {
            jobs[k].live = false;
            if (!childFinish(&jobs[k].c, t.items[k].source + ": cutting the packets failed: ",
                             &error))
                return fail(error);
        }
    }
    std::vector<std::pair<std::string, long>> parts;
    int windows = 0;
    for (const CopyStretch& s : plan) {
        if (s.copy) {
            const ItemCut& c = cuts[s.first];
            for (size_t i = c.at(s.from); i < c.at(s.to); i++) {
                std::string file = c.file(tmp.path, i);
                if (i == c.at(s.from) && s.outFrom > 0) {
                    std::string carried = tmp.path + "/" + c.stem + std::to_string(i) + "k.mkv";
                    if (!copyCarryParameterSets(ffmpeg, items[0].stream->codec, file, carried,
                                                &error))
                        return fail(error);
                    file = carried;
                }
                parts.push_back({file, c.end(i) - c.begin(i)});
            }
            continue;
        }
        std::string name = tmp.path + "/window" + std::to_string(windows++);
        std::string list = windowList(s, items, cuts, t, tmp.path, &error);
        if (list.empty()) return fail(error);
        if (!writeText(name + ".json", list, &error)) return fail(error);
        // In a process of its own: a plug-in loaded again in this one would
        // start from the settings the timeline's checks left in it.
        std::vector<std::string> argv = {self};
        if (!o.pluginsDir.empty()) argv.insert(argv.end(), {"--plugins", o.pluginsDir});
        argv.insert(argv.end(), {"sequence", "--list", name + ".json", "-o", name + ".mkv",
                                 "--no-audio", "--overwrite", "--ffmpeg-args",
                                 copyWindowArgs(*items[0].stream, o.crf)});
        if (!o.fields) argv.insert(argv.end(), {"--fields", "off"});
        if (o.matrix >= 0) argv.insert(argv.end(), {"--matrix", o.matrix == 1 ? "709" : "601"});
        ChildProcess c;
        if (!childStart(argv, -1, -1, &c, &error)) return fail(error);
        // Its failure has said why in its own line.
        if (!childFinish(&c, "", &error)) return 1;
        parts.push_back({name + ".mkv", s.outTo - s.outFrom});
    }
    if (audioJob.live) {
        audioJob.live = false;
        if (!childFinish(&audioJob.c, o.out + ": the audio failed: ", &error)) return fail(error);
    }
    if (!copyJoinStretches(ffmpeg, parts, t.rate, audioPath, items[0].stream->codec, muxer, o.out,
                           tmp.path, items[0].stream->videoStart, &error))
        return fail(error);
    if (o.json) json();
    return 0;
}

int cmdSequenceCopy(const Options& o) {
    SequenceOptions s = sequenceOptionsOf(o);
    return s.copy != COPY_OFF ? sequenceCopyRun(s) : sequenceRun(s);
}
