// Easing curves for transitions: a table of named curves, the parser from
// text, and the rule that turns a curve into plug-in positions.
//
// The plug-ins take an integer position of a length, so a curve is given
// without touching them: picture i of a transition of n pictures is the
// render at position round(e(i / (n - 1)) * (m - 1)) of length
// m = 16 (n - 1) + 1 (n = 1: position 0 of 1). "round" is to the nearest
// integer, halves away from zero; e is clamped to [0, 1] first, so curves
// that overshoot (back, elastic, a cubic-bezier with y outside [0, 1]) hold
// at the ends instead. The linear curve is not remapped: picture i of n is
// position i of n.
//
// Every curve gives exactly 0 at 0 and exactly 1 at 1 (steps(n, start) too:
// its first jump comes right after the start). steps() takes the exact
// progress i / (n - 1), so a jump lands on its picture. The values use only
// IEEE double additions, multiplications, divisions and square roots (no
// library sin, cos, exp or pow), so an i386 build with SSE2 arithmetic and
// an x86-64 build give the same bits for every (curve, n, i). The module
// turns off fused multiply-adds itself; it refuses -ffast-math and x87
// arithmetic (i386 needs -msse2 -mfpmath=sse).
#ifndef FX_EASE_EASE_H
#define FX_EASE_EASE_H

#include <string>

// A parsed curve: an entry of the table and, for the forms that take them,
// its numbers.
struct EaseCurve {
    int entry = 0;                            // index in the table; 0 is linear
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;    // cubic-bezier control points
    int steps = 1;                            // steps(n)
    bool jumpStart = false;                   // steps(n, start)
};

// A render position of a length, as the plug-ins take them.
struct EasePosition {
    int position;
    int length;
};

// The longest transition the position rule takes: m = 16 (n - 1) + 1 must
// fit an int.
constexpr int kEaseMaxPictures = 134217728;

// Parses "quad-in", "ease", "cubic-bezier(0.42, 0, 0.58, 1)", "steps(4)",
// "steps(4, start)" and the like. On failure returns false and sets *error
// (when given) to one line saying what is wrong.
bool easeParse(const char* text, EaseCurve* curve, std::string* error);
// The curve in the parser's own syntax.
std::string easeText(const EaseCurve& curve);
bool easeIsLinear(const EaseCurve& curve);

// e(t). t is clamped to [0, 1]; e(0) = 0 and e(1) = 1 exactly. The value
// itself is not clamped (back and elastic overshoot).
double easeValue(const EaseCurve& curve, double t);

// Picture i (0 <= i < n) of a transition of n pictures, by the rule above.
// False when n is outside [1, kEaseMaxPictures] or i outside [0, n).
bool easePicture(const EaseCurve& curve, int n, int i, EasePosition* out);
// For editors that animate a progress p in [0, 1] themselves: position
// round(p (m - 1)) of m, m from n as above. p is clamped to [0, 1]; false
// for a NaN p or n outside [1, kEaseMaxPictures].
bool easeProgress(double p, int n, EasePosition* out);

// The table, for --help and metadata: names in order, with one line of
// help each. Parameterised entries give their syntax as the name
// ("cubic-bezier(x1,y1,x2,y2)").
int easeCount();
const char* easeSyntax(int entry);
const char* easeHelp(int entry);
// The whole list, one "  syntax  help" line per curve, and a closing line
// on clamping.
std::string easeList();

#endif
