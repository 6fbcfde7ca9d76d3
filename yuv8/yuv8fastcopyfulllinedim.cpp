// Copies of the whole active area, and of one row or one column of it,
// between two frames of the same width.
#include <string.h>

#include "yuv8/yuv8.h"

// The rule: yuv8CopyPixel for every area pixel, row by row. Kept as the
// reference of the row copy below and for widths the row form does not fit.
void yuv8CopyRegionPlain(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* r) {
    const int w = src->width;
    for (int y = r->y0; y < r->y_end; y++)
        for (int x = r->x0; x < r->x_end; x++) yuv8CopyPixel(src, y * w + x, dst, y * w + x);
}

// Row by row: the luma of the area as one block, and every chroma pair that
// an area column belongs to, the same bytes the rule writes.
void yuv8CopyRegion(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* r) {
    const int w = src->width;
    // Frames over one buffer are copied by the rule: only with equal heights
    // is that copy the identity.
    if ((w & 15) != 0 || dst->width != w ||
        (src->data == dst->data && src->height != dst->height)) {
        yuv8CopyRegionPlain(src, dst, r);
        return;
    }
    if (r->x_end <= r->x0 || r->y_end <= r->y0 || src->data == dst->data) return;
    const uint8_t* sc = src->data + w * src->height;
    uint8_t* dc = dst->data + w * dst->height;
    const int n = r->x_end - r->x0, p0 = r->x0 >> 1, p1 = (r->x_end - 1) >> 1;
    if (r->x0 == 0 && n == w) {
        // Whole rows: the luma and every pair of those rows, as two blocks.
        size_t bytes = (size_t)(r->y_end - r->y0) * w;
        memcpy(dst->data + r->y0 * w, src->data + r->y0 * w, bytes);
        memcpy(dc + r->y0 * w, sc + r->y0 * w, bytes);
        return;
    }
    for (int y = r->y0; y < r->y_end; y++) {
        int o = y * w;
        memcpy(dst->data + o + r->x0, src->data + o + r->x0, n);
        yuv8CopyPairs(dc + o, sc + o, p0, p1);
    }
}

// Column x0 + sc of the source to column x0 + dc of the destination, top to
// bottom.
void yuv8CopyRegionColumnPlain(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* r,
                             int sc, int dc) {
    const int w = src->width;
    const int xs = r->x0 + sc, xd = r->x0 + dc;
    for (int y = r->y0; y < r->y_end; y++) yuv8CopyPixel(src, y * w + xs, dst, y * w + xd);
}

// Row y0 + sr of the source to row y0 + dr of the destination, left to right.
void yuv8CopyRegionRowPlain(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* r,
                          int sr, int dr) {
    const int w = src->width;
    const int ys = (r->y0 + sr) * w, yd = (r->y0 + dr) * w;
    for (int x = r->x0; x < r->x_end; x++) yuv8CopyPixel(src, ys + x, dst, yd + x);
}

// The same copy with offsets worked out once and no call per pixel.
void yuv8CopyRegionColumn(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* r,
                          int sc, int dc) {
    const int w = src->width;
    const int xs = r->x0 + sc, xd = r->x0 + dc;
    if (r->y0 >= r->y_end) return;
    const uint8_t* s = src->data;
    uint8_t* d = dst->data;
    int si = r->y0 * w + xs, di = r->y0 * w + xd;
    int scb = yuv8CbIndex(w, src->height, si), dcb = yuv8CbIndex(w, dst->height, di);
    for (int y = r->y0; y < r->y_end; y++) {
        d[di] = s[si];
        d[dcb] = s[scb];
        d[dcb + 8] = s[scb + 8];
        si += w;
        di += w;
        // Index form: moving one row on moves the chroma by the width, once
        // the width keeps the low four bits of the index.
        if (w & 15) {
            scb = yuv8CbIndex(w, src->height, si);
            dcb = yuv8CbIndex(w, dst->height, di);
        } else {
            scb += w;
            dcb += w;
        }
    }
}

// Each destination pair takes the source pair at the same place (the right
// pixel of a pair, written last, reads the pair of its own column), so a
// row is one block copy of luma and one span of pairs.
void yuv8CopyRegionRow(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* r, int sr,
                       int dr) {
    const int w = src->width;
    if ((w & 15) || r->x0 >= r->x_end) {
        yuv8CopyRegionRowPlain(src, dst, r, sr, dr);
        return;
    }
    const int ys = r->y0 + sr, yd = r->y0 + dr;
    if (src->data == dst->data && src->height == dst->height && ys == yd) return;
    __builtin_memcpy(dst->data + yd * w + r->x0, src->data + ys * w + r->x0,
                     (size_t)(r->x_end - r->x0));
    yuv8CopyPairs(dst->data + w * dst->height + yd * w, src->data + w * src->height + ys * w,
                     r->x0 >> 1, (r->x_end - 1) >> 1);
}
