// Mega zoom: one picture shrinks into a mosaic of tiles while the other
// grows out of its own centre and fades in over it. The mosaic is a single
// small tile, scaled once and repeated by modulo addressing.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "effects/megazoom_rows.h"
#include "effects/wrap32.h"

const char megazoomId[] = "$Id: megazoom.cpp,v 1.1 2001/01/22 10:57:46 fxteam Exp $";

static const double megazoomPi = 3.141592653589793;

// The composition as the rule states it: every region pixel in order, one
// pixel operation at a time.
static void megazoomComposePlain(const Yuv8Frame* tile, const Yuv8Frame* out,
                                 const Yuv8Region* region, int tw, int th, int startU, int startV,
                                 int zoom, int k) {
    int W = region->w, H = region->h;
    int x0 = region->x0, y0 = region->y0;
    int v = startV;
    for (int y = 0; y < H; y++) {
        int u = startU;
        int trow = (y0 + v) * tile->width + x0;
        int orow = (y0 + y) * out->width + x0;
        for (int x = 0; x < W; x++) {
            int ti = trow + u;
            int oi = orow + x;
            if (!zoom) {
                yuv8CopyPixel(tile, ti, out, oi);
            } else {
                uint8_t A[3], B[3], M[3];
                yuv8GetPixel(tile, ti, A);
                yuv8GetPixel(out, oi, B);
                // Weights sum to 255 and the sum is shifted by 8. Formed in
                // wrapping 32-bit arithmetic so no weight overflows.
                for (int c = 0; c < 3; c++) {
                    unsigned sum = (unsigned)A[c] * (unsigned)(255 - k) + (unsigned)B[c] * (unsigned)k;
                    M[c] = (uint8_t)((int)sum >> 8);
                }
                yuv8PutPixel(out, oi, M);
            }
            if (++u == tw) u = 0;
        }
        if (++v == th) v = 0;
    }
}

// The progress t' of a position, as the effect forms it; false when the
// length gives no divisor.
static bool megazoomProgress(int start, int end, int position, int choice, double* tp) {
    int L = (int)((unsigned)end - (unsigned)start);
    int div = (int)((unsigned)L + 2u);
    if (div == 0) return false;
    int pn = (int)((unsigned)position + 1u);
    double t = (double)pn / (double)div;
    *tp = choice == 0 ? 1.0 - t : t;
    // Past the end of the transition (t' above 1) the zoom rectangle would
    // lie outside the picture and leave the region undrawn: such positions
    // show the last picture, t' = 1.
    if (*tp > 1.0) *tp = 1.0;
    return true;
}

// In place where input 0 is read only into the tile: choice 0 without
// zoom reads input 1 alone; choice 1 with zoom zooms input 1 and scales
// input 0 only into the small tile, before the zoom draws over it. Input
// 0's mosaic without zoom is not drawn in place: made through the tile
// picture it costs more than the write-back it saves, the tile being a
// fresh picture nearly as large as the region while the tiles are large.
int megazoomDrawsInPlace(int start, int end, int position, int choice) {
    double tp;
    if (!megazoomProgress(start, end, position, choice, &tp)) return 0;
    return choice == 0 ? !(tp > 2.0 / 3.0) : tp > 2.0 / 3.0;
}

// The bytes outside the area that the zoom's inclusive corners reach, in
// the frame: the luma of the column right of the area and of the row below
// it, the chroma pairs of that row, and those of the column that no area
// column shares. Their offsets go to at; returns how many.
static int megazoomOutside(const Yuv8Frame* f, const Yuv8Region* r, int* at) {
    const int w = f->width, h = f->height, xe = r->x_end, ye = r->y_end;
    int n = 0;
    if (xe < w) {
        for (int y = r->y0; y < ye; y++) {
            at[n++] = y * w + xe;
            if (!(xe & 1)) {
                at[n] = yuv8CbIndex(w, h, y * w + xe);
                at[n + 1] = at[n] + 8;
                n += 2;
            }
        }
    }
    if (ye < h) {
        const int x1 = xe < w ? xe : w - 1;
        for (int x = r->x0; x <= x1; x++) at[n++] = ye * w + x;
        for (int p = r->x0 >> 1; p <= x1 >> 1; p++) {
            at[n] = yuv8CbIndex(w, h, ye * w + 2 * p);
            at[n + 1] = at[n] + 8;
            n += 2;
        }
    }
    return n;
}

// The tile source's region scaled into the tile picture.
static void megazoomScaleTile(const Yuv8Frame* tileSrc, Yuv8Frame* tile, const Yuv8Region* region,
                              int tw, int th, int wide, Yuv8Level level) {
    if (wide) {
        yuv8CopyRegion(tileSrc, tile, region);
    } else {
        Yuv8Rect ts = {0, 0, region->w, region->h};
        Yuv8Rect td = {0, 0, tw, th};
        yuv8AreaScale(tileSrc, &ts, tile, &td, region, level);
    }
}

int megazoomEffect(int start, int end, int position, const Yuv8Frame* in1, const Yuv8Frame* in0,
                   Yuv8Frame* out, const Yuv8Region* region, int choice, Yuv8Level level) {
    const int plain = level < 0;
    int W = region->w, H = region->h;
    double tp;
    if (!megazoomProgress(start, end, position, choice, &tp)) return 1;
    const Yuv8Frame* zoomSrc = choice == 0 ? in0 : in1;
    const Yuv8Frame* tileSrc = choice == 0 ? in1 : in0;

    float s = (float)((cos((double)(tp * megazoomPi)) + 1.0) * 0.5);
    int tw = truncInt((double)W * (double)s);
    int th = truncInt((double)H * (double)s);

    // The scaler draws runs of at most YUV8_AREA_MAX_RUN columns. A wider
    // region gets one full-size tile copied unscaled, and the zoom source
    // unscaled, so every pixel is still defined.
    int wide = W + 1 > YUV8_AREA_MAX_RUN;
    if (wide) {
        tw = W;
        th = H;
    }
    // A tile is at least one pixel, also for a wide region of no rows.
    if (tw < 1) tw = 1;
    if (th < 1) th = 1;

    Yuv8Frame tile;
    tile.width = tw + region->margin_h;
    tile.height = th + region->margin_v;
    tile.data = yuv8FrameAlloc(tile.width, tile.height);
    if (!tile.data) return 1;


    int zoom = tp > 2.0 / 3.0;
    // In place (the output is the tile source's own buffer, input 0 with
    // choice 1) the tile is scaled before the zoom draws over its source,
    // and what the zoom draws outside the area is put back: a host keeps
    // its picture outside the area.
    const bool inPlace = out->data == tileSrc->data;
    float z = 0.0f;
    if (zoom) {
        z = (float)(3.0 * (tp - 2.0 / 3.0));
        if (wide) {
            if (inPlace) megazoomScaleTile(tileSrc, &tile, region, tw, th, wide, level);
            yuv8CopyRegion(zoomSrc, out, region);
        } else {
            int* outside = 0;
            uint8_t* kept = 0;
            int n = 0;
            if (inPlace) {
                const size_t most = 3 * ((size_t)W + (size_t)H + 4);
                outside = (int*)malloc(most * (sizeof(int) + 1));
                if (!outside) {
                    free(tile.data);
                    return 1;
                }
                kept = (uint8_t*)(outside + most);
                n = megazoomOutside(out, region, outside);
                for (int i = 0; i < n; i++) kept[i] = out->data[outside[i]];
                megazoomScaleTile(tileSrc, &tile, region, tw, th, wide, level);
            }
            int a = truncInt((double)W * (double)z * 0.5);
            int b = truncInt((double)H * (double)z * 0.5);
            Yuv8Rect zs = {W / 2 - a, H / 2 - b, W / 2 + a, H / 2 + b};
            Yuv8Rect zd = {0, 0, W, H};
            yuv8AreaScale(zoomSrc, &zs, out, &zd, region, level);
            for (int i = 0; i < n; i++) out->data[outside[i]] = kept[i];
            free(outside);
        }
    }

    // A tile starts at region column ox and row oy, so one sits centred.
    int ox = truncInt(0.5 * W - 0.5 * tw);
    int oy = truncInt(0.5 * H - 0.5 * th);
    int startU = (tw - ox % tw) % tw;
    int startV = (th - oy % th) % th;

    // Without zoom the mosaic can be composed straight from the tile
    // source, leaving the tile picture untouched.
    if (!plain && !zoom && !wide && W > 0 && H > 0 && (out->width & 15) == 0 &&
        (tileSrc->width & 15) == 0 && tileSrc->data != out->data) {
        megazoomComposeDirect(tileSrc, out, region, tw, th, startU, startV, level);
        free(tile.data);
        return 0;
    }

    if (!(inPlace && zoom)) megazoomScaleTile(tileSrc, &tile, region, tw, th, wide, level);

    int k = zoom ? truncInt((double)z * 255.0) : 0;
    int fast = !plain && (out->width & 15) == 0 && W > 0 && H > 0 && k >= 0 && k <= 255;
    if (!fast || !megazoomComposeRows(&tile, out, region, tw, th, startU, startV, zoom, k, level))
        megazoomComposePlain(&tile, out, region, tw, th, startU, startV, zoom, k);

    free(tile.data);
    return 0;
}

int megazoomEffectPlain(int start, int end, int position, const Yuv8Frame* in1,
                        const Yuv8Frame* in0, Yuv8Frame* out, const Yuv8Region* region,
                        int choice) {
    return megazoomEffect(start, end, position, in1, in0, out, region, choice, YUV8_PLAIN);
}
