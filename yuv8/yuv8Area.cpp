// Nearest-sample scaling of one rectangle of a frame onto a rectangle of
// another. Every destination pixel is a copy of one source pixel (luma and
// chroma pair); the column placement is computed once per call into two
// index tables, the row placement once per row.
//
// Two ways to draw the rows: the plain walk through the tables with one
// pixel copy per entry (yuv8AreaScaleLine), and a row form that writes the
// bytes that walk leaves behind directly: luma by a gather over the drawn
// columns, each destination chroma pair once from the pixel that the walk
// writes last into it, and a row whose source row repeats the one before it
// as a copy of the row just drawn.
#include <stdint.h>

#include "yuv8/yuv8Area_rows.h"

// Luma index of each run column's source pixel in the first source row, and
// of its destination pixel in the first destination row (-1: skip).
int areaSrcTable[YUV8_AREA_TABLE];
int areaDstTable[YUV8_AREA_TABLE];
// First rows of the run the tables were built for; rows are checked
// against the frames with them.
int areaSrcRow;
int areaDstRow;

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

// Sums and spans of raw coordinates wrap as 32-bit words do, instead of
// overflowing (the values reach the frames only after they are clipped).
static inline int areaAdd(int a, int b) { return (int)((unsigned)a + (unsigned)b); }

static inline int areaOverlap(const Yuv8Frame* a, const Yuv8Frame* b) {
    uintptr_t a0 = (uintptr_t)a->data, a1 = a0 + (uintptr_t)yuv8FrameSize(a->width, a->height);
    uintptr_t b0 = (uintptr_t)b->data, b1 = b0 + (uintptr_t)yuv8FrameSize(b->width, b->height);
    return a0 < b1 && b0 < a1;
}

// level -1: the plain walk; 0: the row form in SSE2; 1: with AVX2 gathers.
static int areaScale(const Yuv8Frame* src, const Yuv8Rect* srect, const Yuv8Frame* dst,
                     const Yuv8Rect* drect, const Yuv8Region* region, int level) {
    int rowForm = level >= 0;
    int ns = areaSpan(srect->y0, srect->y1);
    int nd = areaSpan(drect->y0, drect->y1);
    int s = srect->y0 < srect->y1 ? 1 : -1;
    int d = drect->y0 < drect->y1 ? 1 : -1;

    int sx0 = areaAdd(srect->x0, region->x0), sx1 = areaAdd(srect->x1, region->x0);
    int sy0 = areaAdd(srect->y0, region->y0);
    int dx0 = areaAdd(drect->x0, region->x0), dx1 = areaAdd(drect->x1, region->x0);
    int dy0 = areaAdd(drect->y0, region->y0);

    // Only the first columns are held against the region; the rest is
    // clipped to the frames pixel by pixel.
    if (sx0 < region->x0 || sx0 >= src->width - region->margin_right) return 0;
    if (dx0 < region->x0 || dx0 >= dst->width - region->margin_right) return 0;

    if (!yuv8AreaLineTables(src, dst, sx0, sy0, sx1, dx0, dy0, dx1)) return 0;

    // The row form reads the source while it writes: it needs frames that
    // do not share bytes, as the walk's order would matter otherwise.
    AreaRun run = {0, 0, 0, 0, 0, {0, 0}, 0, level > 0, 0, 0, 0, 0};
    int any = 1;
    if (rowForm && (areaOverlap(src, dst) ||
                    !areaPrepareRun(src, dst, areaSpan(dx0, dx1), dx0, dx1, &run, &any)))
        rowForm = 0;
    if (!rowForm) {
        for (int j = 0; j < nd; j++) {
            int r = (j * ns * s) / nd;
            yuv8AreaScaleLine(src, dst, sx0, r, sx1, dx0, j * d, dx1);
        }
        return 0;
    }
    if (!any) return 0;

    int lastSy = -1, lastRow = 0;  // the row drawn just before, if any
    for (int j = 0; j < nd; j++) {
        int r = (j * ns * s) / nd;
        int sy = areaSrcRow + r, dy = areaDstRow + j * d;
        if (sy < 0 || sy >= src->height || dy < 0 || dy >= dst->height) {
            lastSy = -1;
            continue;
        }
        int dRow = dy * dst->width;
        if (run.aligned && sy == lastSy)
            areaRepeatRow(dst, &run, lastRow, dRow);
        else
            areaDrawRow(src, dst, &run, sy * src->width, dRow);
        lastSy = sy;
        lastRow = dRow;
    }
    return 0;
}

int yuv8AreaScale(const Yuv8Frame* src, const Yuv8Rect* srect, const Yuv8Frame* dst,
                  const Yuv8Rect* drect, const Yuv8Region* region, Yuv8Level level) {
    return areaScale(src, srect, dst, drect, region, level);
}

// The same scaling drawn by the plain walk alone; the reference of the row
// form.
int yuv8AreaScalePlain(const Yuv8Frame* src, const Yuv8Rect* srect, const Yuv8Frame* dst,
                       const Yuv8Rect* drect, const Yuv8Region* region) {
    return areaScale(src, srect, dst, drect, region, -1);
}
