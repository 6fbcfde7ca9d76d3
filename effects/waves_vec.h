// Waves' row code that is the same at both vector widths, written once over
// the width (effects/vec_width.h); the 32-byte forms are instantiated in
// waves_avx2.cpp.
#ifndef FX_EFFECTS_WAVES_VEC_H
#define FX_EFFECTS_WAVES_VEC_H

#include "effects/vec_width.h"
#include "effects/waves_rows.h"

namespace {

// Keeps the compiler from moving the loads of later groups ahead, which
// would need more vector registers than there are: the groups meet in
// memory, in the order written.
FX_VEC void wavesOrder(void* u) { __asm__ volatile("" : : "r"(u) : "memory"); }

// 16 x 16 bytes transposed from in(0..15) to out(0..15, v): four rounds,
// each interleaving vector i with vector i + 8 (a rotation of the row and
// column index bits by one). Two rounds at a time touch only vectors j,
// j + 4, j + 8 and j + 12, so the working set fits the eight vector
// registers, with one set of 16 vectors kept in memory between. With 32
// bytes, two blocks side by side, one in each 128-bit lane.
template <class T, class In, class Out>
FX_VEC void wavesTranspose(const In& in, const Out& out) {
    typename T::V u[16];
    wavesOrder(u);
#pragma GCC unroll 4
    for (int j = 0; j < 4; j++) {
        const typename T::V a = in(j), b = in(j + 4), c = in(j + 8), d = in(j + 12);
        const typename T::V t0 = T::lo8(a, c), t1 = T::hi8(a, c);
        const typename T::V t2 = T::lo8(b, d), t3 = T::hi8(b, d);
        u[4 * j] = T::lo8(t0, t2);
        u[4 * j + 1] = T::hi8(t0, t2);
        u[4 * j + 2] = T::lo8(t1, t3);
        u[4 * j + 3] = T::hi8(t1, t3);
        wavesOrder(u);
    }
#pragma GCC unroll 4
    for (int j = 0; j < 4; j++) {
        const typename T::V a = u[j], b = u[j + 4], c = u[j + 8], d = u[j + 12];
        const typename T::V t0 = T::lo8(a, c), t1 = T::hi8(a, c);
        const typename T::V t2 = T::lo8(b, d), t3 = T::hi8(b, d);
        out(4 * j, T::lo8(t0, t2));
        out(4 * j + 1, T::hi8(t0, t2));
        out(4 * j + 2, T::lo8(t1, t3));
        out(4 * j + 3, T::hi8(t1, t3));
        wavesOrder(u);
    }
}

// Chunk c of the source (its 32 rows at rows) into ring position pos,
// block b's ring rows from col on (two blocks with 32 bytes): luma, then
// chroma. Chunk 0 also goes after the ring's end, at len.
template <class T, class From, class To, class ToTwice>
FX_VEC void wavesFill(const uint8_t* const* rows, uint8_t* const* col, int pos, int len, int b) {
    if (pos == 0) {
        wavesTranspose<T>(From{rows, 16 * b}, ToTwice{col, len});
        wavesTranspose<T>(From{rows + 16, 16 * b}, ToTwice{col + 16, len});
    } else {
        wavesTranspose<T>(From{rows, 16 * b}, To{col, pos});
        wavesTranspose<T>(From{rows + 16, 16 * b}, To{col + 16, pos});
    }
}

// n bytes of a row from p + a to p + b (a != b, n >= the width), as an
// overlapping move: the first (moving right) or the last (moving left)
// vector is read before anything is written, the rest in the order that
// reads every byte before it is overwritten.
template <class T>
FX_VEC void wavesMove(uint8_t* p, int a, int b, int n) {
    const int S = T::BYTES;
    if (b > a) {
        const typename T::V head = T::load(p + a);
        for (int i = n - S; i > 0; i -= S) T::store(p + b + i, T::load(p + a + i));
        T::store(p + b, head);
    } else {
        const typename T::V tail = T::load(p + a + n - S);
        for (int i = 0; i < n - S; i += S) T::store(p + b + i, T::load(p + a + i));
        T::store(p + b + n - S, tail);
    }
}

// Read pointers of n ring rows (n a multiple of the lanes), their shifts at
// d and their starts at col, for destination rows from e on, start being
// (e + base) modulo the ring length len: each ring row at (start - its
// shift) modulo len. The vector forms add 32-bit offsets to 32-bit
// pointers; with wider pointers the loop does it.
template <class T>
FX_VEC void wavesReadPointers(const int* d, uint8_t* const* col, int len, int n, int start,
                                 const uint8_t** at) {
    if (sizeof(void*) != 4) {
        for (int j = 0; j < n; j++) {
            int q = start - d[j];
            if (q < 0) q += len;
            at[j] = col[j] + q;
        }
        return;
    }
    const typename T::V vs = T::set32(start), vl = T::set32(len), zero = T::zero();
    for (int j = 0; j < n; j += T::BYTES / 4) {
        typename T::V q = T::sub32(vs, T::load(d + j));
        q = T::add32(q, T::and_(T::gt32(zero, q), vl));
        T::store(at + j, T::add32(q, T::load(col + j)));
    }
}

// (a * wA + b * wB) >> 8 per byte, clamped to lo..hi. The weights sum to
// 256, so every sum fits 16 unsigned bits.
template <class T>
FX_VEC typename T::V wavesBlend(typename T::V a, typename T::V b, typename T::V wA,
                                   typename T::V wB, typename T::V lo, typename T::V hi) {
    const typename T::V z = T::zero();
    const typename T::V l =
        T::shr16by8(T::add16(T::mul16(T::lo8(a, z), wA), T::mul16(T::lo8(b, z), wB)));
    const typename T::V h =
        T::shr16by8(T::add16(T::mul16(T::hi8(a, z), wA), T::mul16(T::hi8(b, z), wB)));
    return T::minu8(T::maxu8(T::pack16(l, h), lo), hi);
}

// Blocks of 16 columns of one row from bx0 on, a vector at a time while a
// whole vector's blocks lie before bx1: luma blended once, chroma twice
// (both pixels of every pair lie in the area). Returns the first block not
// done.
template <class T>
FX_VEC int wavesCrossFadeBlocks(const uint8_t* tl, uint8_t* ol, const uint8_t* tc, uint8_t* oc,
                                   int wA, int wB, int bx0, int bx1) {
    const int step = T::BYTES / 16;
    const typename T::V vA = T::set16((short)wA), vB = T::set16((short)wB);
    const typename T::V lo = T::set8(16), hiY = T::set8((char)235), hiC = T::set8((char)240);
    int b = bx0;
    for (; b + step <= bx1; b += step) {
        const typename T::V a = T::load(tl + 16 * b);
        T::store(ol + 16 * b, wavesBlend<T>(a, T::load(ol + 16 * b), vA, vB, lo, hiY));
        const typename T::V ac = T::load(tc + 16 * b);
        const typename T::V m1 = wavesBlend<T>(ac, T::load(oc + 16 * b), vA, vB, lo, hiC);
        T::store(oc + 16 * b, wavesBlend<T>(ac, m1, vA, vB, lo, hiC));
    }
    return b;
}

// One group of R (1 to 4) rows of the mask form, a vector wide: for each
// record the source bytes at p (rows w apart) under its mask; p is `from` +
// the record's offset, or (R = 1, `rows` given) the record's source row + x.
template <class T, int R>
FX_VEC void wavesGatherMasked(const WavesMasks* m, int r0, int r1, const uint8_t* from,
                              const uint8_t* const* rows, int x, int w, typename T::V* v) {
    typename T::V v0 = T::zero(), v1 = v0, v2 = v0, v3 = v0;
    const uint8_t* mk = m->mask;
    if (rows) {
        const int* di = m->di;
        for (int e = r0; e < r1; e++)
            v0 = T::or_(v0, T::and_(T::load(rows[di[e]] + x), T::loadAligned(mk + 32 * e)));
    } else {
        const int* off = m->off;
        for (int e = r0; e < r1; e++) {
            const uint8_t* p = from + off[e];
            const typename T::V mask = T::loadAligned(mk + 32 * e);
            v0 = T::or_(v0, T::and_(T::load(p), mask));
            if (R > 1) v1 = T::or_(v1, T::and_(T::load(p + w), mask));
            if (R > 2) v2 = T::or_(v2, T::and_(T::load(p + 2 * w), mask));
            if (R > 3) v3 = T::or_(v3, T::and_(T::load(p + 3 * w), mask));
        }
    }
    v[0] = v0;
    v[1] = v1;
    v[2] = v2;
    v[3] = v3;
}

// Where the mask form reads area row e of src: the blocks, the luma and
// chroma rows, and the tables of source rows (null unless `table`).
struct WavesMaskRow {
    int w, bx0, bx1;
    const uint8_t* sl;
    const uint8_t* sc;
    const uint8_t* const* rl;
    const uint8_t* const* rc;
};
FX_VEC WavesMaskRow wavesMaskRow(const WavesMaskPass* k, const WavesMaskWork* wk,
                                 const Yuv8Frame* src, const Yuv8Region* r, int e, bool table) {
    WavesMaskRow q;
    q.w = src->width;
    q.bx0 = r->x0 >> 4;
    q.bx1 = (r->x_end - 1) >> 4;
    q.sl = src->data + (r->y0 + e) * q.w;
    q.sc = q.sl + q.w * src->height;
    q.rl = table ? wk->rows : 0;
    q.rc = table ? wk->rows + (k->sh.dyMax - k->sh.dyMin + 1) : 0;
    return q;
}

// Block b, group g, of R rows from row q + i0 on into row buffers i0 on,
// 16 bytes.
template <int R>
FX_VEC void wavesMaskBlock(const WavesMaskPass* k, const WavesMaskWork* wk, const WavesMaskRow* q,
                           int g, int b, int i0) {
    const int w = q->w;
    uint8_t* const* line = wk->line + i0;
    __m128i v[4];
    wavesGatherMasked<Vec16, R>(&k->luma, k->luma.first[g], k->luma.first[g + 1],
                                q->sl + i0 * w + 16 * b, q->rl, 16 * b, w, v);
    for (int i = 0; i < R; i++) _mm_storeu_si128((__m128i*)(line[i] + 16 * b), v[i]);
    wavesGatherMasked<Vec16, R>(&k->chroma, k->chroma.first[g], k->chroma.first[g + 1],
                                q->sc + i0 * w + 16 * b, q->rc, 16 * b, w, v);
    for (int i = 0; i < R; i++) {
        _mm_storel_epi64((__m128i*)(line[i] + w + 8 * b), v[i]);
        _mm_storel_epi64((__m128i*)(line[i] + w + w / 2 + 8 * b), _mm_srli_si128(v[i], 8));
    }
}

// The n rows of one block or group down from row q, four at a time, then
// the two or one left; `Group` draws R rows from row buffer i on.
template <class Group>
FX_VEC void wavesMaskDown(int n, const Group& group) {
    int i = 0;
    for (; i + 4 <= n; i += 4) group.template rows<4>(i);
    if (i + 2 <= n) {
        group.template rows<2>(i);
        i += 2;
    }
    if (i < n) group.template rows<1>(i);
}
// R rows of one block, 16 bytes.
struct WavesMaskBlocks {
    const WavesMaskPass* k;
    const WavesMaskWork* wk;
    const WavesMaskRow* q;
    int g, b;
    template <int R>
    __attribute__((always_inline)) void rows(int i) const {
        wavesMaskBlock<R>(k, wk, q, g, b, i);
    }
};

}  // namespace

// The 32-byte forms, in waves_avx2.cpp; the level says when they may run.
// Fill: chunk c of the source into ring position pos, blocks b and b + 1.
// Gather: n destination rows of blocks b and b + 1 from the ring rows' read
// pointers, luma to dl, chroma to the planes at pc, lo and hi the blocks'
// store masks (null where whole).
void wavesFillAvx2(const uint8_t* const* rows, uint8_t* const* col, int pos, int len, int b);
void wavesGatherAvx2(const uint8_t* const* at, uint8_t* dl, uint8_t* pc, int w, int n, int b,
                     const uint8_t* lo, const uint8_t* hi);
void wavesReadPointersAvx2(const int* d, uint8_t* const* col, int len, int n, int start,
                           const uint8_t** at);
void wavesMoveAvx2(uint8_t* p, int a, int b, int n);
// Blocks bx0..bx1 - 1 of one row cross-faded.
// Rows e..e + n - 1 of the mask form into the row buffers, two blocks at
// a time (n up to WAVES_MASK_ROWS; 1 with `table`).
void wavesMaskAvx2(int n, const WavesMaskPass* k, const WavesMaskWork* wk, const Yuv8Frame* src,
                   const Yuv8Region* r, int e, bool table, WavesAhead* fetch, int per);
void wavesCrossFadeBlocksAvx2(const uint8_t* tl, uint8_t* ol, const uint8_t* tc, uint8_t* oc,
                              int wA, int wB, int bx0, int bx1);
// The 64-byte forms, in waves_avx512.cpp, for level WAVES_WIDE: two
// chunks (their rows at rows0 and rows1) into ring positions pos and pos +
// 16 (modulo len) of blocks b and b + 1; the gather of 16 rows of four
// blocks b .. b + 3 wholly inside the area.
void wavesFillPairAvx512(const uint8_t* const* rows0, const uint8_t* const* rows1,
                         uint8_t* const* col, int pos, int len, int b);
void wavesGatherAvx512(const uint8_t* const* at, uint8_t* dl, uint8_t* pc, int w, int b);

#endif
