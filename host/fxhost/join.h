// fxhost join: the whole programme of two clips with the transition between.
#ifndef FX_HOST_FXHOST_JOIN_H
#define FX_HOST_FXHOST_JOIN_H

#include <string>
#include <vector>

#include "ease/ease.h"

struct JoinOptions {
    std::string plugin, pluginsDir, from, to, out;
    std::vector<std::string> sets;
    std::string offset, duration;  // seconds or frames with an f; empty: default
    std::string codec, crf, ffmpegArgs;
    std::string pixFmt;      // of an encoded output; empty: A's
    bool noAudio = false;
    bool fit = false;
    bool fields = true;      // interlaced material field by field
    bool overwrite = false;  // replace an output that exists
    bool json = false;       // the result as JSON on standard output
    int matrix = -1;         // a ColorMatrix, -1: by A's height
    EaseCurve ease;          // the transition's curve (linear by default)
    bool easeAudio = false;  // the audio cross-fade on the same curve
    int copy = 0;            // a JoinCopy: copy packets outside the window around the cut
    bool dryRun = false;     // with copy: show the stretches, write nothing
};
enum JoinCopy { COPY_OFF = 0, COPY_ON = 1, COPY_AUTO = 2 };
// Runs the job with a full encode (copy is left to joincopy): 0, 1 for a
// failure or 2 for a usage error, after one line.
int joinRun(const JoinOptions& o);
// The audio cross-fade of a transition at frames [offset, offset +
// duration): the filters that put A's and B's sound (each from its own
// start) on the --ease curve when --ease-audio asks (else empty), and the
// acrossfade that sums them.
struct FrameRate;
void joinAudioFade(const JoinOptions& o, long offset, long duration, const FrameRate& rate,
                   std::string* gainA, std::string* gainB, std::string* fade);
// An audio stream from its first sample, placed where it stands to its
// video in the file (both starts in seconds): the filters that delay one
// that starts late or cut what comes before the first picture.
std::string joinAudioStep(double audioStart, double videoStart, int sampleRate);
// The command line of join as the job's options.
struct Options;
JoinOptions joinOptionsOf(const Options& o);

#endif
