// The easing curves: their values, the position rule, the parser, and the
// same bits from the 32-bit and the native build.
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ease/ease.h"

std::string easeDumpAll();
std::vector<std::string> easeDumpCurves();

namespace {

// Uses EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
// function that returns one. After a failed parse the caller still gets a curve, and the parser's
// message is already in the test output.
EaseCurve curve(const char* text) {
    EaseCurve c;
    std::string error;
    EXPECT_TRUE(easeParse(text, &c, &error)) << text << ": " << error;
    return c;
}

std::vector<std::string> allCurves() {
    return easeDumpCurves();
}

// Works on the text of the curve, not on its values. The two Bezier forms must match character for
// character, so they have to be written as the dump list writes them. A listed curve that runs
// backwards and is not caught here would fail the monotonic test.
bool overshoots(const std::string& s) {
    return s.find("back") != std::string::npos || s.find("elastic") != std::string::npos ||
           s == "cubic-bezier(0.68,-0.55,0.265,1.55)" || s == "cubic-bezier(0.1,0.7,1,0.1)";
}

// Bounce stays within [0, 1] but falls back between its bounces, so it is ruled out here and not
// in overshoots().
bool monotonic(const std::string& s) {
    return !overshoots(s) && s.find("bounce") == std::string::npos;
}

// Compared with EXPECT_EQ, without any tolerance. The plain formulas do not all give this: 2^(10x
// - 10) is 2^-10 at 0, not 0, so the ends need a rule of their own. Progress outside [0, 1] takes
// the value of the nearer end.
TEST(EaseValues, EndpointsAreExact) {
    for (const std::string& s : allCurves()) {
        const EaseCurve c = curve(s.c_str());
        EXPECT_EQ(easeValue(c, 0.0), 0.0) << s;
        EXPECT_EQ(easeValue(c, 1.0), 1.0) << s;
        EXPECT_EQ(easeValue(c, -0.5), 0.0) << s;
        EXPECT_EQ(easeValue(c, 2.0), 1.0) << s;
    }
}

// The curves' own sin, cos and 2^x against the library's, through the usual
// formulas, over a grid that takes elastic's arguments round several turns.
TEST(EaseValues, PennerFormulas) {
    // c3 is c1 + 1 so that back-in, c3 x^3 - c1 x^2, comes to exactly 1 at x = 1 on paper. c4 and
    // c5 set the length of elastic's waves: 10x times c4 makes one full turn every 0.3 of
    // progress.
    const double pi = M_PI, c1 = 1.70158, c2 = c1 * 1.525, c3 = c1 + 1, c4 = 2 * pi / 3,
                 c5 = 2 * pi / 4.5;
    // Four parabolas of the same width, which meet at height 1. Since 2.75 squared is 7.5625, the
    // first reaches 1 at x = 1/d1, and the added constants lift the others to 1 at their joints.
    // At x = 0.5, x times d1 is 1.375, so the second applies: its offset is 0.125/d1, which gives
    // 0.015625 + 0.75 = 0.765625, the value checked by hand below.
    auto bounceOut = [](double x) {
        const double n1 = 7.5625, d1 = 2.75;
        if (x < 1 / d1)
            return n1 * x * x;
        if (x < 2 / d1)
            return n1 * (x - 1.5 / d1) * (x - 1.5 / d1) + 0.75;
        if (x < 2.5 / d1)
            return n1 * (x - 2.25 / d1) * (x - 2.25 / d1) + 0.9375;
        return n1 * (x - 2.625 / d1) * (x - 2.625 / d1) + 0.984375;
    };
    // Each name goes through the parser, so the row also checks that the name selects the right
    // curve. The lambdas that need the constants or bounceOut capture them by value.
    const std::vector<std::pair<const char*, std::function<double(double)>>> cases = {
        {"quad-in", [](double x) { return x * x; }},
        {"quad-out", [](double x) { return 1 - (1 - x) * (1 - x); }},
        {"quad-in-out", [](double x) { return x < 0.5 ? 2 * x * x : 1 - pow(-2 * x + 2, 2) / 2; }},
        {"cubic-in", [](double x) { return x * x * x; }},
        {"cubic-out", [](double x) { return 1 - pow(1 - x, 3); }},
        {"cubic-in-out", [](double x) { return x < 0.5 ? 4 * x * x * x : 1 - pow(-2 * x + 2, 3) / 2; }},
        {"quart-in", [](double x) { return pow(x, 4); }},
        {"quart-out", [](double x) { return 1 - pow(1 - x, 4); }},
        {"quart-in-out", [](double x) { return x < 0.5 ? 8 * pow(x, 4) : 1 - pow(-2 * x + 2, 4) / 2; }},
        {"quint-in", [](double x) { return pow(x, 5); }},
        {"quint-out", [](double x) { return 1 - pow(1 - x, 5); }},
        {"quint-in-out", [](double x) { return x < 0.5 ? 16 * pow(x, 5) : 1 - pow(-2 * x + 2, 5) / 2; }},
        {"sine-in", [=](double x) { return 1 - cos(x * pi / 2); }},
        {"sine-out", [=](double x) { return sin(x * pi / 2); }},
        {"sine-in-out", [=](double x) { return -(cos(pi * x) - 1) / 2; }},
        {"expo-in", [](double x) { return x == 0 ? 0 : pow(2, 10 * x - 10); }},
        {"expo-out", [](double x) { return x == 1 ? 1 : 1 - pow(2, -10 * x); }},
        {"expo-in-out", [](double x) {
             // The ends are picked out first because the formula misses them: at 0 it gives 2^-10
             // / 2.
             return x == 0 ? 0 : x == 1 ? 1 : x < 0.5 ? pow(2, 20 * x - 10) / 2
                                                      : (2 - pow(2, -20 * x + 10)) / 2; }},
        {"circ-in", [](double x) { return 1 - sqrt(1 - x * x); }},
        {"circ-out", [](double x) { return sqrt(1 - (x - 1) * (x - 1)); }},
        {"circ-in-out", [](double x) {
             return x < 0.5 ? (1 - sqrt(1 - 4 * x * x)) / 2 : (sqrt(1 - pow(-2 * x + 2, 2)) + 1) / 2; }},
        {"back-in", [=](double x) { return c3 * x * x * x - c1 * x * x; }},
        {"back-out", [=](double x) { return 1 + c3 * pow(x - 1, 3) + c1 * pow(x - 1, 2); }},
        {"back-in-out", [=](double x) {
             // Both halves give 0.5 at the middle: with 2x = 1 the first is ((c2 + 1) - c2) / 2,
             // and in the second the square is 0, which leaves 2 / 2 = 1 only at x = 1 and 0.5
             // where 2x - 2 = -1.
             return x < 0.5 ? (pow(2 * x, 2) * ((c2 + 1) * 2 * x - c2)) / 2
                            : (pow(2 * x - 2, 2) * ((c2 + 1) * (x * 2 - 2) + c2) + 2) / 2; }},
        {"elastic-in", [=](double x) {
             // The shift of 10.75 puts the sine at -0.75 c4, a quarter turn back, when x is 1. It
             // is -1 there, and the leading minus makes the value 1. At 0 the formula leaves a
             // small remainder, hence the test for it.
             return x == 0 ? 0 : x == 1 ? 1 : -pow(2, 10 * x - 10) * sin((x * 10 - 10.75) * c4); }},
        {"elastic-out", [=](double x) {
             return x == 0 ? 0 : x == 1 ? 1 : pow(2, -10 * x) * sin((x * 10 - 0.75) * c4) + 1; }},
        {"elastic-in-out", [=](double x) {
             // At x = 0.5 the sine's argument is -1.125 c5, again a quarter turn back, so the
             // first half ends at 1/2 and the second starts at -1/2 + 1.
             return x == 0 ? 0 : x == 1 ? 1 : x < 0.5
                 ? -(pow(2, 20 * x - 10) * sin((20 * x - 11.125) * c5)) / 2
                 : (pow(2, -20 * x + 10) * sin((20 * x - 11.125) * c5)) / 2 + 1; }},
        {"bounce-in", [=](double x) { return 1 - bounceOut(1 - x); }},
        {"bounce-out", bounceOut},
        {"bounce-in-out", [=](double x) {
             return x < 0.5 ? (1 - bounceOut(1 - 2 * x)) / 2 : (1 + bounceOut(2 * x - 1)) / 2; }},
    };
    for (const auto& [name, f] : cases) {
        const EaseCurve c = curve(name);
        for (int k = 0; k <= 1000; k++) {
            const double t = k / 1000.0;
            // 1e-14 is about 45 times the spacing of doubles just above 1. That leaves room for
            // different rounding in the library functions but not for a coarser approximation.
            EXPECT_NEAR(easeValue(c, t), f(t), 1e-14) << name << " at " << t;
        }
    }
    // A few values by hand, in case the formulas above share a slip.
    EXPECT_DOUBLE_EQ(easeValue(curve("quad-in"), 0.5), 0.25);
    // The arithmetic is short enough to redo: 4 times (1/4)^3 is 1/16. EXPECT_DOUBLE_EQ accepts a
    // difference of up to 4 units in the last place.
    EXPECT_DOUBLE_EQ(easeValue(curve("cubic-in-out"), 0.25), 0.0625);
    EXPECT_DOUBLE_EQ(easeValue(curve("quint-out"), 0.5), 1 - 1.0 / 32);
    EXPECT_DOUBLE_EQ(easeValue(curve("expo-in"), 0.5), 1.0 / 32);
    EXPECT_DOUBLE_EQ(easeValue(curve("sine-out"), 1.0 / 3), 0.5);
    EXPECT_DOUBLE_EQ(easeValue(curve("sine-in-out"), 0.5), 0.5);
    EXPECT_DOUBLE_EQ(easeValue(curve("circ-out"), 0.5), sqrt(0.75));
    EXPECT_DOUBLE_EQ(easeValue(curve("bounce-out"), 0.5), 0.765625);
    EXPECT_DOUBLE_EQ(easeValue(curve("back-in"), 0.5), 2.70158 / 8 - 1.70158 / 4);
}

// CSS's keywords and Bezier forms at reference points (an exact rational
// bisection), including an overshooting form and (1,0,0,1), whose x stands
// still at the middle: there x within 1e-16 leaves y only within some 1e-6,
// so that point is checked apart.
TEST(EaseValues, CubicBezierReferencePoints) {
    const double ts[] = {0.10, 0.25, 0.50, 0.75, 0.90};
    // One value for each entry of ts, in the same order; NAN marks a point to leave out. The last
    // row repeats the numbers of "ease" because that keyword stands for the same four control
    // values.
    const std::vector<std::pair<const char*, std::vector<double>>> cases = {
        {"ease", {0.094796305716, 0.408510591355, 0.802403387585, 0.960458978349, 0.994316477485}},
        {"ease-in", {0.017026609652, 0.093464650719, 0.315356812573, 0.621861869175, 0.839427845762}},
        {"ease-out", {0.160572154238, 0.378138130825, 0.684643187427, 0.906535349281, 0.982973390348}},
        {"ease-in-out", {0.019722453548, 0.129161931047, 0.500000000000, 0.870838068953, 0.980277546452}},
        {"cubic-bezier(0.68,-0.55,0.265,1.55)",
         {-0.066291477334, -0.082807108828, 0.606679897224, 1.089165774813, 1.062373195166}},
        {"cubic-bezier(1,0,0,1)", {0.003761674958, 0.029724605512, NAN, 0.970275394488, 0.996238325042}},
        {"cubic-bezier(0.25,0.1,0.25,1)", {0.094796305716, 0.408510591355, 0.802403387585,
                                           0.960458978349, 0.994316477485}},
    };
    // NaN is the one value that does not equal itself, so the comparison below skips exactly the
    // points marked NAN.
    for (const auto& [name, want] : cases)
        for (int k = 0; k < 5; k++)
            if (want[k] == want[k]) {
                EXPECT_NEAR(easeValue(curve(name), ts[k]), want[k], 1e-7) << name << " at " << ts[k];
            }
    EXPECT_NEAR(easeValue(curve("cubic-bezier(1,0,0,1)"), 0.5), 0.5, 1e-5);
    // (0,0,1,1) and (a,a,b,b) are the identity.
    for (const char* s : {"cubic-bezier(0,0,1,1)", "cubic-bezier(0.3,0.3,0.8,0.8)"})
        for (int k = 0; k <= 100; k++)
            EXPECT_NEAR(easeValue(curve(s), k / 100.0), k / 100.0, 1e-7) << s;
}

// Checks the curve twice: first its values on a fine grid, then the picture positions made from
// them, since rounding or the separate handling of steps() could break the order even when the
// values keep it. Equal neighbours are allowed, as steps() stands still between jumps.
TEST(EaseValues, MonotonicWhereTheCurveIs) {
    for (const std::string& s : allCurves()) {
        if (!monotonic(s))
            continue;
        const EaseCurve c = curve(s.c_str());
        double last = 0;
        for (int k = 0; k <= 20000; k++) {
            const double v = easeValue(c, k / 20000.0);
            ASSERT_GE(v, last) << s << " at " << k / 20000.0;
            last = v;
        }
        // These lengths run from the smallest that has two ends to one where neighbouring pictures
        // lie close together on the curve.
        for (int n : {2, 3, 10, 97, 600}) {
            int lastPos = 0;
            for (int i = 0; i < n; i++) {
                EasePosition p;
                ASSERT_TRUE(easePicture(c, n, i, &p));
                ASSERT_GE(p.position, lastPos) << s << " " << i << " of " << n;
                lastPos = p.position;
            }
        }
    }
}

// Linear keeps the picture number and the length as they are. The other curves are moved to a
// scale sixteen times finer, which TheRule checks.
TEST(EasePositions, LinearIsNotRemapped) {
    const EaseCurve c = curve("linear");
    for (int n = 1; n <= 64; n++)
        for (int i = 0; i < n; i++) {
            EasePosition p;
            ASSERT_TRUE(easePicture(c, n, i, &p));
            EXPECT_EQ(p.position, i);
            EXPECT_EQ(p.length, n);
        }
}

// A clip of n pictures is presented as one of 16(n - 1) + 1 positions, so an eased picture can
// fall between two plain ones. For n = 2 that is 17 positions with the ends at 0 and 16. A single
// picture has no interval to divide and stays at 0 of 1 for every curve.
TEST(EasePositions, TheRule) {
    for (const std::string& s : allCurves()) {
        const EaseCurve c = curve(s.c_str());
        EasePosition p;
        ASSERT_TRUE(easePicture(c, 1, 0, &p));
        EXPECT_EQ(p.position, 0);
        EXPECT_EQ(p.length, 1);
        if (easeIsLinear(c))
            continue;
        ASSERT_TRUE(easePicture(c, 2, 0, &p));
        EXPECT_EQ(p.position, 0) << s;
        EXPECT_EQ(p.length, 17) << s;
        ASSERT_TRUE(easePicture(c, 2, 1, &p));
        EXPECT_EQ(p.position, 16) << s;
        // Every picture within the length, the ends at its ends, the rest
        // at the rounded eased value.
        for (int n : {3, 7, 100, 600}) {
            // The last position is m - 1: for n = 3, m is 33 and the positions run from 0 to 32.
            const int m = 16 * (n - 1) + 1;
            for (int i = 0; i < n; i++) {
                ASSERT_TRUE(easePicture(c, n, i, &p));
                ASSERT_EQ(p.length, m);
                ASSERT_GE(p.position, 0) << s;
                ASSERT_LE(p.position, m - 1) << s;
                // The cast is needed: in whole numbers i / (n - 1) would be 0 for all but the last
                // picture.
                double v = easeValue(c, (double)i / (n - 1));
                // easeValue itself may leave [0, 1] for back and elastic; the limit is applied to
                // the position, so the expected value has to be clamped here before it is scaled.
                v = v < 0 ? 0 : v > 1 ? 1 : v;
                // steps() is left out because its positions come from the exact fraction, while v
                // here comes from a rounded quotient that can fall on the other side of a jump.
                // The Steps test lists its positions instead.
                if (s.find("steps") == std::string::npos) {
                    EXPECT_EQ(p.position, (int)floor(v * (m - 1) + 0.5)) << s << " " << i << "/" << n;
                }
            }
            ASSERT_TRUE(easePicture(c, n, n - 1, &p));
            EXPECT_EQ(p.position, m - 1) << s;
        }
    }
    // A mid picture: quad-in at 1/2 of 3 pictures is 0.25 of 32.
    EasePosition p;
    ASSERT_TRUE(easePicture(curve("quad-in"), 3, 1, &p));
    EXPECT_EQ(p.position, 8);
    EXPECT_EQ(p.length, 33);
}

// Back and elastic leave [0, 1]: the pictures there hold at the ends
// instead of asking the plug-in for a position outside its length.
TEST(EasePositions, OvershootIsClamped) {
    // With 600 pictures m is 9585, fine enough that each of these curves has several pictures
    // outside the range.
    const int n = 600, m = 16 * (n - 1) + 1;
    for (const char* s : {"back-in", "back-out", "back-in-out", "elastic-in", "elastic-out",
                          "elastic-in-out", "cubic-bezier(0.68,-0.55,0.265,1.55)"}) {
        const EaseCurve c = curve(s);
        // atStart and atEnd count the pictures whose value is at or beyond an end and whose
        // position is held there. The first and the last picture always add one each.
        int atStart = 0, atEnd = 0;
        bool below = false, above = false;
        for (int i = 0; i < n; i++) {
            const double v = easeValue(c, (double)i / (n - 1));
            below = below || v < 0;
            above = above || v > 1;
            EasePosition p;
            ASSERT_TRUE(easePicture(c, n, i, &p));
            ASSERT_GE(p.position, 0) << s;
            ASSERT_LE(p.position, m - 1) << s;
            if (v <= 0)
                atStart += p.position == 0;
            if (v >= 1)
                atEnd += p.position == m - 1;
        }
        // One side is enough: back-in only dips below 0 and back-out only rises above 1.
        EXPECT_TRUE(below || above) << s << " was expected to overshoot";
        // The first pass merely counts the held pictures; this one demands it of every picture
        // strictly outside the range. The result of easePicture is not tested again, as the same
        // calls were asserted above.
        for (int i = 0; i < n; i++) {
            const double v = easeValue(c, (double)i / (n - 1));
            EasePosition p;
            easePicture(c, n, i, &p);
            if (v < 0) {
                EXPECT_EQ(p.position, 0) << s << " " << i;
            }
            if (v > 1) {
                EXPECT_EQ(p.position, m - 1) << s << " " << i;
            }
        }
        // More than 2, because the two ends alone already make 2: at least one inner picture must
        // have been held.
        EXPECT_GT(atStart + atEnd, 2) << s;
    }
}

// steps() at the exact progress i / (n - 1): a jump lands on its picture
// even where the quotient would round below it.
TEST(EasePositions, Steps) {
    // want holds one position per picture, so its size must equal n; the loop below indexes it
    // without a check.
    struct Case {
        const char* curve;
        int n;
        std::vector<int> want;
    };
    // The plain form rounds progress times count down, the start form rounds it up. For steps(4)
    // over 9 pictures, picture 1 is at 4/8, so no step yet, and picture 2 is at 8/8, one step: 1/4
    // of 128 is 32. For steps(2,start) over 5, picture 1 is at 2/4 and already counts as one step,
    // 32 of 64, while picture 2 lands exactly on 1 and stays there.
    const Case cases[] = {
        {"steps(4)", 5, {0, 16, 32, 48, 64}},
        {"steps(4)", 9, {0, 0, 32, 32, 64, 64, 96, 96, 128}},
        {"steps(2,start)", 5, {0, 32, 32, 64, 64}},
        {"steps(1)", 4, {0, 0, 0, 48}},
        {"steps(1, start)", 4, {0, 48, 48, 48}},
        {"steps(3)", 4, {0, 16, 32, 48}},
        {"steps(3)", 7, {0, 0, 32, 32, 64, 64, 96}},
        {"steps(5)", 11, {0, 0, 32, 32, 64, 64, 96, 96, 128, 128, 160}},
    };
    for (const Case& k : cases) {
        const EaseCurve c = curve(k.curve);
        for (int i = 0; i < k.n; i++) {
            EasePosition p;
            ASSERT_TRUE(easePicture(c, k.n, i, &p));
            EXPECT_EQ(p.position, k.want[i]) << k.curve << " picture " << i << " of " << k.n;
        }
    }
    // 0.3 times 4 is 1.2, which is one step rounded down and two rounded up. 0.25 times 4 is
    // exactly 1, so even the start form gives a single step.
    EXPECT_EQ(easeValue(curve("steps(4)"), 0.3), 0.25);
    EXPECT_EQ(easeValue(curve("steps(4,start)"), 0.3), 0.5);
    EXPECT_EQ(easeValue(curve("steps(4,start)"), 0.25), 0.25);
}

// Halves round away from zero, and only halves: a value a hair below a
// half rounds down (floor(x + 0.5) would not for 0.49999999999999994).
TEST(EasePositions, ProgressAndRounding) {
    // p is the progress handed in directly, without a curve; position and length are what
    // easeProgress must make of it for n pictures.
    struct Case {
        double p;
        int n, position, length;
    };
    // With n = 2 the progress is multiplied by 16, so 8.5/16 lands on a half and becomes 9, while
    // the next double below 8.5 gives 8. Adding 0.5 to 0.49999999999999994 rounds to 1.0 in a
    // double, which is why that row must be 0. Progress outside [0, 1] holds at the ends: 1.5 over
    // 5 pictures gives 64 of 65. The rows for kEaseMaxPictures have the length 2147483633; one
    // more picture would add 16 and pass the largest int.
    const Case cases[] = {
        {0.0, 2, 0, 17}, {1.0, 2, 16, 17}, {0.5, 2, 8, 17},
        {8.5 / 16, 2, 9, 17}, {7.5 / 16, 2, 8, 17}, {0.5 / 16, 2, 1, 17},
        {0.49999999999999994 / 16, 2, 0, 17}, {nextafter(8.5, 0) / 16, 2, 8, 17},
        {-0.25, 5, 0, 65}, {1.5, 5, 64, 65}, {0.3, 1, 0, 1}, {1.0, 1, 0, 1},
        {0.5, kEaseMaxPictures, 1073741816, 2147483633},
        {1.0, kEaseMaxPictures, 2147483632, 2147483633},
    };
    for (const Case& k : cases) {
        EasePosition p;
        ASSERT_TRUE(easeProgress(k.p, k.n, &p)) << k.p;
        EXPECT_EQ(p.position, k.position) << k.p << " of " << k.n;
        EXPECT_EQ(p.length, k.length) << k.p << " of " << k.n;
    }
    EasePosition p;
    // NaN has no place on the scale and has to be refused, not clamped like other values out of
    // range. The picture count must lie between 1 and kEaseMaxPictures.
    EXPECT_FALSE(easeProgress(NAN, 5, &p));
    EXPECT_FALSE(easeProgress(0.5, 0, &p));
    EXPECT_FALSE(easeProgress(0.5, kEaseMaxPictures + 1, &p));
    const EaseCurve c = curve("ease");
    // easePicture has the same limits on the count, and the picture number must be from 0 to n -
    // 1.
    EXPECT_FALSE(easePicture(c, 0, 0, &p));
    EXPECT_FALSE(easePicture(c, 5, 5, &p));
    EXPECT_FALSE(easePicture(c, 5, -1, &p));
    EXPECT_FALSE(easePicture(c, kEaseMaxPictures + 1, 0, &p));
    // The last picture at the largest length must still land on its exact position, which a 32-bit
    // float could not hold.
    ASSERT_TRUE(easePicture(c, kEaseMaxPictures, kEaseMaxPictures - 1, &p));
    EXPECT_EQ(p.position, 2147483632);
}

// Reading ignores case and spaces around names and numbers. Writing gives one spelling per curve:
// lower case, no spaces, numbers in their short form, "end" dropped because it is the default, and
// jump-start written as start.
TEST(EaseParser, Accepts) {
    struct Case {
        const char* text;
        const char* canonical;
    };
    const Case cases[] = {
        {"linear", "linear"},
        {"  Quad-In ", "quad-in"},
        {"EASE-IN-OUT", "ease-in-out"},
        {"cubic-bezier( .25 , .1 , .25 , 1 )", "cubic-bezier(0.25,0.1,0.25,1)"},
        {"cubic-bezier(0,+1.5,1,-0.5)", "cubic-bezier(0,1.5,1,-0.5)"},
        {"cubic-bezier(1,-2e1,0,3E-1)", "cubic-bezier(1,-20,0,0.3)"},
        {"steps(3)", "steps(3)"},
        {"steps(3,end)", "steps(3)"},
        {"steps(3, start)", "steps(3,start)"},
        {"steps( 12 , jump-start )", "steps(12,start)"},
        {"steps(2147483647)", "steps(2147483647)"},
    };
    for (const Case& k : cases) {
        const EaseCurve c = curve(k.text);
        EXPECT_EQ(easeText(c), k.canonical) << k.text;
        // The canonical text reads back as the same curve.
        const EaseCurve again = curve(easeText(c).c_str());
        // Compared exactly, so the canonical text must keep enough digits to bring back the same
        // numbers.
        for (int i = 0; i <= 10; i++)
            EXPECT_EQ(easeValue(again, i / 10.0), easeValue(c, i / 10.0)) << k.text;
    }
    // The listed texts are already canonical. The name tests in overshoots() depend on that.
    for (const std::string& s : allCurves())
        EXPECT_EQ(easeText(curve(s.c_str())), s);
}

// The whole message is compared, so a change of wording in the parser has to be made here too.
TEST(EaseParser, Refuses) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The C library's strtod reads nan, inf and 0x10 and turns 1e999 into infinity, so relying on
    // it alone would let these through. "steps" without parentheses gets the usage text, while
    // "steps()" is taken as an empty count. Control characters in the quoted text are written as
    // \x0a or \x0d, which keeps the message on one line.
    const Case cases[] = {
        {"", "easing: no curve given; see the list of curves"},
        {"   ", "easing: no curve given; see the list of curves"},
        {"quadin", "easing: unknown curve \"quadin\"; did you mean \"quad-in\"?"},
        {"eas-in-out", "easing: unknown curve \"eas-in-out\"; did you mean \"ease-in-out\"?"},
        {"elastic-inout", "easing: unknown curve \"elastic-inout\"; did you mean \"elastic-in-out\"?"},
        {"bounce", "easing: unknown curve \"bounce\"; did you mean \"bounce-in\", \"bounce-out\" "
                   "or \"bounce-in-out\"?"},
        {"stepz(3)", "easing: unknown curve \"stepz\"; did you mean \"steps\"?"},
        {"wobble", "easing: unknown curve \"wobble\"; see the list of curves"},
        {"cubic-bezier(1.5,0,0.5,1)", "easing: cubic-bezier: x1 is 1.5; it must lie in [0, 1]"},
        {"cubic-bezier(0.5,0,-0.1,1)", "easing: cubic-bezier: x2 is -0.1; it must lie in [0, 1]"},
        {"cubic-bezier(0.1,0.2,0.3)", "easing: cubic-bezier takes four numbers, cubic-bezier(x1,y1,x2,y2)"},
        {"cubic-bezier(0.1,0.2,0.3,0.4,0.5)", "easing: cubic-bezier takes four numbers, cubic-bezier(x1,y1,x2,y2)"},
        {"cubic-bezier", "easing: cubic-bezier takes four numbers, cubic-bezier(x1,y1,x2,y2)"},
        {"cubic-bezier(a,0,1,1)", "easing: cubic-bezier: x1 \"a\" is not a number"},
        {"cubic-bezier(0,0,1,)", "easing: cubic-bezier: y2 \"\" is not a number"},
        {"cubic-bezier(0,nan,1,1)", "easing: cubic-bezier: y1 \"nan\" is not a number"},
        {"cubic-bezier(0,inf,1,1)", "easing: cubic-bezier: y1 \"inf\" is not a number"},
        {"cubic-bezier(0,1e999,1,1)", "easing: cubic-bezier: y1 \"1e999\" is not a number"},
        {"cubic-bezier(0,0x10,1,1)", "easing: cubic-bezier: y1 \"0x10\" is not a number"},
        {"cubic-bezier(0,1 2,1,1)", "easing: cubic-bezier: y1 \"1 2\" is not a number"},
        {"cubic-bezier(0,0,1,1", "easing: \"cubic-bezier(0,0,1,1\" lacks its closing parenthesis"},
        {"steps(0)", "easing: steps: the count must be a whole number from 1 to 2147483647, not \"0\""},
        {"steps(-1)", "easing: steps: the count must be a whole number from 1 to 2147483647, not \"-1\""},
        {"steps(2.5)", "easing: steps: the count must be a whole number from 1 to 2147483647, not \"2.5\""},
        {"steps(2147483648)", "easing: steps: the count must be a whole number from 1 to 2147483647, "
                              "not \"2147483648\""},
        {"steps()", "easing: steps: the count must be a whole number from 1 to 2147483647, not \"\""},
        {"steps", "easing: steps takes a count and an optional position, steps(n) or steps(n, start|end)"},
        {"steps(3,middle)", "easing: steps: the position must be start or end, not \"middle\""},
        {"steps(3,start,end)", "easing: steps takes a count and an optional position, steps(n) or "
                               "steps(n, start|end)"},
        {"quad-in(1)", "easing: \"quad-in\" takes no numbers"},
        {"linear()", "easing: \"linear\" takes no numbers"},
        {"quad\nin", "easing: unknown curve \"quad\\x0ain\"; did you mean \"quad-in\"?"},
        {"cubic-bezier(0,\r1,1,1)", "easing: cubic-bezier: y1 \"\\x0d1\" is not a number"},
    };
    for (const Case& k : cases) {
        // Starts from a known curve so that a parser writing into its output before it has
        // finished checking would be noticed.
        EaseCurve c = curve("quad-in");
        std::string error;
        EXPECT_FALSE(easeParse(k.text, &c, &error)) << k.text;
        EXPECT_EQ(error, k.error) << k.text;
        EXPECT_EQ(easeText(c), "quad-in") << "a refused text changed the curve: " << k.text;
    }
    // A null text is refused like any other bad text, and the caller may pass no place for the
    // message.
    EaseCurve c;
    EXPECT_FALSE(easeParse(nullptr, &c, nullptr));
}

TEST(EaseList, EveryCurveWithItsHelp) {
    const std::string list = easeList();
    int lines = 0;
    for (char ch : list)
        lines += ch == '\n';
    // One line for each curve and one further line, so neither a syntax nor a help text may
    // contain a line break.
    EXPECT_EQ(lines, easeCount() + 1);
    for (int k = 0; k < easeCount(); k++) {
        const std::string help = easeHelp(k);
        EXPECT_FALSE(help.empty());
        EXPECT_EQ(help.find('\n'), std::string::npos);
        // The blanks on both sides make this a match of the whole syntax: without the one after
        // it, "quad-in" would also be found in the line of "quad-in-out".
        EXPECT_NE(list.find(std::string("  ") + easeSyntax(k) + " "), std::string::npos) << easeSyntax(k);
    }
    EXPECT_NE(list.find("clamped to [0, 1]"), std::string::npos);
    // An index outside the table, past the end or negative, gives a null pointer, which callers
    // can use to end a loop.
    EXPECT_EQ(easeSyntax(easeCount()), nullptr);
    EXPECT_EQ(easeHelp(-1), nullptr);
    // The table: linear, the CSS set, and ten Penner families in three forms.
    EXPECT_EQ(easeCount(), 7 + 30);
}

// The i386 build (this program) and the native x86-64 build of the same
// source give the same position and the same value bits for every curve,
// every length from 1 to 600 and every picture.
TEST(EaseDeterminism, NativeBuildAgrees) {
    // The two builds may use different floating-point units, and the x87 registers of i386 can
    // carry more bits than a double. Comparing whole dumps shows whether any such difference
    // reaches a result.
    const std::string here = easeDumpAll();
    FILE* f = popen(FX_EASE_NATIVE_DUMP, "r");
    ASSERT_NE(f, nullptr);
    std::string native;
    char buf[65536];
    size_t got;
    // Reads until nothing more comes, and appends by count because buf has no terminating zero.
    while ((got = fread(buf, 1, sizeof buf, f)) > 0)
        native.append(buf, got);
    // The status is taken only after the output has been read to its end; closing earlier could
    // stop the other program in the middle of writing. Anything but 0 means it failed or could not
    // be started, and its text is then not worth comparing.
    ASSERT_EQ(pclose(f), 0);
    // Two empty or cut-off dumps would agree with each other, so a minimum size is required first.
    ASSERT_GT(here.size(), 10000u);
    if (here != native) {
        // Both lengths are checked because one dump may simply be the beginning of the other.
        size_t at = 0;
        while (at < here.size() && at < native.size() && here[at] == native[at])
            at++;
        // Without an earlier line break rfind gives npos, and adding 1 wraps it to 0, the start of
        // the text. The dumps agree up to the difference, so the same offset serves for both.
        const size_t line = here.rfind('\n', at) + 1;
        FAIL() << "first difference:\n  i386:   " << here.substr(line, here.find('\n', line) - line)
               << "\n  native: " << native.substr(line, native.find('\n', line) - line);
    }
    // Prints the dump's closing part, from its last "all " on. The dump has to contain that text,
    // as substr throws when it is given npos.
    printf("easing dump: %zu lines, %s", std::count(here.begin(), here.end(), '\n'),
           here.substr(here.rfind("all ")).c_str());
}

}  // namespace
