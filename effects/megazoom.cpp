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

// Input 0's mosaic is not drawn in place: made through the tile picture it
// costs more than the write-back it saves, the tile being a fresh picture
// nearly as large as the region while the tiles are large.
int megazoomReadsInput1Only(int start, int end, int position, int choice) {
    double tp;
    if (choice != 0 || !megazoomProgress(start, end, position, choice, &tp)) return 0;
    return !(tp > 2.0 / 3.0);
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
    float z = 0.0f;
    if (zoom) {
        z = (float)(3.0 * (tp - 2.0 / 3.0));
        if (wide) {
            yuv8CopyRegion(zoomSrc, out, region);
        } else {
            int a = truncInt((double)W * (double)z * 0.5);
            int b = truncInt((double)H * (double)z * 0.5);
            Yuv8Rect zs = {W / 2 - a, H / 2 - b, W / 2 + a, H / 2 + b};
            Yuv8Rect zd = {0, 0, W, H};
            yuv8AreaScale(zoomSrc, &zs, out, &zd, region, level);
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

    if (wide) {
        yuv8CopyRegion(tileSrc, &tile, region);
    } else {
        Yuv8Rect ts = {0, 0, W, H};
        Yuv8Rect td = {0, 0, tw, th};
        yuv8AreaScale(tileSrc, &ts, &tile, &td, region, level);
    }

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
