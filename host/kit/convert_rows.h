// Row kernels of the direct conversions (convert.cpp). A YUV8 chroma row
// holds blocks of 16 bytes: the Cb of 8 pixel pairs, then their Cr. Each
// fast kernel starts at pair i and returns the pair it stopped at; the
// plain form finishes the row from there.
#ifndef FX_HOST_KIT_CONVERT_ROWS_H
#define FX_HOST_KIT_CONVERT_ROWS_H

#include <stdint.h>

// Interleaves n pairs of Cb and Cr into a chroma row; pairs n .. pairs - 1
// are padding and get 128.
void packRowPlain(const uint8_t* cb, const uint8_t* cr, int i, int n, int pairs, uint8_t* d);
int packRowSse2(const uint8_t* cb, const uint8_t* cr, int i, int n, uint8_t* d);
int packRowAvx2(const uint8_t* cb, const uint8_t* cr, int i, int n, uint8_t* d);

// The same from full-resolution Cb and Cr of w pixels: each pair is the
// rounded-up average of its two pixels; a last odd pixel keeps its own.
void packRow444Plain(const uint8_t* cb, const uint8_t* cr, int i, int w, int pairs, uint8_t* d);
int packRow444Sse2(const uint8_t* cb, const uint8_t* cr, int i, int w, uint8_t* d);
int packRow444Avx2(const uint8_t* cb, const uint8_t* cr, int i, int w, uint8_t* d);

// Splits n pairs of a block-aligned chroma row into Cb and Cr.
void unpackRowPlain(const uint8_t* s, int i, int n, uint8_t* cb, uint8_t* cr);
int unpackRowSse2(const uint8_t* s, int i, int n, uint8_t* cb, uint8_t* cr);
int unpackRowAvx2(const uint8_t* s, int i, int n, uint8_t* cb, uint8_t* cr);

// Vertical 4:2:0 interpolation of n samples: (a * w0 + b * (4 - w0) + 2) / 4
// for w0 = 2, 3 or 4.
void mixRowPlain(const uint8_t* a, const uint8_t* b, int i, int n, int w0, uint8_t* d);
int mixRowSse2(const uint8_t* a, const uint8_t* b, int i, int n, int w0, uint8_t* d);
int mixRowAvx2(const uint8_t* a, const uint8_t* b, int i, int n, int w0, uint8_t* d);

#endif
