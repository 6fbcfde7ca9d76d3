// Single-pixel conversions between the {Y, Cb, Cr} triple and 8-bit RGB,
// BT.601 studio range, in 16.16 fixed point. The constants decide the last
// bit of every result and must not be rounded differently.
#include "yuv8/yuv8.h"

// Floor division by 2^n of a signed sum: an arithmetic right shift.
static inline int floorShift(int v, int n) { return v >> n; }

// Reads red, green, blue. Every result lies within the studio range, so no
// clamping is needed to fit a byte.
void rgbToYuv(const uint8_t* rgb, uint8_t* yuv) {
    int r = rgb[0];
    int g = rgb[1];
    int b = rgb[2];
    yuv[0] = (uint8_t)(16 + floorShift(16829 * r + 33039 * g + 6416 * b, 16));
    yuv[1] = (uint8_t)(128 + floorShift(-4853 * r - 9530 * g + 14383 * b, 15));
    yuv[2] = (uint8_t)(128 + floorShift(14386 * r - 12046 * g - 2340 * b, 15));
}

// A 16.16 value as a byte: saturates at 255 from 256.0 on and at 0 below 1.0.
static inline uint8_t rgbByte(int v) {
    if (v >= 16777216) return 255;
    if (v < 65536) return 0;
    return (uint8_t)(v >> 16);
}

// Writes blue, green, red (in this order). Luma below 16 counts as 16.
void yuvToRgb(const uint8_t* yuv, uint8_t* bgr) {
    int y = yuv[0] - 16;
    int cb = yuv[1] - 128;
    int cr = yuv[2] - 128;
    int l = 76310 * (y > 0 ? y : 0);
    int r = l + 104635 * cr;
    int g = l - 53294 * cr - 25690 * cb;
    int b = l + 132278 * cb;
    bgr[0] = rgbByte(b);
    bgr[1] = rgbByte(g);
    bgr[2] = rgbByte(r);
}
