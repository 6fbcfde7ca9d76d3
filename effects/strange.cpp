// Strange: the picture is wiped in from one edge; the part not yet reached
// repeats the boundary row or column.
#include "effects/effects.h"

extern const char strangeId[] = "$Id: strange.cpp,v 1.3 2001/03/22 12:28:25 fxteam Exp $";

// Advance of the boundary, ((extent - 1) * (position + 1)) / n, at least 1.
// The product wraps like a 32-bit register instead of overflowing, and the
// one quotient that cannot be formed (INT_MIN / -1) wraps the same way.
static int strangeAdvance(int extent, int position, int n) {
    const int p = (int)((unsigned)(extent - 1) * ((unsigned)position + 1u));
    const int v = n == -1 ? (int)(0u - (unsigned)p) : p / n;
    return v <= 0 ? 1 : v;
}

int strangeEffect(int start, int end, int position, const Yuv8Frame* in0, Yuv8Frame* out,
                  const Yuv8Region* region, int direction) {
    const int n = (int)((unsigned)end - (unsigned)start + 2u);
    if (n == 0) return 1;
    const int w = region->w, h = region->h;
    const int a = strangeAdvance(h, position, n);
    const int b = strangeAdvance(w, position, n);

    switch (direction) {
    case 1:  // from the left: columns right of b repeat column b
        for (int x = 0; x < w; x++)
            yuv8StretchColumn(in0, out, region, x <= b ? x : b, 0, h - 1, x, 0, h - 1);
        break;
    case 2:  // from the top: rows below a repeat row a
        for (int y = 0; y < h; y++) yuv8CopyRegionRow(in0, out, region, y <= a ? y : a, y);
        break;
    case 3:  // from the right: columns left of w - b repeat column w - b
        for (int x = 0; x < w; x++)
            yuv8CopyRegionColumn(in0, out, region, x <= w - b ? w - b : x, x);
        break;
    default:  // 0, and any value the choice list cannot give: from the bottom
        for (int y = 0; y < h; y++) yuv8CopyRegionRow(in0, out, region, y <= h - a ? h - a : y, y);
        break;
    }
    return 0;
}
