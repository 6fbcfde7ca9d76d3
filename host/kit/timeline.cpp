// From the clips' headers to the programme's timeline.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "host/kit/timeline.h"

// Works out from headers and frame counts alone how clip B is brought to clip A's rate and fields,
// and at which frame of A a transition starts. conformPlan compares the two headers and, where
// they differ, fills the plan with a filter text and, if B's length is known, the frame count to
// expect and a ceiling on it. joinPlace works on plain frame counts and knows nothing of the plan.
// Both return false with one line in error; a negative length means unknown, and the checks that
// need it are skipped.
bool conformPlan(const std::string& nameA, const Y4mInfo& a, const std::string& nameB,
                 const Y4mInfo& b, long lenB, ConformPlan* plan, std::string* error) {
    *plan = ConformPlan();
    FrameRate ra, rb;
    if (!frameRateParse(a.rate, &ra)) {
        *error = nameA + ": frame rate " + a.rate + " is not a rate";
        return false;
    }
    if (!frameRateParse(b.rate, &rb)) {
        *error = nameB + ": frame rate " + b.rate + " is not a rate";
        return false;
    }
    plan->rateA = ra;
    // Compared by cross products, so 60:2 equals 30:1 (60 * 1 = 30 * 2). Parsed terms have at most
    // nine digits, so the products fit in 64 bits.
    bool rateDiffers = (int64_t)rb.num * ra.den != (int64_t)ra.num * rb.den;
    bool fieldsDiffer = b.interlace != a.interlace;
    if (!rateDiffers && !fieldsDiffer) return true;
    plan->convert = true;
    plan->what = rateDiffers ? "rates differ: " + nameA + " is " + frameRateText(ra) + ", " +
                                   nameB + " is " + frameRateText(rb)
                             : "interlacing differs: " + nameA + " is I" + a.interlace + ", " +
                                   nameB + " is I" + b.interlace;
    // "?" ends up as "prog", the same as "p".
    std::string field = a.interlace == "t" ? "tff" : a.interlace == "b" ? "bff" : "prog";
    plan->filter = "fps=" + std::to_string(ra.num) + "/" + std::to_string(ra.den) +
                   ",setfield=" + field;
    // With B's length unknown or zero the conversion still stands, but predicted and limit stay
    // -1.
    if (lenB <= 0) return true;
    // Rates lie within 1/1000 to 1000: at most a million frames for each of B's.
    long double p = ceill((long double)lenB * ra.num / ra.den * rb.den / rb.num - 1e-9L);
    if (p > FX_MAX_FRAMES) {
        char count[32];
        snprintf(count, sizeof count, "%.0Lf", p);
        *error = plan->what + "; converting " + nameB + " to " + frameRateText(ra) +
                 " would make " + count + " frames, more than " +
                 std::to_string((long)FX_MAX_FRAMES);
        return false;
    }
    plan->predicted = (long)p;
    // ffmpeg's rounding of times takes a frame or two; a second's worth (or
    // a tenth of a long clip) more than that is a conversion gone wrong.
    long second = (long)((ra.num + ra.den - 1) / ra.den);
    // 300 frames of B at 30:1 with A at 25:1 give predicted 250; second and the tenth are both 25,
    // so limit is 277.
    plan->limit = plan->predicted + std::max(second, plan->predicted / 10) + 2;
    return true;
}

bool joinPlace(const std::string& nameA, long lenA, const std::string& nameB, long lenB,
               long duration, long* offset, std::string* error) {
    if (lenA >= 0) {
        if (*offset > lenA) {
            *error = "the offset " + timeFramesText(*offset) + " is past the end of " + nameA +
                     " (" + timeFramesText(lenA) + ")";
            return false;
        }
        if (duration > lenA) {
            *error = "the duration " + timeFramesText(duration) + " is longer than " + nameA +
                     " (" + timeFramesText(lenA) + ")";
            return false;
        }
        // Both at most FX_MAX_FRAMES: the sum fits.
        if (*offset >= 0 && *offset + duration > lenA) {
            *error = "the transition from " + timeFramesText(*offset) + " over " +
                     timeFramesText(duration) + " runs past the end of " + nameA + " (" +
                     timeFramesText(lenA) + ")";
            return false;
        }
        // Cannot go below zero, as duration was checked against lenA above: lenA 100 and duration
        // 25 give 75. With lenA unknown the offset stays negative.
        if (*offset < 0) *offset = lenA - duration;
    }
    if (lenB >= 0 && duration > lenB) {
        *error = "the duration " + timeFramesText(duration) + " is longer than " + nameB + " (" +
                 timeFramesText(lenB) + ")";
        return false;
    }
    return true;
}
