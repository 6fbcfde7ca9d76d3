// Waves' vertical ripple through column masks.
#include <stdlib.h>
#include <string.h>

#include "effects/waves_rows.h"
#include "effects/waves_vec.h"

// The vertical ripple by masks. Column x of destination row e reads source
// row e - dy[x]. The shift changes slowly along a row, so a group of 32
// columns (16 without AVX2) takes only a few distinct shifts; for each one
// the group's bytes of that source row are blended in under the mask of the
// columns that take it. Luma and chroma keep separate lists, a pair reading
// at its writer column's shift. Each destination row is built once in a row
// buffer (luma by column, then the Cb and the Cr bytes of the pairs each in
// a run of their own) and then written out with its horizontal shift.
//
// Rows in which every shift reads inside the area go four at a time, each
// record a fixed offset from the row; the rows near the top and the bottom,
// where some shifts read black, go one at a time through a table of the
// source row (or a black row) of each shift, where the fixes of wavesShifts
// are applied to the row buffer.
// The records of one group: one per distinct shift among its bytes' shifts
// d[0..n - 1], each with the mask of the bytes that take it.
static void wavesGroupMasks(WavesMasks* m, int* count, const int* d, int n, int dyMin, int w) {
    const int start = *count;
    for (int j = 0; j < n; j++) {
        int e = start;
        while (e < *count && m->di[e] != d[j] - dyMin) e++;
        if (e == *count) {
            m->di[e] = d[j] - dyMin;
            m->off[e] = -d[j] * w;
            for (int q = 0; q < 32; q++) m->mask[32 * e + q] = 0;
            (*count)++;
        }
        m->mask[32 * e + j] = 0xff;
    }
}

// The masks of a pass whose shifts are known.
static void wavesMaskPrepare(int level, int width, const Yuv8Region* r, WavesMaskPass* k) {
    const int X0 = r->x0, Xe = r->x_end;
    // Columns and pairs of a group outside the area read as their nearest
    // neighbour inside it, which adds no record.
    const int bx0 = X0 >> 4, bx1 = (Xe - 1) >> 4;
    const int pa = X0 >> 1, pb = (Xe - 1) >> 1;
    const int groups = wavesGroups(level, bx1 - bx0 + 1);
    int nl = 0, nc = 0;
    for (int g = 0; g < groups; g++) {
        const int b = wavesGroupBlock(level, bx0, g);
        const int n = wavesGroupTwo(level, bx1, b) ? 32 : 16;
        int dl[32], dc[32];
        for (int j = 0; j < n; j++) {
            dl[j] = k->sh.dy[wavesClamp(16 * b + j, X0, Xe - 1) - X0];
            const int p = 8 * (b + (j >> 4)) + (j & 7);
            dc[j] = k->sh.dy[wavesPairWriter(r, wavesClamp(p, pa, pb))];
        }
        k->luma.first[g] = nl;
        k->chroma.first[g] = nc;
        wavesGroupMasks(&k->luma, &nl, dl, n, k->sh.dyMin, width);
        wavesGroupMasks(&k->chroma, &nc, dc, n, k->sh.dyMin, width);
    }
    k->luma.first[groups] = nl;
    k->chroma.first[groups] = nc;
}

// n rows from e on (area rows) into the row buffers, 16 columns at a time,
// each block all the way down. With `table` (n = 1) through the table of
// source rows, else at the records' offsets from each row. Each block asks
// for `per` lines of `fetch`.
static void wavesMaskSse2(int n, const WavesMaskPass* k, const WavesMaskWork* wk,
                          const Yuv8Frame* src, const Yuv8Region* r, int e, bool table,
                          WavesAhead* fetch, int per) {
    const WavesMaskRow row = wavesMaskRow(k, wk, src, r, e, table);
    for (int b = row.bx0; b <= row.bx1; b++) {
        wavesAheadFetch(fetch, per);
        wavesMaskDown(n, WavesMaskBlocks{k, wk, &row, b - row.bx0, b});
    }
}

// The rows e..e + n - 1 of the vertical ripple into the row buffers.
static void wavesMaskRows(int level, int n, const WavesMaskPass* k, const WavesMaskWork* wk,
                          const Yuv8Frame* src, const Yuv8Region* r, int e, bool table,
                          WavesAhead* fetch, int per) {
    if (level)
        wavesMaskAvx2(n, k, wk, src, r, e, table, fetch, per);
    else
        wavesMaskSse2(n, k, wk, src, r, e, table, fetch, per);
}

// Writes the row from the buffer into dst shifted by s. The columns the
// shift does not reach keep the unshifted row. The moved run is copied as
// the in-place shift copies it: right to left for s > 0, so each pair is
// set by its left-hand column, left to right for s < 0, by its right-hand
// one; a pair with one column in the run takes that column's.
static void wavesMaskWriteRow(int level, const WavesRowsOut* dst, const Yuv8Region* r,
                              const uint8_t* vl, int e, int s) {
    const int w = dst->w, W = r->w, X0 = r->x0;
    uint8_t* dl = wavesLumaRow(dst, e);
    const uint8_t* vcb = vl + w;
    if (s == 0 || s >= W || s <= -W) {
        memcpy(dl + X0, vl + X0, (size_t)W);
    } else if (s > 0) {
        memcpy(dl + X0, vl + X0, (size_t)s);
        memcpy(dl + X0 + s, vl + X0, (size_t)(W - s));
    } else {
        memcpy(dl + X0, vl + X0 - s, (size_t)(W + s));
        memcpy(dl + X0 + W + s, vl + X0 + W + s, (size_t)-s);
    }
    wavesPutShiftedPairs(level, wavesChromaRow(dst, e), vcb, vcb + w / 2, r, s);
}

// The slot that area row e is drawn in.
static inline uint8_t* wavesMaskSlot(const WavesMaskWork* wk, int e, int w) {
    return wk->slots + (size_t)(e % wk->slotCount) * 2 * (size_t)w;
}

// Area rows e0..e1 - 1 of the pass drawn from src into dst.
static void wavesMaskDrawRows(int level, const WavesMaskPass* k, const WavesMaskWork* work,
                              const Yuv8Frame* src, const WavesRowsOut* dst, const Yuv8Region* r,
                              int e0, int e1) {
    const int H = r->h, w = src->width;
    // The row buffers of the rows being drawn point into the slots.
    WavesMaskWork local = *work;
    WavesMaskWork* wk = &local;
    int written = e0;
    // Rows dyMax .. H + dyMin - 1 read inside the area in every column.
    const int bulk0 = k->sh.dyMax > 0 ? k->sh.dyMax : 0;
    const int bulk1 = H + (k->sh.dyMin < 0 ? k->sh.dyMin : 0);
    const uint8_t* sl = src->data + r->y0 * w;
    const uint8_t* sc = sl + w * src->height;
    // Each source row is asked for while the rows before the ones that
    // first read it are drawn (the least shift, the one reaching furthest
    // down, reads it first): its lines go out a few with every block of
    // the rows drawn meanwhile, not all at once.
    const int ax = r->x0 & ~63, lines = (r->x_end - ax + 63) >> 6;
    const int blocks = ((r->x_end - 1) >> 4) - (r->x0 >> 4) + 1;
    int fetched = e0 - k->sh.dyMin;
    for (int e = e0; e < e1;) {
        const bool table = e < bulk0 || e >= bulk1;
        int n = 1;
        if (!table) {
            const int end = bulk1 < e1 ? bulk1 : e1;
            n = end - e < WAVES_MASK_ROWS ? end - e : WAVES_MASK_ROWS;
        }
        enum { AHEAD = 2 * WAVES_MASK_ROWS };
        const uint8_t* next[AHEAD];
        int count = 0;
        for (; fetched < e + n + WAVES_MASK_ROWS - k->sh.dyMin && count < AHEAD; fetched++)
            if (fetched >= 0 && fetched < H) next[count++] = sl + fetched * w;
        WavesAhead fetch = {next, count, w * src->height, ax, lines, 0, 0, 0};
        const int per = (2 * lines * count + blocks - 1) / blocks;
        for (int j = 0; j < n; j++) wk->line[j] = wavesMaskSlot(wk, e + j, w);
        if (!table) {
            wavesMaskRows(level, n, k, wk, src, r, e, false, &fetch, per);
        } else {
            // The source row of every shift, or black.
            const int shifts = k->sh.dyMax - k->sh.dyMin + 1;
            for (int j = 0; j < shifts; j++) {
                const int i = e - (k->sh.dyMin + j);
                const bool in = i >= 0 && i < H;
                wk->rows[j] = in ? sl + i * w : wk->black;
                wk->rows[shifts + j] = in ? sc + i * w : wk->black + w;
            }
            wavesMaskRows(level, 1, k, wk, src, r, e, true, &fetch, per);
            // The fixed pairs of this row, from the left-hand column's
            // source row.
            for (int f = 0; f < k->sh.fixes; f++) {
                const int* q = k->sh.fix + 4 * f;
                if (e < q[1] || e >= q[2]) continue;
                const uint8_t* s = sc + (e - q[3]) * w + yuv8PairOffset(q[0]);
                wk->line[0][w + q[0]] = s[0];
                wk->line[0][w + w / 2 + q[0]] = s[8];
            }
        }
        e += n;
        for (; written < e - wk->delay; written++)
            wavesMaskWriteRow(level, dst, r, wavesMaskSlot(wk, written, w), written,
                              k->sh.dx[written]);
    }
    for (; written < e1; written++)
        wavesMaskWriteRow(level, dst, r, wavesMaskSlot(wk, written, w), written, k->sh.dx[written]);
}

// The mask form's tables of one pass in one block: group starts and at
// most one record per byte of the groups (the masks 32-aligned). The size
// depends on the geometry only, so every render of a transition asks for
// the same.
static size_t wavesMaskBytes(int groups, int blocks) {
    const size_t ints = 2 * (size_t)(groups + 1) + 4 * 16 * (size_t)blocks;
    return ints * sizeof(int) + 2 * 32 * 16 * (size_t)blocks + 32;
}

static void wavesMaskTables(uint8_t* p, int groups, int blocks, WavesMaskPass* k) {
    const int records = 16 * blocks;
    uint8_t* masks = (uint8_t*)(((uintptr_t)p + 31) & ~(uintptr_t)31);
    k->luma.mask = masks;
    k->chroma.mask = masks + 32 * records;
    int* q = (int*)(masks + 2 * 32 * records);
    k->luma.first = q;
    k->chroma.first = k->luma.first + groups + 1;
    k->luma.off = k->chroma.first + groups + 1;
    k->luma.di = k->luma.off + records;
    k->chroma.off = k->luma.di + records;
    k->chroma.di = k->chroma.off + records;
}

// The picture through the masks: the row buffers, the black row, the
// table of source rows (two per shift), each pass's masks. Returns -1 when
// they cannot be allocated.
//
// In place (one pass from input 0 into its own buffer) row e reads source
// rows down to e - dyMax: each row waits in its slot until the dyMax rows
// after it are drawn. The slots are made for delays up to spread / 2, the
// reach of every shift within the transition, so every render of a
// transition asks for the same memory; a greater one is refused.
int wavesMaskForm(const Yuv8Frame* in0, const Yuv8Frame* in1, Yuv8Frame* out,
                         const Yuv8Region* region, int level, int passes, const WavesShifts* sh,
                         int spread, const Yuv8Frame* src, int wB) {
    const int H = region->h, w = out->width;
    const int blocks = ((region->x_end - 1) >> 4) - (region->x0 >> 4) + 1;
    const int groups = wavesGroups(level, blocks);
    const int slots = WAVES_MASK_ROWS + spread / 2;
    const bool inPlace = out->data == in0->data;
    const int delay = src->data == out->data && sh[0].dyMax > 0 ? sh[0].dyMax : 0;
    if ((inPlace && passes == 2) || delay > spread / 2) return -1;
    const size_t shared = slots * 2 * (size_t)w + 2 * (size_t)w +
                          2 * (size_t)(2 * H + 1) * sizeof(void*);
    const size_t one = wavesMaskBytes(groups, blocks);
    uint8_t* block = (uint8_t*)malloc(shared + 16);
    uint8_t* tables[2] = {(uint8_t*)malloc(one), passes == 2 ? (uint8_t*)malloc(one) : 0};
    if (!block || !tables[0] || (passes == 2 && !tables[1])) {
        free(block);
        free(tables[0]);
        free(tables[1]);
        return -1;
    }
    WavesMaskWork wk;
    wk.slots = (uint8_t*)(((uintptr_t)block + 15) & ~(uintptr_t)15);
    wk.slotCount = slots;
    wk.delay = delay;
    for (int j = 0; j < WAVES_MASK_ROWS; j++) wk.line[j] = wk.slots + j * 2 * (size_t)w;
    wk.black = wk.slots + slots * 2 * (size_t)w;
    wk.rows = (const uint8_t**)(wk.black + 2 * w);
    for (int x = 0; x < w; x++) {
        wk.black[x] = yuv8Black[0];
        wk.black[w + x] = yuv8Black[1 + (x & 8) / 8];
    }
    WavesMaskPass k[2];
    for (int n = 0; n < passes; n++) {
        k[n].sh = sh[n];
        wavesMaskTables(tables[n], groups, blocks, &k[n]);
        wavesMaskPrepare(level, w, region, &k[n]);
    }

    int result = 0;
    const WavesRowsOut rows = wavesPictureRows(out, region);
    if (passes == 1) {
        wavesMaskDrawRows(level, &k[0], &wk, src, &rows, region, 0, H);
    } else {
        Yuv8Frame tmp = *out;
        tmp.data = yuv8FrameAlloc(out->width, out->height);
        if (tmp.data) {
            // Both passes and the blend a band of rows at a time, while the
            // band is in the cache; the first pass's band always in the
            // first rows of the temporary picture, so the rest of it is
            // never touched.
            for (int e = 0; e < H; e += 16) {
                const int e1 = e + 16 < H ? e + 16 : H;
                const WavesRowsOut first = wavesBandRows(&tmp, e);
                wavesMaskDrawRows(level, &k[0], &wk, in0, &first, region, e, e1);
                wavesMaskDrawRows(level, &k[1], &wk, in1, &rows, region, e, e1);
                wavesCrossFadeRows(level, &first, &rows, region, 256 - wB, wB, e, e1);
            }
            free(tmp.data);
        } else {
            yuv8ClearRegion(out, region);
            result = 1;
        }
    }
    free(tables[1]);
    free(tables[0]);
    free(block);
    return result;
}
