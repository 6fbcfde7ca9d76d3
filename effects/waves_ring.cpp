// Waves' vertical ripple through transposed columns.
#include <stdlib.h>
#include <string.h>

#include "effects/waves_rows.h"
#include "effects/waves_vec.h"

// The vertical ripple by transposition. Column x of destination row e reads
// source row e - dy[x]: for a block of 16 columns that is up to 16 source
// rows, but in the transposed picture one run of 16 bytes per column. So the
// source's area is transposed a 16 x 16 tile at a time into a ring of
// columns ("ring rows", one per luma column, one per Cb and one per Cr
// column of the pairs), black above and below the area, and each tile of
// 16 destination rows is read from the ring at its columns' shifts and
// transposed back. The ring keeps only the source rows that a band of
// destination rows can reach.
//
// The picture is drawn a band of rows at a time: the band's source rows
// into the ring, the vertical ripple of the band into the destination's
// luma and into chroma planes (the Cb and the Cr bytes of the pairs each in
// a run of their own), then each row shifted sideways. Everything a band
// touches stays in the cache until its rows are done.
//
// A pair takes the chroma of its right-hand column, so its ring rows are
// read at that column's shift; the fixes of wavesShifts are applied to the
// band's planes.

struct WavesRing {
    WavesShifts sh;
    int* d;         // per block: the shifts of its 16 luma, then 16 chroma ring rows
    uint8_t** col;  // per ring row: its start
    int len;   // ring length, a multiple of 16; each ring row repeats its first 16 bytes after it
    int base;  // ring index of source area row 0, a multiple of 16
    int next;  // the next chunk of 16 source rows to transpose
};

// What the passes share.
struct WavesRingWork {
    // The vertical ripple's chroma of a band, a row per area row: width / 2
    // Cb bytes by pair, then width / 2 Cr bytes.
    uint8_t* planes;
    uint8_t* black;  // a black source row: width luma bytes, then width chroma bytes
    // Store masks of the area's first and last block, 0xff where the area
    // takes the byte: luma, then chroma, of each.
    uint8_t* edge;
};

// The ring-row shifts of a pass whose shifts are known; returns the bytes
// its ring needs. The ring is made long enough for shifts spreading over
// `spread` rows, so that every render of a transition asks for the same
// memory (and gets back the same block).
static size_t wavesRingPrepare(const Yuv8Region* r, int spread, WavesRing* k) {
    const int H = r->h, X0 = r->x0, Xe = r->x_end;
    // Columns and pairs of a block outside the area read as their nearest
    // neighbour inside it, so every read stays among the rows a band needs.
    const int bx0 = X0 >> 4, bx1 = (Xe - 1) >> 4;
    const int pa = X0 >> 1, pb = (Xe - 1) >> 1;
    for (int b = bx0; b <= bx1; b++) {
        int* d = k->d + 32 * (b - bx0);
        for (int j = 0; j < 16; j++) {
            d[j] = k->sh.dy[wavesClamp(16 * b + j, X0, Xe - 1) - X0];
            d[16 + j] = k->sh.dy[wavesPairWriter(r, wavesClamp(8 * b + (j & 7), pa, pb))];
        }
    }
    // Black above (at least dyMax rows, whole chunks) and below (at least
    // -dyMin rows). A band reads ring indexes from its first row - dyMax to
    // its last row - dyMin, each end widened to a whole chunk; a ring that
    // long never overwrites what the band still reads, one as long as all
    // the chunks never wraps.
    const int padTop = k->sh.dyMax > 0 ? k->sh.dyMax : 0,
              padBot = k->sh.dyMin < 0 ? -k->sh.dyMin : 0;
    k->base = (padTop + 15) & ~15;
    const int used = k->sh.dyMax - k->sh.dyMin > spread ? k->sh.dyMax - k->sh.dyMin : spread;
    const int window = used + WAVES_BAND + 32;
    const int all = k->base + H + padBot + WAVES_BAND + 16;
    k->len = ((window < all ? window : all) + 15) & ~15;
    k->next = 0;
    // From here on the ring-row shifts count modulo the ring.
    for (int j = 0; j < 32 * (bx1 - bx0 + 1); j++) {
        int v = k->d[j];
        if (v < 0) v += k->len;
        if (v < 0 || v >= k->len) v = (k->d[j] % k->len + k->len) % k->len;
        k->d[j] = v;
    }
    return (size_t)(k->len + 16) * 32 * (size_t)(bx1 - bx0 + 1);
}

// Store masks of the area's first and last block.
static void wavesEdgeMasks(const Yuv8Region* r, uint8_t* edge) {
    const int X0 = r->x0, Xe = r->x_end, pa = X0 >> 1, pb = (Xe - 1) >> 1;
    const int ends[2] = {X0 >> 4, (Xe - 1) >> 4};
    for (int n = 0; n < 2; n++) {
        const int b = ends[n];
        for (int j = 0; j < 16; j++) {
            const int c = 16 * b + j, p = 8 * b + (j & 7);
            edge[32 * n + j] = c >= X0 && c < Xe ? 0xff : 0;
            edge[32 * n + 16 + j] = p >= pa && p <= pb ? 0xff : 0;
        }
    }
}

// The luma store mask of block b, or null where the block lies wholly
// inside the area.
static inline const uint8_t* wavesEdge(const Yuv8Region* r, const WavesRingWork* wk, int b) {
    const int bx0 = r->x0 >> 4, bx1 = (r->x_end - 1) >> 4;
    if (b == bx0 && ((r->x0 & 15) || (b == bx1 && (r->x_end & 15)))) return wk->edge;
    if (b == bx1 && (r->x_end & 15)) return wk->edge + 32;
    return 0;
}

// The 16 source rows of chunk c, luma row starts (black outside the area)
// in rows, chroma in rows + 16.
static void wavesChunkRows(const WavesRing* k, const Yuv8Frame* src, const Yuv8Region* r,
                           const uint8_t* black, int c, const uint8_t** rows) {
    const int w = src->width, chroma = w * src->height;
    for (int i = 0; i < 16; i++) {
        const int e = 16 * c + i - k->base;
        if (e >= 0 && e < r->h) {
            rows[i] = src->data + (r->y0 + e) * w;
            rows[16 + i] = rows[i] + chroma;
        } else {
            rows[i] = black;
            rows[16 + i] = black + w;
        }
    }
}

// Whether chunk c lies wholly above or below the area.
static inline bool wavesChunkBlack(const WavesRing* k, const Yuv8Region* r, int c) {
    return 16 * c - k->base + 15 < 0 || 16 * c - k->base >= r->h;
}

// A black chunk at ring position pos of the ring rows of `blocks` blocks
// from col on: no transposing needed. Chunk 0 also goes after the ring's
// end, so a 16-byte read starting anywhere in the ring is one load.
static void wavesFillBlack(uint8_t* const* col, int pos, int len, int blocks) {
    const __m128i y = _mm_set1_epi8((char)yuv8Black[0]), c = _mm_set1_epi8((char)yuv8Black[1]);
    for (int j = 0; j < 32 * blocks; j += 32) {
        for (int i = 0; i < 16; i++) {
            _mm_storeu_si128((__m128i*)(col[j + i] + pos), y);
            _mm_storeu_si128((__m128i*)(col[j + 16 + i] + pos), c);
        }
        if (pos == 0)
            for (int i = 0; i < 16; i++) {
                _mm_storeu_si128((__m128i*)(col[j + i] + len), y);
                _mm_storeu_si128((__m128i*)(col[j + 16 + i] + len), c);
            }
    }
}

// The transposer's ends: source rows at a block's offset, ring rows at one
// position, ring rows each at its own read pointer, destination luma rows
// (masked at the area's edges), chroma planes.
struct WavesFromRows {
    const uint8_t* const* rows;
    int x;
    __m128i operator()(int i) const { return wavesLoad(rows[i] + x); }
};
struct WavesToRing {
    uint8_t* const* col;
    int pos;
    void operator()(int j, __m128i v) const { _mm_storeu_si128((__m128i*)(col[j] + pos), v); }
};
// Chunk 0 also goes after the ring's end, where reads that wrap find it.
struct WavesToRingTwice {
    uint8_t* const* col;
    int len;
    void operator()(int j, __m128i v) const {
        _mm_storeu_si128((__m128i*)col[j], v);
        _mm_storeu_si128((__m128i*)(col[j] + len), v);
    }
};
struct WavesFromRing {
    const uint8_t* const* at;
    __m128i operator()(int j) const { return wavesLoad(at[j]); }
};
struct WavesToRows {
    uint8_t* p;
    int w, n;
    const uint8_t* mask;
    void operator()(int i, __m128i v) const {
        if (i >= n) return;
        __m128i* q = (__m128i*)(p + i * w);
        if (mask) {
            const __m128i m = wavesLoad(mask);
            v = _mm_or_si128(_mm_and_si128(m, v), _mm_andnot_si128(m, _mm_loadu_si128(q)));
        }
        _mm_storeu_si128(q, v);
    }
};
// All 16 rows of a block inside the area.
struct WavesToRowsWhole {
    uint8_t* p;
    int w;
    void operator()(int i, __m128i v) const { _mm_storeu_si128((__m128i*)(p + i * w), v); }
};
// A block's 8 Cb bytes at p, its 8 Cr bytes half a row on.
struct WavesToPlanes {
    uint8_t* p;
    int w, n;
    void operator()(int i, __m128i v) const {
        if (i >= n) return;
        _mm_storel_epi64((__m128i*)(p + i * w), v);
        _mm_storel_epi64((__m128i*)(p + i * w + w / 2), _mm_srli_si128(v, 8));
    }
};

// Chunk c of the source into ring position pos, block b.
static void wavesFillSse2(const uint8_t* const* rows, uint8_t* const* col, int pos, int len,
                          int b) {
    wavesFill<Vec16, WavesFromRows, WavesToRing, WavesToRingTwice>(rows, col, pos, len, b);
}

// n destination rows of block b from the ring rows' read pointers: luma to
// dl, chroma to the planes at pc.
static void wavesGatherSse2(const uint8_t* const* at, uint8_t* dl, uint8_t* pc, int w, int n, int b,
                            const uint8_t* edge) {
    if (n == 16 && !edge)
        wavesTranspose<Vec16>(WavesFromRing{at}, WavesToRowsWhole{dl + 16 * b, w});
    else
        wavesTranspose<Vec16>(WavesFromRing{at}, WavesToRows{dl + 16 * b, w, n, edge});
    wavesTranspose<Vec16>(WavesFromRing{at + 16}, WavesToPlanes{pc + 8 * b, w, n});
}

// Area row e of dst, its luma as the vertical ripple left it and its
// chroma in the planes, shifted by s as wavesShiftRow shifts it. Luma moves
// in place. The chroma of the moved run comes from the pairs the in-place
// shift copies: right to left for s > 0, so each pair is set by its
// left-hand column, left to right for s < 0, by its right-hand one; a pair
// with one column in the run takes that column's. The columns the shift
// does not reach keep the unshifted row.
static void wavesRingWriteRow(int level, const WavesRowsOut* dst, const Yuv8Region* r,
                              const uint8_t* planes, int e, int s) {
    // planes: the row's Cb bytes by pair, then half a width on its Cr bytes.
    const int w = dst->w, W = r->w, X0 = r->x0;
    uint8_t* dl = wavesLumaRow(dst, e);
    // The n columns that stay in the area move from column from to to.
    const int n = s > 0 ? W - s : W + s;
    const int from = s > 0 ? X0 : X0 - s, to = s > 0 ? X0 + s : X0;
    if (s != 0 && n > 0) {
        // Short runs byte by byte, in the order the shift copies them.
        if (n < 16 && s > 0)
            for (int i = n - 1; i >= 0; i--) dl[to + i] = dl[from + i];
        else if (n < 16)
            for (int i = 0; i < n; i++) dl[to + i] = dl[from + i];
        else if (level)
            wavesMoveAvx2(dl, from, to, n);
        else
            wavesMove<Vec16>(dl, from, to, n);
    }
    wavesPutShiftedPairs(level, wavesChromaRow(dst, e), planes, planes + w / 2, r, s);
}

// Area rows e0..e1 - 1 (at most a band, from a multiple of the band) of
// the pass drawn from src into dst.
static void wavesRingDrawBand(int level, WavesRing* k, const WavesRingWork* wk,
                              const Yuv8Frame* src, const WavesRowsOut* dst, const Yuv8Region* r,
                              int e0, int e1) {
    const int w = src->width, bx0 = r->x0 >> 4, bx1 = (r->x_end - 1) >> 4;
    // The chunks up to the band's last row - dyMin; on the first band there
    // may be more than a group, whose first ones go in ahead.
    const int last = (e0 + WAVES_BAND - 1 - k->sh.dyMin + k->base) >> 4;
    const uint8_t* rows[8][32];
    for (; last - k->next >= 8; k->next++) {
        wavesChunkRows(k, src, r, wk->black, k->next, rows[0]);
        const int pos = (16 * k->next) % k->len;
        if (wavesChunkBlack(k, r, k->next))
            wavesFillBlack(k->col, pos, k->len, bx1 - bx0 + 1);
        else
            for (int b = bx0; b <= bx1; b++)
                wavesFillSse2(rows[0], k->col + 32 * (b - bx0), pos, k->len, b);
    }
    const int c0 = k->next, chunks = last - c0 + 1;
    int pos[8], starts[WAVES_BAND / 16];  // ring positions of the chunks and the tiles
    bool black[8];
    for (int c = 0; c < chunks; c++) {
        wavesChunkRows(k, src, r, wk->black, c0 + c, rows[c]);
        pos[c] = (16 * (c0 + c)) % k->len;
        black[c] = wavesChunkBlack(k, r, c0 + c);
    }
    for (int t = 0; t < WAVES_BAND / 16; t++) starts[t] = (e0 + 16 * t + k->base) % k->len;
    if (chunks > 0) k->next = last + 1;
    uint8_t* dl = wavesLumaRow(dst, e0);
    // The next band's source rows, a few lines with every block.
    const uint8_t* ahead[WAVES_BAND / 16 * 16];
    int aheadRows = 0;
    for (int c = last + 1; c <= last + WAVES_BAND / 16; c++) {
        const uint8_t* cr[32];
        wavesChunkRows(k, src, r, wk->black, c, cr);
        for (int i = 0; i < 16; i++)
            if (cr[i] != wk->black) ahead[aheadRows++] = cr[i];
    }
    const int ax = 16 * bx0 & ~63, lines = (16 * (bx1 + 1) - ax + 63) >> 6;
    WavesAhead fetch = {ahead, aheadRows, w * src->height, ax, lines, 0, 0, 0};
    const int perBlock = (2 * aheadRows * lines + bx1 - bx0) / (bx1 - bx0 + 1);
    const uint8_t* at[128];
    // A block, two with AVX2 or four with WAVES_WIDE at a time: its chunks
    // into the ring, then its tiles of the band out of it. Four go together
    // where all four lie wholly inside the area; their tiles come out with
    // 64-byte transposes.
    const int whole0 = (r->x0 + 15) >> 4, whole1 = (r->x_end >> 4) - 1;
    for (int b = bx0; b <= bx1;) {
        const int four = level == WAVES_WIDE && b >= whole0 && b + 3 <= whole1;
        const int two = !four && level && b < bx1;
        const int blocks = four ? 4 : two ? 2 : 1;
        const int j0 = 32 * (b - bx0);
        uint8_t* const* col = k->col + j0;
        wavesAheadFetch(&fetch, blocks * perBlock);
        for (int c = 0; c < chunks; c++) {
            if (black[c]) {
                wavesFillBlack(col, pos[c], k->len, blocks);
            } else if (level == WAVES_WIDE && (two || four) && c + 1 < chunks && !black[c + 1]) {
                // Two chunks of a pair of blocks in one 64-byte transpose
                // (one chunk of four blocks would store each of its
                // vectors in four parts).
                for (int p = 0; p < blocks; p += 2)
                    wavesFillPairAvx512(rows[c], rows[c + 1], col + 32 * p, pos[c], k->len, b + p);
                c++;
            } else if (two || four) {
                for (int p = 0; p < blocks; p += 2)
                    wavesFillAvx2(rows[c], col + 32 * p, pos[c], k->len, b + p);
            } else {
                wavesFillSse2(rows[c], col, pos[c], k->len, b);
            }
        }
        for (int t = e0; t < e1; t += 16) {
            const int n = e1 - t < 16 ? e1 - t : 16;
            const int start = starts[(t - e0) >> 4];
            if (level)
                wavesReadPointersAvx2(k->d + j0, k->col + j0, k->len, 32 * blocks, start, at);
            else
                wavesReadPointers<Vec16>(k->d + j0, k->col + j0, k->len, 32, start, at);
            uint8_t* tl = dl + (t - e0) * w;
            uint8_t* tc = wk->planes + (t - e0) * w;
            if (four && n == 16) {
                wavesGatherAvx512(at, tl, tc, w, b);
            } else if (four) {
                wavesGatherAvx2(at, tl, tc, w, n, b, 0, 0);
                wavesGatherAvx2(at + 64, tl, tc, w, n, b + 2, 0, 0);
            } else if (two) {
                wavesGatherAvx2(at, tl, tc, w, n, b, wavesEdge(r, wk, b), wavesEdge(r, wk, b + 1));
            } else {
                wavesGatherSse2(at, tl, tc, w, n, b, wavesEdge(r, wk, b));
            }
        }
        b += blocks;
    }
    // The fixed pairs' chroma, from the left-hand column's source row as
    // the ring holds it (in place, the picture's row may be drawn over);
    // they lie in the rows above dyMax and from H + dyMin on.
    const bool fixed = e0 < k->sh.dyMax || e1 > r->h + k->sh.dyMin;
    for (int n = 0; fixed && n < k->sh.fixes; n++) {
        const int* f = k->sh.fix + 4 * n;
        const int a = f[1] > e0 ? f[1] : e0, z = f[2] < e1 ? f[2] : e1;
        // The pair's Cb ring row; its Cr ring row is 8 on.
        uint8_t* const* cb = k->col + 32 * ((f[0] >> 3) - bx0) + 16 + (f[0] & 7);
        for (int e = a; e < z; e++) {
            const int q = (e - f[3] + k->base) % k->len;
            wk->planes[(e - e0) * w + f[0]] = cb[0][q];
            wk->planes[(e - e0) * w + w / 2 + f[0]] = cb[8][q];
        }
    }
    for (int e = e0; e < e1; e++)
        wavesRingWriteRow(level, dst, r, wk->planes + (e - e0) * w, e, k->sh.dx[e]);
}

// The picture through the rings: each pass's ring-row shifts and columns,
// the black row, the edge masks and the band's chroma planes. Returns -1
// when they cannot be allocated.
//
// In place, a band's rows are drawn over once the ring holds every source
// row that a later band reads: the band's chunks reach its last row -
// dyMin, so with dyMin <= 0 the ring has its rows before they are drawn
// over, and later chunks start below them.
int wavesRingForm(const Yuv8Frame* in0, const Yuv8Frame* in1, Yuv8Frame* out,
                         const Yuv8Region* region, int level, int passes, const WavesShifts* sh,
                         int spread, const Yuv8Frame* src, int wB) {
    const int H = region->h, w = out->width;
    const bool inPlace = out->data == in0->data;
    if (inPlace && (passes == 2 || src == in0) && sh[0].dyMin > 0) return -1;
    const int blocks = ((region->x_end - 1) >> 4) - (region->x0 >> 4) + 1;
    // Per block: 32 ring row shifts (ints), then 32 ring row pointers.
    const size_t ints = (32 + 32 * sizeof(void*) / sizeof(int)) * (size_t)blocks;
    uint8_t* block = (uint8_t*)malloc(passes * ints * sizeof(int) + 2 * (size_t)w + 64 + 16);
    if (!block) return -1;
    WavesRing k[2];
    for (int n = 0; n < passes; n++) {
        k[n].sh = sh[n];
        k[n].d = (int*)block + n * ints;
        k[n].col = (uint8_t**)(k[n].d + 32 * blocks);
    }
    WavesRingWork wk;
    wk.black = (uint8_t*)(((uintptr_t)((int*)block + passes * ints) + 15) & ~(uintptr_t)15);
    wk.edge = wk.black + 2 * w;
    for (int x = 0; x < w; x++) {
        wk.black[x] = yuv8Black[0];
        wk.black[w + x] = yuv8Black[1 + (x & 8) / 8];
    }
    wavesEdgeMasks(region, wk.edge);
    // Two rings of the same size in every phase: one request of one size
    // for the whole transition.
    size_t ringBytes[2] = {wavesRingPrepare(region, spread, &k[0]), 0};
    ringBytes[1] = passes == 2 ? wavesRingPrepare(region, spread, &k[1]) : ringBytes[0];
    // The planes come last, with room for the reads of wavesPutPairsPart.
    uint8_t* ring = (uint8_t*)malloc(ringBytes[0] + ringBytes[1] + (size_t)w * WAVES_BAND + 48);
    if (!ring) {
        free(block);
        return -1;
    }
    uint8_t* at = (uint8_t*)(((uintptr_t)ring + 15) & ~(uintptr_t)15);
    for (int n = 0; n < passes; n++) {
        for (int j = 0; j < 32 * blocks; j++) k[n].col[j] = at + j * (k[n].len + 16);
        at += ringBytes[n];
    }
    wk.planes = at;

    int result = 0;
    const WavesRowsOut rows = wavesPictureRows(out, region);
    if (passes == 1) {
        for (int e = 0; e < H; e += WAVES_BAND)
            wavesRingDrawBand(level, &k[0], &wk, src, &rows, region, e,
                              e + WAVES_BAND < H ? e + WAVES_BAND : H);
    } else {
        Yuv8Frame tmp = *out;
        tmp.data = yuv8FrameAlloc(out->width, out->height);
        if (tmp.data) {
            // Both passes and the blend a band at a time, while the band is
            // in the cache; the first pass's band always in the first rows
            // of the temporary picture, so the rest of it is never touched.
            for (int e = 0; e < H; e += WAVES_BAND) {
                const int e1 = e + WAVES_BAND < H ? e + WAVES_BAND : H;
                const WavesRowsOut first = wavesBandRows(&tmp, e);
                wavesRingDrawBand(level, &k[0], &wk, in0, &first, region, e, e1);
                wavesRingDrawBand(level, &k[1], &wk, in1, &rows, region, e, e1);
                wavesCrossFadeRows(level, &first, &rows, region, 256 - wB, wB, e, e1);
            }
            // The rings go back before the temporary picture: of the large
            // blocks freed last, the host keeps the pictures for the next
            // render.
            free(ring);
            ring = 0;
            free(tmp.data);
        } else {
            // In place nothing is drawn: the host keeps input 0 as it was.
            if (!inPlace) yuv8ClearRegion(out, region);
            result = 1;
        }
    }
    free(ring);
    free(block);
    return result;
}
