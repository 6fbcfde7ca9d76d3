// Mega zoom: one picture shrinks into a mosaic of tiles while the other
// grows out of its own centre and fades in over it. The mosaic is a single
// small tile, scaled once and repeated by modulo addressing.
#include <emmintrin.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "effects/effects.h"

const char megazoomId[] = "$Id: megazoom.cpp,v 1.1 2001/01/22 10:57:46 fxteam Exp $";

static const double megazoomPi = 3.141592653589793;

// Truncation toward zero that stays defined for values no int can hold.
static inline int truncInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return (int)v;
}

// Offset of the Cb byte of luma index i inside the chroma plane.
static inline int megazoomCb(int i) {
    return (i & ~15) + ((i >> 1) & 7);
}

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

// Bytes a[0 .. n-1] repeat with period p, the first p already in place.
static void megazoomRepeat(uint8_t* a, int p, int n) {
    int len = p < n ? p : n;
    while (len < n) {
        int c = len < n - len ? len : n - len;
        memcpy(a + len, a, c);
        len += c;
    }
}

// One output row of the tile's row v as it repeats along the region: luma,
// Cb and Cr of the tile pixel under each region column.
static void megazoomTileRow(const Yuv8Frame* tile, int trow, int tw, int startU, int W,
                            uint8_t* ay, uint8_t* acb, uint8_t* acr) {
    const uint8_t* ty = tile->data;
    const uint8_t* tc = tile->data + tile->width * tile->height;
    int p = tw < W ? tw : W;
    int u = startU;
    for (int x = 0; x < p; x++) {
        int ti = trow + u;
        int cb = megazoomCb(ti);
        ay[x] = ty[ti];
        acb[x] = tc[cb];
        acr[x] = tc[cb + 8];
        if (++u == tw) u = 0;
    }
    megazoomRepeat(ay, p, W);
    megazoomRepeat(acb, p, W);
    megazoomRepeat(acr, p, W);
}

// Output row y composed from tile row v without zoom: every stretch of the
// row that one tile row covers is a plain copy, luma as a block and the
// pairs, set by their right pixel, as a shifted run of the tile's pairs.
static void megazoomCopyRow(const Yuv8Frame* tile, const Yuv8Frame* out, const Yuv8Region* region,
                            int tw, int startU, int v, int y) {
    const int W = region->w;
    const uint8_t* ty = tile->data;
    const uint8_t* tc = tile->data + tile->width * tile->height;
    uint8_t* oy = out->data;
    uint8_t* oc = out->data + out->width * out->height;
    const int trow = (region->y0 + v) * tile->width + region->x0;  // index of u = 0
    const int orow = (region->y0 + y) * out->width + region->x0;   // index of x = 0
    int x = 0, u = startU;
    while (x < W) {
        int len = tw - u < W - x ? tw - u : W - x;
        memcpy(oy + orow + x, ty + trow + u, len);
        // Pairs whose right pixel lies in the stretch take the tile pair
        // of that pixel.
        int xa = orow + x, xb = xa + len - 1;
        int delta = trow + u - xa;
        int pa = xa >> 1, pb = (xb - 1) >> 1;
        if (pa <= pb) yuv8AreaShiftPairs(oc, tc, pa, pb, (delta + 1) >> 1);
        x += len;
        u = 0;
    }
    // A last column that is the left pixel of its pair sets that pair.
    int last = orow + W - 1;
    if ((last & 1) == 0) {
        int lu = (startU + W - 1) % tw;
        int cb = megazoomCb(trow + lu);
        int o = megazoomCb(last);
        oc[o] = tc[cb];
        oc[o + 8] = tc[cb + 8];
    }
}

// (a * (255 - k) + b * k) >> 8 on eight 16-bit lanes; the sum stays below
// 65536 because the weights add up to 255.
static inline __m128i megazoomMix(__m128i a, __m128i b, __m128i ka, __m128i kb) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, ka), _mm_mullo_epi16(b, kb)), 8);
}

// The composition row by row, for an output width that is a multiple of 16
// (rows then start on a chroma group) and 0 <= k <= 255. Writes the bytes
// the plain composition leaves behind:
// - copy (no zoom): each pair takes the chroma of its right pixel, or of its
//   only pixel inside the region; rows whose tile row repeats one composed
//   th rows earlier are copies of it;
// - blend: luma pixel by pixel; a pair with both pixels inside the region
//   blends the left pixel's tile chroma over the zoomed chroma, then the
//   right pixel's over that result.
// Returns 0 when its row buffers cannot be had; nothing is written then.
static int megazoomComposeRows(const Yuv8Frame* tile, const Yuv8Frame* out,
                               const Yuv8Region* region, int tw, int th, int startU, int startV,
                               int zoom, int k) {
    const int W = region->w, H = region->h;
    const int x0 = region->x0, y0 = region->y0, xe = region->x_end;
    const int ow = out->width;
    uint8_t* row = (uint8_t*)malloc(3 * (size_t)W + 16);
    if (!row) return 0;
    uint8_t* ay = row;
    uint8_t* acb = row + W;
    uint8_t* acr = row + 2 * W;
    uint8_t* oy = out->data;
    uint8_t* oc = out->data + ow * out->height;
    const int p0 = x0 >> 1, p1 = (xe - 1) >> 1;

    const __m128i ka = _mm_set1_epi16((short)(255 - k)), kb = _mm_set1_epi16((short)k);
    const __m128i low = _mm_set1_epi16(0xFF), zero = _mm_setzero_si128();
    // Chroma groups lying wholly inside the region.
    const int g0 = (x0 + 15) >> 4, g1 = (xe >> 4) - 1;

    int v = startV;
    for (int y = 0; y < H; y++) {
        const int orow = (y0 + y) * ow;
        if (!zoom && y >= th) {
            const int prow = orow - th * ow;
            memcpy(oy + orow + x0, oy + prow + x0, W);
            yuv8CopyPairSpan(oc + orow, oc + prow, p0, p1);
        } else {
            uint8_t* ry = oy + orow + x0;
            uint8_t* rc = oc + orow;
            if (!zoom) {
                megazoomCopyRow(tile, out, region, tw, startU, v, y);
            } else {
                megazoomTileRow(tile, (y0 + v) * tile->width + x0, tw, startU, W, ay, acb, acr);
                int x = 0;
                for (; x + 16 <= W; x += 16) {
                    __m128i a = _mm_loadu_si128((const __m128i*)(ay + x));
                    __m128i b = _mm_loadu_si128((const __m128i*)(ry + x));
                    __m128i lo = megazoomMix(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), ka, kb);
                    __m128i hi = megazoomMix(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), ka, kb);
                    _mm_storeu_si128((__m128i*)(ry + x), _mm_packus_epi16(lo, hi));
                }
                for (; x < W; x++) ry[x] = (uint8_t)((ay[x] * (255 - k) + ry[x] * k) >> 8);

                for (int p = p0; p <= p1;) {
                    int g = p >> 3;
                    if (g >= g0 && g <= g1 && (p & 7) == 0) {
                        // Eight pairs, sixteen region pixels: even bytes of
                        // the tile row are the left pixels, odd the right.
                        int c = 16 * g - x0;
                        __m128i cb = _mm_loadu_si128((const __m128i*)(acb + c));
                        __m128i cr = _mm_loadu_si128((const __m128i*)(acr + c));
                        __m128i b = _mm_loadu_si128((const __m128i*)(rc + 16 * g));
                        __m128i mcb = megazoomMix(_mm_and_si128(cb, low), _mm_unpacklo_epi8(b, zero), ka, kb);
                        __m128i mcr = megazoomMix(_mm_and_si128(cr, low), _mm_unpackhi_epi8(b, zero), ka, kb);
                        mcb = megazoomMix(_mm_srli_epi16(cb, 8), mcb, ka, kb);
                        mcr = megazoomMix(_mm_srli_epi16(cr, 8), mcr, ka, kb);
                        _mm_storeu_si128((__m128i*)(rc + 16 * g), _mm_packus_epi16(mcb, mcr));
                        p += 8;
                        continue;
                    }
                    int o = yuv8PairOffset(p);
                    int bcb = rc[o], bcr = rc[o + 8];
                    for (int x = 2 * p; x <= 2 * p + 1; x++) {
                        if (x < x0 || x >= xe) continue;
                        bcb = (acb[x - x0] * (255 - k) + bcb * k) >> 8;
                        bcr = (acr[x - x0] * (255 - k) + bcr * k) >> 8;
                    }
                    rc[o] = (uint8_t)bcb;
                    rc[o + 8] = (uint8_t)bcr;
                    p++;
                }
            }
        }
        if (++v == th) v = 0;
    }
    free(row);
    return 1;
}

static void megazoomScale(int plain, const Yuv8Frame* src, const Yuv8Rect* s,
                          const Yuv8Frame* dst, const Yuv8Rect* d, const Yuv8Region* region) {
    if (plain)
        yuv8AreaScalePlain(src, s, dst, d, region);
    else
        yuv8AreaScale(src, s, dst, d, region);
}

static int megazoomRender(int start, int end, int position, const Yuv8Frame* in1,
                          const Yuv8Frame* in0, Yuv8Frame* out, const Yuv8Region* region,
                          int choice, int plain) {
    int W = region->w, H = region->h;
    int L = (int)((unsigned)end - (unsigned)start);
    int div = (int)((unsigned)L + 2u);
    if (div == 0) return 1;
    int pn = (int)((unsigned)position + 1u);

    double t = (double)pn / (double)div;
    double tp;
    const Yuv8Frame* zoomSrc;
    const Yuv8Frame* tileSrc;
    if (choice == 0) {
        tp = 1.0 - t;
        zoomSrc = in0;
        tileSrc = in1;
    } else {
        tp = t;
        zoomSrc = in1;
        tileSrc = in0;
    }
    // Past the end of the transition (t' above 1) the zoom rectangle would
    // lie outside the picture and leave the region undrawn: such positions
    // show the last picture, t' = 1.
    if (tp > 1.0) tp = 1.0;

    float s = (float)((cos((double)(tp * megazoomPi)) + 1.0) * 0.5);
    int tw = truncInt((double)W * (double)s);
    int th = truncInt((double)H * (double)s);
    if (tw < 1) tw = 1;
    if (th < 1) th = 1;

    // The scaler draws runs of at most YUV8_AREA_MAX_RUN columns. A wider
    // region gets one full-size tile copied unscaled, and the zoom source
    // unscaled, so every pixel is still defined.
    int wide = W + 1 > YUV8_AREA_MAX_RUN;
    if (wide) {
        tw = W;
        th = H;
    }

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
            megazoomScale(plain, zoomSrc, &zs, out, &zd, region);
        }
    }

    if (wide) {
        yuv8CopyRegion(tileSrc, &tile, region);
    } else {
        Yuv8Rect ts = {0, 0, W, H};
        Yuv8Rect td = {0, 0, tw, th};
        megazoomScale(plain, tileSrc, &ts, &tile, &td, region);
    }

    // A tile starts at region column ox and row oy, so one sits centred.
    int ox = truncInt(0.5 * W - 0.5 * tw);
    int oy = truncInt(0.5 * H - 0.5 * th);
    int startU = (tw - ox % tw) % tw;
    int startV = (th - oy % th) % th;

    int k = zoom ? truncInt((double)z * 255.0) : 0;
    int fast = !plain && (out->width & 15) == 0 && W > 0 && H > 0 && k >= 0 && k <= 255;
    if (!fast || !megazoomComposeRows(&tile, out, region, tw, th, startU, startV, zoom, k))
        megazoomComposePlain(&tile, out, region, tw, th, startU, startV, zoom, k);

    free(tile.data);
    return 0;
}

int megazoomEffect(int start, int end, int position, const Yuv8Frame* in1,
                   const Yuv8Frame* in0, Yuv8Frame* out, const Yuv8Region* region, int choice) {
    return megazoomRender(start, end, position, in1, in0, out, region, choice, 0);
}

int megazoomEffectPlain(int start, int end, int position, const Yuv8Frame* in1,
                        const Yuv8Frame* in0, Yuv8Frame* out, const Yuv8Region* region,
                        int choice) {
    return megazoomRender(start, end, position, in1, in0, out, region, choice, 1);
}
