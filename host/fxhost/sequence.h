// fxhost sequence: a whole programme of clips and stills, one after another,
// with a transition (or a plain cut) at every cut.
#ifndef FX_HOST_FXHOST_SEQUENCE_H
#define FX_HOST_FXHOST_SEQUENCE_H

#include <string>
#include <vector>

struct SequenceOptions {
    std::vector<std::string> inputs;  // clips and stills on the command line
    std::string list;                 // an edit list instead
    std::string pluginsDir, out;
    std::string transition;  // a plug-in, "random", "cut" or a comma list; empty: not given
    std::string duration;    // of each transition; empty: not given
    std::string still;       // how long a still lasts; empty: not given
    std::string curve;       // the audio cross-fade's curve; empty: not given
    std::string ease;        // every transition's easing curve; empty: not given (linear)
    std::vector<std::string> sets;
    long seed = -1;          // for random; -1: from the clock
    std::string size, rate;  // the programme's, instead of the first clip's
    int fit = 0;             // 0 pad, 1 crop, 2 stretch
    std::string audio;       // a music bed
    bool audioMix = false, noAudio = false;
    std::string codec, crf, ffmpegArgs;
    std::string pixFmt;      // the encoder's pixel format; empty: the first clip's
    bool fields = true;
    bool overwrite = false;
    bool dryRun = false, json = false;
    int matrix = -1;
    int copy = 0;  // a JoinCopy: copy the items' packets between the cuts' windows
};
// Runs the job (the whole programme encoded; copy is left to
// sequencecopy): 0, 1 for a failure or 2 for a usage error, after one line.
int sequenceRun(const SequenceOptions& o);
// The command line of sequence as the job's options.
struct Options;
SequenceOptions sequenceOptionsOf(const Options& o);
// The programme's timeline as sequenceRun places it (every item probed and
// placed, every cut chosen and its settings checked): false with one line,
// *usage set for a usage error.
struct Timeline;
bool sequenceTimeline(const SequenceOptions& o, Timeline* t, std::string* error, bool* usage);

#endif
