// Single pixels, and horizontal runs of pixels between frames. Every pixel
// operation moves the luma byte and the pixel's chroma pair together.
#include "yuv8/yuv8.h"

void yuv8PutPixel(const Yuv8Frame* f, int i, const uint8_t* color) {
    int cb = yuv8CbIndex(f->width, f->height, i);
    f->data[i] = color[0];
    f->data[cb] = color[1];
    f->data[cb + 8] = color[2];
}

void yuv8GetPixel(const Yuv8Frame* f, int i, uint8_t* color) {
    int cb = yuv8CbIndex(f->width, f->height, i);
    color[0] = f->data[i];
    color[1] = f->data[cb];
    color[2] = f->data[cb + 8];
}

void yuv8CopyPixel(const Yuv8Frame* src, int si, const Yuv8Frame* dst, int di) {
    int scb = yuv8CbIndex(src->width, src->height, si);
    int dcb = yuv8CbIndex(dst->width, dst->height, di);
    dst->data[di] = src->data[si];
    dst->data[dcb] = src->data[scb];
    dst->data[dcb + 8] = src->data[scb + 8];
}
