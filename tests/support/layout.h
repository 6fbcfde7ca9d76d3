// The YUV8 layout written out for the tests on its own, so tests do not
// rely on the library's offset helpers: w x h luma bytes, then a chroma
// plane as long, in which every 16 columns of a row own 8 Cb bytes and then
// 8 Cr bytes.
#ifndef FX_TESTS_SUPPORT_LAYOUT_H
#define FX_TESTS_SUPPORT_LAYOUT_H

// The Cb byte of a pixel, counted from the chroma plane's start (luma index
// i), from the picture's start (index i), or by column and row; Cr lies 8
// further.
inline int cbOffset(int i) { return i / 16 * 16 + i % 16 / 2; }
inline int cbAt(int w, int h, int i) { return w * h + cbOffset(i); }
inline int cbAtRow(int w, int h, int x, int y) { return w * h + y * w + cbOffset(x); }

#endif
