// The scaler's row form: the bytes the plain walk leaves behind, written
// row by row: luma through stretches, SSE2 shift networks or the AVX2
// gathers, each chroma pair once from the pixel that sets it, and a row
// whose source row repeats the one before it as a copy.
#include <emmintrin.h>
#include <immintrin.h>
#include <string.h>

#include "yuv8/yuv8Area_rows.h"

// Row form, built once per call from the tables above. areaCol: the source
// column of every drawn destination column, left to right. With a source
// width that is a multiple of 16 (source rows start on a chroma group), per
// parity of the destination row's first drawn index: for every destination
// pair, the chroma offset in the source row of the pixel that sets it
// (areaPairOff) and its source pair (areaPairSrc). Stretches where
// consecutive columns (pairs) read consecutive source columns (pairs) are
// listed as runs: start and source start, ended by the next run's start.
enum { AREA_PAIRS = YUV8_AREA_TABLE / 2 + 2 };
// Stretches at least this long are worth a block copy over a gather.
enum { AREA_LONG_LUMA = 16, AREA_LONG_PAIRS = 8 };
static int areaCol[YUV8_AREA_TABLE];
static int areaPairOff[2][AREA_PAIRS];
static int areaPairSrc[2][AREA_PAIRS];
static int areaLumaRun[YUV8_AREA_TABLE + 1][2];
static int areaLumaRuns;
static int areaPairRun[2][AREA_PAIRS + 1][2];
static int areaPairRuns[2];

// Enlarging rightward runs (every column reads the source column of the one
// before it or the next) in blocks of 16 columns: a block's source bytes lie
// within 16 of its first, so one load and four masked byte shifts place
// them, lane k taking lane k - d[k] with d[k] = k - (col[k] - col[0]). The
// shifts go by 8, 4, 2, 1 and the mask of each is bit b of d[k] for the lane
// the byte sits on before it; d rises by at most 1 per lane, so bytes that
// meet on a lane agree on the shifts still to come. The last block of a run
// whose length is not a multiple of 16 ends with the run and overlaps the
// one before. Chroma likewise per destination group of eight pairs: the
// source pairs of its lanes lie within eight of the first, which are
// shifted into place from their two source groups, then three masked
// shifts by 4, 2, 1 within the Cb and the Cr half.
enum { AREA_BLOCKS = YUV8_AREA_TABLE / 16 + 1, AREA_GROUPS = YUV8_AREA_TABLE / 16 + 2 };
static uint8_t areaExpMask[AREA_BLOCKS][4][16];
static int areaExpBase[AREA_BLOCKS];
static int areaExpStart[AREA_BLOCKS];
static int areaExpBlocks;
static int areaExpMaxBase;
static uint8_t areaExpPairMask[AREA_GROUPS][3][16];
static int areaExpPair[AREA_GROUPS];  // source pair of the group's first lane
// Bit counts that join a group's eight source pairs from their two groups.
static __m128i areaExpPairShiftV[AREA_GROUPS][2];
// The row group the three tables above start at: they hold the groups of
// one run, which may lie anywhere in a wide row.
static int areaExpPairFirst;
// 1 + the number of shifts that move anything, 0 when the network is not used.
static int areaExpPairOk;

// The AVX2 row form: luma and whole chroma groups by shuffles from the
// source row (yuv8GatherRow), used where the stretches of consecutive
// source columns are short on average, so block copies would not pay.
static Yuv8Gather areaGatherY;
static Yuv8Gather areaGatherC;
enum { AREA_GATHER_LUMA = 256, AREA_GATHER_PAIRS = 128 };

int yuv8AreaRuns(const int* t, int n, int (*runs)[2]) {
    int count = 0;
    for (int k = 0; k < n; k++) {
        if (k == 0 || t[k] != t[k - 1] + 1) {
            runs[count][0] = k;
            runs[count][1] = t[k];
            count++;
        }
    }
    runs[count][0] = n;
    return count;
}

// Masks of the shift network placing lane k from lane k - d[k] for lanes
// lanes (16 or 8), where d[0] = 0 and d rises by 0 or 1 per lane;
// mask[i] belongs to the shift by lanes >> (i + 1). Returns the largest
// d[k], which tells the shifts that move anything.
static int areaExpNetwork(const int* d, int lanes, uint8_t (*mask)[16]) {
    const int stages = lanes == 16 ? 4 : 3;
    for (int i = 0; i < stages; i++)
        for (int j = 0; j < 16; j++) mask[i][j] = 0;
    for (int k = 0; k < lanes; k++) {
        for (int i = 0; i < stages; i++) {
            int sh = lanes >> (i + 1);
            // The lane holding the byte once the shift by sh has been made.
            if (d[k] & sh) mask[i][k - (d[k] & (sh - 1))] = 0xFF;
        }
    }
    return d[lanes - 1];
}

// Shifts of the network that move anything, for a largest d of dmax.
static inline int areaExpStages(int dmax) {
    return dmax >= 8 ? 4 : dmax >= 4 ? 3 : dmax >= 2 ? 2 : dmax;
}

static void areaPrepareExpand(AreaRun* run, int cnt) {
    run->expand = 0;
    areaExpPairOk = 0;
    if (!run->rightward || cnt < 16) return;
    for (int k = 1; k < cnt; k++)
        if (areaCol[k] - areaCol[k - 1] > 1 || areaCol[k] < areaCol[k - 1]) return;
    int blocks = (cnt + 15) / 16;
    int maxBase = 0, dmax = 0;
    for (int b = 0; b < blocks; b++) {
        int k0 = 16 * b + 16 <= cnt ? 16 * b : cnt - 16;
        int d[16];
        for (int k = 0; k < 16; k++) d[k] = k - (areaCol[k0 + k] - areaCol[k0]);
        uint8_t m[4][16];
        int dm = areaExpNetwork(d, 16, m);
        if (dm > dmax) dmax = dm;
        memcpy(areaExpMask[b], m, sizeof m);
        areaExpStart[b] = k0;
        areaExpBase[b] = areaCol[k0];
        if (areaCol[k0] > maxBase) maxBase = areaCol[k0];
    }
    areaExpBlocks = blocks;
    areaExpMaxBase = maxBase;
    run->expand = 1 + areaExpStages(dmax);

    // Chroma: needs the pair tables and destination groups that lie the
    // same way in every row (both widths multiples of 16). Relative pair q
    // of a row is then row pair a + q, a = xlo / 2, and the row's group G
    // holds row pairs 8G .. 8G + 7. The source pairs of a run's pairs rise
    // by 0 or 1 from one to the next, as its columns do.
    if (!run->aligned) return;
    const int par = run->xlo & 1, a = run->xlo >> 1, np = run->pairs[par];
    const int* ps = areaPairSrc[par];
    for (int q = 1; q < np; q++)
        if (ps[q] - ps[q - 1] > 1 || ps[q] < ps[q - 1]) return;
    dmax = 0;
    areaExpPairFirst = (a + 7) / 8;
    for (int g = areaExpPairFirst; 8 * g + 7 < a + np; g++) {
        int q0 = 8 * g - a, t = g - areaExpPairFirst;
        int d[8];
        for (int i = 0; i < 8; i++) d[i] = i - (ps[q0 + i] - ps[q0]);
        uint8_t m[3][16];
        int dm = areaExpNetwork(d, 8, m);
        if (dm > dmax) dmax = dm;
        // The same mask for the Cb and the Cr half.
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 8; j++) m[i][j + 8] = m[i][j];
        }
        memcpy(areaExpPairMask[t], m, sizeof m);
        areaExpPair[t] = ps[q0];
        areaExpPairShiftV[t][0] = _mm_cvtsi32_si128(8 * (ps[q0] & 7));
        areaExpPairShiftV[t][1] = _mm_cvtsi32_si128(64 - 8 * (ps[q0] & 7));
    }
    areaExpPairOk = 1 + areaExpStages(dmax);
}

// The gathers of a run: its luma, and its whole chroma groups when both
// widths are multiples of 16.
static void areaPrepareGather(AreaRun* run, int cnt) {
    run->gatherLuma = yuv8GatherLuma(&areaGatherY, areaCol, cnt);
    run->gatherPairs = 0;
    if (!run->aligned) return;
    // Destination groups lie the same way in every row: pair q of a row's
    // run is row pair a + q.
    const int par = run->xlo & 1, a = run->xlo >> 1, pe = a + run->pairs[par] - 1;
    run->g0 = (a + 7) / 8;
    run->g1 = (pe + 1) / 8 - 1;
    if (run->g1 < run->g0) return;
    run->gatherPairs = yuv8GatherGroups(&areaGatherC, areaPairOff[par] + (8 * run->g0 - a), run->g0,
                                        run->g1 - run->g0 + 1);
}

// The SSE2 shift networks, or with AVX2 the gathers, which take their
// place (rows they cannot draw fall back to the byte gathers).
static void areaPrepareFast(AreaRun* run, int cnt) {
    if (run->level) {
        run->expand = 0;
        areaExpPairOk = 0;
        areaPrepareGather(run, cnt);
    } else {
        areaPrepareExpand(run, cnt);
    }
}

// Prepares the row form from the tables. Returns 0 when the drawn columns
// are not one contiguous stretch (then only the plain walk is used), and
// sets *any to 0 when nothing is drawn.
int areaPrepareRun(const Yuv8Frame* src, const Yuv8Frame* dst, int n, int dx0, int dx1,
                          AreaRun* run, int* any) {
    int first = -1, last = -1;
    for (int i = 0; i < n; i++) {
        if (areaDstTable[i] < 0) continue;
        if (first < 0) first = i;
        else if (last != i - 1) return 0;
        last = i;
    }
    *any = first >= 0;
    if (!*any) return 1;

    const int sRow = areaSrcRow * src->width, dRow = areaDstRow * dst->width;
    run->rightward = dx0 < dx1;
    int cnt = last - first + 1;
    if (run->rightward) {
        run->xlo = areaDstTable[first] - dRow;
        for (int k = 0; k < cnt; k++) areaCol[k] = areaSrcTable[first + k] - sRow;
    } else {
        run->xlo = areaDstTable[last] - dRow;
        for (int k = 0; k < cnt; k++) areaCol[k] = areaSrcTable[last - k] - sRow;
    }
    run->xhi = run->xlo + cnt - 1;
    run->srcAligned = (src->width & 15) == 0;
    run->aligned = run->srcAligned && (dst->width & 15) == 0;
    areaLumaRuns = yuv8AreaRuns(areaCol, cnt, areaLumaRun);
    if (!run->srcAligned) {
        areaPrepareFast(run, cnt);
        return 1;
    }

    // A row whose first drawn index has parity par: its pair q holds the
    // drawn pixels 2q - par and 2q + 1 - par (relative to that index); the
    // later one drawn sets it.
    for (int par = 0; par < 2; par++) {
        int np = (cnt - 1 + par) / 2 + 1;
        for (int q = 0; q < np; q++) {
            int l = 2 * q - par, r = 2 * q + 1 - par;
            int win = run->rightward ? (r < cnt ? r : cnt - 1) : (l > 0 ? l : 0);
            areaPairOff[par][q] = yuv8CbOffset(areaCol[win]);
            areaPairSrc[par][q] = areaCol[win] >> 1;
        }
        run->pairs[par] = np;
        areaPairRuns[par] = yuv8AreaRuns(areaPairSrc[par], np, areaPairRun[par]);
    }
    areaPrepareFast(run, cnt);
    return 1;
}

// v with lanes moved up by the shift where mask m is set.
#define AREA_PULL(v, m, shifted) \
    (v = _mm_xor_si128(v, _mm_and_si128(_mm_xor_si128(v, shifted), \
                                        _mm_loadu_si128((const __m128i*)(m)))))

// Luma of one row through the shift network, the last S shifts only (the
// others move nothing); sy at the source row.
template <int S>
static void areaExpandLuma(const uint8_t* sy, uint8_t* dy) {
    for (int b = 0; b < areaExpBlocks; b++) {
        const uint8_t(*m)[16] = areaExpMask[b];
        __m128i v = _mm_loadu_si128((const __m128i*)(sy + areaExpBase[b]));
        if (S >= 4) AREA_PULL(v, m[0], _mm_slli_si128(v, 8));
        if (S >= 3) AREA_PULL(v, m[1], _mm_slli_si128(v, 4));
        if (S >= 2) AREA_PULL(v, m[2], _mm_slli_si128(v, 2));
        if (S >= 1) AREA_PULL(v, m[3], _mm_slli_si128(v, 1));
        _mm_storeu_si128((__m128i*)(dy + areaExpStart[b]), v);
    }
}

// Chroma groups g0 .. g1 of a row through the shift network, the last S
// shifts only: sr at the source row's chroma, rc at the destination row's.
template <int S>
static void areaExpandGroups(const uint8_t* sr, uint8_t* rc, int g0, int g1) {
    for (int g = g0; g <= g1; g++) {
        const int t = g - areaExpPairFirst;
        const uint8_t* sp = sr + 16 * (areaExpPair[t] >> 3);
        const __m128i* c = areaExpPairShiftV[t];
        __m128i v = _mm_or_si128(
            _mm_srl_epi64(_mm_loadu_si128((const __m128i*)sp), c[0]),
            _mm_sll_epi64(_mm_loadu_si128((const __m128i*)(sp + 16)), c[1]));
        const uint8_t(*m)[16] = areaExpPairMask[t];
        if (S >= 3) AREA_PULL(v, m[0], _mm_slli_epi64(v, 32));
        if (S >= 2) AREA_PULL(v, m[1], _mm_slli_epi64(v, 16));
        if (S >= 1) AREA_PULL(v, m[2], _mm_slli_epi64(v, 8));
        _mm_storeu_si128((__m128i*)(rc + 16 * g), v);
    }
}

// One destination row in row form: sRow and dRow are the luma indices of
// the first pixel of the source and destination rows. Stretches of
// consecutive source columns are block copies when they are long enough on
// average; the rest is gathered through the tables.
void areaDrawRow(const Yuv8Frame* src, const Yuv8Frame* dst, const AreaRun* run, int sRow,
                        int dRow) {
    const uint8_t* sy = src->data + sRow;
    uint8_t* dy = dst->data + dRow + run->xlo;
    const int cnt = run->xhi - run->xlo + 1;
    const int* c = areaCol;
    const int srcBytes = yuv8FrameSize(src->width, src->height);
    if (run->gatherLuma && areaLumaRuns * AREA_GATHER_LUMA > cnt &&
        sRow + areaGatherY.reach <= srcBytes) {
        yuv8GatherRow(&areaGatherY, sy, dy);
    } else if (run->expand && sRow + areaExpMaxBase + 16 <= srcBytes) {
        switch (run->expand - 1) {
        case 0: areaExpandLuma<0>(sy, dy); break;
        case 1: areaExpandLuma<1>(sy, dy); break;
        case 2: areaExpandLuma<2>(sy, dy); break;
        case 3: areaExpandLuma<3>(sy, dy); break;
        default: areaExpandLuma<4>(sy, dy); break;
        }
    } else if (areaLumaRuns * AREA_LONG_LUMA <= cnt) {
        // Long stretches as block copies, short ones gathered.
        // A stretch is copied 16 bytes at a time and may write past its end
        // into the drawn part of the row, which the stretches after it
        // overwrite; its reads stay inside the source buffer.
        for (int r = 0; r < areaLumaRuns; r++) {
            int k = areaLumaRun[r][0], e = areaLumaRun[r + 1][0];
            int len = e - k, up = (len + 15) & ~15, sc0 = areaLumaRun[r][1];
            if (len >= AREA_LONG_LUMA && k + up <= cnt && sRow + sc0 + up <= srcBytes) {
                for (int i = 0; i < len; i += 16)
                    _mm_storeu_si128((__m128i*)(dy + k + i),
                                     _mm_loadu_si128((const __m128i*)(sy + sc0 + i)));
            } else if (len >= AREA_LONG_LUMA) {
                memcpy(dy + k, sy + sc0, len);
            } else {
                for (; k < e; k++) dy[k] = sy[c[k]];
            }
        }
    } else {
        int k = 0;
        // Four bytes gathered into one store.
        for (; k + 4 <= cnt; k += 4) {
            uint32_t v = (uint32_t)sy[c[k]] | (uint32_t)sy[c[k + 1]] << 8 |
                         (uint32_t)sy[c[k + 2]] << 16 | (uint32_t)sy[c[k + 3]] << 24;
            memcpy(dy + k, &v, 4);
        }
        for (; k < cnt; k++) dy[k] = sy[c[k]];
    }

    const uint8_t* sc = src->data + src->width * src->height;
    uint8_t* dc = dst->data + dst->width * dst->height;
    const int dlo = dRow + run->xlo, dhi = dRow + run->xhi;
    if (run->srcAligned) {
        const int par = dlo & 1, pa = dlo >> 1, pb = dhi >> 1;
        if (run->gatherPairs && areaPairRuns[par] * AREA_GATHER_PAIRS > run->pairs[par] &&
            sRow + src->width * src->height + areaGatherC.reach <= srcBytes) {
            // Whole groups gathered, the pairs before and after them apart.
            const uint8_t* sr = sc + sRow;
            const int* t = areaPairOff[par];
            uint8_t* rc = dc + dRow;
            const int a = run->xlo >> 1, pe = a + run->pairs[par] - 1;
            for (int p = a; p <= pe; p++) {
                if (p == 8 * run->g0) p = 8 * run->g1 + 8;
                if (p > pe) break;
                const int o = yuv8PairOffset(p);
                rc[o] = sr[t[p - a]];
                rc[o + 8] = sr[t[p - a] + 8];
            }
            yuv8GatherRow(&areaGatherC, sr, rc);
            return;
        }
        // The network's groups read up to two source groups past the
        // group of their first pair.
        if (areaExpPairOk && run->aligned &&
            sRow + src->width * src->height + 16 * (areaPairSrc[par][run->pairs[par] - 1] >> 3) + 32 <=
                srcBytes) {
            const uint8_t* sr = sc + sRow;
            const int* t = areaPairOff[par];
            uint8_t* rc = dc + dRow;
            const int a = run->xlo >> 1, pe = a + run->pairs[par] - 1;  // row pairs
            int p = a;
            for (; p <= pe && (p & 7); p++) {
                int o = yuv8PairOffset(p);
                rc[o] = sr[t[p - a]];
                rc[o + 8] = sr[t[p - a] + 8];
            }
            const int g0 = p >> 3, g1 = (pe + 1) / 8 - 1;
            switch (areaExpPairOk - 1) {
            case 0: areaExpandGroups<0>(sr, rc, g0, g1); break;
            case 1: areaExpandGroups<1>(sr, rc, g0, g1); break;
            case 2: areaExpandGroups<2>(sr, rc, g0, g1); break;
            default: areaExpandGroups<3>(sr, rc, g0, g1); break;
            }
            if (g1 >= g0) p = 8 * g1 + 8;
            for (; p <= pe; p++) {
                int o = yuv8PairOffset(p);
                rc[o] = sr[t[p - a]];
                rc[o + 8] = sr[t[p - a] + 8];
            }
            return;
        }
        if (areaPairRuns[par] * AREA_LONG_PAIRS <= run->pairs[par]) {
            const int(*pr)[2] = areaPairRun[par];
            const int* t = areaPairOff[par];
            const uint8_t* sr = sc + sRow;
            for (int r = 0; r < areaPairRuns[par]; r++) {
                int q = pr[r][0], e = pr[r + 1][0];
                if (e - q >= AREA_LONG_PAIRS) {
                    yuv8AreaShiftPairs(dc, sc, pa + q, pa + e - 1, (sRow >> 1) + pr[r][1] - (pa + q));
                    continue;
                }
                for (; q < e; q++) {
                    int p = pa + q, o = ((p >> 3) << 4) + (p & 7);
                    dc[o] = sr[t[q]];
                    dc[o + 8] = sr[t[q] + 8];
                }
            }
            return;
        }
        sc += sRow;
        const int* t = areaPairOff[par];
        int p = pa;
        while (p <= pb) {
            int g = p >> 3;
            int last = pb < 8 * g + 7 ? pb : 8 * g + 7;
            uint8_t* dg = dc + 16 * g;
            if (last - p == 7) {
                yuv8GatherPairGroup(dg, sc, t);
                p += 8;
                t += 8;
                continue;
            }
            for (; p <= last; p++, t++) {
                dg[p & 7] = sc[*t];
                dg[(p & 7) + 8] = sc[*t + 8];
            }
        }
        return;
    }
    // Any source width: pairs in index form, the row's own start included.
    for (int p = dlo >> 1; p <= dhi >> 1; p++) {
        int win = run->rightward ? (2 * p + 1 < dhi ? 2 * p + 1 : dhi) : (2 * p > dlo ? 2 * p : dlo);
        int scb = yuv8CbOffset(sRow + areaCol[win - dlo]);
        int dcb = yuv8CbOffset(2 * p);
        dc[dcb] = sc[scb];
        dc[dcb + 8] = sc[scb + 8];
    }
}

// Row dRow drawn again from the aligned row pRow above or below it, which
// was drawn from the same source row.
// n bytes of one row to another, 32 at a time, the last 32 ending with
// the row (n >= 32): rows of a picture are too short to pay for a call.
__attribute__((target("avx2"))) static void areaCopyRowAvx2(uint8_t* d, const uint8_t* s, int n) {
    int i = 0;
    for (; i + 32 <= n; i += 32)
        _mm256_storeu_si256((__m256i*)(d + i), _mm256_loadu_si256((const __m256i*)(s + i)));
    if (i < n)
        _mm256_storeu_si256((__m256i*)(d + n - 32),
                            _mm256_loadu_si256((const __m256i*)(s + n - 32)));
}

void areaRepeatRow(const Yuv8Frame* dst, const AreaRun* run, int pRow, int dRow) {
    uint8_t* d = dst->data;
    uint8_t* dc = d + dst->width * dst->height;
    const int n = run->xhi - run->xlo + 1, pa = run->xlo >> 1, pb = run->xhi >> 1;
    if (run->level && n >= 64) {
        areaCopyRowAvx2(d + dRow + run->xlo, d + pRow + run->xlo, n);
        // Pairs of the partial groups at both ends, then the whole groups.
        const int ga = (pa + 7) >> 3, gb = (pb + 1) / 8 - 1;
        yuv8CopyPairs(dc + dRow, dc + pRow, pa, 8 * ga - 1);
        yuv8CopyPairs(dc + dRow, dc + pRow, 8 * gb + 8, pb);
        if (gb - ga + 1 >= 2)
            areaCopyRowAvx2(dc + dRow + 16 * ga, dc + pRow + 16 * ga, 16 * (gb - ga + 1));
        else
            yuv8CopyPairs(dc + dRow, dc + pRow, 8 * ga, 8 * gb + 7);
        return;
    }
    memcpy(d + dRow + run->xlo, d + pRow + run->xlo, n);
    yuv8CopyPairs(dc + dRow, dc + pRow, pa, pb);
}

// Pairs pa..pb of one chroma plane take pairs pa + D .. pb + D of another;
// pair q has its Cb byte at 16 * (q / 8) + q % 8 and its Cr byte 8 further.
// Group by group: the eight source pairs of a destination group lie in at
// most two source groups, joined by shifting the Cb and Cr halves alike.
void yuv8AreaShiftPairs(uint8_t* d, const uint8_t* s, int pa, int pb, int D) {
    if (pa > pb) return;
    // Lane i of destination group g is source pair 8 * g + i + D: the same
    // shift for every group, from source groups g + gs and g + gs + 1.
    const int off = D & 7, gs = D >> 3;
    const __m128i cl = _mm_cvtsi32_si128(8 * off), ch = _mm_cvtsi32_si128(64 - 8 * off);
    const __m128i lane = _mm_set_epi8(7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0);
    const int g0 = pa >> 3, g1 = pb >> 3;
    for (int g = g0; g <= g1; g++) {
        const int lo = g == g0 ? pa & 7 : 0, hi = g == g1 ? pb & 7 : 7;
        uint8_t* dg = d + 16 * g;
        const uint8_t* sp = s + 16 * (g + gs);
        __m128i v;
        if (off == 0) {
            v = _mm_loadu_si128((const __m128i*)sp);
        } else {
            // Only groups that hold a wanted pair are read.
            __m128i a = lo + off < 8 ? _mm_loadu_si128((const __m128i*)sp) : _mm_setzero_si128();
            __m128i b = hi + off >= 8 ? _mm_loadu_si128((const __m128i*)(sp + 16))
                                      : _mm_setzero_si128();
            v = _mm_or_si128(_mm_srl_epi64(a, cl), _mm_sll_epi64(b, ch));
        }
        if (lo == 0 && hi == 7) {
            _mm_storeu_si128((__m128i*)dg, v);
        } else {
            // Lanes lo..hi of the Cb and of the Cr half; the rest kept.
            __m128i keep = _mm_or_si128(_mm_cmplt_epi8(lane, _mm_set1_epi8((char)lo)),
                                        _mm_cmpgt_epi8(lane, _mm_set1_epi8((char)hi)));
            __m128i old = _mm_loadu_si128((const __m128i*)dg);
            _mm_storeu_si128((__m128i*)dg,
                             _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, v)));
        }
    }
}

