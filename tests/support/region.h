// The region of a picture whose active area is given, margins included,
// for tests that work on frames without a host picture.
#ifndef FX_TESTS_SUPPORT_REGION_H
#define FX_TESTS_SUPPORT_REGION_H

#include "yuv8/yuv8.h"

// The region of a pw x ph picture whose active area is w x h at (x, y).
inline Yuv8Region makeRegion(int pw, int ph, int x, int y, int w, int h) {
    Yuv8Region r;
    r.x0 = x;
    r.y0 = y;
    r.w = w;
    r.h = h;
    r.x_end = x + w;
    r.y_end = y + h;
    r.margin_left = x;
    r.margin_right = pw - r.x_end;
    r.margin_top = y;
    r.margin_bottom = ph - r.y_end;
    r.margin_h = pw - w;
    r.margin_v = ph - h;
    return r;
}

#endif
