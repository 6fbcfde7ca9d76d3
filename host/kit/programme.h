// The timeline of an edit: items one after another, each cut overlapping
// the last D frames of one item with the first D of the next. Item k
// starts at start[k] = start[k-1] + length[k-1] - D[k-1]; the programme
// lasts the sum of the lengths less the sum of the transitions.
#ifndef FX_HOST_KIT_PROGRAMME_H
#define FX_HOST_KIT_PROGRAMME_H

#include <stdint.h>

#include <string>
#include <vector>

#include "host/kit/y4m.h"

struct TimelineItem {
    std::string source;
    bool still = false;
    long in = 0;         // first frame taken, at the programme's rate
    long length = 0;     // frames it lasts
    long available = -1; // frames the source has from its start, -1 unknown (a still)
    bool hasAudio = false;
    std::string audioSource;  // empty: the source itself when hasAudio
};
struct TimelineCut {
    std::string plugin;  // "cut": none
    long duration = 0;   // frames; 0 for a plain cut
    std::vector<std::string> sets;
    std::string curve = "qsin";  // the audio cross-fade's curve (acrossfade's names)
    std::string ease;            // easing of the transition's positions; empty: linear
};
struct Timeline {
    FrameRate rate;
    std::vector<TimelineItem> items;
    std::vector<TimelineCut> cuts;  // cuts[k] between items k and k+1
    std::vector<long> start;        // filled by timelineCompute
    long total = 0;
};
// Checks the figures and places the items: false with one line naming
// the item, its number (from 1) and the figures when an item is shorter
// than the transitions that touch it or than its in point needs.
bool timelineCompute(Timeline* t, std::string* error);
// The first sample of frame n of the programme at sampleRate: frame
// boundaries rounded once, so that spans add up exactly.
int64_t timelineSample(long frame, const FrameRate& r, int sampleRate);
// Seconds of n frames as ffmpeg's options take them, "1.500000".
std::string timelineSeconds(double frames, const FrameRate& r);

// The audio of the programme as one ffmpeg filter graph ending in [aout]:
// each item's sound (input[k], its audio input number, -1 for silence)
// trimmed to its span with exact sample counts, cross-faded at each cut
// over the transition's samples, joined plainly at a plain cut. A bed
// (input bedInput >= 0) replaces it or, with mix, is mixed under it;
// trimmed to the programme and faded out over its last second.
struct AudioPlan {
    int sampleRate = 48000;
    std::vector<int> input;
    int bedInput = -1;
    bool mix = false;
};
std::string timelineAudioGraph(const Timeline& t, const AudioPlan& plan);

#endif
