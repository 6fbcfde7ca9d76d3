// Cross zoom: zoom into the centre of input 0, then out of the centre of
// input 1. One scaling per render, from a central rectangle of one input
// onto the whole active area.
#include "effects/effects.h"

const char crosszoomId[] = "$Id: crosszoom.cpp,v 1.1 2001/01/22 10:57:44 fxteam Exp $";

// 32-bit integer arithmetic as the plug-in's machine does it: products wrap
// instead of overflowing, and the one quotient that traps (INT_MIN / -1)
// wraps too.
static inline int mul32(int a, int b) {
    return (int)((unsigned)a * (unsigned)b);
}
static inline int div32(int a, int b) {
    if (b == -1) return (int)(0u - (unsigned)a);
    return a / b;
}

// Plain copy of the area, for areas wider than the scaler can draw.
static void copyArea(const Yuv8Frame* src, Yuv8Frame* dst, const Yuv8Region* region) {
    for (int y = region->y0; y < region->y_end; y++)
        for (int x = region->x0; x < region->x_end; x++)
            yuv8CopyPixel(src, y * src->width + x, dst, y * dst->width + x);
}

int crosszoomEffect(int start, int end, int position, const Yuv8Frame* in1,
                    const Yuv8Frame* in0, Yuv8Frame* out, const Yuv8Region* region) {
    int w = region->w, h = region->h;
    int n = (int)((unsigned)end - (unsigned)start);
    int div = (int)((unsigned)n + 2u);
    if (div == 0) return 1;
    int half = n / 2;
    int p = position;

    const Yuv8Frame* from;
    Yuv8Rect s;
    if (p < half) {
        int pn = (int)((unsigned)p + 1u);
        int ix = div32(mul32(w, pn), div);
        int iy = div32(mul32(h, pn), div);
        from = in0;
        s.x0 = ix;
        s.y0 = iy;
        s.x1 = w - ix;
        s.y1 = h - iy;
    } else {
        int k = (int)((unsigned)p - (unsigned)div32(div, 2) + 1u);
        int ix = div32(mul32(w, k), div);
        int iy = div32(mul32(h, k), div);
        from = in1;
        s.x0 = w / 2 - ix;
        s.y0 = h / 2 - iy;
        s.x1 = w / 2 + ix;
        s.y1 = h / 2 + iy;
    }

    // The destination run is w + 1 columns; past the scaler's limit the
    // picture that would show is copied unscaled.
    if (w + 1 > YUV8_AREA_MAX_RUN) {
        copyArea(from, out, region);
        return 0;
    }
    Yuv8Rect d = {0, 0, w, h};
    yuv8AreaScale(from, &s, out, &d, region);
    return 0;
}
