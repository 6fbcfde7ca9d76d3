// The active area filled with one colour.
#include "yuv8/yuv8.h"

// Pairs pa..pb of one row's chroma set to one Cb and one Cr value.
static inline void yuv8FillPairSpan(uint8_t* dst, int pa, int pb, uint8_t cb, uint8_t cr) {
    for (int p = pa; p <= pb; p++) {
        const int o = yuv8PairOffset(p);
        dst[o] = cb;
        dst[o + 8] = cr;
    }
}

void yuv8FillRegionPlain(const Yuv8Frame* frame, const Yuv8Region* r, const uint8_t* color) {
    const int w = frame->width;
    for (int y = r->y0; y < r->y_end; y++)
        for (int x = r->x0; x < r->x_end; x++) yuv8PutPixel(frame, y * w + x, color);
}

// Row by row: the luma run, then every pair the row's pixels reach.
void yuv8FillRegion(const Yuv8Frame* frame, const Yuv8Region* r, const uint8_t* color) {
    const int w = frame->width;
    if ((w & 15) || r->x0 >= r->x_end) {
        yuv8FillRegionPlain(frame, r, color);
        return;
    }
    const uint8_t y = color[0], cb = color[1], cr = color[2];
    const int pa = r->x0 >> 1, pb = (r->x_end - 1) >> 1;
    for (int row = r->y0; row < r->y_end; row++) {
        uint8_t* l = frame->data + row * w;
        for (int x = r->x0; x < r->x_end; x++) l[x] = y;
        yuv8FillPairSpan(frame->data + w * frame->height + row * w, pa, pb, cb, cr);
    }
}

void yuv8ClearRegion(const Yuv8Frame* frame, const Yuv8Region* r) {
    yuv8FillRegion(frame, r, yuv8Black);
}
