// The scaler's row pieces (yuv8Area.cpp and the fast forms beside it),
// shared with the effects that build rows from the same tables (Mega
// zoom's mosaic): the index tables of one run and their plain walk, the
// stretches of a table, the pair shifts, the AVX2 gathers, and what the
// scaler's row form (yuv8Area_rows.cpp) takes from its dispatch.
#ifndef FX_YUV8_AREA_ROWS_H
#define FX_YUV8_AREA_ROWS_H

#include "yuv8/yuv8.h"

// The tables of one run: the luma index of each run column's source pixel
// in the first source row, and of its destination pixel in the first
// destination row (-1: skip), and those first rows.
extern int areaSrcTable[YUV8_AREA_TABLE];
extern int areaDstTable[YUV8_AREA_TABLE];
extern int areaSrcRow;
extern int areaDstRow;

static inline int areaSpan(int a, int b) {
    return (int)((a < b ? (unsigned)b - (unsigned)a : (unsigned)a - (unsigned)b) + 1u);
}

// Builds the tables of one run; returns 1 when they hold it, 0 when the
// run was refused. The plain walk then draws one row of it.
int yuv8AreaLineTables(const Yuv8Frame* src, const Yuv8Frame* dst, int sx0, int sy0, int sx1,
                       int dx0, int dy0, int dx1);
// Splits t[0 .. n-1] into stretches of consecutive values: each stretch is
// stored as its start and first value, the list closed with {n}. Returns
// the number of stretches; runs must hold n + 1 entries.
int yuv8AreaRuns(const int* t, int n, int (*runs)[2]);
void yuv8AreaScaleLine(const Yuv8Frame* src, const Yuv8Frame* dst, int sx0, int r, int sx1,
                       int dx0, int e, int dx1);

// Chroma pairs pa..pb of plane d from pairs pa + D .. pb + D of plane s (both
// at their chroma plane's start); pa + D >= 0.
void yuv8AreaShiftPairs(uint8_t* d, const uint8_t* s, int pa, int pb, int D);

// A gather of one row by byte shuffles (AVX2): output block b, 16 bytes at
// start[b], takes its bytes from up to `windows` 16-byte windows of the
// source row from base[b] on. Blocks whose bytes lie further apart (a seam)
// are gathered byte by byte from the table the gather was built from, which
// must stay in place. Built once per call, used for every row.
enum { YUV8_GATHER_BLOCKS = YUV8_AREA_TABLE / 16 + 2, YUV8_GATHER_WINDOWS = 4 };
struct Yuv8Gather {
    int usable;   // 0: the table could not be taken
    int blocks;   // blocks by shuffles
    int windows;  // windows read per block, 1 .. YUV8_GATHER_WINDOWS
    int reach;    // one past the furthest source byte read, from the row's start
    int start[YUV8_GATHER_BLOCKS + 1];
    int base[YUV8_GATHER_BLOCKS + 1];
    // Blocks in pairs, one per 16-byte lane: [b / 2][window][lane * 16 + byte].
    uint8_t mask[YUV8_GATHER_BLOCKS / 2 + 1][YUV8_GATHER_WINDOWS][32];
    // Blocks byte by byte: output start and first table entry of each.
    int slow;
    int slowStart[YUV8_GATHER_BLOCKS];
    int slowFrom[YUV8_GATHER_BLOCKS];
    const int* table;
    int pairs;  // table of chroma offsets (yuv8GatherGroups)
};
// Luma: out[k] = s[col[k]] for k < n, n >= 16; the last block ends with n
// and overlaps the one before. Returns g->usable.
int yuv8GatherLuma(Yuv8Gather* g, const int* col, int n);
// Chroma: whole groups first .. first + groups - 1 of a row (Cb at 16 * G +
// i, Cr 8 further, for pair 8 * G + i), pair q of them from the pair whose
// Cb lies at off[q] of the source row's chroma. Returns g->usable.
int yuv8GatherGroups(Yuv8Gather* g, const int* off, int first, int groups);
// One row through the gather: s at the source row, d at the output row.
// Only when yuv8SimdLevel() is 1, and the reach lies inside the source.
void yuv8GatherRow(const Yuv8Gather* g, const uint8_t* s, uint8_t* d);

// A whole group of 8 pairs gathered: the Cb bytes at src[t[0..7]] and the
// Cr bytes 8 further go to the group at dst in four stores.
static inline void yuv8GatherPairGroup(uint8_t* dst, const uint8_t* src, const int* t) {
    for (int half = 0; half < 2; half++) {
        const uint8_t* s = src + 8 * half;
        uint32_t lo = (uint32_t)s[t[0]] | (uint32_t)s[t[1]] << 8 | (uint32_t)s[t[2]] << 16 |
                      (uint32_t)s[t[3]] << 24;
        uint32_t hi = (uint32_t)s[t[4]] | (uint32_t)s[t[5]] << 8 | (uint32_t)s[t[6]] << 16 |
                      (uint32_t)s[t[7]] << 24;
        __builtin_memcpy(dst + 8 * half, &lo, 4);
        __builtin_memcpy(dst + 8 * half + 4, &hi, 4);
    }
}

// The drawn part of the run, as the row form needs it.
struct AreaRun {
    int xlo, xhi;    // leftmost and rightmost destination column drawn
    int rightward;   // table order runs left to right
    int srcAligned;  // source width a multiple of 16: the pair tables apply
    int aligned;     // both widths: a row's bytes do not depend on the row
    int pairs[2];    // destination pairs of a row, per parity
    int expand;      // luma blocks by byte shifts (areaExpMask): 1 + the
                     // number of shifts that move anything, or 0
    int level;       // 1: the AVX2 gathers below may be used
    int gatherLuma;  // areaGatherY holds the row's luma
    int gatherPairs; // areaGatherC holds the whole groups g0 .. g1 of a row
    int g0, g1;
};

// Prepares the row form from the tables. Returns 0 when the drawn columns
// are not one contiguous stretch (then only the plain walk is used), and
// sets *any to 0 when nothing is drawn.
int areaPrepareRun(const Yuv8Frame* src, const Yuv8Frame* dst, int n, int dx0, int dx1,
                   AreaRun* run, int* any);
// One destination row in row form; sRow and dRow are the luma indices of
// the rows' starts.
void areaDrawRow(const Yuv8Frame* src, const Yuv8Frame* dst, const AreaRun* run, int sRow,
                 int dRow);
// Row dRow drawn again from the aligned row pRow drawn from the same source
// row.
void areaRepeatRow(const Yuv8Frame* dst, const AreaRun* run, int pRow, int dRow);

#endif
