// Cross zoom: zoom into the centre of input 0, then out of the centre of
// input 1. One scaling per render, from a central rectangle of one input
// onto the whole active area.
#include "effects/effects.h"
#include "effects/wrap32.h"

const char crosszoomId[] = "$Id: crosszoom.cpp,v 1.1 2001/01/22 10:57:44 fxteam Exp $";

// Plain copy of the area, for areas wider than the scaler can draw.
static void copyArea(const Yuv8Frame* src, Yuv8Frame* dst, const Yuv8Region* region) {
    for (int y = region->y0; y < region->y_end; y++)
        for (int x = region->x0; x < region->x_end; x++)
            yuv8CopyPixel(src, y * src->width + x, dst, y * dst->width + x);
}

// The input and source rectangle that position p shows.
static const Yuv8Frame* crossSource(int n, int p, const Yuv8Frame* in1, const Yuv8Frame* in0,
                                    int w, int h, Yuv8Rect* s) {
    int div = (int)((unsigned)n + 2u);
    if (p < n / 2) {
        int pn = (int)((unsigned)p + 1u);
        int ix = div32(mul32(w, pn), div);
        int iy = div32(mul32(h, pn), div);
        *s = {ix, iy, sub32(w, ix), sub32(h, iy)};
        return in0;
    }
    int k = (int)((unsigned)p - (unsigned)div32(div, 2) + 1u);
    int ix = div32(mul32(w, k), div);
    int iy = div32(mul32(h, k), div);
    *s = {sub32(w / 2, ix), sub32(h / 2, iy), add32(w / 2, ix), add32(h / 2, iy)};
    return in1;
}

// Whether the scaler draws the rectangle whole: its first column inside the
// area and all four corners inside the picture, so no source row or column
// is clipped away.
static int crossDrawable(const Yuv8Frame* f, const Yuv8Rect* s, const Yuv8Region* g) {
    int x1 = g->x0 + s->x1, y0 = g->y0 + s->y0, y1 = g->y0 + s->y1;
    return s->x0 >= 0 && s->x0 < g->w && x1 >= 0 && x1 < f->width && y0 >= 0 &&
           y0 < f->height && y1 >= 0 && y1 < f->height;
}

int crosszoomEffect(int start, int end, int position, const Yuv8Frame* in1, const Yuv8Frame* in0,
                    Yuv8Frame* out, const Yuv8Region* region, Yuv8Level level) {
    int w = region->w, h = region->h;
    int n = (int)((unsigned)end - (unsigned)start);
    if ((int)((unsigned)n + 2u) == 0) return 1;
    int p = position;

    // Positions before the start or past the end would ask for rectangles
    // outside the picture, which the scaler leaves undrawn: they show the
    // nearest end of the transition instead.
    if (n >= 0) {
        if (p < 0) p = 0;
        if (p > n) p = n;
    }
    Yuv8Rect s;
    const Yuv8Frame* from = crossSource(n, p, in1, in0, w, h, &s);

    // The destination run is w + 1 columns; past the scaler's limit, and for
    // a rectangle it cannot draw whole (only with a negative length), the
    // picture that would show is copied unscaled.
    if (w + 1 > YUV8_AREA_MAX_RUN || (n < 0 && !crossDrawable(from, &s, region))) {
        copyArea(from, out, region);
        return 0;
    }
    Yuv8Rect d = {0, 0, w, h};
    yuv8AreaScale(from, &s, out, &d, region, level);
    return 0;
}
