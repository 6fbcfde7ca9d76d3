// What the row forms of Waves share: the rule's pass shape and truncation,
// the shifts of a pass, the pair writes and the cross-fade of rows, and the
// two forms of the vertical ripple (waves_ring.cpp, waves_mask.cpp) that
// wavesEffect (waves.cpp) chooses between.
#ifndef FX_EFFECTS_WAVES_ROWS_H
#define FX_EFFECTS_WAVES_ROWS_H

#include <immintrin.h>

#include "effects/effects.h"

// Shifts larger than any region move nothing, so clamping them keeps the
// picture and keeps the conversion defined.
static inline int wavesTrunc(double v) {
    const double limit = 16777216.0;
    if (v != v) return 0;
    if (v > limit) return (int)limit;
    if (v < -limit) return -(int)limit;
    return (int)v;
}

// The ripple of one pass: amplitude, frequencies and phases, each rounded
// as the pass defines them.
struct WavesShape {
    double a, a2;
    float fx, px, fy, py;
};
WavesShape wavesShape(const Yuv8Region* region, int m, float s);

// Progress t, single precision; 1 with no length.
float wavesProgress(int start, int end, int position);

// Row form. The shifts come from tables; the vertical ripple has two forms,
// one that transposes the picture's columns (its cost does not depend on
// the shifts) and one that masks in a few source rows per group of columns
// (cheaper while the shifts change little along a row); each render takes
// the cheaper one. Both build every destination row once and then shift it
// sideways, and both are checked against the per-pixel form.
//

static inline int wavesClamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The writer of pair p: its right-hand column when that lies in the area,
// else its left-hand one, as an area column.
static inline int wavesPairWriter(const Yuv8Region* r, int p) {
    return (2 * p + 1 < r->x_end ? 2 * p + 1 : 2 * p) - r->x0;
}

static inline __m128i wavesLoad(const uint8_t* p) { return _mm_loadu_si128((const __m128i*)p); }

#define WAVES_AVX2 __attribute__((target("avx2")))
#define WAVES_AVX2_INLINE static inline __attribute__((target("avx2"), always_inline))
#define WAVES_AVX2_MEMBER __attribute__((target("avx2"), always_inline)) inline

// The shifts of one pass with strength s: vertical per area column, limited
// to -h..h, with their least and greatest; horizontal per area row.
struct WavesShifts {
    int* dy;
    int* dx;
    int* fix;  // per fix: pair, first row, end row, left-hand column's shift
    int fixes;
    int dyMin, dyMax;
};
void wavesShifts(const Yuv8Region* r, int m, float s, WavesShifts* k);

// Pairs qa..qb of the chroma row dc take the pairs qa + c..qb + c of the
// Cb run vcb and the Cr run vcr.
void wavesPutPairs(int level, uint8_t* dc, const uint8_t* vcb, const uint8_t* vcr, int qa,
                   int qb, int c);

// The chroma of a destination row whose area row in the buffer (the Cb
// run vcb, the Cr run vcr) moves s pixels sideways, as the in-place shift
// copies it: right to left for s > 0, so each pair is set by its left-hand
// column, left to right for s < 0, by its right-hand one; a pair with one
// column in the moved run takes that column's, and the pairs the run does
// not reach keep the unshifted row's.
void wavesPutShiftedPairs(int level, uint8_t* dc, const uint8_t* vcb, const uint8_t* vcr,
                          const Yuv8Region* r, int s);

// Where a form draws area rows: row e's luma at luma + (e - e0) * w and
// its chroma likewise from chroma, in the picture's layout. Either the
// area's rows of a picture, or a band of rows from e0 on in the first rows
// of a picture, which is all of the first of two passes that is needed at
// a time.
struct WavesRowsOut {
    uint8_t* luma;
    uint8_t* chroma;
    int w, e0;
};
static inline WavesRowsOut wavesPictureRows(const Yuv8Frame* f, const Yuv8Region* r) {
    const int w = f->width;
    WavesRowsOut o = {f->data + r->y0 * w, f->data + w * f->height + r->y0 * w, w, 0};
    return o;
}
// Area rows from e0 on in the first rows of picture f.
static inline WavesRowsOut wavesBandRows(const Yuv8Frame* f, int e0) {
    const int w = f->width;
    WavesRowsOut o = {f->data, f->data + w * f->height, w, e0};
    return o;
}
static inline uint8_t* wavesLumaRow(const WavesRowsOut* o, int e) {
    return o->luma + (e - o->e0) * o->w;
}
static inline uint8_t* wavesChromaRow(const WavesRowsOut* o, int e) {
    return o->chroma + (e - o->e0) * o->w;
}

// The cross-fade of area rows e0..e1 - 1, tmp (weight wA) into out.
void wavesCrossFadeRows(int level, const WavesRowsOut* tmp, const WavesRowsOut* out,
                        const Yuv8Region* r, int wA, int wB, int e0, int e1);

// Source lines asked for ahead of their use. A pass reads many source rows
// side by side, more streams than the hardware follows, so without this
// every line coming from memory would be waited for. Inlined: the compiler
// counts a prefetch as no effect at all and drops calls to it.
static inline __attribute__((always_inline)) void wavesPrefetch(const uint8_t* p) {
    _mm_prefetch((const char*)p, _MM_HINT_T0);
}

// Lines of source rows asked for in the order they lie, the luma lines of
// a row and then its chroma lines, so that the hardware follows on from
// them: `lines` lines from byte x of each of the n luma rows at `rows`, the
// chroma rows `chroma` bytes on, a few at a time.
struct WavesAhead {
    const uint8_t* const* rows;
    int n, chroma, x, lines;
    int row, half, line;  // the next line
};

static inline __attribute__((always_inline)) void wavesAheadFetch(WavesAhead* a, int count) {
    while (count > 0 && a->row < a->n) {
        // The lines left of the current row's half, as many as are asked.
        const uint8_t* p = a->rows[a->row] + a->x + (a->half ? a->chroma : 0) + 64 * a->line;
        const int m = a->lines - a->line < count ? a->lines - a->line : count;
        for (int i = 0; i < m; i++) wavesPrefetch(p + 64 * i);
        count -= m;
        a->line += m;
        if (a->line < a->lines) break;
        a->line = 0;
        a->half ^= 1;
        if (!a->half) a->row++;
    }
}

// The mask form's records (waves_mask.cpp), shared with its AVX2 form.
struct WavesMasks {
    int* first;     // per group: its first record; one more entry ends the last
    int* off;       // per record: the source row's offset, -shift * width
    int* di;        // per record: shift - dyMin
    uint8_t* mask;  // per record: 32 bytes, 0xff where the group takes the record's row
};

struct WavesMaskPass {
    WavesShifts sh;
    WavesMasks luma, chroma;
};

// Rows the mask form draws a group at a time: every group's rows are done
// before the next group's, so that the source rows they read (as many as
// the shifts spread, and these rows) stay in the first-level cache from
// one group to the next instead of being read again for every few rows.
enum { WAVES_MASK_ROWS = 16 };

// What the passes share.
struct WavesMaskWork {
    // row buffers: width luma bytes, then width / 2 Cb and width / 2 Cr;
    // the rows being drawn, in the slots (a ring of `slotCount` of them)
    uint8_t* line[WAVES_MASK_ROWS];
    uint8_t* slots;
    int slotCount;
    // Drawing in place, a row is written only once the rows `delay` below
    // it are drawn, the last that read the source row it replaces.
    int delay;
    uint8_t* black;        // a black source row: width luma bytes, then width chroma bytes
    const uint8_t** rows;  // per shift: the luma source row of the current row, then chroma
};

// Groups: blocks of 16 columns, two at a time with AVX2. Group g starts at
// block wavesGroupBlock and is two blocks wide where wavesGroupTwo says so.
static inline int wavesGroups(int level, int blocks) { return level ? (blocks + 1) / 2 : blocks; }
static inline int wavesGroupBlock(int level, int bx0, int g) { return bx0 + (level ? 2 * g : g); }
static inline bool wavesGroupTwo(int level, int bx1, int b) { return level && b < bx1; }

enum { WAVES_BAND = 32 };  // rows per band, a multiple of 16

// The level of the forms that also transpose four blocks at a time with
// 64-byte vectors (the rest as with AVX2).
enum { WAVES_WIDE = 2 };

// The two forms: every pass's vertical ripple, the sideways shifts and,
// with two passes, the blend (weight wB of input 1) drawn into out, which
// may be input 0's own buffer (the mask form with one pass only). Shifts
// spread over up to `spread` rows within the transition. They return -1
// when their buffers cannot be had, or in place when the shifts do not
// allow it, with nothing drawn.
int wavesRingForm(const Yuv8Frame* in0, const Yuv8Frame* in1, Yuv8Frame* out,
                  const Yuv8Region* region, int level, int passes, const WavesShifts* sh,
                  int spread, const Yuv8Frame* src, int wB);
int wavesMaskForm(const Yuv8Frame* in0, const Yuv8Frame* in1, Yuv8Frame* out,
                  const Yuv8Region* region, int level, int passes, const WavesShifts* sh,
                  int spread, const Yuv8Frame* src, int wB);

#endif
