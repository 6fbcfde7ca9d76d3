// Copies of the whole active area, and of one row or one column of it,
// between two frames of the same width.
#include "yuv8/yuv8.h"

void yuv8CopyRegion(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* r) {
    const int w = src->width;
    for (int y = r->y0; y < r->y_end; y++)
        for (int x = r->x0; x < r->x_end; x++) yuv8CopyPixel(src, y * w + x, dst, y * w + x);
}
