// Packed 4:2:2 and the YUV8 layout: the plain forms and the dispatch.
#include "mlt/yuyv.h"

#include <string.h>

// Pixels x0..width-1 of one row, pair by pair.
static void rowToYuv8(const uint8_t* s, uint8_t* luma, uint8_t* chroma, int x0, int width) {
    // x0 is where the vector groups stopped, or 0 when none ran. The loop takes whole pairs only,
    // so an odd last pixel would be left unwritten.
    for (int x = x0; x + 1 < width; x += 2) {
        const uint8_t* p = s + 2 * x;
        luma[x] = p[0];
        luma[x + 1] = p[2];
        // Chroma lies in 16-byte groups, 8 Cb then 8 Cr, so a pair's Cr is 8 bytes after its Cb.
        // Pixel 18 is the second pair of group 1: Cb at 17, Cr at 25.
        uint8_t* c = chroma + yuv8CbOffset(x);
        c[0] = p[1];
        c[8] = p[3];
    }
}

static void rowToYuyv(const uint8_t* luma, const uint8_t* chroma, uint8_t* d, int x0, int width) {
    for (int x = x0; x + 1 < width; x += 2) {
        uint8_t* p = d + 2 * x;
        const uint8_t* c = chroma + yuv8CbOffset(x);
        p[0] = luma[x];
        p[1] = c[0];
        p[2] = luma[x + 1];
        p[3] = c[8];
    }
}

// Whole groups at the level, the rest of the row plainly.
static int groupsToYuv8(Yuv8Level level, const uint8_t* s, uint8_t* luma, uint8_t* chroma,
                        int width) {
    const int groups = width / 16;
    if (level == YUV8_AVX2) fxYuyvToYuv8RowAvx2(s, luma, chroma, groups);
    else if (level == YUV8_SSE2) fxYuyvToYuv8RowSse2(s, luma, chroma, groups);
    else return 0;
    return groups * 16;
}

static int groupsToYuyv(Yuv8Level level, const uint8_t* luma, const uint8_t* chroma, uint8_t* d,
                        int width) {
    const int groups = width / 16;
    if (level == YUV8_AVX2) fxYuv8ToYuyvRowAvx2(luma, chroma, d, groups);
    else if (level == YUV8_SSE2) fxYuv8ToYuyvRowSse2(luma, chroma, d, groups);
    else return 0;
    return groups * 16;
}

void fxYuyvToYuv8(Yuv8Level level, const uint8_t* yuyv, int width, int height, uint8_t* yuv8,
                  int stride) {
    const size_t plane = (size_t)stride * (size_t)height;
    for (int y = 0; y < height; y++) {
        const uint8_t* s = yuyv + (size_t)y * 2 * width;
        uint8_t* luma = yuv8 + (size_t)y * stride;
        uint8_t* chroma = yuv8 + plane + (size_t)y * stride;
        const int done = groupsToYuv8(level, s, luma, chroma, width);
        rowToYuv8(s, luma, chroma, done, width);
        // Padding: black luma, and grey chroma for every pair past the picture.
        memset(luma + width, 16, (size_t)(stride - width));
        for (int x = width; x < stride; x += 2) {
            uint8_t* c = chroma + yuv8CbOffset(x);
            c[0] = 128;
            c[8] = 128;
        }
    }
    // The tail that rounds the luma plane up to 16 bytes.
    memset(yuv8 + 2 * plane, 0, (size_t)yuv8FrameSize(stride, height) - 2 * plane);
}

void fxYuyvToYuv8Plain(const uint8_t* yuyv, int width, int height, uint8_t* yuv8, int stride) {
    fxYuyvToYuv8(YUV8_PLAIN, yuyv, width, height, yuv8, stride);
}

void fxYuv8ToYuyv(Yuv8Level level, const uint8_t* yuv8, int stride, int width, int height,
                  uint8_t* yuyv) {
    const size_t plane = (size_t)stride * (size_t)height;
    for (int y = 0; y < height; y++) {
        const uint8_t* luma = yuv8 + (size_t)y * stride;
        const uint8_t* chroma = yuv8 + plane + (size_t)y * stride;
        uint8_t* d = yuyv + (size_t)y * 2 * width;
        const int done = groupsToYuyv(level, luma, chroma, d, width);
        rowToYuyv(luma, chroma, d, done, width);
    }
}

void fxYuv8ToYuyvPlain(const uint8_t* yuv8, int stride, int width, int height, uint8_t* yuyv) {
    fxYuv8ToYuyv(YUV8_PLAIN, yuv8, stride, width, height, yuyv);
}
