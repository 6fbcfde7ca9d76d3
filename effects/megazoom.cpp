// Mega zoom: one picture shrinks into a mosaic of tiles while the other
// grows out of its own centre and fades in over it. The mosaic is a single
// small tile, scaled once and repeated by modulo addressing.
#include <emmintrin.h>
#include <immintrin.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "effects/effects.h"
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
static int megazoomComposeRows(const Yuv8Frame* tile, const Yuv8Frame* out,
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

// The copy composition without the tile picture. Tile pixel (u, v) is what
// the tile scaling draws there: source column xs(u), row sy(v) of the tile
// source. A tile pair is set by the later drawn of its two pixels: the
// higher index, which may be the next pixel of the same tile row or, when
// the tile row ends at the tile picture's right edge, the first pixel of
// the next tile row. Per call: the source column under every region column,
// and, per parity of a tile row's first index, the source column that sets
// the chroma of every output pair. Rows whose tile row repeats one composed
// th rows earlier are copies of it.
enum { MZ_COLS = YUV8_AREA_TABLE, MZ_PAIRS = YUV8_AREA_TABLE / 2 + 2 };
static int mzLumaCol[MZ_COLS];
static int mzLumaRun[MZ_COLS + 1][2];
static int mzPairOff[2][MZ_PAIRS];   // chroma offset of that column in a source row
static int mzPairSrc[2][MZ_PAIRS];   // its source pair
static int mzPairRun[2][MZ_PAIRS + 1][2];
static int mzNext[2][MZ_PAIRS];      // pairs the next tile row's first pixel may set
static int mzNexts[2];

enum { MZ_LONG_LUMA = 24, MZ_LONG_PAIRS = 12, MZ_LONGER_PAIRS = 24 };
// With the AVX2 gathers, block copies pay only for longer stretches.
enum { MZ_GATHER_LUMA = 256, MZ_GATHER_PAIRS = 128 };

// Shrunk luma in blocks of 8 columns whose source columns rise and lie
// within 15 bytes of the block's first: one load, then lane k takes lane
// k + e[k], e[k] = col[k] - col[0] - k, by masked byte shifts down by 1, 2
// and 4 in that order. e does not fall from one lane to the next, so no two
// wanted bytes ever meet on a lane. The last block of a period whose length
// is not a multiple of 8 ends with it and overlaps the one before; blocks
// that fail the test (the tile's seam) are gathered.
enum { MZ_BLOCKS = MZ_COLS / 8 + 1 };
static uint8_t mzShrinkMask[MZ_BLOCKS][3][16];
static int mzShrinkBase[MZ_BLOCKS];  // source column of the block's first lane, or -1
static int mzShrinkStart[MZ_BLOCKS];

// Masks that gather n (8 or 4) rising source lanes lying within 2 n - 2 of
// the first onto lanes 0 .. n - 1: lane k takes lane k + e[k], e[k] =
// src[k] - src[0] - k, by masked shifts down by 1, 2 (and 4) lanes, the
// masks of each shift in mask[shift]; with copies 2 they repeat 8 lanes on.
// Returns the largest e, or -1 when the lanes do not allow the shifts.
static int megazoomShrinkMasks(const int* src, int n, int copies, uint8_t (*mask)[16]) {
    const int shifts = n == 8 ? 3 : 2;
    for (int i = 0; i < shifts; i++)
        for (int j = 0; j < 16; j++) mask[i][j] = 0;
    if (src[n - 1] - src[0] > 2 * n - 2) return -1;
    for (int k = 1; k < n; k++)
        if (src[k] <= src[k - 1]) return -1;
    for (int k = 0; k < n; k++) {
        int e = src[k] - src[0] - k;
        for (int i = 0; i < shifts; i++) {
            int sh = 1 << i;
            // The lane the byte lands on with this shift made.
            if (!(e & sh)) continue;
            int lane = k + (e & ~(2 * sh - 1));
            for (int c = 0; c < copies; c++) mask[i][lane + 8 * c] = 0xFF;
        }
    }
    return src[n - 1] - src[0] - (n - 1);
}

// Shrunk chroma per output group of eight pairs, as two halves of four
// pairs whose source pairs rise and lie within 6 of the half's first: the
// Cb and the Cr of eight source pairs from there are joined from their two
// source groups, then lane i takes lane i + e[i] in both halves by masked
// shifts down by 1 and 2 lanes. Groups that fail the test are gathered.
enum { MZ_GROUPS = MZ_PAIRS / 8 + 2 };
struct MegazoomShrinkHalf {
    uint8_t mask[2][16];
    __m128i shift[2];  // bit counts that join the two source groups
    int base;          // source pair of the half's first lane
};
static MegazoomShrinkHalf mzShrinkHalf[2][MZ_GROUPS][2];
static uint8_t mzShrinkGroup[2][MZ_GROUPS];  // the group goes through the halves

// One half from source pairs ps[0 .. 3], Cb and Cr side by side; returns
// the largest e, or -1.
static int megazoomShrinkHalf(const int* ps, MegazoomShrinkHalf* h) {
    const int e = megazoomShrinkMasks(ps, 4, 2, h->mask);
    if (e < 0) return -1;
    h->base = ps[0];
    h->shift[0] = _mm_cvtsi32_si128(8 * (ps[0] & 7));
    h->shift[1] = _mm_cvtsi32_si128(64 - 8 * (ps[0] & 7));
    return e;
}

#define MZ_PULL(v, m, shifted) \
    (v = _mm_xor_si128(v, _mm_and_si128(_mm_xor_si128(v, shifted), \
                                        _mm_loadu_si128((const __m128i*)(m)))))

// One half: Cb of its four pairs in lanes 0 .. 3, Cr in lanes 8 .. 11.
template <int S>
static inline __m128i megazoomShrinkPairs(const uint8_t* sr, const MegazoomShrinkHalf* h) {
    const uint8_t* sp = sr + 16 * (h->base >> 3);
    __m128i v = _mm_or_si128(_mm_srl_epi64(_mm_loadu_si128((const __m128i*)sp), h->shift[0]),
                             _mm_sll_epi64(_mm_loadu_si128((const __m128i*)(sp + 16)), h->shift[1]));
    if (S >= 1) MZ_PULL(v, h->mask[0], _mm_srli_epi64(v, 8));
    if (S >= 2) MZ_PULL(v, h->mask[1], _mm_srli_epi64(v, 16));
    return v;
}

// Output group g of a row through its two halves: sr at the source row's
// chroma, dg at the group.
template <int S>
static inline void megazoomShrinkGroup(const uint8_t* sr, uint8_t* dg, const MegazoomShrinkHalf* h) {
    __m128i a = _mm_shuffle_epi32(megazoomShrinkPairs<S>(sr, h), _MM_SHUFFLE(3, 1, 2, 0));
    __m128i b = _mm_shuffle_epi32(megazoomShrinkPairs<S>(sr, h + 1), _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storeu_si128((__m128i*)dg, _mm_unpacklo_epi32(a, b));
}

// One row's first period of luma through the blocks, the first S shifts
// only (the others move nothing); s at the source row, d at the output's.
template <int S>
static void megazoomShrinkRow(const uint8_t* s, uint8_t* d, int blocks) {
    for (int b = 0; b < blocks; b++) {
        const int base = mzShrinkBase[b], k0 = mzShrinkStart[b];
        if (base < 0) {
            for (int k = k0; k < k0 + 8; k++) d[k] = s[mzLumaCol[k]];
            continue;
        }
        const uint8_t(*m)[16] = mzShrinkMask[b];
        __m128i v = _mm_loadu_si128((const __m128i*)(s + base));
        if (S >= 1) MZ_PULL(v, m[0], _mm_srli_si128(v, 1));
        if (S >= 2) MZ_PULL(v, m[1], _mm_srli_si128(v, 2));
        if (S >= 3) MZ_PULL(v, m[2], _mm_srli_si128(v, 4));
        _mm_storel_epi64((__m128i*)(d + k0), v);
    }
}

// The source column that sets the chroma of the tile pair holding tile
// pixel uq of a row whose first index has parity rb (see below); *next is
// set when the next tile row's first pixel may set it instead.
static inline int megazoomPairCol(int uq, int rb, int x0, int m, int n, int TW, int sw,
                                  int* next) {
    int col = x0 + (uq * m) / n;
    *next = 0;
    if (((rb + uq) & 1) == 0) {
        if (x0 + uq + 1 < TW) {
            // The right neighbour in the tile row, when the scaling drew it.
            int c1 = x0 + ((uq + 1) * m) / n;
            if (c1 < sw) col = c1;
        } else if (x0 == 0) {
            *next = 1;
        }
    }
    return col;
}

// The copy composition without the tile picture. Tile pixel (u, v) is what
// the tile scaling draws there: source column xs(u), row sy(v) of the tile
// source. A tile pair is set by the later drawn of its two pixels: the
// higher index, which may be the next pixel of the same tile row or, when
// the tile row ends at the tile picture's right edge, the first pixel of
// the next tile row. An output row repeats with the tile's period: luma
// every tw columns, pairs every tw / 2 pairs (tw pairs for an odd tw), so
// one period is gathered and then doubled. Per call: the source column
// under the first period's columns and, per parity of a tile row's first
// index, the source column that sets each of its pairs. Rows whose tile row
// repeats one composed th rows earlier are copies of it.
// With AVX2 (level 1), the first period's luma and its whole chroma groups
// are shuffle gathers instead (yuv8GatherRow), per parity for the chroma.
static Yuv8Gather mzGatherY;
static Yuv8Gather mzGatherC[2];

static void megazoomComposeDirect(const Yuv8Frame* src, const Yuv8Frame* out,
                                  const Yuv8Region* region, int tw, int th, int startU,
                                  int startV, int level) {
    const int W = region->w, H = region->h;
    const int x0 = region->x0, y0 = region->y0, xe = region->x_end;
    const int TW = tw + region->margin_h, TH = th + region->margin_v;
    const int sw = src->width, sh = src->height, ow = out->width;
    // The tile scaling's sampling: W + 1 source columns onto tw + 1, H + 1
    // source rows onto th + 1, from the region's corner.
    const int m = W + 1, n = tw + 1, ns = H + 1, nd = th + 1;

    const int wp = tw < W ? tw : W;
    int u = startU;
    for (int x = 0; x < wp; x++) {
        mzLumaCol[x] = x0 + (u * m) / n;
        if (++u == tw) u = 0;
    }
    const int lumaRuns = yuv8AreaRuns(mzLumaCol, wp, mzLumaRun);
    // Blocks of 8 for rows without long runs (with AVX2 the gathers below
    // take their place).
    int blocks = 0, shrinkStages = 0, maxBase = 0;
    if (wp >= 8 && level <= 0) {
        blocks = (wp + 7) / 8;
        int emax = 0, shrunk = 0;
        for (int b = 0; b < blocks; b++) {
            int k0 = 8 * b + 8 <= wp ? 8 * b : wp - 8;
            int e = megazoomShrinkMasks(mzLumaCol + k0, 8, 1, mzShrinkMask[b]);
            mzShrinkStart[b] = k0;
            mzShrinkBase[b] = e < 0 ? -1 : mzLumaCol[k0];
            if (e < 0) continue;
            shrunk++;
            if (e > emax) emax = e;
            if (mzLumaCol[k0] > maxBase) maxBase = mzLumaCol[k0];
        }
        shrinkStages = emax >= 4 ? 3 : emax >= 2 ? 2 : emax;
        // Mostly gathered anyway: the plain gather.
        if (2 * shrunk < blocks) blocks = 0;
    }
    const int srcBytes = yuv8FrameSize(sw, sh);

    const int p0 = x0 >> 1, p1 = (xe - 1) >> 1, np = p1 - p0 + 1;
    const int per = (tw & 1) ? tw : tw / 2;
    const int npp = per < np ? per : np;
    int pairRuns[2];
    for (int rb = 0; rb < 2; rb++) {
        mzNexts[rb] = 0;
        for (int q = 0; q < npp; q++) {
            int X = 2 * (p0 + q) + 1 < xe ? 2 * (p0 + q) + 1 : xe - 1;
            int next;
            int col = megazoomPairCol((startU + X - x0) % tw, rb, x0, m, n, TW, sw, &next);
            if (next) mzNext[rb][mzNexts[rb]++] = q;
            mzPairOff[rb][q] = yuv8CbOffset(col);
            mzPairSrc[rb][q] = col >> 1;
        }
        pairRuns[rb] = yuv8AreaRuns(mzPairSrc[rb], npp, mzPairRun[rb]);
    }
    // Whole output groups of the period through the halves.
    int pairStages[2] = {0, 0}, maxPair[2] = {0, 0}, shrunkGroups[2] = {0, 0};
    for (int rb = 0; rb < 2 && level <= 0; rb++) {
        int emax = 0, groups = 0;
        for (int g = (p0 + 7) >> 3; 8 * g + 7 <= p0 + npp - 1; g++) {
            const int* ps = mzPairSrc[rb] + 8 * g - p0;
            int e0 = megazoomShrinkHalf(ps, &mzShrinkHalf[rb][g][0]);
            int e1 = megazoomShrinkHalf(ps + 4, &mzShrinkHalf[rb][g][1]);
            mzShrinkGroup[rb][g] = e0 >= 0 && e1 >= 0;
            groups++;
            if (!mzShrinkGroup[rb][g]) continue;
            shrunkGroups[rb]++;
            emax = e0 > emax ? e0 : emax;
            emax = e1 > emax ? e1 : emax;
            // The halves need not rise from one to the other.
            if (ps[0] > maxPair[rb]) maxPair[rb] = ps[0];
            if (ps[4] > maxPair[rb]) maxPair[rb] = ps[4];
        }
        pairStages[rb] = emax >= 2 ? 2 : emax;
        // Mostly gathered anyway: the plain gather or the runs.
        if (2 * shrunkGroups[rb] < groups) shrunkGroups[rb] = 0;
    }
    // The last pair, when the area's last column is its left pixel, does
    // not repeat the period.
    const int lastApart = np > npp && ((xe - 1) & 1) == 0;

    const int gatherY = level > 0 && yuv8GatherLuma(&mzGatherY, mzLumaCol, wp);
    // Whole output groups of the period, gpa .. gpb.
    const int gpa = (p0 + 7) >> 3, gpb = (p0 + npp) / 8 - 1;
    int gatherC[2] = {0, 0};
    for (int rb = 0; rb < 2 && level > 0 && gpb >= gpa; rb++)
        gatherC[rb] = yuv8GatherGroups(&mzGatherC[rb], mzPairOff[rb] + (8 * gpa - p0), gpa,
                                       gpb - gpa + 1);

    const uint8_t* sc = src->data + sw * sh;
    uint8_t* oy = out->data;
    uint8_t* oc = out->data + ow * out->height;
    int v = startV;
    for (int y = 0; y < H; y++) {
        const int orow = (y0 + y) * ow;
        if (y >= th) {
            const int prow = orow - th * ow;
            memcpy(oy + orow + x0, oy + prow + x0, W);
            yuv8CopyPairs(oc + orow, oc + prow, p0, p1);
            if (++v == th) v = 0;
            continue;
        }
        const int sy = y0 + (v * ns) / nd, sRow = sy * sw;
        const int rb = ((y0 + v) * TW + x0) & 1;
        // The next tile row's first pixel, when the scaling drew it.
        const int nextDrawn = y0 + v + 1 < TH && y0 + ((v + 1) * ns) / nd < sh;
        const int nextRow = (y0 + ((v + 1) * ns) / nd) * sw;

        const uint8_t* s = src->data + sRow;
        uint8_t* d = oy + orow + x0;
        if (gatherY && lumaRuns * MZ_GATHER_LUMA > wp && sRow + mzGatherY.reach <= srcBytes) {
            yuv8GatherRow(&mzGatherY, s, d);
        } else if (lumaRuns * MZ_LONG_LUMA <= wp) {
            for (int r = 0; r < lumaRuns; r++) {
                int k = mzLumaRun[r][0], e = mzLumaRun[r + 1][0];
                if (e - k >= MZ_LONG_LUMA) {
                    memcpy(d + k, s + mzLumaRun[r][1], e - k);
                } else {
                    for (; k < e; k++) d[k] = s[mzLumaCol[k]];
                }
            }
        } else if (blocks && sRow + maxBase + 16 <= srcBytes) {
            switch (shrinkStages) {
            case 0: megazoomShrinkRow<0>(s, d, blocks); break;
            case 1: megazoomShrinkRow<1>(s, d, blocks); break;
            case 2: megazoomShrinkRow<2>(s, d, blocks); break;
            default: megazoomShrinkRow<3>(s, d, blocks); break;
            }
        } else {
            const int* c = mzLumaCol;
            int k = 0;
            for (; k + 4 <= wp; k += 4) {
                uint32_t w = (uint32_t)s[c[k]] | (uint32_t)s[c[k + 1]] << 8 |
                             (uint32_t)s[c[k + 2]] << 16 | (uint32_t)s[c[k + 3]] << 24;
                memcpy(d + k, &w, 4);
            }
            for (; k < wp; k++) d[k] = s[c[k]];
        }
        for (int len = wp; len < W;) {
            int c = len < W - len ? len : W - len;
            memcpy(d + len, d, c);
            len += c;
        }

        const int(*pr)[2] = mzPairRun[rb];
        const int* t = mzPairOff[rb];
        const uint8_t* sr = sc + sRow;
        const int pa0 = (orow >> 1) + p0;  // the row's first pair, absolute
        // The halves read two source groups from their first pair's.
        const int halves = shrunkGroups[rb] && 16 * (maxPair[rb] >> 3) + 32 <= sw * sh - sRow;
        // Long runs are block copies; shorter ones go through the halves
        // where they can.
        if (gatherC[rb] && pairRuns[rb] * MZ_GATHER_PAIRS > npp &&
            sRow + mzGatherC[rb].reach <= sw * sh) {
            // The pairs before and after the whole groups apart.
            uint8_t* rc = oc + orow;
            for (int p = p0; p < p0 + npp; p++) {
                if (p == 8 * gpa) p = 8 * gpb + 8;
                if (p >= p0 + npp) break;
                const int o = yuv8PairOffset(p);
                rc[o] = sr[t[p - p0]];
                rc[o + 8] = sr[t[p - p0] + 8];
            }
            yuv8GatherRow(&mzGatherC[rb], sr, rc);
        } else if (pairRuns[rb] * MZ_LONGER_PAIRS <= npp || (!halves && pairRuns[rb] * MZ_LONG_PAIRS <= npp)) {
            for (int r = 0; r < pairRuns[rb]; r++) {
                int q = pr[r][0], e = pr[r + 1][0];
                if (e - q >= MZ_LONG_PAIRS) {
                    yuv8AreaShiftPairs(oc, sc, pa0 + q, pa0 + e - 1,
                                       (sRow >> 1) + pr[r][1] - (pa0 + q));
                    continue;
                }
                for (; q < e; q++) {
                    int o = orow + yuv8PairOffset(p0 + q);
                    oc[o] = sr[t[q]];
                    oc[o + 8] = sr[t[q] + 8];
                }
            }
        } else {
            // Group by group; a whole group's Cb and Cr bytes in four stores.
            uint8_t* rc = oc + orow;
            int p = p0;
            const int pe = p0 + npp - 1;
            const int S = pairStages[rb];
            while (p <= pe) {
                int g = p >> 3;
                int last = pe < 8 * g + 7 ? pe : 8 * g + 7;
                uint8_t* dg = rc + 16 * g;
                if (last - p == 7 && halves && mzShrinkGroup[rb][g]) {
                    const MegazoomShrinkHalf* h = mzShrinkHalf[rb][g];
                    if (S == 0) megazoomShrinkGroup<0>(sr, dg, h);
                    else if (S == 1) megazoomShrinkGroup<1>(sr, dg, h);
                    else megazoomShrinkGroup<2>(sr, dg, h);
                    p += 8;
                    t += 8;
                    continue;
                }
                if (last - p == 7) {
                    yuv8GatherPairGroup(dg, sr, t);
                    p += 8;
                    t += 8;
                    continue;
                }
                for (; p <= last; p++, t++) {
                    dg[p & 7] = sr[*t];
                    dg[(p & 7) + 8] = sr[*t + 8];
                }
            }
        }
        if (mzNexts[rb] && nextDrawn) {
            int cb = yuv8CbOffset(x0 + 0);
            for (int i = 0; i < mzNexts[rb]; i++) {
                int o = orow + yuv8PairOffset(p0 + mzNext[rb][i]);
                oc[o] = sc[nextRow + cb];
                oc[o + 8] = sc[nextRow + cb + 8];
            }
        }
        // The rest of the row's pairs repeat the first period; the source
        // stretch always lies wholly before the one written.
        for (int len = npp; len < np;) {
            int c = len < np - len ? len : np - len;
            yuv8AreaShiftPairs(oc, oc, pa0 + len, pa0 + len + c - 1, -len);
            len += c;
        }
        if (lastApart) {
            int next;
            int col = megazoomPairCol((startU + xe - 1 - x0) % tw, rb, x0, m, n, TW, sw, &next);
            int from = next && nextDrawn ? nextRow + yuv8CbOffset(x0) : sRow + yuv8CbOffset(col);
            int o = orow + yuv8PairOffset(p1);
            oc[o] = sc[from];
            oc[o + 8] = sc[from + 8];
        }
        if (++v == th) v = 0;
    }
}

int megazoomEffect(int start, int end, int position, const Yuv8Frame* in1, const Yuv8Frame* in0,
                   Yuv8Frame* out, const Yuv8Region* region, int choice, Yuv8Level level) {
    const int plain = level < 0;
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
