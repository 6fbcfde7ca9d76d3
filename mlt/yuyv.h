// Packed 4:2:2 (Y0 U Y1 V, two bytes a pixel) to the YUV8 picture layout and
// back. The YUV8 picture is `stride` pixels wide (a multiple of 16, at least
// width); columns width..stride-1 are the padding, black (luma 16, chroma
// 128). Widths are even: a pixel pair shares one U and one V.
#ifndef FX_MLT_YUYV_H
#define FX_MLT_YUYV_H

#include <stddef.h>
#include <stdint.h>

#include "yuv8/yuv8.h"

// Plain forms, the reference.
void fxYuyvToYuv8Plain(const uint8_t* yuyv, int width, int height, uint8_t* yuv8, int stride);
void fxYuv8ToYuyvPlain(const uint8_t* yuv8, int stride, int width, int height, uint8_t* yuyv);

// The same at a level (yuv8SimdLevel() gives the widest this processor
// runs); YUV8_PLAIN runs the plain form.
void fxYuyvToYuv8(Yuv8Level level, const uint8_t* yuyv, int width, int height, uint8_t* yuv8,
                  int stride);
void fxYuv8ToYuyv(Yuv8Level level, const uint8_t* yuv8, int stride, int width, int height,
                  uint8_t* yuyv);

// The rows' vector forms (mlt/yuyv_simd.cpp): whole 16-pixel groups of one
// row, `groups` of them; the callers do the rest plainly.
void fxYuyvToYuv8RowSse2(const uint8_t* yuyv, uint8_t* luma, uint8_t* chroma, int groups);
void fxYuyvToYuv8RowAvx2(const uint8_t* yuyv, uint8_t* luma, uint8_t* chroma, int groups);
void fxYuv8ToYuyvRowSse2(const uint8_t* luma, const uint8_t* chroma, uint8_t* yuyv, int groups);
void fxYuv8ToYuyvRowAvx2(const uint8_t* luma, const uint8_t* chroma, uint8_t* yuyv, int groups);

#endif
