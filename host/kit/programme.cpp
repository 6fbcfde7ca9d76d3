// The timeline of an edit and the audio graph that follows it.
#include "host/kit/programme.h"

#include <stdio.h>

#include "host/kit/timetext.h"

// Places the items of an edit on a common time axis and writes the ffmpeg audio graph that follows
// it. timelineCompute checks the items and fills start and total, which timelineAudioGraph reads,
// so it must have succeeded first. Both picture and sound positions come from frame numbers;
// timelineSample turns these into samples, and the graph takes its lengths as differences between
// such boundaries.
bool timelineCompute(Timeline* t, std::string* error) {
    size_t n = t->items.size();
    if (n == 0) {
        *error = "the sequence has no items";
        return false;
    }
    if (t->cuts.size() != n - 1) {
        *error = "the sequence has " + std::to_string(n) + " items but " +
                 std::to_string(t->cuts.size()) + " cuts";
        return false;
    }
    t->start.assign(n, 0);
    long at = 0;
    for (size_t k = 0; k < n; k++) {
        const TimelineItem& it = t->items[k];
        std::string name = "item " + std::to_string(k + 1) + " (" + it.source + ")";
        // Transitions at this item's two ends; the first item has none before it and the last none
        // after it.
        long din = k ? t->cuts[k - 1].duration : 0;
        long dout = k + 1 < n ? t->cuts[k].duration : 0;
        if (din < 0 || dout < 0) {
            *error = name + ": a transition cannot be negative";
            return false;
        }
        if (it.in < 0) {
            *error = name + ": its in point is before its start";
            return false;
        }
        if (it.length < 1) {
            *error = name + ": it lasts " + timeFramesText(it.length) + "; it needs at least one";
            return false;
        }
        // A negative available means unknown and skips the test. With in 10 and length 50, 60
        // available frames are enough and 59 are not.
        if (it.available >= 0 && it.in + it.length > it.available) {
            *error = name + ": in " + timeFramesText(it.in) + " + " + timeFramesText(it.length) +
                     " runs past its end (" + timeFramesText(it.available) + ")";
            return false;
        }
        // The two transitions may meet but not overlap, so no frame belongs to three items. With
        // 30 frames, 15 + 15 passes and 15 + 16 is refused.
        if (din + dout > it.length) {
            *error = name + ": " + timeFramesText(it.length) +
                     " is shorter than the transitions that touch it (" + std::to_string(din) +
                     " in + " + std::to_string(dout) + " out = " + timeFramesText(din + dout) + ")";
            return false;
        }
        t->start[k] = at;
        // The next item starts where this one's outgoing transition does. Lengths 100 and 50 with
        // a cut of 10 give starts 0 and 90 and a total of 140.
        at += it.length - dout;
    }
    t->total = at;  // the last item's dout is 0
    return true;
}

int64_t timelineSample(long frame, const FrameRate& r, int sampleRate) {
    // frame * sampleRate * den / num, rounded half up, in whole numbers.
    int64_t num = (int64_t)frame * sampleRate * r.den;
    // Doubling keeps the half in whole numbers. At 30000/1001 and 48000 Hz, frame 1 is 1601.6 and
    // gives 1602, frame 2 is 3203.2 and gives 3203. Rounding is half up for frames from 0.
    return (2 * num + r.num) / (2 * (int64_t)r.num);
}

std::string timelineSeconds(double frames, const FrameRate& r) {
    char b[64];
    snprintf(b, sizeof b, "%.6f", frames * (double)r.den / (double)r.num);
    return b;
}

std::string timelineAudioGraph(const Timeline& t, const AudioPlan& plan) {
    const int sr = plan.sampleRate;
    const std::string fmt = "aresample=" + std::to_string(sr) +
                            ",aformat=sample_fmts=fltp:channel_layouts=stereo";
    auto smp = [&](long f) { return timelineSample(f, t.rate, sr); };
    const int64_t total = smp(t.total);
    std::string g;
    std::string programme;
    if (plan.bedInput < 0 || plan.mix) {
        for (size_t k = 0; k < t.items.size(); k++) {
            const TimelineItem& it = t.items[k];
            // A difference of boundaries, not smp(it.length): at 30000/1001 and 48000 Hz, one
            // frame starting at frame 1 lasts 1601 samples, though smp(1) is 1602.
            int64_t len = smp(t.start[k] + it.length) - smp(t.start[k]);
            std::string label = "[i" + std::to_string(k) + "]";
            // An item beyond the end of plan.input is treated as silence, like -1.
            int in = k < plan.input.size() ? plan.input[k] : -1;
            if (in >= 0) {
                // Samples counted from the item's first, not by time stamps
                // that may start late; short sound is padded with silence.
                int64_t from = smp(it.in);
                g += "[" + std::to_string(in) + ":a:0]" + fmt +
                     ",atrim=start_sample=" + std::to_string(from) +
                     ":end_sample=" + std::to_string(from + len) +
                     ",apad,atrim=end_sample=" + std::to_string(len) + ",asetpts=N/SR/TB" +
                     label + ";";
            } else {
                g += "anullsrc=r=" + std::to_string(sr) + ":cl=stereo,atrim=end_sample=" +
                     std::to_string(len) + ",asetpts=N/SR/TB" + label + ";";
            }
        }
        // Joins from the left: acc names everything joined so far, and each cut adds one item.
        // With a single item it stays [i0].
        std::string acc = "[i0]";
        for (size_t k = 0; k + 1 < t.items.size(); k++) {
            const TimelineCut& c = t.cuts[k];
            std::string next = "[i" + std::to_string(k + 1) + "]";
            std::string out = "[x" + std::to_string(k) + "]";
            if (c.duration > 0) {
                long s = t.start[k + 1];
                // Measured where the transition lies, so that it agrees with the rounded item
                // boundaries.
                int64_t ns = smp(s + c.duration) - smp(s);
                g += acc + next + "acrossfade=ns=" + std::to_string(ns) + ":c1=" + c.curve +
                     ":c2=" + c.curve + out + ";";
            } else {
                g += acc + next + "concat=n=2:v=0:a=1" + out + ";";
            }
            acc = out;
        }
        programme = acc;
    }
    if (plan.bedInput >= 0) {
        // One second is sr samples. A shorter programme fades over its whole length: 24000 samples
        // at 48000 Hz fade from sample 0.
        int64_t fade = total < sr ? total : sr;
        g += "[" + std::to_string(plan.bedInput) + ":a:0]" + fmt +
             ",asetpts=PTS-STARTPTS,apad,atrim=end_sample=" + std::to_string(total) +
             ",afade=t=out:ss=" + std::to_string(total - fade) + ":ns=" + std::to_string(fade) +
             "[bed];";
        // In the mix, duration=first holds the programme's length and normalize=0 stops amix from
        // scaling its inputs down.
        if (plan.mix)
            g += programme + "[bed]amix=inputs=2:duration=first:normalize=0[aout]";
        else
            g += "[bed]anull[aout]";
    } else {
        // anull changes nothing; it only gives the result its final label.
        g += programme + "anull[aout]";
    }
    return g;
}
