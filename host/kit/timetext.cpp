// Times as users type them (host/kit/timetext.h).
#include "host/kit/timetext.h"

#include <stdio.h>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Far beyond any programme, and small enough that nothing overflows.
const long long maxSeconds = 10000000;  // about 115 days
const long long maxFrames = 1000000000;
const int maxPlaces = 9;

// Digits from s[*i] into *v (false when none or too many).
bool digits(const std::string& s, size_t* i, long long* v, int* n) {
    *v = 0;
    *n = 0;
    for (; *i < s.size() && isDigit(s[*i]); ++*i, ++*n) {
        if (*n >= 12) return false;
        *v = *v * 10 + (s[*i] - '0');
    }
    return *n > 0;
}

}  // namespace

bool timeParse(const std::string& s, TimeText* t) {
    *t = TimeText();
    if (s.empty()) return false;
    size_t i = 0;
    long long v;
    int n;
    if (s.back() == 'f' || s.back() == 'F') {
        if (!digits(s, &i, &v, &n) || i != s.size() - 1 || v > maxFrames) return false;
        t->inFrames = true;
        t->count = v;
        return true;
    }
    // Up to three fields split by ':', the last with an optional fraction.
    long long fields[3];
    int count = 0;
    for (;;) {
        if (count == 3 || !digits(s, &i, &fields[count], &n)) return false;
        // Minutes and seconds after the first field are two digits below 60.
        if (count > 0 && (n != 2 || fields[count] >= 60)) return false;
        count++;
        if (i < s.size() && s[i] == ':') {
            i++;
            continue;
        }
        break;
    }
    long long whole = 0;
    for (int k = 0; k < count; k++) whole = whole * 60 + fields[k];
    if (whole > maxSeconds) return false;
    long long scale = 1, frac = 0;
    if (i < s.size() && s[i] == '.') {
        i++;
        int places = 0;
        for (; i < s.size() && isDigit(s[i]); i++, places++) {
            if (places >= maxPlaces) continue;  // finer than a nanosecond is dropped
            frac = frac * 10 + (s[i] - '0');
            scale *= 10;
        }
        if (places == 0) return false;
    }
    if (i != s.size()) return false;
    t->count = whole * scale + frac;
    t->scale = scale;
    return true;
}

long timeFrames(const TimeText& t, const FrameRate& rate) {
    if (t.inFrames) return t.count > 2000000000LL ? 2000000000L : (long)t.count;
    // count / scale seconds at num / den frames a second, exactly enough in
    // long double (64 bits of mantissa), halves rounded up.
    long double f = (long double)t.count * rate.num / ((long double)t.scale * rate.den);
    f += 0.5L;
    return f > 2000000000.0L ? 2000000000L : (long)f;  // past any clip's end
}

std::string timeProblem(const std::string& option, const std::string& text) {
    return option + " takes seconds (4, 1.5), frames (100f) or a timecode (00:00:04.5), got '" +
           text + "'";
}

bool timeParseFrames(const std::string& option, const std::string& text, const FrameRate& rate,
                     long* frames, std::string* error) {
    TimeText t;
    if (!timeParse(text, &t)) {
        *error = timeProblem(option, text);
        return false;
    }
    long f = timeFrames(t, rate);
    if (t.count < 0 || f < 0 || f > FX_MAX_FRAMES) {
        *error = option + " " + text + " is more than " + std::to_string((long)FX_MAX_FRAMES) +
                 " frames";
        return false;
    }
    *frames = f;
    return true;
}

std::string timeFramesText(long n) { return std::to_string(n) + (n == 1 ? " frame" : " frames"); }

std::string timeSecondsText(long frames, const FrameRate& rate) {
    char b[64];
    snprintf(b, sizeof b, "%.6f", (double)frames * rate.den / rate.num);
    return b;
}
