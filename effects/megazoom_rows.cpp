// Mega zoom's mosaic composed row by row from the scaled tile.
#include <emmintrin.h>
#include <immintrin.h>
#include <stdlib.h>
#include <string.h>

#include "effects/megazoom_rows.h"
#include "yuv8/yuv8Area_rows.h"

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
// Cb and Cr of the tile pixel under each region column. The first period
// (one tile width, or the region's) is gathered from the tile, the rest
// doubled from it.
static void megazoomTileRow(const Yuv8Frame* tile, int trow, int tw, int startU, int W,
                            uint8_t* ay, uint8_t* acb, uint8_t* acr) {
    int p = tw < W ? tw : W;
    const uint8_t* ty = tile->data;
    const uint8_t* tc = tile->data + tile->width * tile->height;
    // The period is the tile row from startU to its end, then from its
    // start: two stretches of consecutive indices. In a stretch, each whole
    // run of 16 indices takes its group's 8 Cb and 8 Cr bytes, each twice.
    for (int x = 0, u = startU; x < p; u = 0) {
        const int len = tw - u < p - x ? tw - u : p - x;
        int ti = trow + u;
        const int end = ti + len;
        for (; ti < end; ti++, x++) {
            if ((ti & 15) == 0 && ti + 16 <= end) {
                const __m128i g = _mm_loadu_si128((const __m128i*)(tc + ti));
                _mm_storeu_si128((__m128i*)(acb + x), _mm_unpacklo_epi8(g, g));
                _mm_storeu_si128((__m128i*)(acr + x), _mm_unpackhi_epi8(g, g));
                memcpy(ay + x, ty + ti, 16);
                ti += 15;
                x += 15;
                continue;
            }
            const int cb = yuv8CbOffset(ti);
            ay[x] = ty[ti];
            acb[x] = tc[cb];
            acr[x] = tc[cb + 8];
        }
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
        int cb = yuv8CbOffset(trow + lu);
        int o = yuv8CbOffset(last);
        oc[o] = tc[cb];
        oc[o + 8] = tc[cb + 8];
    }
}

// (a * (255 - k) + b * k) >> 8 on eight 16-bit lanes; the sum stays below
// 65536 because the weights add up to 255.
static inline __m128i megazoomMix(__m128i a, __m128i b, __m128i ka, __m128i kb) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, ka), _mm_mullo_epi16(b, kb)), 8);
}

// Pair p of an output row (rc at its chroma) blended with the tile chroma
// of its pixels inside the region, left one first.
static inline void megazoomBlendPair(uint8_t* rc, const uint8_t* acb, const uint8_t* acr, int p,
                                     int x0, int xe, int k) {
    int o = yuv8PairOffset(p);
    int bcb = rc[o], bcr = rc[o + 8];
    for (int x = 2 * p; x <= 2 * p + 1; x++) {
        if (x < x0 || x >= xe) continue;
        bcb = (acb[x - x0] * (255 - k) + bcb * k) >> 8;
        bcr = (acr[x - x0] * (255 - k) + bcr * k) >> 8;
    }
    rc[o] = (uint8_t)bcb;
    rc[o + 8] = (uint8_t)bcr;
}

// The same on sixteen 16-bit lanes.
__attribute__((target("avx2"), always_inline)) static inline __m256i megazoomMix256(
    __m256i a, __m256i b, __m256i ka, __m256i kb) {
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(a, ka), _mm256_mullo_epi16(b, kb)), 8);
}

// One row's luma ry[0 .. W-1] and its whole chroma groups gc (ng of them,
// the tile chroma of their sixteen columns at gcb and gcr) blended as the
// SSE2 loops of megazoomComposeRows do, 32 bytes at a time; returns the
// luma columns done (the rest, fewer than 32, are left to the caller), and
// *groups the groups done (all but an odd last one).
__attribute__((target("avx2"))) static int megazoomBlendAvx2(
    const uint8_t* ay, uint8_t* ry, int W, const uint8_t* gcb, const uint8_t* gcr, uint8_t* gc,
    int ng, int k, int* groups) {
    const __m256i ka = _mm256_set1_epi16((short)(255 - k)), kb = _mm256_set1_epi16((short)k);
    const __m256i low = _mm256_set1_epi16(0xFF), zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 32 <= W; x += 32) {
        __m256i a = _mm256_loadu_si256((const __m256i*)(ay + x));
        __m256i b = _mm256_loadu_si256((const __m256i*)(ry + x));
        __m256i lo =
            megazoomMix256(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), ka, kb);
        __m256i hi =
            megazoomMix256(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), ka, kb);
        _mm256_storeu_si256((__m256i*)(ry + x), _mm256_packus_epi16(lo, hi));
    }
    // Two groups a step, one in each 16-byte lane.
    int g = 0;
    for (; g + 2 <= ng; g += 2, gcb += 32, gcr += 32, gc += 32) {
        __m256i cb = _mm256_loadu_si256((const __m256i*)gcb);
        __m256i cr = _mm256_loadu_si256((const __m256i*)gcr);
        __m256i b = _mm256_loadu_si256((const __m256i*)gc);
        __m256i mcb =
            megazoomMix256(_mm256_and_si256(cb, low), _mm256_unpacklo_epi8(b, zero), ka, kb);
        __m256i mcr =
            megazoomMix256(_mm256_and_si256(cr, low), _mm256_unpackhi_epi8(b, zero), ka, kb);
        mcb = megazoomMix256(_mm256_srli_epi16(cb, 8), mcb, ka, kb);
        mcr = megazoomMix256(_mm256_srli_epi16(cr, 8), mcr, ka, kb);
        _mm256_storeu_si256((__m256i*)gc, _mm256_packus_epi16(mcb, mcr));
    }
    *groups = g;
    return x;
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
int megazoomComposeRows(const Yuv8Frame* tile, const Yuv8Frame* out,
                               const Yuv8Region* region, int tw, int th, int startU, int startV,
                               int zoom, int k, int level) {
    const int W = region->w, H = region->h;
    const int x0 = region->x0, y0 = region->y0, xe = region->x_end;
    const int ow = out->width;
    // The blend keeps each tile row once laid out along the region (luma,
    // Cb and Cr per column), unless that would need more than a few
    // megabytes; then one row is laid out again for every output row.
    const size_t rowBytes = 3 * (size_t)W;
    const int rows = !zoom ? 1 : rowBytes * th <= (4u << 20) ? th : 1;
    uint8_t* row = (uint8_t*)malloc(rowBytes * rows + 16);
    if (!row) return 0;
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
            yuv8CopyPairs(oc + orow, oc + prow, p0, p1);
        } else {
            uint8_t* ry = oy + orow + x0;
            uint8_t* rc = oc + orow;
            if (!zoom) {
                megazoomCopyRow(tile, out, region, tw, startU, v, y);
            } else {
                uint8_t* ay = row + (rows == th ? rowBytes * v : 0);
                uint8_t* acb = ay + W;
                uint8_t* acr = ay + 2 * W;
                if (rows != th || y < th)
                    megazoomTileRow(tile, (y0 + v) * tile->width + x0, tw, startU, W, ay, acb, acr);
                // Pairs before the first whole group, the whole groups,
                // the pairs after the last.
                const int pg0 = g0 <= g1 ? 8 * g0 : p1 + 1, pg1 = g0 <= g1 ? 8 * g1 + 7 : p1;
                const uint8_t* gcb = acb + 16 * g0 - x0;
                const uint8_t* gcr = acr + 16 * g0 - x0;
                uint8_t* gc = rc + 16 * g0;
                int x = 0, g = g0;
                if (level > 0) {
                    int done = 0;
                    x = megazoomBlendAvx2(ay, ry, W, gcb, gcr, gc, g1 - g0 + 1, k, &done);
                    g += done;
                    gcb += 16 * done;
                    gcr += 16 * done;
                    gc += 16 * done;
                }
                for (; x + 16 <= W; x += 16) {
                    __m128i a = _mm_loadu_si128((const __m128i*)(ay + x));
                    __m128i b = _mm_loadu_si128((const __m128i*)(ry + x));
                    __m128i lo = megazoomMix(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), ka, kb);
                    __m128i hi = megazoomMix(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), ka, kb);
                    _mm_storeu_si128((__m128i*)(ry + x), _mm_packus_epi16(lo, hi));
                }
                for (; x < W; x++) ry[x] = (uint8_t)((ay[x] * (255 - k) + ry[x] * k) >> 8);

                for (int p = p0; p < pg0; p++) megazoomBlendPair(rc, acb, acr, p, x0, xe, k);
                for (; g <= g1; g++, gcb += 16, gcr += 16, gc += 16) {
                    // Eight pairs, sixteen region pixels: even bytes of the
                    // tile row are the left pixels, odd the right.
                    __m128i cb = _mm_loadu_si128((const __m128i*)gcb);
                    __m128i cr = _mm_loadu_si128((const __m128i*)gcr);
                    __m128i b = _mm_loadu_si128((const __m128i*)gc);
                    __m128i mcb = megazoomMix(_mm_and_si128(cb, low), _mm_unpacklo_epi8(b, zero), ka, kb);
                    __m128i mcr = megazoomMix(_mm_and_si128(cr, low), _mm_unpackhi_epi8(b, zero), ka, kb);
                    mcb = megazoomMix(_mm_srli_epi16(cb, 8), mcb, ka, kb);
                    mcr = megazoomMix(_mm_srli_epi16(cr, 8), mcr, ka, kb);
                    _mm_storeu_si128((__m128i*)gc, _mm_packus_epi16(mcb, mcr));
                }
                for (int p = pg1 + 1; p <= p1; p++) megazoomBlendPair(rc, acb, acr, p, x0, xe, k);
            }
        }
        if (++v == th) v = 0;
    }
    free(row);
    return 1;
}
