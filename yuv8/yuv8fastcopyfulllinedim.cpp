// Copies of the whole active area, and of one row or one column of it,
// between two frames of the same width.
#include "yuv8/yuv8.h"

void yuv8CopyRegion(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* r) {
    const int w = src->width;
    for (int y = r->y0; y < r->y_end; y++)
        for (int x = r->x0; x < r->x_end; x++) yuv8CopyPixel(src, y * w + x, dst, y * w + x);
}

// Column x0 + sc of the source to column x0 + dc of the destination, top to
// bottom.
void yuv8CopyRegionColumn(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* r,
                          int sc, int dc) {
    const int w = src->width;
    const int xs = r->x0 + sc, xd = r->x0 + dc;
    for (int y = r->y0; y < r->y_end; y++) yuv8CopyPixel(src, y * w + xs, dst, y * w + xd);
}

// Row y0 + sr of the source to row y0 + dr of the destination, left to right.
void yuv8CopyRegionRow(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* r, int sr,
                       int dr) {
    const int w = src->width;
    const int ys = (r->y0 + sr) * w, yd = (r->y0 + dr) * w;
    for (int x = r->x0; x < r->x_end; x++) yuv8CopyPixel(src, ys + x, dst, yd + x);
}
