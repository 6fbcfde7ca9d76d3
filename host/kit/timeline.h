// From the clips' headers to the programme's timeline: times given in
// seconds or frames, whether B must be converted to A's rate and fields and
// how long that makes it, and where a join's transition lies. Pure
// functions of their arguments, so the fuzzers reach all of it.
#ifndef FX_HOST_KIT_TIMELINE_H
#define FX_HOST_KIT_TIMELINE_H

#include <string>

#include "host/kit/timetext.h"
#include "host/kit/y4m.h"

// How B is made to match A.
struct ConformPlan {
    bool convert = false;    // rates or fields differ
    std::string what;        // the difference, one line naming both
    FrameRate rateA;
    std::string filter;      // ffmpeg's filter that converts B
    long predicted = -1;     // B's frames once converted (-1 unknown)
    long limit = -1;         // the most it may give before a run stops
};
// lenB: B's frames, -1 unknown. False with one line when a rate is not one
// or the converted length would exceed FX_MAX_FRAMES.
bool conformPlan(const std::string& nameA, const Y4mInfo& a, const std::string& nameB,
                 const Y4mInfo& b, long lenB, ConformPlan* plan, std::string* error);

// Where a join's transition lies: offset (-1: where it ends with A) and
// duration checked against A's and B's lengths (-1 unknown); offset set
// when A's length gives it.
bool joinPlace(const std::string& nameA, long lenA, const std::string& nameB, long lenB,
               long duration, long* offset, std::string* error);

#endif
