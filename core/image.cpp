// Frames and regions built from the host's pictures, and the write-back of
// a finished active area into the host's picture.
#include <string.h>

#include "core/operator.h"
#include "yuv8/yuv8.h"

void frameFromImage(Yuv8Frame* frame, const HostImage* image) {
    frame->data = image->data;
    frame->width = image->width;
    frame->height = image->height;
}

void regionFromImage(Yuv8Region* r, const HostImage* image) {
    r->x0 = image->x;
    r->y0 = image->y;
    r->w = image->w;
    r->h = image->h;
    r->x_end = r->x0 + r->w;
    r->y_end = r->y0 + r->h;
    r->margin_left = r->x0;
    r->margin_right = image->width - r->x_end;
    r->margin_top = r->y0;
    r->margin_bottom = image->height - r->y_end;
    r->margin_h = r->margin_left + r->margin_right;
    r->margin_v = r->margin_top + r->margin_bottom;
}

// The rule: luma row by row, then the chroma pairs of columns x, x + 2, ...:
// with an odd x each pair is the one shared with the column to its left.
// Kept as the reference of the row copy below.
void copyAreaToImagePlain(const Yuv8Frame* frame, const HostImage* image) {
    const int w = image->width, h = image->height;
    const int x = image->x, y = image->y, aw = image->w, ah = image->h;
    const uint8_t* src = frame->data;
    uint8_t* dst = image->data;
    if (aw <= 0 || ah <= 0) return;
    for (int r = y; r < y + ah; r++) memcpy(dst + r * w + x, src + r * w + x, aw);
    for (int r = y; r < y + ah; r++) {
        for (int c = x; c < x + aw; c += 2) {
            int cb = yuv8CbIndex(w, h, r * w + c);
            dst[cb] = src[cb];
            dst[cb + 8] = src[cb + 8];
        }
    }
}

// Row by row. Columns x, x + 2, ... hold consecutive pairs, from pair x / 2
// on, one pair per two columns rounded up.
void copyAreaToImage(const Yuv8Frame* frame, const HostImage* image) {
    const int w = image->width, h = image->height;
    const int x = image->x, y = image->y, aw = image->w, ah = image->h;
    if ((w & 15) != 0) {
        copyAreaToImagePlain(frame, image);
        return;
    }
    if (aw <= 0 || ah <= 0 || frame->data == image->data) return;
    const uint8_t* src = frame->data;
    uint8_t* dst = image->data;
    if (x == 0 && aw == w) {
        // Whole rows: the luma and every pair of those rows, as two blocks.
        memcpy(dst + y * w, src + y * w, (size_t)ah * w);
        memcpy(dst + w * h + y * w, src + w * h + y * w, (size_t)ah * w);
        return;
    }
    const int p0 = x >> 1, p1 = p0 + (aw + 1) / 2 - 1;
    for (int r = y; r < y + ah; r++) {
        int o = r * w;
        memcpy(dst + o + x, src + o + x, aw);
        yuv8CopyPairs(dst + w * h + o, src + w * h + o, p0, p1);
    }
}
