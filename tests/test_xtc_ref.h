// Plain reference forms of the colour conversions and of one XTC pixel,
// written from the formulas (floor division and clamping instead of shifts
// and thresholds) so the library is checked against something independent.
#ifndef FX_TESTS_XTC_REF_H
#define FX_TESTS_XTC_REF_H

#include <stdint.h>

#include <array>

using Triple = std::array<int, 3>;

inline int refFloorDiv(int a, int d) { return a >= 0 ? a / d : -((-a + d - 1) / d); }
inline int refClamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// {r, g, b} -> {Y, Cb, Cr}
inline Triple refRgbToYuv(Triple c) {
    int r = c[0], g = c[1], b = c[2];
    return {16 + refFloorDiv(16829 * r + 33039 * g + 6416 * b, 65536),
            128 + refFloorDiv(-4853 * r - 9530 * g + 14383 * b, 32768),
            128 + refFloorDiv(14386 * r - 12046 * g - 2340 * b, 32768)};
}

// {Y, Cb, Cr} -> {r, g, b} (note: red first here)
inline Triple refYuvToRgb(Triple s) {
    int l = 76310 * refClamp(s[0] - 16, 0, 255);
    int cb = s[1] - 128, cr = s[2] - 128;
    int r = l + 104635 * cr;
    int g = l - 53294 * cr - 25690 * cb;
    int b = l + 132278 * cb;
    return {refClamp(refFloorDiv(r, 65536), 0, 255), refClamp(refFloorDiv(g, 65536), 0, 255),
            refClamp(refFloorDiv(b, 65536), 0, 255)};
}

// One output pixel of XTC for weight k of input 1 and threshold t, colours
// kept true: red stays red.
inline Triple refXtcPixel(Triple in1, Triple in0, int k, int t) {
    Triple a = refYuvToRgb(in1), b = refYuvToRgb(in0), m;
    for (int j = 0; j < 3; j++) {
        int fa = a[j] > t ? a[j] - t : t - a[j];
        int fb = b[j] > t ? b[j] - t : t - b[j];
        m[j] = (fa * k + fb * (256 - k)) / 256;
    }
    Triple y = refRgbToYuv(m);
    return {refClamp(y[0], 16, 235), refClamp(y[1], 16, 240), refClamp(y[2], 16, 240)};
}

#endif
