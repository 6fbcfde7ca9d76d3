// Times as users type them, for every option that takes a duration or an
// offset: seconds ("4", "1.5"), frames ("100f") or a timecode
// ("00:00:04.5" as HH:MM:SS.frac, "01:30" as MM:SS). Never negative.
#ifndef FX_HOST_KIT_TIMETEXT_H
#define FX_HOST_KIT_TIMETEXT_H

#include <string>

#include "host/kit/y4m.h"

// Most frames a time or a converted clip may come to.
enum { FX_MAX_FRAMES = 100000000 };

struct TimeText {
    bool inFrames = false;   // "100f": count is the frames
    long long count = 0;     // frames, or seconds as count / scale
    long long scale = 1;     // a power of ten
};

// Parses text into *t; false for anything else (nothing is said: the
// caller names the option, see timeProblem).
bool timeParse(const std::string& text, TimeText* t);
// The frames a time lasts at the rate, seconds rounded to the nearest
// frame (halves up).
long timeFrames(const TimeText& t, const FrameRate& rate);
// Both at once, as whole frames from 0 to FX_MAX_FRAMES: false with one
// line naming the option and the forms, or the bound.
bool timeParseFrames(const std::string& option, const std::string& text, const FrameRate& rate,
                     long* frames, std::string* error);
// "OPTION takes seconds (4, 1.5), frames (100f) or a timecode (00:00:04.5), got 'TEXT'".
std::string timeProblem(const std::string& option, const std::string& text);
// A count of frames in words: "1 frame", "12 frames".
std::string timeFramesText(long n);
// Seconds as decimal text with six places, "1.500000".
std::string timeSecondsText(long frames, const FrameRate& rate);

#endif
