// Nearest-sample scaling of one rectangle of a frame onto a rectangle of
// another. Every destination pixel is a copy of one source pixel (luma and
// chroma pair); the column placement is computed once per call into two
// index tables, the row placement once per row.
#include "yuv8/yuv8.h"

// Luma index of each run column's source pixel in the first source row, and
// of its destination pixel in the first destination row (-1: skip).
static int areaSrcTable[YUV8_AREA_TABLE];
static int areaDstTable[YUV8_AREA_TABLE];
// First rows of the run the tables were built for; rows are checked
// against the frames with them.
static int areaSrcRow;
static int areaDstRow;

static inline int areaSpan(int a, int b) {
    return (a < b ? b - a : a - b) + 1;
}

// Returns 1 when the tables hold a run, 0 when the build was refused.
int yuv8AreaLineTables(const Yuv8Frame* src, const Yuv8Frame* dst, int sx0, int sy0, int sx1,
                       int dx0, int dy0, int dx1) {
    int m = areaSpan(sx0, sx1);
    int n = areaSpan(dx0, dx1);
    int a = sx0 < sx1 ? 1 : -1;
    int b = dx0 < dx1 ? 1 : -1;

    // Every entry of the run is written below and nothing past the run is
    // read, so the tables need no separate clearing pass.
    areaSrcRow = sy0;
    areaDstRow = dy0;
    if (sy0 < 0 || sy0 >= src->height || dy0 < 0 || dy0 >= dst->height) return 0;
    if (n <= 0 || n > YUV8_AREA_MAX_RUN) return 0;

    for (int i = 0; i < n; i++) {
        int xd = dx0 + i * b;
        int xs = sx0 + (i * m * a) / n;
        if (xd >= 0 && xd < dst->width && xs >= 0 && xs < src->width) {
            areaSrcTable[i] = sy0 * src->width + xs;
            areaDstTable[i] = dy0 * dst->width + xd;
        } else {
            areaSrcTable[i] = 0;
            areaDstTable[i] = -1;
        }
    }
    return 1;
}

void yuv8AreaScaleLine(const Yuv8Frame* src, const Yuv8Frame* dst, int sx0, int r, int sx1,
                       int dx0, int e, int dx1) {
    int sy = areaSrcRow + r;
    int dy = areaDstRow + e;
    if (sy < 0 || sy >= src->height || dy < 0 || dy >= dst->height) return;

    int n = areaSpan(dx0, dx1);
    int so = r * src->width;
    int de = e * dst->width;
    for (int i = 0; i < n; i++) {
        if (areaDstTable[i] >= 0) yuv8CopyPixel(src, so + areaSrcTable[i], dst, de + areaDstTable[i]);
    }
}

int yuv8AreaScale(const Yuv8Frame* src, const Yuv8Rect* srect, const Yuv8Frame* dst,
                  const Yuv8Rect* drect, const Yuv8Region* region) {
    int ns = areaSpan(srect->y0, srect->y1);
    int nd = areaSpan(drect->y0, drect->y1);
    int s = srect->y0 < srect->y1 ? 1 : -1;
    int d = drect->y0 < drect->y1 ? 1 : -1;

    int sx0 = srect->x0 + region->x0, sx1 = srect->x1 + region->x0;
    int sy0 = srect->y0 + region->y0;
    int dx0 = drect->x0 + region->x0, dx1 = drect->x1 + region->x0;
    int dy0 = drect->y0 + region->y0;

    // Only the first columns are held against the region; the rest is
    // clipped to the frames pixel by pixel.
    if (sx0 < region->x0 || sx0 >= src->width - region->margin_right) return 0;
    if (dx0 < region->x0 || dx0 >= dst->width - region->margin_right) return 0;

    if (!yuv8AreaLineTables(src, dst, sx0, sy0, sx1, dx0, dy0, dx1)) return 0;

    for (int j = 0; j < nd; j++) {
        int r = (j * ns * s) / nd;
        yuv8AreaScaleLine(src, dst, sx0, r, sx1, dx0, j * d, dx1);
    }
    return 0;
}
