// The easing curves: their table, their values in plain double arithmetic,
// the parser and the position rule.
#include "ease/ease.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

// The values must come out bit for bit the same in every build: no x87
// excess precision (i386 needs -msse2 -mfpmath=sse), no reassociation, and
// no fused multiply-adds, which a build for a processor that has them would
// otherwise make of a * b + c here whatever the build's own flags.
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "ease.cpp needs double arithmetic without excess precision (-msse2 -mfpmath=sse)"
#endif
#ifdef __FAST_MATH__
#error "ease.cpp must not be compiled with -ffast-math"
#endif
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace {

// Turns easing text into a curve, and a curve into integer render positions. easeParse looks the
// name up in kTable and fills an EaseCurve with the row's index and its numbers; easeValue and
// easePicture use that index to find the family and mode, and so the formula. Since the index is
// what a curve carries, the row order matters: linear must stay row 0, and the two rows that take
// arguments must stay where their constants point. No state is kept between calls.
enum Family { kLinear, kBezier, kSteps, kQuad, kCubic, kQuart, kQuint, kSine, kExpo, kCirc,
              kBack, kElastic, kBounce };
// Rows of the linear, Bezier and steps families carry kIn as a filler; easeValue returns for those
// families before it looks at the mode.
enum Mode { kIn, kOut, kInOut };

struct Entry {
    const char* name;     // what the parser matches
    const char* syntax;   // what the help shows
    const char* help;
    Family family;
    Mode mode;
    // easeParse copies these into the curve for the rows without arguments, and easeValue reads
    // them back from the curve for the Bezier family alone.
    double x1, y1, x2, y2;  // the CSS keywords' control points
};

// Adjacent string literals join, so "quad" becomes quad-in, quad-out and quad-in-out, three rows
// in a run. suggestion counts on a '-' right after the family name.
#define PENNER(fam, F, in, out, inout)                                        \
    {fam "-in", fam "-in", in, F, kIn, 0, 0, 0, 0},                           \
    {fam "-out", fam "-out", out, F, kOut, 0, 0, 0, 0},                       \
    {fam "-in-out", fam "-in-out", inout, F, kInOut, 0, 0, 0, 0}

const Entry kTable[] = {
    {"linear", "linear", "constant speed (the plug-ins' own positions)", kLinear, kIn, 0, 0, 1, 1},
    {"ease", "ease", "CSS ease: cubic-bezier(0.25,0.1,0.25,1)", kBezier, kIn, 0.25, 0.1, 0.25, 1},
    {"ease-in", "ease-in", "CSS ease-in: cubic-bezier(0.42,0,1,1)", kBezier, kIn, 0.42, 0, 1, 1},
    {"ease-out", "ease-out", "CSS ease-out: cubic-bezier(0,0,0.58,1)", kBezier, kIn, 0, 0, 0.58, 1},
    {"ease-in-out", "ease-in-out", "CSS ease-in-out: cubic-bezier(0.42,0,0.58,1)", kBezier, kIn,
     0.42, 0, 0.58, 1},
    {"cubic-bezier", "cubic-bezier(x1,y1,x2,y2)",
     "CSS Bezier from (0,0) to (1,1); x1, x2 in [0, 1], y1, y2 any", kBezier, kIn, 0, 0, 1, 1},
    {"steps", "steps(n[,start|end])",
     "n equal jumps, at the end of each step (start: at its start)", kSteps, kIn, 0, 0, 0, 0},
    PENNER("quad", kQuad, "t^2", "1-(1-t)^2", "quad-in, then quad-out"),
    PENNER("cubic", kCubic, "t^3", "1-(1-t)^3", "cubic-in, then cubic-out"),
    PENNER("quart", kQuart, "t^4", "1-(1-t)^4", "quart-in, then quart-out"),
    PENNER("quint", kQuint, "t^5", "1-(1-t)^5", "quint-in, then quint-out"),
    PENNER("sine", kSine, "1-cos(t pi/2)", "sin(t pi/2)", "(1-cos(t pi))/2"),
    PENNER("expo", kExpo, "2^(10t-10)", "1-2^(-10t)", "expo-in, then expo-out"),
    PENNER("circ", kCirc, "1-sqrt(1-t^2)", "sqrt(1-(1-t)^2)", "circ-in, then circ-out"),
    PENNER("back", kBack, "pulls back below 0 first (clamped)", "overshoots past 1 (clamped)",
           "back-in, then back-out (clamped)"),
    PENNER("elastic", kElastic, "swings around 0, growing (clamped)",
           "swings around 1, dying out (clamped)", "elastic-in, then elastic-out (clamped)"),
    PENNER("bounce", kBounce, "bounces off 0, growing", "bounces on 1, dying out",
           "bounce-in, then bounce-out"),
};
#undef PENNER
constexpr int kCount = sizeof kTable / sizeof kTable[0];
// Both are row indexes in kTable counted from 0: linear 0, the four CSS keywords 1 to 4, then
// these two. A row inserted above them must move both numbers, or easeParse would read arguments
// for the wrong curve.
constexpr int kCubicBezierEntry = 5;
constexpr int kStepsEntry = 6;

// sin and cos by reduction to [-pi/4, pi/4] with a three-part pi/2 and the
// Taylor series there (the remainder is below 1e-19), in plain double
// arithmetic so that every build gives the same bits. Good for |x| below
// a million, far more than the curves use.
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
// Taking k pi/2 away in three pieces keeps digits that a single rounded constant would lose. With
// 33 bits here, a k of up to 20 bits gives a product that fits a double's 53.
constexpr double kPio2a = 1.57079632673412561417e+00;  // 33 bits: k kPio2a is exact
constexpr double kPio2b = 6.07710050630396597660e-11;
constexpr double kPio2c = 2.02226624879595063154e-21;

double sinPoly(double r) {
    const double z = r * r;
    // Horner's scheme from the 1/17! term down to 1/3!, with r itself added last so that the small
    // correction is what gets rounded. Reordering the steps would change the low bits.
    double p = 1.0 / 355687428096000.0;
    p = p * z - 1.0 / 1307674368000.0;
    p = p * z + 1.0 / 6227020800.0;
    p = p * z - 1.0 / 39916800.0;
    p = p * z + 1.0 / 362880.0;
    p = p * z - 1.0 / 5040.0;
    p = p * z + 1.0 / 120.0;
    p = p * z - 1.0 / 6.0;
    return r + r * z * p;
}

double cosPoly(double r) {
    const double z = r * r;
    // Runs from 1/18! down to 1/4!, so p multiplies z squared at the end; the terms 1 and z/2 are
    // applied apart from it.
    double p = -1.0 / 6402373705728000.0;
    p = p * z + 1.0 / 20922789888000.0;
    p = p * z - 1.0 / 87178291200.0;
    p = p * z + 1.0 / 479001600.0;
    p = p * z - 1.0 / 3628800.0;
    p = p * z + 1.0 / 40320.0;
    p = p * z - 1.0 / 720.0;
    p = p * z + 1.0 / 24.0;
    return 1.0 - 0.5 * z + z * z * p;
}

// The quadrant q (x = q pi/2 + r) in [0, 4) and r.
double reduce(double x, int* q) {
    const double y = x * kTwoOverPi;
    // The cast truncates toward zero, so the half is added or subtracted by sign to reach the
    // nearest integer. For x = 3, y is about 1.91, k is 2 and r is about -0.1416. The mask k & 3
    // also wraps negative k: -1 gives quadrant 3.
    const int k = static_cast<int>(y >= 0 ? y + 0.5 : y - 0.5);
    const double dk = k;
    *q = k & 3;
    return ((x - dk * kPio2a) - dk * kPio2b) - dk * kPio2c;
}

double easeSin(double x) {
    int q;
    const double r = reduce(x, &q);
    // Each quarter turn swaps sine and cosine, and half a turn flips the sign. For x = 3 the
    // quadrant is 2, and -sinPoly(-0.1416) gives about 0.1411.
    switch (q) {
    case 0: return sinPoly(r);
    case 1: return cosPoly(r);
    case 2: return -sinPoly(r);
    default: return -cosPoly(r);
    }
}

double easeCos(double x) {
    int q;
    const double r = reduce(x, &q);
    switch (q) {
    case 0: return cosPoly(r);
    case 1: return -sinPoly(r);
    case 2: return -cosPoly(r);
    default: return sinPoly(r);
    }
}

// 2^x for |x| up to a few hundred: 2^k exactly times e^(f ln 2), |f| <= 1/2,
// by its Taylor series (remainder below 1e-22).
double easeExp2(double x) {
    // Rounding to the nearest integer keeps the fraction within one half, where the series is
    // short. For x = -3.3, k is -3 and the fraction -0.3, so the result is about 0.8123 times
    // 0.125, or 0.1015.
    const int k = static_cast<int>(x >= 0 ? x + 0.5 : x - 0.5);
    const double y = (x - k) * 6.93147180559945309417e-01;
    double p = 1.0 / 20922789888000.0;
    // Reciprocal factorials from 15! down to 1! and 0!, in the order Horner's scheme consumes
    // them; p already holds 1/16!.
    const double inv[] = {1.0 / 1307674368000.0, 1.0 / 87178291200.0, 1.0 / 6227020800.0,
                          1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0,
                          1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0,
                          1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 0.5, 1.0, 1.0};
    for (double c : inv)
        p = p * y + c;
    // Scaling by 2 or 0.5 is exact in this range, so the loops add no rounding. At most one of
    // them runs, depending on the sign of k.
    double s = 1.0;
    for (int j = 0; j < k; j++)
        s *= 2.0;
    for (int j = 0; j > k; j--)
        s *= 0.5;
    return p * s;
}

double sqrtOf(double x) {
    return __builtin_sqrt(x);  // correctly rounded by IEEE in every build
}

// One coordinate of the CSS Bezier with ends 0 and 1 and controls a, b.
double bezier(double a, double b, double s) {
    // Power-basis coefficients of the cubic. For a = 0.42 and b = 0.58, c is 1.26, bb is -0.78 and
    // aa is 0.52; they sum to 1, which is the value at s = 1.
    const double c = 3.0 * a;
    const double bb = 3.0 * (b - a) - c;
    const double aa = 1.0 - c - bb;
    return ((aa * s + bb) * s + c) * s;
}

// y at x = t. x rises strictly over [0, 1] when x1, x2 are in [0, 1], so
// bisection finds its parameter; 52 halvings leave x within 1e-15.
double bezierAt(double x1, double y1, double x2, double y2, double t) {
    double lo = 0, hi = 1;
    // The same polynomial serves both axes: x is searched, then y is evaluated at the parameter
    // found. Bisection divides by no slope, so a curve whose x is momentarily flat, as with x1 = 0
    // at the start, needs no special case.
    for (int k = 0; k < 52; k++) {
        const double mid = 0.5 * (lo + hi);
        if (bezier(x1, x2, mid) < t)
            lo = mid;
        else
            hi = mid;
    }
    return bezier(y1, y2, 0.5 * (lo + hi));
}

// Needs n of at least 1, since the product starts at x. Plain repeated multiplication keeps the
// rounding the same in each build.
double power(double x, int n) {
    double r = x;
    for (int k = 1; k < n; k++)
        r *= x;
    return r;
}

double bounceOut(double t) {
    // Four parabolas of one steepness, with low points at 0, 0.75, 0.9375 and 0.984375. n1 is d1
    // squared, so the first arc reaches 1 at t = 1/d1. For t = 0.5 the second arc applies: t
    // becomes about -0.04545 and the result is 0.765625.
    const double n1 = 7.5625, d1 = 2.75;
    if (t < 1 / d1)
        return n1 * t * t;
    if (t < 2 / d1) {
        t -= 1.5 / d1;
        return n1 * t * t + 0.75;
    }
    if (t < 2.5 / d1) {
        t -= 2.25 / d1;
        return n1 * t * t + 0.9375;
    }
    t -= 2.625 / d1;
    return n1 * t * t + 0.984375;
}

// The Penner in-form of a family on [0, 1]; out and in-out are built from it
// except where the usual formulas differ (expo, back and elastic in-out).
double pennerIn(Family f, double t) {
    switch (f) {
    case kQuad: return power(t, 2);
    case kCubic: return power(t, 3);
    case kQuart: return power(t, 4);
    case kQuint: return power(t, 5);
    case kSine: return 1.0 - easeCos(t * 3.14159265358979323846 / 2);
    // The formula alone gives 2^-10, about 0.00098, at t = 0, hence the separate zero.
    case kExpo: return t == 0 ? 0.0 : easeExp2(10.0 * t - 10.0);
    case kCirc: return 1.0 - sqrtOf(1.0 - t * t);
    case kBack: {
        const double c1 = 1.70158, c3 = c1 + 1;
        // Negative while t is below c1/c3, about 0.63, with a lowest value near -0.1 around t =
        // 0.42. easePicture clamps that stretch to position 0.
        return c3 * t * t * t - c1 * t * t;
    }
    case kElastic: {
        const double c4 = 2 * 3.14159265358979323846 / 3;
        return t == 0 ? 0.0 : t == 1 ? 1.0 : -easeExp2(10.0 * t - 10.0) * easeSin((t * 10.0 - 10.75) * c4);
    }
    case kBounce: return 1.0 - bounceOut(1.0 - t);
    default: return t;
    }
}

// Families without a case of their own mirror the in-form as 1 - in(1 - t). Quad at t = 0.25 gives
// 1 - 0.5625 = 0.4375.
double pennerOut(Family f, double t) {
    switch (f) {
    case kSine: return easeSin(t * 3.14159265358979323846 / 2);
    case kExpo: return t == 1 ? 1.0 : 1.0 - easeExp2(-10.0 * t);
    case kCirc: return sqrtOf(1.0 - (t - 1.0) * (t - 1.0));
    case kBack: {
        const double c1 = 1.70158, c3 = c1 + 1;
        // t - 1 is negative here, so the cube pulls down while the square lifts. At t = 0.5 that
        // is 1 - 0.3377 + 0.4254, about 1.088, already past 1.
        return 1.0 + c3 * power(t - 1.0, 3) + c1 * power(t - 1.0, 2);
    }
    case kElastic: {
        const double c4 = 2 * 3.14159265358979323846 / 3;
        return t == 0 ? 0.0 : t == 1 ? 1.0 : easeExp2(-10.0 * t) * easeSin((t * 10.0 - 0.75) * c4) + 1.0;
    }
    case kBounce: return bounceOut(t);
    default: return 1.0 - pennerIn(f, 1.0 - t);
    }
}

double pennerInOut(Family f, double t) {
    switch (f) {
    case kSine: return -(easeCos(3.14159265358979323846 * t) - 1.0) / 2;
    case kExpo:
        return t == 0 ? 0.0 : t == 1 ? 1.0 : t < 0.5 ? easeExp2(20.0 * t - 10.0) / 2
                                                     : (2.0 - easeExp2(-20.0 * t + 10.0)) / 2;
    case kBack: {
        // A larger constant than back-in uses, because each half is drawn at half height: with
        // 1.70158 the dip would shrink from about 0.1 to 0.05.
        const double c2 = 1.70158 * 1.525;
        return t < 0.5 ? (power(2.0 * t, 2) * ((c2 + 1) * 2.0 * t - c2)) / 2
                       : (power(2.0 * t - 2.0, 2) * ((c2 + 1) * (t * 2.0 - 2.0) + c2) + 2.0) / 2;
    }
    case kElastic: {
        const double c5 = 2 * 3.14159265358979323846 / 4.5;
        if (t == 0 || t == 1)
            return t;
        // The phase makes the halves meet. At t = 0.5 the sine's argument is -1.125 c5, or -pi/2,
        // so the sine is -1 and both branches come to 0.5.
        return t < 0.5 ? -(easeExp2(20.0 * t - 10.0) * easeSin((20.0 * t - 11.125) * c5)) / 2
                       : (easeExp2(-20.0 * t + 10.0) * easeSin((20.0 * t - 11.125) * c5)) / 2 + 1.0;
    }
    case kBounce:
        return t < 0.5 ? (1.0 - bounceOut(1.0 - 2.0 * t)) / 2 : (1.0 + bounceOut(2.0 * t - 1.0)) / 2;
    default:
        // The in-form on the first half and the out-form on the second:
        // 2^(k-1) t^k, then 1 - (2 - 2t)^k / 2 for the powers; circ alike.
        return t < 0.5 ? pennerIn(f, 2.0 * t) / 2 : (1.0 + pennerOut(f, 2.0 * t - 1.0)) / 2;
    }
}

// The steps at the exact progress num / den.
double stepsAt(const EaseCurve& c, int64_t num, int64_t den) {
    // Widening to 64 bits comes first because num * n can reach about 2.9e17. With steps(4) and
    // progress 3/8, 12 / 8 floors to 1 and gives 0.25; with jumpStart the inexact division raises
    // k to 2 and gives 0.5. Progress 4/8 divides exactly, so k stays 2 in both forms.
    const int64_t n = c.steps;
    int64_t k = num * n / den;  // floor: both are non-negative
    if (c.jumpStart && k * den != num * n)
        k++;
    if (k > n)
        k = n;
    return static_cast<double>(k) / static_cast<double>(n);
}

// The nearest integer, halves away from zero, of x in [0, 2^31).
int roundHalfAway(double x) {
    int r = static_cast<int>(x);
    // The fraction is compared instead of adding 0.5 before the cast: for the double just below
    // 0.5 that sum would round up to 1 and give the wrong integer.
    if (x - r >= 0.5)
        r++;
    return r;
}

double clamp01(double v) {
    // A NaN fails both comparisons and would come back unchanged, which is why easeProgress turns
    // it away beforehand.
    return v < 0 ? 0.0 : v > 1 ? 1.0 : v;
}

// Levenshtein distance, for the suggestion of a near name.
int distance(const std::string& a, const std::string& b) {
    std::string::size_type n = b.size();
    std::basic_string<int> row(n + 1, 0);
    for (std::string::size_type j = 0; j <= n; j++)
        row[j] = static_cast<int>(j);
    for (std::string::size_type i = 1; i <= a.size(); i++) {
        // A single row of the distance table is reused. up saves the old cell before it is
        // overwritten, and becomes diag, the cell above and to the left, for the next column.
        // "qaud" against "quad" costs 2, since a swap counts as two changes.
        int diag = row[0];
        row[0] = static_cast<int>(i);
        for (std::string::size_type j = 1; j <= n; j++) {
            const int up = row[j];
            const int change = a[i - 1] == b[j - 1] ? diag : diag + 1;
            row[j] = std::min(change, std::min(up, row[j - 1]) + 1);
            diag = up;
        }
    }
    return row[n];
}

std::string suggestion(const std::string& name) {
    // A family name alone: its three forms.
    std::string forms;
    // A bare "quad" matches the start of three rows, each with '-' next, and all three are
    // offered. The character after the prefix is read only once strncmp has matched, so the index
    // stays within the name or on its terminator.
    int found = 0;
    for (const Entry& e : kTable)
        if (e.family >= kQuad && strncmp(e.name, name.c_str(), name.size()) == 0 &&
            e.name[name.size()] == '-' && found < 3)
            forms += std::string(found++ == 0 ? "" : found == 3 ? " or " : ", ") + "\"" + e.name + "\"";
    if (found == 3)
        return "; did you mean " + forms + "?";
    int best = -1, bestDist = 0;
    for (int k = 0; k < kCount; k++) {
        const int d = distance(name, kTable[k].name);
        // The strict comparison keeps the earliest row on a tie.
        if (best < 0 || d < bestDist) {
            best = k;
            bestDist = d;
        }
    }
    // Short names may be off by 2 edits, longer ones by a third of their length: "qaud-in" has 7
    // characters, a limit of 2 and a distance of 2, so quad-in is suggested.
    const int limit = name.size() < 6 ? 2 : static_cast<int>(name.size()) / 3;
    if (best >= 0 && bestDist <= limit)
        return std::string("; did you mean \"") + kTable[best].name + "\"?";
    return "; see the list of curves";
}

// Strips spaces and tabs; a newline stays in the text and ends up as an escaped byte in the error
// message.
std::string trim(const std::string& s) {
    std::string::size_type a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        a++;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        b--;
    return s.substr(a, b - a);
}

// A CSS number: an optional sign, digits with an optional point and
// exponent; no locale, no infinities.
bool parseNumber(const std::string& s, double* v) {
    const char* p = s.c_str();
    const char* end = p + s.size();
    if (p < end && *p == '+')
        p++;
    // std::from_chars takes no leading plus sign but does accept words such as inf and nan. Hence
    // the plus is skipped above, and a digit or point is demanded at the start or after the minus.
    if (p == end || !((*p >= '0' && *p <= '9') || *p == '.' || *p == '-'))
        return false;
    const char* q = p + (*p == '-');
    if (q == end || !((*q >= '0' && *q <= '9') || *q == '.'))
        return false;
    const std::from_chars_result r = std::from_chars(p, end, *v, std::chars_format::general);
    // The whole text must be consumed, so "0.5x" fails. The subtraction gives 0 for finite values
    // and NaN for an infinity or a NaN, which rejects those.
    return r.ec == std::errc() && r.ptr == end && *v - *v == 0;
}

// User text in a message, quoted, with control bytes escaped so that the
// message stays one line.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    // Iterating as unsigned char keeps bytes above 0x7f positive, so they pass the control test
    // and UTF-8 text is copied unchanged. A tab becomes \x09.
    for (unsigned char ch : s) {
        if (ch < 0x20 || ch == 0x7f) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[ch >> 4];
            out += hex[ch & 15];
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out + "\"";
}

// Returns false so that a caller can report and leave in one statement; error may be null.
bool fail(std::string* error, const std::string& what) {
    if (error)
        *error = what;
    return false;
}

std::string numberText(double v) {
    char buf[32];
    // This overload writes the shortest text that reads back as the same double, at most 24
    // characters, so the buffer suffices and easeText loses no precision.
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

bool easeParse(const char* text, EaseCurve* curve, std::string* error) {
    std::string s = trim(text ? text : "");
    if (s.empty())
        return fail(error, "easing: no curve given; see the list of curves");
    // Lowers ASCII letters across the whole text, so arguments such as START or 1E-3 are covered
    // too, and messages show the lowered form.
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    const std::string::size_type open = s.find('(');
    const std::string name = trim(s.substr(0, open));
    std::vector<std::string> args;
    if (open != std::string::npos) {
        if (s.back() != ')')
            return fail(error, "easing: " + quoted(s) + " lacks its closing parenthesis");
        // The text starts with no '(' at its last place, since that character is ')', so the
        // length here cannot go below zero.
        const std::string inner = s.substr(open + 1, s.size() - open - 2);
        std::string::size_type at = 0;
        for (;;) {
            const std::string::size_type comma = inner.find(',', at);
            // With no further comma the count is a huge number, which substr cuts to the rest of
            // the text. "steps()" therefore yields one empty argument, while plain "steps" yields
            // none, and the two get different messages.
            args.push_back(trim(inner.substr(at, comma - at)));
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
    }
    int entry = -1;
    for (int k = 0; k < kCount; k++)
        if (name == kTable[k].name)
            entry = k;
    if (entry < 0)
        return fail(error, "easing: unknown curve " + quoted(name) + suggestion(name));

    // Filled locally and copied out at the end, so a failed parse leaves the caller's curve as it
    // was.
    EaseCurve c;
    c.entry = entry;
    const Entry& e = kTable[entry];
    if (entry == kCubicBezierEntry) {
        if (args.size() != 4)
            return fail(error, "easing: cubic-bezier takes four numbers, cubic-bezier(x1,y1,x2,y2)");
        double v[4];
        static const char* const names[] = {"x1", "y1", "x2", "y2"};
        for (int k = 0; k < 4; k++) {
            if (!parseNumber(args[k], &v[k]))
                return fail(error, std::string("easing: cubic-bezier: ") + names[k] + " " +
                                       quoted(args[k]) + " is not a number");
            // bezierAt's search needs x to rise with the parameter, which holds for x1 and x2 in
            // this range. y1 and y2 are free, and overshoot is clamped when positions are made.
            if ((k == 0 || k == 2) && !(v[k] >= 0 && v[k] <= 1))
                return fail(error, std::string("easing: cubic-bezier: ") + names[k] + " is " +
                                       args[k] + "; it must lie in [0, 1]");
        }
        c.x1 = v[0];
        c.y1 = v[1];
        c.x2 = v[2];
        c.y2 = v[3];
    } else if (entry == kStepsEntry) {
        if (args.empty() || args.size() > 2)
            return fail(error, "easing: steps takes a count and an optional position, "
                               "steps(n) or steps(n, start|end)");
        const std::string& n = args[0];
        long long count = 0;
        // Ten digits at most keep count below 10^10, so it cannot overflow before the range test
        // below. Signs, points and spaces inside the number are refused.
        bool digits = !n.empty() && n.size() <= 10;
        for (char ch : n) {
            digits = digits && ch >= '0' && ch <= '9';
            if (digits)
                count = count * 10 + (ch - '0');
        }
        if (!digits || count < 1 || count > 2147483647)
            return fail(error, "easing: steps: the count must be a whole number from 1 to "
                               "2147483647, not " + quoted(n));
        c.steps = static_cast<int>(count);
        if (args.size() == 2) {
            if (args[1] == "start" || args[1] == "jump-start")
                c.jumpStart = true;
            else if (args[1] != "end" && args[1] != "jump-end")
                return fail(error, "easing: steps: the position must be start or end, not " +
                                       quoted(args[1]));
        }
    } else {
        // Tests for the parenthesis itself, so "quad-in()" is refused as well.
        if (open != std::string::npos)
            return fail(error, "easing: " + quoted(name) + " takes no numbers");
        c.x1 = e.x1;
        c.y1 = e.y1;
        c.x2 = e.x2;
        c.y2 = e.y2;
    }
    *curve = c;
    return true;
}

// Gives text that easeParse accepts again. A keyword such as ease keeps its name instead of
// turning into numbers, and steps omits the default end position.
std::string easeText(const EaseCurve& c) {
    if (c.entry == kCubicBezierEntry)
        return "cubic-bezier(" + numberText(c.x1) + "," + numberText(c.y1) + "," +
               numberText(c.x2) + "," + numberText(c.y2) + ")";
    if (c.entry == kStepsEntry)
        return "steps(" + std::to_string(c.steps) + (c.jumpStart ? ",start)" : ")");
    return kTable[c.entry].name;
}

bool easeIsLinear(const EaseCurve& c) {
    return c.entry == 0;
}

double easeValue(const EaseCurve& c, double t) {
    // Written as a negation so that a NaN also returns 0. The early returns make both ends exact
    // whatever the formulas round to.
    if (!(t > 0))
        return 0.0;
    if (t >= 1)
        return 1.0;
    const Entry& e = kTable[c.entry];
    switch (e.family) {
    case kLinear: return t;
    case kBezier: return bezierAt(c.x1, c.y1, c.x2, c.y2, t);
    case kSteps: {
        // This product is rounded, so a t that was itself a quotient may land on the wrong side of
        // a jump; easePicture uses stepsAt instead. With steps(4, start) and t = 0.3, x is 1.2, k
        // goes from 1 to 2 and the value is 0.5.
        const double x = t * c.steps;
        double k = static_cast<double>(static_cast<int64_t>(x));
        if (c.jumpStart && k < x)
            k += 1;
        return std::min(k, static_cast<double>(c.steps)) / c.steps;
    }
    default: break;
    }
    return e.mode == kIn ? pennerIn(e.family, t) : e.mode == kOut ? pennerOut(e.family, t)
                                                                  : pennerInOut(e.family, t);
}

bool easePicture(const EaseCurve& c, int n, int i, EasePosition* out) {
    if (n < 1 || n > kEaseMaxPictures || i < 0 || i >= n)
        return false;
    // Must come before the divisions by n - 1, which is zero for a single picture.
    if (n == 1) {
        *out = {0, 1};
        return true;
    }
    if (easeIsLinear(c)) {
        *out = {i, n};
        return true;
    }
    // Sixteen positions per picture interval let a curve place pictures between the linear ones.
    // For n = 5, m is 65; quad-in at i = 2 gives 0.25 * 64, position 16 of 65. At the largest n, m
    // is 2147483633, which still fits an int.
    const int m = 16 * (n - 1) + 1;
    double v;
    if (i == 0)
        v = 0;
    else if (i == n - 1)
        v = 1;
    else if (kTable[c.entry].family == kSteps)
        v = stepsAt(c, i, n - 1);  // the exact progress, not its rounded quotient
    else
        v = easeValue(c, static_cast<double>(i) / static_cast<double>(n - 1));
    *out = {roundHalfAway(clamp01(v) * (m - 1)), m};
    return true;
}

bool easeProgress(double p, int n, EasePosition* out) {
    // p != p holds for a NaN alone; infinities pass and are clamped to an end.
    if (p != p || n < 1 || n > kEaseMaxPictures)
        return false;
    // With n = 5 and p = 0.3, 0.3 * 64 = 19.2 gives position 19 of 65. With n = 1, m is 1 and the
    // position is 0 for any p.
    const int m = 16 * (n - 1) + 1;
    *out = {roundHalfAway(clamp01(p) * (m - 1)), m};
    return true;
}

int easeCount() {
    return kCount;
}

const char* easeSyntax(int entry) {
    // An index outside the table yields null, not an empty string.
    return entry >= 0 && entry < kCount ? kTable[entry].syntax : nullptr;
}

const char* easeHelp(int entry) {
    return entry >= 0 && entry < kCount ? kTable[entry].help : nullptr;
}

std::string easeList() {
    std::string out;
    for (const Entry& e : kTable) {
        std::string line = "  " + std::string(e.syntax);
        // Pads the syntax to column 28, and a longer one by a single space, so the help text never
        // touches it.
        line.resize(line.size() < 28 ? 28 : line.size() + 1, ' ');
        out += line + e.help + "\n";
    }
    out += "Values below 0 or above 1 (back, elastic, a cubic-bezier with y outside [0, 1]) "
           "are clamped to [0, 1].\n";
    return out;
}
