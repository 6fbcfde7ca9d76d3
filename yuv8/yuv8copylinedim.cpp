// A vertical run of one column resampled onto another run, nearest sample,
// clipped to the region's rows and columns of each frame.
#include "yuv8/yuv8.h"

void yuv8StretchColumnPlain(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* r,
                          int sx, int sy0, int sy1, int dx, int dy0, int dy1) {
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

// Equal lengths in the same direction are a plain shifted copy (source row
// Y0 + i for destination row E0 + i, or both counting down): the rows that
// pass both guards form one interval of i, copied with running offsets.
void yuv8StretchColumn(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* r, int sx,
                       int sy0, int sy1, int dx, int dy0, int dy1) {
    const int s = sy0 < sy1 ? 1 : -1;
    const int d = dy0 < dy1 ? 1 : -1;
    const long long ns = (sy1 > sy0 ? (long long)sy1 - sy0 : (long long)sy0 - sy1) + 1;
    const long long nd = (dy1 > dy0 ? (long long)dy1 - dy0 : (long long)dy0 - dy1) + 1;
    if (ns != nd || s != d || (src->width & 15) || (dst->width & 15) || nd > 0x7fffffffLL) {
        yuv8StretchColumnPlain(src, dst, r, sx, sy0, sy1, dx, dy0, dy1);
        return;
    }
    const int X = sx + r->x0, D = dx + r->x0;
    if (X < r->x0 || X >= src->width - r->margin_right) return;
    if (D < r->x0 || D >= dst->width - r->margin_right) return;
    const long long srcEnd = src->height - r->margin_bottom;
    const long long dstEnd = dst->height - r->margin_bottom;
    const long long Y0 = (long long)sy0 + r->y0, E0 = (long long)dy0 + r->y0;
    // i in [lo, hi): y0 <= Y0 + i*s < srcEnd and y0 <= E0 + i*s < dstEnd.
    long long lo = 0, hi = nd;
    if (s > 0) {
        if (r->y0 - Y0 > lo) lo = r->y0 - Y0;
        if (r->y0 - E0 > lo) lo = r->y0 - E0;
        if (srcEnd - Y0 < hi) hi = srcEnd - Y0;
        if (dstEnd - E0 < hi) hi = dstEnd - E0;
    } else {
        if (Y0 - srcEnd + 1 > lo) lo = Y0 - srcEnd + 1;
        if (E0 - dstEnd + 1 > lo) lo = E0 - dstEnd + 1;
        if (Y0 - r->y0 + 1 < hi) hi = Y0 - r->y0 + 1;
        if (E0 - r->y0 + 1 < hi) hi = E0 - r->y0 + 1;
    }
    if (lo >= hi) return;
    const int sw = src->width, dw = dst->width;
    int row = (int)(Y0 + lo * s), e = (int)(E0 + lo * s);
    const uint8_t* sl = src->data + row * sw + X;
    uint8_t* dl = dst->data + e * dw + D;
    const uint8_t* scb = src->data + yuv8CbRow(sw, src->height, X, row);
    uint8_t* dcb = dst->data + yuv8CbRow(dw, dst->height, D, e);
    const int ss = s * sw, ds = s * dw;
    for (long long i = lo; i < hi; i++) {
        *dl = *sl;
        dcb[0] = scb[0];
        dcb[8] = scb[8];
        sl += ss;
        scb += ss;
        dl += ds;
        dcb += ds;
    }
}
