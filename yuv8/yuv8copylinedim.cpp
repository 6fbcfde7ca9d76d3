// A vertical run of one column resampled onto another run, nearest sample,
// clipped to the region's rows and columns of each frame.
#include "yuv8/yuv8.h"

void yuv8StretchColumn(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* r, int sx,
                       int sy0, int sy1, int dx, int dy0, int dy1) {
    const int ns = (sy1 > sy0 ? sy1 - sy0 : sy0 - sy1) + 1;
    const int nd = (dy1 > dy0 ? dy1 - dy0 : dy0 - dy1) + 1;
    const int s = sy0 < sy1 ? 1 : -1;
    const int d = dy0 < dy1 ? 1 : -1;
    const int X = sx + r->x0, D = dx + r->x0;
    if (X < r->x0 || X >= src->width - r->margin_right) return;
    if (D < r->x0 || D >= dst->width - r->margin_right) return;
    const int srcEnd = src->height - r->margin_bottom;
    const int dstEnd = dst->height - r->margin_bottom;
    const int Y0 = sy0 + r->y0, E0 = dy0 + r->y0;
    const int sw = src->width, sh = src->height, dw = dst->width, dh = dst->height;
    for (int i = 0; i < nd; i++) {
        const int e = E0 + i * d;
        // Truncating toward zero samples a reversed source symmetrically.
        const int row = Y0 + (i * ns * s) / nd;
        if (e < r->y0 || e >= dstEnd || row < r->y0 || row >= srcEnd) continue;
        const int scb = yuv8CbRow(sw, sh, X, row);
        const int dcb = yuv8CbRow(dw, dh, D, e);
        dst->data[e * dw + D] = src->data[row * sw + X];
        dst->data[dcb] = src->data[scb];
        dst->data[dcb + 8] = src->data[scb + 8];
    }
}
