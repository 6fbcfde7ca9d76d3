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

// One pixel of a horizontal or vertical run, chroma in the row form.
static inline void copyRowPixel(const Yuv8Frame* src, int xs, int ys, const Yuv8Frame* dst,
                                int xd, int yd) {
    int scb = yuv8CbRow(src->width, src->height, xs, ys);
    int dcb = yuv8CbRow(dst->width, dst->height, xd, yd);
    dst->data[yd * dst->width + xd] = src->data[ys * src->width + xs];
    dst->data[dcb] = src->data[scb];
    dst->data[dcb + 8] = src->data[scb + 8];
}

// Both rows must lie inside their frames; each pixel is clipped on its own.
static inline bool runRowsInside(const Yuv8Frame* src, const Yuv8Frame* dst, int sy, int dy) {
    return sy >= 0 && sy < src->height && dy >= 0 && dy < dst->height;
}

static inline void copyRunPixel(const Yuv8Frame* src, const Yuv8Frame* dst, int xs, int sy,
                                int xd, int dy) {
    if (xd >= 0 && xd < dst->width && xs >= 0 && xs < src->width)
        copyRowPixel(src, xs, sy, dst, xd, dy);
}

void yuv8CopyLineForward(const Yuv8Frame* src, const Yuv8Frame* dst, int sx0, int sy, int sx1,
                         int dx, int dy) {
    if (!runRowsInside(src, dst, sy, dy)) return;
    const int n = sx1 - sx0 + 1;
    for (int k = 0; k < n; k++) copyRunPixel(src, dst, sx0 + k, sy, dx + k, dy);
}

void yuv8CopyLineBackward(const Yuv8Frame* src, const Yuv8Frame* dst, int sx0, int sy, int sx1,
                          int dx, int dy) {
    if (!runRowsInside(src, dst, sy, dy)) return;
    for (int k = sx1 - sx0; k >= 0; k--) copyRunPixel(src, dst, sx0 + k, sy, dx + k, dy);
}

// Coordinates relative to the region. A run moving right is copied from its
// right end, one moving left from its left end, so a move within one frame
// reads every pixel before overwriting it.
void yuv8CopyLineInRegion(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* region,
                          int sx0, int sy, int sx1, int dx, int dy) {
    sx0 += region->x0;
    sx1 += region->x0;
    dx += region->x0;
    sy += region->y0;
    dy += region->y0;
    if (sx0 < dx)
        yuv8CopyLineBackward(src, dst, sx0, sy, sx1, dx, dy);
    else
        yuv8CopyLineForward(src, dst, sx0, sy, sx1, dx, dy);
}
