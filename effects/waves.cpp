// Waves: input 0 ripples, cross-fades into the rippling input 1, which then
// calms down. Each ripple is a shifted copy per column, then per row.
#include <emmintrin.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "effects/effects.h"

extern const char wavesId[] = "$Id: waves.cpp,v 1.1 2001/01/22 10:57:29 fxteam Exp $";

static const double wavesPi = 3.141592653589793;

// Shifts larger than any region move nothing, so clamping them keeps the
// picture and keeps the conversion defined.
static int wavesTrunc(double v) {
    const double limit = 16777216.0;
    if (v != v) return 0;
    if (v > limit) return (int)limit;
    if (v < -limit) return -(int)limit;
    return (int)v;
}

void wavesShiftRow(const Yuv8Frame* frame, const Yuv8Region* region, int y, int s) {
    const int w = region->w;
    if (s > 0)
        yuv8CopyLineInRegion(frame, frame, region, 0, y, w - 1 - s, s, y);
    else
        yuv8CopyLineInRegion(frame, frame, region, -s, y, w - 1, 0, y);
}

// The ripple of one pass: amplitude, frequencies and phases, each rounded
// as the pass defines them.
struct WavesShape {
    double a, a2;
    float fx, px, fy, py;
};

static WavesShape wavesShape(const Yuv8Region* region, int m, float s) {
    const int w = region->w, h = region->h;
    const double sd = (double)s;
    WavesShape k;
    k.a = (double)((float)(h * m) * s / 25.0f);
    k.a2 = 2.0 * k.a;
    k.fx = (float)((double)(64.0f * s) * wavesPi / (double)(w * m));
    k.px = (float)(32.0 * sd * wavesPi);
    const float f48 = 48.0f * s;
    k.fy = (float)(wavesPi * (double)f48 / (double)(h * m));
    k.py = (float)(24.0 * sd * wavesPi);
    return k;
}

// Vertical shift of region column x, horizontal shift of region row y.
static int wavesColumnShift(const WavesShape* k, int x) {
    return wavesTrunc(k->a * sin((double)x * (double)k->fx - (double)k->px));
}
static int wavesRowShift(const WavesShape* k, int y) {
    return wavesTrunc(k->a2 * sin((double)y * (double)k->fy - (double)k->py));
}

// Draws src rippled with strength s into dst, whose region is black: one
// stretch per column, then one shift per row.
static void wavesPass(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* region,
                      int m, float s) {
    const int w = region->w, h = region->h;
    const WavesShape k = wavesShape(region, m, s);
    for (int x = 0; x < w; x++) {
        const int dy = wavesColumnShift(&k, x);
        yuv8StretchColumn(src, dst, region, x, 0, h - 1, x, dy, dy + h - 1);
    }
    for (int y = 0; y < h; y++) wavesShiftRow(dst, region, y, wavesRowShift(&k, y));
}

// Blends the temporary picture (weight wA) with the output (weight wB) in
// place, pixel by pixel, so the second pixel of a chroma pair reads the
// pair its left neighbour has just stored.
static void wavesCrossFade(const Yuv8Frame* tmp, const Yuv8Frame* out, const Yuv8Region* region,
                           int wA, int wB) {
    const int ow = out->width;
    for (int y = region->y0; y < region->y_end; y++) {
        for (int x = region->x0; x < region->x_end; x++) {
            const int i = y * ow + x;
            uint8_t A[3], B[3], M[3];
            yuv8GetPixel(tmp, i, A);
            yuv8GetPixel(out, i, B);
            for (int c = 0; c < 3; c++) M[c] = (uint8_t)((A[c] * wA + B[c] * wB) >> 8);
            yuv8CropPutPixel(out, i, M);
        }
    }
}

// Progress t, single precision; with no length the transition counts as
// finished: input 1 unchanged.
static float wavesProgress(int start, int end, int position) {
    if (end == start) return 1.0f;
    return (float)((double)position / ((double)end - (double)start));
}

int wavesEffectPlain(int start, int end, int position, const Yuv8Frame* in0,
                     const Yuv8Frame* in1, Yuv8Frame* out, const Yuv8Region* region) {
    const float t = wavesProgress(start, end, position);
    const double td = (double)t;

    yuv8ClearRegion(out, region);
    const int m = region->w <= 199 ? 3 : 1;

    if (td < 0.4) {
        wavesPass(in0, out, region, m, t);
    } else if (td < 0.6) {
        Yuv8Frame tmp = *out;
        tmp.data = yuv8FrameAlloc(out->width, out->height);
        if (!tmp.data) return 1;
        const float u = (float)((td - 0.4) * 5.0);
        yuv8ClearRegion(&tmp, region);
        wavesPass(in0, &tmp, region, m, t);
        const float t2 = (float)(1.0 - td);
        wavesPass(in1, out, region, m, t2);
        const int wB = wavesTrunc((double)(256.0f * u));
        wavesCrossFade(&tmp, out, region, 256 - wB, wB);
        free(tmp.data);
    } else {
        wavesPass(in1, out, region, m, (float)(1.0 - td));
    }
    return 0;
}

// Row form. Each destination row is built once: first the row as the
// vertical ripple leaves it, in a row buffer (luma by column, then the Cb
// and the Cr bytes of the pairs each in a run of their own), then written
// out with its horizontal shift. Within a row the in-place shift reads
// every pixel before overwriting it, so shifting out of the buffer writes
// the same bytes.
//
// Rows in which every area column reads a source row are drawn 16 columns
// at a time, two rows together: a block's columns take only a few distinct
// shifts, and for each one the block's 16 bytes of that source row are
// masked in. Luma and chroma keep separate lists, chroma's being shorter.
struct WavesMasks {
    int* first;      // per block: its first mask; one more entry ends the last
    // Per mask, 32 bytes: the offset of the source bytes from the row start
    // (an int), then at byte 16 the 16 mask bytes, 0xff where it takes one.
    uint8_t* rec;
};

struct WavesRows {
    int* dy;        // per area column: vertical shift, limited to -h..h
    int* off;       // per area column: -dy * width, the source row's offset
    int* dx;        // per area row: horizontal shift
    WavesMasks luma, chroma;
    uint8_t* line[4];  // width luma bytes, then width / 2 Cb and width / 2 Cr
    int dyMin, dyMax;
};

// The writer of pair p: its right-hand column when that lies in the area,
// else its left-hand one, as an area column.
static inline int wavesPairWriter(const Yuv8Region* r, int p) {
    return (2 * p + 1 < r->x_end ? 2 * p + 1 : 2 * p) - r->x0;
}

static inline int wavesAt(const WavesMasks* m, int e) {
    int at;
    memcpy(&at, m->rec + 32 * e, sizeof at);
    return at;
}

// Adds byte j (and j + 8 for chroma) of block b to the mask of its offset.
static void wavesMaskByte(WavesMasks* m, int* n, int start, int b, int offset, int j,
                          bool chroma) {
    const int at = 16 * b + offset;
    int e = start;
    while (e < *n && wavesAt(m, e) != at) e++;
    if (e == *n) {
        memcpy(m->rec + 32 * e, &at, sizeof at);
        for (int q = 0; q < 16; q++) m->rec[32 * e + 16 + q] = 0;
        (*n)++;
    }
    m->rec[32 * e + 16 + j] = 0xff;
    if (chroma) m->rec[32 * e + 16 + j + 8] = 0xff;
}

// One mask per distinct shift among each block's area columns (luma) and
// pair writers (chroma).
static void wavesBuildMasks(const Yuv8Region* r, WavesRows* k) {
    const int X0 = r->x0, Xe = r->x_end;
    const int bx0 = X0 >> 4, bx1 = (Xe - 1) >> 4;
    int nl = 0, nc = 0;
    for (int b = bx0; b <= bx1; b++) {
        k->luma.first[b - bx0] = nl;
        k->chroma.first[b - bx0] = nc;
        const int sl = nl, sc = nc;
        for (int j = 0; j < 16; j++) {
            const int c = 16 * b + j;
            if (c >= X0 && c < Xe) wavesMaskByte(&k->luma, &nl, sl, b, k->off[c - X0], j, false);
        }
        for (int j = 0; j < 8; j++) {
            const int p = 8 * b + j;
            if (2 * p + 1 < X0 || 2 * p >= Xe) continue;
            wavesMaskByte(&k->chroma, &nc, sc, b, k->off[wavesPairWriter(r, p)], j, true);
        }
    }
    k->luma.first[bx1 - bx0 + 1] = nl;
    k->chroma.first[bx1 - bx0 + 1] = nc;
}

static inline __m128i wavesLoad(const uint8_t* p) { return _mm_loadu_si128((const __m128i*)p); }

// Block b of a row buffer: 16 luma bytes, or the block's Cb and Cr planes.
template <bool Chroma>
static inline void wavesStore(uint8_t* line, int w, int b, __m128i v) {
    if (!Chroma) {
        _mm_storeu_si128((__m128i*)(line + 16 * b), v);
    } else {
        _mm_storel_epi64((__m128i*)(line + w + 8 * b), v);
        _mm_storel_epi64((__m128i*)(line + w + w / 2 + 8 * b), _mm_srli_si128(v, 8));
    }
}

// Bytes of the blocks bx0..bx1 of R rows from `row` on (at the masks'
// offsets) gathered into the row buffers, 16 bytes per block; chroma goes
// out as planes, the block's Cb to buffer + width + 8b, Cr half a width on.
template <int R, bool Chroma>
static void wavesGatherRows(const WavesMasks* m, const uint8_t* row, int w, int bx0, int bx1,
                            uint8_t* const* line) {
    const int w2 = 2 * w, w3 = 3 * w;
    for (int b = bx0; b <= bx1; b++) {
        // R is 1, 2 or 4; the accumulators stay in registers.
        __m128i v0 = _mm_setzero_si128(), v1 = v0, v2 = v0, v3 = v0;
        const uint8_t* e = m->rec + 32 * m->first[b - bx0];
        const uint8_t* end = m->rec + 32 * m->first[b - bx0 + 1];
        for (; e < end; e += 32) {
            int at;
            memcpy(&at, e, sizeof at);
            const uint8_t* p = row + at;
            const __m128i mask = _mm_load_si128((const __m128i*)(e + 16));
            v0 = _mm_or_si128(v0, _mm_and_si128(wavesLoad(p), mask));
            if (R > 1) v1 = _mm_or_si128(v1, _mm_and_si128(wavesLoad(p + w), mask));
            if (R > 2) {
                v2 = _mm_or_si128(v2, _mm_and_si128(wavesLoad(p + w2), mask));
                v3 = _mm_or_si128(v3, _mm_and_si128(wavesLoad(p + w3), mask));
            }
        }
        wavesStore<Chroma>(line[0], w, b, v0);
        if (R > 1) wavesStore<Chroma>(line[1], w, b, v1);
        if (R > 2) {
            wavesStore<Chroma>(line[2], w, b, v2);
            wavesStore<Chroma>(line[3], w, b, v3);
        }
    }
}

// R rows from e on, in each of which every area column reads.
template <int R>
static void wavesVerticalBulk(const Yuv8Frame* src, const Yuv8Region* r, const WavesRows* k,
                              int e) {
    const int w = src->width;
    const int Y = r->y0 + e;
    const int bx0 = r->x0 >> 4, bx1 = (r->x_end - 1) >> 4;
    wavesGatherRows<R, false>(&k->luma, src->data + Y * w, w, bx0, bx1, k->line);
    wavesGatherRows<R, true>(&k->chroma, src->data + w * src->height + Y * w, w, bx0, bx1,
                             k->line);
}

// The row as the vertical ripple leaves it. Column x of row e reads source
// row e - dy[x] when that lies in the area, else black; each pair takes the
// source pair of its right-hand area column when that one reads, else of
// its left-hand one, else black: the order of the column copies.
static void wavesVerticalRow(const Yuv8Frame* src, const Yuv8Region* r, const WavesRows* k,
                             int e) {
    const int w = src->width, W = r->w, H = r->h, X0 = r->x0, Xe = r->x_end;
    const int Y = r->y0 + e;
    const uint8_t* sl = src->data + Y * w;
    const uint8_t* sc = src->data + w * src->height + Y * w;
    uint8_t* vl = k->line[0];
    uint8_t* vcb = vl + w;
    uint8_t* vcr = vcb + w / 2;
    const int* off = k->off;
    const int* dy = k->dy;
    const int pa = X0 >> 1, pb = (Xe - 1) >> 1;
    for (int x = 0; x < W; x++) {
        const int i = e - dy[x];
        vl[X0 + x] = i >= 0 && i < H ? sl[X0 + x + off[x]] : yuv8Black[0];
    }
    for (int p = pa; p <= pb; p++) {
        const int o = yuv8PairOffset(p);
        int c = -1;
        const int right = 2 * p + 1 - X0, left = 2 * p - X0;
        if (right < W && e - dy[right] >= 0 && e - dy[right] < H)
            c = right;
        else if (left >= 0 && e - dy[left] >= 0 && e - dy[left] < H)
            c = left;
        if (c < 0) {
            vcb[p] = yuv8Black[1];
            vcr[p] = yuv8Black[2];
        } else {
            vcb[p] = sc[o + off[c]];
            vcr[p] = sc[o + 8 + off[c]];
        }
    }
}

// Destination pairs qa..qb of a row take the buffer's pairs qa + c..qb + c.
static void wavesPutPairs(uint8_t* dc, const uint8_t* vcb, const uint8_t* vcr, int qa, int qb,
                          int c) {
    int q = qa;
    // Up to the first whole block, then whole blocks, then the rest.
    for (; q <= qb && (q & 7); q++) {
        dc[yuv8PairOffset(q)] = vcb[q + c];
        dc[yuv8PairOffset(q) + 8] = vcr[q + c];
    }
    uint8_t* d = dc + 2 * q;
    for (; q + 7 <= qb; q += 8, d += 16) {
        _mm_storel_epi64((__m128i*)d, _mm_loadl_epi64((const __m128i*)(vcb + q + c)));
        _mm_storel_epi64((__m128i*)(d + 8), _mm_loadl_epi64((const __m128i*)(vcr + q + c)));
    }
    for (; q <= qb; q++) {
        dc[yuv8PairOffset(q)] = vcb[q + c];
        dc[yuv8PairOffset(q) + 8] = vcr[q + c];
    }
}

// Writes the row from the buffer into dst shifted by s. The columns the
// shift does not reach keep the unshifted row. The moved run is copied as
// the in-place shift copies it: right to left for s > 0, so each pair is
// set by its left-hand column, left to right for s < 0, by its right-hand
// one; a pair with one column in the run takes that column's.
static void wavesWriteRow(const Yuv8Frame* dst, const Yuv8Region* r, const uint8_t* vl, int e,
                          int s) {
    const int w = dst->width, W = r->w, X0 = r->x0, Xe = r->x_end;
    const int Y = r->y0 + e;
    uint8_t* dl = dst->data + Y * w;
    uint8_t* dc = dst->data + w * dst->height + Y * w;
    const uint8_t* vcb = vl + w;
    const uint8_t* vcr = vcb + w / 2;
    const int pa = X0 >> 1, pb = (Xe - 1) >> 1;
    if (s == 0 || s >= W || s <= -W) {
        memcpy(dl + X0, vl + X0, (size_t)W);
        wavesPutPairs(dc, vcb, vcr, pa, pb, 0);
        return;
    }
    int D0, D1;  // the moved run's destination columns
    if (s > 0) {
        D0 = X0 + s;
        D1 = Xe - 1;
        memcpy(dl + X0, vl + X0, (size_t)s);
        memcpy(dl + D0, vl + X0, (size_t)(W - s));
        wavesPutPairs(dc, vcb, vcr, pa, (D0 >> 1) - 1, 0);
    } else {
        D0 = X0;
        D1 = Xe - 1 + s;
        memcpy(dl + X0, vl + X0 - s, (size_t)(W + s));
        memcpy(dl + D1 + 1, vl + D1 + 1, (size_t)-s);
        wavesPutPairs(dc, vcb, vcr, (D1 >> 1) + 1, pb, 0);
    }
    if (D0 & 1) wavesPutPairs(dc, vcb, vcr, D0 >> 1, D0 >> 1, ((D0 - s) >> 1) - (D0 >> 1));
    if (!(D1 & 1)) wavesPutPairs(dc, vcb, vcr, D1 >> 1, D1 >> 1, ((D1 - s) >> 1) - (D1 >> 1));
    wavesPutPairs(dc, vcb, vcr, (D0 + 1) >> 1, ((D1 + 1) >> 1) - 1, s > 0 ? (-s) >> 1 : (1 - s) >> 1);
}

// Shifts and masks of one pass with strength s.
static void wavesPrepare(int width, const Yuv8Region* r, int m, float s, WavesRows* k) {
    const int W = r->w, H = r->h;
    const WavesShape shape = wavesShape(r, m, s);
    k->dyMin = H;
    k->dyMax = -H;
    for (int x = 0; x < W; x++) {
        int d = wavesColumnShift(&shape, x);
        if (d > H) d = H;
        if (d < -H) d = -H;
        k->dy[x] = d;
        k->off[x] = -d * width;
        if (d < k->dyMin) k->dyMin = d;
        if (d > k->dyMax) k->dyMax = d;
    }
    for (int y = 0; y < H; y++) k->dx[y] = wavesRowShift(&shape, y);
    wavesBuildMasks(r, k);
}

// Area rows e0..e1 - 1 of the pass drawn from src into dst.
static void wavesDrawRows(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* r,
                          const WavesRows* k, int e0, int e1) {
    const int H = r->h;
    // Rows dyMax .. H + dyMin - 1 read in every column.
    const int bulk0 = k->dyMax > 0 ? k->dyMax : 0;
    const int bulk1 = H + (k->dyMin < 0 ? k->dyMin : 0);
    for (int e = e0; e < e1;) {
        int n = 1;
        if (e >= bulk0 && e < bulk1) {
            const int left = (bulk1 < e1 ? bulk1 : e1) - e;
            n = left >= 4 ? 4 : left >= 2 ? 2 : 1;
            if (n == 4) wavesVerticalBulk<4>(src, r, k, e);
            else if (n == 2) wavesVerticalBulk<2>(src, r, k, e);
            else wavesVerticalBulk<1>(src, r, k, e);
        } else {
            wavesVerticalRow(src, r, k, e);
        }
        for (int j = 0; j < n; j++) wavesWriteRow(dst, r, k->line[j], e + j, k->dx[e + j]);
        e += n;
    }
}

// (a * wA + b * wB) >> 8 for 16 bytes, clamped to lo..hi. The weights sum
// to 256, so every sum fits 16 unsigned bits.
static inline __m128i wavesBlend(__m128i a, __m128i b, __m128i wA, __m128i wB, __m128i lo,
                                 __m128i hi) {
    const __m128i z = _mm_setzero_si128();
    const __m128i l = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, z), wA),
                                                   _mm_mullo_epi16(_mm_unpacklo_epi8(b, z), wB)),
                                     8);
    const __m128i h = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, z), wA),
                                                   _mm_mullo_epi16(_mm_unpackhi_epi8(b, z), wB)),
                                     8);
    return _mm_min_epu8(_mm_max_epu8(_mm_packus_epi16(l, h), lo), hi);
}

// The cross-fade of rows y0..y1 - 1 (picture rows): luma pixel by pixel; a
// pair with both pixels in the area is blended twice, the second time with
// the first result as B. Whole blocks of 16 columns go 16 bytes at a time;
// the clamps are the tables' ranges, 16..235 and 16..240.
static void wavesCrossFadeRows(const Yuv8Frame* tmp, const Yuv8Frame* out, const Yuv8Region* r,
                               int wA, int wB, int y0, int y1) {
    const int w = out->width, X0 = r->x0, Xe = r->x_end;
    const int pa = X0 >> 1, pb = (Xe - 1) >> 1;
    const int bx0 = (X0 + 15) >> 4, bx1 = Xe >> 4;  // whole blocks bx0..bx1 - 1
    const __m128i vA = _mm_set1_epi16((short)wA), vB = _mm_set1_epi16((short)wB);
    const __m128i lo = _mm_set1_epi8(16), hiY = _mm_set1_epi8((char)235),
                  hiC = _mm_set1_epi8((char)240);
    for (int y = y0; y < y1; y++) {
        const uint8_t* tl = tmp->data + y * w;
        uint8_t* ol = out->data + y * w;
        const uint8_t* tc = tmp->data + w * tmp->height + y * w;
        uint8_t* oc = out->data + w * out->height + y * w;
        for (int b = bx0; b < bx1; b++) {
            const __m128i a = wavesLoad(tl + 16 * b);
            _mm_storeu_si128((__m128i*)(ol + 16 * b),
                             wavesBlend(a, wavesLoad(ol + 16 * b), vA, vB, lo, hiY));
            const __m128i ac = wavesLoad(tc + 16 * b);
            const __m128i m1 = wavesBlend(ac, wavesLoad(oc + 16 * b), vA, vB, lo, hiC);
            _mm_storeu_si128((__m128i*)(oc + 16 * b), wavesBlend(ac, m1, vA, vB, lo, hiC));
        }
        // Columns and pairs outside the whole blocks, one by one.
        for (int x = X0; x < Xe; x++) {
            if (x >= 16 * bx0 && x < 16 * bx1) x = 16 * bx1;
            if (x >= Xe) break;
            ol[x] = yuv8CropY[(tl[x] * wA + ol[x] * wB) >> 8];
        }
        for (int p = pa; p <= pb; p++) {
            if (p >= 8 * bx0 && p < 8 * bx1) p = 8 * bx1;
            if (p > pb) break;
            const int o = yuv8PairOffset(p);
            const bool twice = 2 * p >= X0 && 2 * p + 1 < Xe;
            for (int j = o; j <= o + 8; j += 8) {
                const int a = tc[j] * wA;
                int v = yuv8CropC[(a + oc[j] * wB) >> 8];
                if (twice) v = yuv8CropC[(a + v * wB) >> 8];
                oc[j] = (uint8_t)v;
            }
        }
    }
}

// The row form takes pictures of one size whose width is a multiple of 16,
// an area inside them, and an output apart from both inputs.
static bool wavesRowsFit(const Yuv8Frame* in0, const Yuv8Frame* in1, const Yuv8Frame* out,
                         const Yuv8Region* r) {
    const int w = out->width, h = out->height;
    return !(w & 15) && in0->width == w && in1->width == w && in0->height == h &&
           in1->height == h && r->w > 0 && r->h > 0 && r->x0 >= 0 && r->y0 >= 0 &&
           r->x_end <= w && r->y_end <= h && out->data != in0->data && out->data != in1->data;
}

int wavesEffect(int start, int end, int position, const Yuv8Frame* in0, const Yuv8Frame* in1,
                Yuv8Frame* out, const Yuv8Region* region) {
    if (!wavesRowsFit(in0, in1, out, region))
        return wavesEffectPlain(start, end, position, in0, in1, out, region);
    const int W = region->w, H = region->h, w = out->width;
    // Shift tables, masks and four row buffers for each pass (two in the
    // middle phase), some kilobytes; without them the per-pixel form draws
    // the same picture.
    const int blocks = ((region->x_end - 1) >> 4) - (region->x0 >> 4) + 1;
    const size_t ints = (size_t)(2 * W + H) + 2 * (size_t)(blocks + 1);
    const size_t one = ints * sizeof(int) + 16 + 24 * 32 * (size_t)blocks + 8 * (size_t)w;
    const float t = wavesProgress(start, end, position);
    const double td = (double)t;
    const int passes = td >= 0.4 && td < 0.6 ? 2 : 1;
    uint8_t* block = (uint8_t*)malloc(passes * one);
    if (!block) return wavesEffectPlain(start, end, position, in0, in1, out, region);
    WavesRows k[2];
    for (int n = 0; n < passes; n++) {
        WavesRows& q = k[n];
        q.dy = (int*)(block + n * one);
        q.off = q.dy + W;
        q.dx = q.off + W;
        q.luma.first = q.dx + H;
        q.chroma.first = q.luma.first + blocks + 1;
        // Mask records on 16 bytes.
        q.luma.rec = (uint8_t*)(((uintptr_t)(q.chroma.first + blocks + 1) + 15) & ~(uintptr_t)15);
        q.chroma.rec = q.luma.rec + 32 * 16 * blocks;
        q.line[0] = q.chroma.rec + 32 * 8 * blocks;
        for (int j = 1; j < 4; j++) q.line[j] = q.line[j - 1] + 2 * w;
    }
    const int m = W <= 199 ? 3 : 1;
    int result = 0;
    if (td < 0.4) {
        wavesPrepare(w, region, m, t, &k[0]);
        wavesDrawRows(in0, out, region, &k[0], 0, H);
    } else if (td < 0.6) {
        Yuv8Frame tmp = *out;
        tmp.data = yuv8FrameAlloc(out->width, out->height);
        if (tmp.data) {
            const float u = (float)((td - 0.4) * 5.0);
            const int wB = wavesTrunc((double)(256.0f * u));
            wavesPrepare(w, region, m, t, &k[0]);
            wavesPrepare(w, region, m, (float)(1.0 - td), &k[1]);
            // Both passes and the blend a band of rows at a time, while the
            // band is still in the cache.
            for (int e = 0; e < H; e += 16) {
                const int e1 = e + 16 < H ? e + 16 : H;
                wavesDrawRows(in0, &tmp, region, &k[0], e, e1);
                wavesDrawRows(in1, out, region, &k[1], e, e1);
                wavesCrossFadeRows(&tmp, out, region, 256 - wB, wB, region->y0 + e,
                                   region->y0 + e1);
            }
            free(tmp.data);
        } else {
            yuv8ClearRegion(out, region);
            result = 1;
        }
    } else {
        wavesPrepare(w, region, m, (float)(1.0 - td), &k[0]);
        wavesDrawRows(in1, out, region, &k[0], 0, H);
    }
    free(block);
    return result;
}
