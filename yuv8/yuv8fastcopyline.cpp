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

void yuv8CopyLineForwardPlain(const Yuv8Frame* src, const Yuv8Frame* dst, int sx0, int sy,
                            int sx1, int dx, int dy) {
    if (!runRowsInside(src, dst, sy, dy)) return;
    const int n = sx1 - sx0 + 1;
    for (int k = 0; k < n; k++) copyRunPixel(src, dst, sx0 + k, sy, dx + k, dy);
}

void yuv8CopyLineBackwardPlain(const Yuv8Frame* src, const Yuv8Frame* dst, int sx0, int sy,
                             int sx1, int dx, int dy) {
    if (!runRowsInside(src, dst, sy, dy)) return;
    for (int k = sx1 - sx0; k >= 0; k--) copyRunPixel(src, dst, sx0 + k, sy, dx + k, dy);
}

// The fast form needs rows whose chroma lies in whole blocks of 16 columns
// and a source row that the copy cannot overwrite while reading it.
static bool runFast(const Yuv8Frame* src, const Yuv8Frame* dst, int sy, int dy) {
    if ((src->width & 15) || (dst->width & 15)) return false;
    const uint8_t* s0 = src->data;
    const uint8_t* s1 = s0 + 2 * src->width * src->height;
    const uint8_t* d0 = dst->data;
    const uint8_t* d1 = d0 + 2 * dst->width * dst->height;
    if (s1 <= d0 || d1 <= s0) return true;
    return s0 == d0 && src->width == dst->width && src->height == dst->height && sy != dy;
}

// Copies the run's clipped part with one block copy of luma and the chroma
// pairs taken from the pixel the per-pixel order writes last into each
// destination pair: the right one forward, the left one backward.
static void copyRunFast(const Yuv8Frame* src, const Yuv8Frame* dst, int sx0, int sy, int sx1,
                        int dx, int dy, bool backward) {
    const long long n = (long long)sx1 - sx0 + 1;
    long long lo = 0, hi = n;
    if (-(long long)sx0 > lo) lo = -(long long)sx0;
    if (-(long long)dx > lo) lo = -(long long)dx;
    if ((long long)src->width - sx0 < hi) hi = (long long)src->width - sx0;
    if ((long long)dst->width - dx < hi) hi = (long long)dst->width - dx;
    if (lo >= hi) return;
    const int sw = src->width, dw = dst->width;
    const int D0 = (int)(dx + lo), D1 = (int)(dx + hi - 1);
    const int delta = (int)((long long)dx - sx0);  // destination column minus source column
    __builtin_memcpy(dst->data + dy * dw + D0, src->data + sy * sw + (D0 - delta), (size_t)(D1 - D0 + 1));

    const uint8_t* sc = src->data + sw * src->height + sy * sw;
    uint8_t* dc = dst->data + dw * dst->height + dy * dw;
    // A pair with one column in the run takes that column's source pair.
    if (D0 & 1) {
        const int so = yuv8PairOffset((D0 - delta) >> 1), o = yuv8PairOffset(D0 >> 1);
        dc[o] = sc[so];
        dc[o + 8] = sc[so + 8];
    }
    if (!(D1 & 1)) {
        const int so = yuv8PairOffset((D1 - delta) >> 1), o = yuv8PairOffset(D1 >> 1);
        dc[o] = sc[so];
        dc[o + 8] = sc[so + 8];
    }
    // Pairs with both columns in the run: pair q takes source pair q + c.
    const int pa = (D0 + 1) >> 1, pb = ((D1 + 1) >> 1) - 1;
    if (pa > pb) return;
    const int c = backward ? (-delta) >> 1 : (1 - delta) >> 1;
    if ((c & 7) == 0) {
        // Same place in the block: whole blocks copy as they stand.
        yuv8CopyPairs(dc, sc + c / 8 * 16, pa, pb);
        return;
    }
    for (int q = pa; q <= pb; q++) {
        const int o = yuv8PairOffset(q), so = yuv8PairOffset(q + c);
        dc[o] = sc[so];
        dc[o + 8] = sc[so + 8];
    }
}

void yuv8CopyLineForward(const Yuv8Frame* src, const Yuv8Frame* dst, int sx0, int sy, int sx1,
                         int dx, int dy) {
    if (!runRowsInside(src, dst, sy, dy)) return;
    if (!runFast(src, dst, sy, dy)) {
        yuv8CopyLineForwardPlain(src, dst, sx0, sy, sx1, dx, dy);
        return;
    }
    copyRunFast(src, dst, sx0, sy, sx1, dx, dy, false);
}

void yuv8CopyLineBackward(const Yuv8Frame* src, const Yuv8Frame* dst, int sx0, int sy, int sx1,
                          int dx, int dy) {
    if (!runRowsInside(src, dst, sy, dy)) return;
    if (!runFast(src, dst, sy, dy)) {
        yuv8CopyLineBackwardPlain(src, dst, sx0, sy, sx1, dx, dy);
        return;
    }
    copyRunFast(src, dst, sx0, sy, sx1, dx, dy, true);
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
