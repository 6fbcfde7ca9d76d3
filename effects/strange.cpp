// Strange: the picture is wiped in from one edge; the part not yet reached
// repeats the boundary row or column.
#include <emmintrin.h>
#include <string.h>

#include "effects/effects.h"
#include "effects/wrap32.h"

extern const char strangeId[] = "$Id: strange.cpp,v 1.3 2001/03/22 12:28:25 fxteam Exp $";

// Advance of the boundary, ((extent - 1) * (position + 1)) / n, at least 1.
// The product wraps like a 32-bit register instead of overflowing, and the
// one quotient that cannot be formed (INT_MIN / -1) wraps the same way.
static int strangeAdvance(int extent, int position, int n) {
    const int p = (int)((unsigned)(extent - 1) * ((unsigned)position + 1u));
    const int v = div32(p, n);
    return v <= 0 ? 1 : v;
}

// n = end - start + 2 wraps like a 32-bit register; zero has no advance.
static int strangeCount(int start, int end) { return (int)((unsigned)end - (unsigned)start + 2u); }

// The direction table as written: one row or column copy per line.
static void strangeLines(const Yuv8Frame* in0, Yuv8Frame* out, const Yuv8Region* region,
                         int direction, int a, int b) {
    const int w = region->w, h = region->h;
    switch (direction) {
    case 1:  // from the left: columns right of b repeat column b
        for (int x = 0; x < w; x++)
            yuv8StretchColumn(in0, out, region, x <= b ? x : b, 0, h - 1, x, 0, h - 1);
        break;
    case 2:  // from the top: rows below a repeat row a
        for (int y = 0; y < h; y++) yuv8CopyRegionRow(in0, out, region, y <= a ? y : a, y);
        break;
    case 3:  // from the right: columns left of w - b repeat column w - b
        for (int x = 0; x < w; x++)
            yuv8CopyRegionColumn(in0, out, region, x <= w - b ? w - b : x, x);
        break;
    default:  // 0, and any value the choice list cannot give: from the bottom
        for (int y = 0; y < h; y++) yuv8CopyRegionRow(in0, out, region, y <= h - a ? h - a : y, y);
        break;
    }
}

int strangeEffectPlain(int start, int end, int position, const Yuv8Frame* in0, Yuv8Frame* out,
                       const Yuv8Region* region, int direction) {
    const int n = strangeCount(start, end);
    if (n == 0) return 1;
    strangeLines(in0, out, region, direction, strangeAdvance(region->h, position, n),
                 strangeAdvance(region->w, position, n));
    return 0;
}

// n bytes of one value, 16 at a time.
static void strangeFillBytes(uint8_t* d, int n, uint8_t v) {
    const __m128i x = _mm_set1_epi8((char)v);
    int k = 0;
    for (; k + 16 <= n; k += 16) _mm_storeu_si128((__m128i*)(d + k), x);
    for (; k < n; k++) d[k] = v;
}

// Chroma pairs pa..pb of a row set to one pair; whole blocks of 8 pairs
// take 8 Cb and 8 Cr bytes in one store.
static void strangeFillPairs(uint8_t* c, int pa, int pb, uint8_t cb, uint8_t cr) {
    int p = pa;
    for (; p <= pb && (p & 7); p++) {
        c[yuv8PairOffset(p)] = cb;
        c[yuv8PairOffset(p) + 8] = cr;
    }
    const __m128i x = _mm_unpacklo_epi64(_mm_set1_epi8((char)cb), _mm_set1_epi8((char)cr));
    for (; p + 7 <= pb; p += 8) _mm_storeu_si128((__m128i*)(c + 2 * p), x);
    for (; p <= pb; p++) {
        c[yuv8PairOffset(p)] = cb;
        c[yuv8PairOffset(p) + 8] = cr;
    }
}

// Directions 1 and 3 drawn row by row. Columns are copied left to right, so
// each destination pair takes the pair of its right-hand area column's
// source: in direction 1 the pairs up to the boundary column B keep their
// own and those right of it repeat B's; in direction 3 the pairs up to the
// boundary C repeat C's and those right of it keep their own. Luma follows
// the columns. Drawn into input 0's own buffer, the parts kept are there
// already; the fills read the boundary's bytes before they write.
static void strangeColumnsByRows(const Yuv8Frame* in0, Yuv8Frame* out, const Yuv8Region* r,
                                 bool fromLeft, int boundary) {
    const bool keep = in0->data != out->data;
    const int w = in0->width, X0 = r->x0, Xe = r->x_end;
    const int pa = X0 >> 1, pb = (Xe - 1) >> 1;
    const uint8_t* sc0 = in0->data + w * in0->height;
    uint8_t* dc0 = out->data + w * out->height;
    // Whole rows unchanged: the boundary lies right of (1) or left of (3) the area.
    const long long at = (long long)X0 + boundary;
    const bool whole = fromLeft ? at >= Xe : at < X0;
    const int B = whole ? X0 : (int)at, pB = B >> 1;
    for (int y = r->y0; y < r->y_end; y++) {
        const uint8_t* sl = in0->data + y * w;
        uint8_t* dl = out->data + y * w;
        const uint8_t* sc = sc0 + y * w;
        uint8_t* dc = dc0 + y * w;
        if (whole) {
            if (!keep) continue;
            memcpy(dl + X0, sl + X0, (size_t)(Xe - X0));
            yuv8CopyPairs(dc, sc, pa, pb);
        } else if (fromLeft) {
            if (keep) memcpy(dl + X0, sl + X0, (size_t)(B + 1 - X0));
            strangeFillBytes(dl + B + 1, Xe - B - 1, sl[B]);
            if (keep) yuv8CopyPairs(dc, sc, pa, pB);
            strangeFillPairs(dc, pB + 1, pb, sc[yuv8PairOffset(pB)], sc[yuv8PairOffset(pB) + 8]);
        } else {
            strangeFillBytes(dl + X0, B + 1 - X0, sl[B]);
            if (keep) memcpy(dl + B + 1, sl + B + 1, (size_t)(Xe - B - 1));
            strangeFillPairs(dc, pa, pB, sc[yuv8PairOffset(pB)], sc[yuv8PairOffset(pB) + 8]);
            if (keep) yuv8CopyPairs(dc, sc, pB + 1, pb);
        }
    }
}

// The row form holds for pictures of one size whose width is a multiple of
// 16, with the area inside them. The output may be input 0's own buffer:
// every smeared pixel repeats the boundary, which keeps its bytes (a pair
// it shares with a smeared column takes the boundary's own pair), so each
// copy reads what the rule reads; so do the column and row copies of the
// rule itself.
static bool strangeRowsFit(const Yuv8Frame* in0, const Yuv8Frame* out, const Yuv8Region* r) {
    return in0->width == out->width && in0->height == out->height && !(in0->width & 15) &&
           r->w > 0 && r->h > 0 && r->x0 >= 0 && r->y0 >= 0 && r->x_end <= in0->width &&
           r->y_end <= in0->height;
}

// The row form has one kernel for every vector level.
int strangeEffect(int start, int end, int position, const Yuv8Frame* in0, Yuv8Frame* out,
                  const Yuv8Region* region, int direction, Yuv8Level level) {
    if (level == YUV8_PLAIN)
        return strangeEffectPlain(start, end, position, in0, out, region, direction);
    const int n = strangeCount(start, end);
    if (n == 0) return 1;
    const int w = region->w, h = region->h;
    const int a = strangeAdvance(h, position, n);
    const int b = strangeAdvance(w, position, n);
    if ((direction == 1 || direction == 3) && strangeRowsFit(in0, out, region))
        strangeColumnsByRows(in0, out, region, direction == 1, direction == 1 ? b : w - b);
    else
        strangeLines(in0, out, region, direction, a, b);
    return 0;
}
