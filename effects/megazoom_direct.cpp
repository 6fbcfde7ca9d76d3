// Mega zoom's mosaic without zoom, copied straight from the tile's source.
#include <emmintrin.h>
#include <immintrin.h>
#include <string.h>

#include "effects/megazoom_rows.h"
#include "yuv8/yuv8Area_rows.h"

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

void megazoomComposeDirect(const Yuv8Frame* src, const Yuv8Frame* out,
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
