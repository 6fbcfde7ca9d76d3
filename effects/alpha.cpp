// The alpha-mask engine: a 285 x 228 mask, resampled to the picture, is
// compared with a threshold that rises with the position. Below it the first
// picture shows, in a band just above it an even mix, above the band the
// second picture (or nothing is written, as the mask effect chooses).
//
// Integer fixed point throughout; the resampled mask is cached per pixel
// count and released at the end of a run.
#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "effects/alpha_groups.h"
#include "effects/effects.h"
#include "yuv8/yuv8.h"

// The resampled mask, one byte per picture pixel. pixelCount 0 = empty.
struct AlphaMaskCache {
    int pixelCount;
    uint8_t* data;
};

#if defined(__i386__)
static_assert(sizeof(AlphaMaskCache) == 8 && offsetof(AlphaMaskCache, data) == 4,
              "cache record layout");
#endif

static AlphaMaskCache alphaCache;

void alphaRelease(void) {
    if (alphaCache.data) {
        free(alphaCache.data);
        alphaCache.data = 0;
        alphaCache.pixelCount = 0;
    }
}

// Mask coordinates of picture coordinate k along an axis of n samples:
// q = floor(1024000 * k / s) with s = floor(1000 * size / n); the mask
// sample is q >> 10 and the fraction towards the next one q & 1023.
// Stepping q and its remainder keeps every value exact for any picture size
// in 32-bit arithmetic, with no wide division.
struct AlphaStep {
    uint32_t q, r;      // current quotient and remainder
    uint32_t dq, dr;    // 1024000 = dq * s + dr
    uint32_t s;
};

static void alphaStepStart(AlphaStep* st, uint32_t s) {
    st->q = 0;
    st->r = 0;
    st->s = s;
    st->dq = 1024000u / s;
    st->dr = 1024000u % s;
}

static void alphaStepNext(AlphaStep* st) {
    st->q += st->dq;
    st->r += st->dr;
    if (st->r >= st->s) {
        st->r -= st->s;
        st->q += 1;
    }
}

// Bilinear sample at mask (mx, my) with 10-bit fractions fx, fy. The right
// neighbour is the next index, as laid out (for the last column it is the
// first sample of the next row); past the last row the last row is repeated,
// and past the very last sample that sample itself.
static inline uint32_t alphaSample(const uint8_t* mask, uint32_t mx, uint32_t my, uint32_t fx,
                                   uint32_t fy) {
    const uint32_t last = ALPHA_MASK_SIZE - 1;
    uint32_t i = my * ALPHA_MASK_W + mx;
    uint32_t j = my + 1 < ALPHA_MASK_H ? i + ALPHA_MASK_W : i;
    uint32_t i1 = i < last ? i + 1 : last;
    uint32_t j1 = j < last ? j + 1 : last;
    uint32_t top = (1024 - fx) * mask[i] + fx * mask[i1];
    uint32_t bottom = (1024 - fx) * mask[j] + fx * mask[j1];
    return ((1024 - fy) * top + fy * bottom) >> 20;
}

// Fills the whole picture's cache (not only the region), so a later region
// of the same pixel count never meets uncomputed entries.
static void alphaResample(const uint8_t* mask, uint8_t* cache, int w, int h) {
    // floor(1000 * n / size), split so that no product leaves 32 bits.
    uint32_t sx = 1000u * (w / ALPHA_MASK_W) + 1000u * (w % ALPHA_MASK_W) / ALPHA_MASK_W;
    uint32_t sy = 1000u * (h / ALPHA_MASK_H) + 1000u * (h % ALPHA_MASK_H) / ALPHA_MASK_H;
    AlphaStep row;
    alphaStepStart(&row, sy);
    for (int y = 0; y < h; ++y) {
        uint32_t my = row.q >> 10, fy = row.q & 1023;
        AlphaStep col;
        alphaStepStart(&col, sx);
        uint8_t* out = cache + (size_t)y * w;
        for (int x = 0; x < w; ++x) {
            out[x] = (uint8_t)alphaSample(mask, col.q >> 10, my, col.q & 1023, fy);
            alphaStepNext(&col);
        }
        alphaStepNext(&row);
    }
}

// A survey of the cached mask in blocks of 32 pixels, kept beside the cache
// and redone whenever it is built. fine: the blocks span 96 levels or more
// on average, so that at most thresholds most blocks mix and the rest change
// class every block or two; the row kernels then tell fewer classes apart
// (see alphaClasses). above[v]: the blocks whose least value is v or more.
struct AlphaSurvey {
    int fine;
    uint32_t blocks;
    uint32_t above[257];
};
static AlphaSurvey alphaSurvey;

static void alphaSurveyOf(const uint8_t* cache, int count, AlphaSurvey* s) {
    const uint32_t blocks = (uint32_t)count / 32;
    uint64_t sum = 0;
    for (int v = 0; v <= 256; ++v) s->above[v] = 0;
    for (uint32_t k = 0; k < blocks; ++k) {
        const uint8_t* c = cache + 32 * k;
        int lo = 255, hi = 0;
        for (int j = 0; j < 32; ++j) {
            lo = c[j] < lo ? c[j] : lo;
            hi = c[j] > hi ? c[j] : hi;
        }
        sum += (uint32_t)(hi - lo);
        s->above[lo] += 1;
    }
    for (int v = 255; v >= 0; --v) s->above[v] += s->above[v + 1];
    s->blocks = blocks;
    s->fine = blocks > 0 && sum >= (uint64_t)96 * blocks;
}

// How many classes of whole groups the row kernels tell apart: 3 (below t,
// above the band, mixed) for smooth masks, whose classes come in runs. In a
// mask of fine stripes the class changes too often for the branches to be
// predicted; composing a group costs less than a missed branch, so there
// groups below t are composed like mixed ones (2), and while blocks above
// the band are neither rare nor nearly all, those too (1).
static int alphaClasses(int t, int top) {
    const AlphaSurvey* s = &alphaSurvey;
    if (!s->fine || t <= 0) return 3;
    const uint32_t above = top > 256 ? 0 : s->above[top];
    return 12 * above >= s->blocks && 7 * above <= 6 * s->blocks ? 1 : 2;
}

// floor(255 * p / span) for span > 0, truncated toward zero for negative p,
// limited to -256..256: beyond that every pixel compares alike. Found bit by
// bit with products only, so no wide division is needed.
static int alphaThreshold(int64_t p, int64_t span) {
    int64_t n = p < 0 ? -p : p;
    int64_t product = 255 * n;
    int t = 0;
    for (int bit = 256; bit; bit >>= 1)
        if ((t + bit) * span <= product) t += bit;
    if (t > 256) t = 256;
    return p < 0 ? -t : t;
}

// The per-pixel rule. Pixels are visited in index order, so of the two
// pixels of a pair the later one that writes sets the pair's chroma.
static void composePlain(const Yuv8Frame* first, const Yuv8Frame* second, Yuv8Frame* dest,
                         const Yuv8Region* region, const uint8_t* cache, int t, int top,
                         int writeSecond) {
    const int w = dest->width;
    for (int y = region->y0; y < region->y_end; ++y) {
        for (int x = region->x0; x < region->x_end; ++x) {
            int i = y * w + x;
            int m = cache[i];
            if (m < t) {
                yuv8CopyPixel(first, i, dest, i);
            } else if (m < top) {
                uint8_t a[3], b[3], mix[3];
                yuv8GetPixel(first, i, a);
                yuv8GetPixel(second, i, b);
                for (int k = 0; k < 3; ++k) mix[k] = (uint8_t)((a[k] + b[k]) >> 1);
                yuv8CropPutPixel(dest, i, mix);
            } else if (writeSecond) {
                yuv8CopyPixel(second, i, dest, i);
            }
        }
    }
}

// Pixels i0..i1-1 of one row by the per-pixel rule, in its order: the parts
// of 16-pixel groups at the region's edges. Frames of one size. dest may be
// one of the inputs' own buffer: each pair's chroma of both inputs is read
// when the span reaches the pair, before either of its pixels is written (a
// pair lies wholly inside a span or outside the area), and luma is read at
// a pixel before it is written there.
static void composeSpan(const Yuv8Frame* first, const Yuv8Frame* second, Yuv8Frame* dest,
                        int i0, int i1, const uint8_t* cache, int t, int top, int writeSecond) {
    const int w = dest->width, h = dest->height;
    const uint8_t* a = first->data;
    const uint8_t* b = second->data;
    uint8_t* d = dest->data;
    int pair = -1;
    uint8_t aCb = 0, aCr = 0, bCb = 0, bCr = 0;
    for (int i = i0; i < i1; ++i) {
        const int cb = yuv8CbIndex(w, h, i);
        if (cb != pair) {
            pair = cb;
            aCb = a[cb];
            aCr = a[cb + 8];
            bCb = b[cb];
            bCr = b[cb + 8];
        }
        int m = cache[i];
        if (m < t) {
            d[i] = a[i];
            d[cb] = aCb;
            d[cb + 8] = aCr;
        } else if (m < top) {
            const uint8_t y = yuv8CropY[(a[i] + b[i]) >> 1];
            d[i] = y;
            d[cb] = yuv8CropC[(aCb + bCb) >> 1];
            d[cb + 8] = yuv8CropC[(aCr + bCr) >> 1];
        } else if (writeSecond) {
            d[i] = b[i];
            d[cb] = bCb;
            d[cb + 8] = bCr;
        }
    }
}

// alphaGroups telling fewer classes apart (see alphaClasses), two groups at
// a time: groups below t are composed like mixed ones, and with classes 1
// also the groups above the band. t >= 1.
template <bool writeSecond, int classes>
static void pairsSse2(const uint8_t* m, const uint8_t* a, const uint8_t* b, uint8_t* d,
                      int chroma, int n, int t, int top) {
    typedef Vec16 T;
    const __m128i tLimit = _mm_set1_epi8((char)alphaLimitOf(t));
    const __m128i topLimit = _mm_set1_epi8((char)alphaLimitOf(top));
    int o = 0;
    for (const int e = 16 * (n & ~1); o < e; o += 32) {
        const __m128i m0 = _mm_loadu_si128((const __m128i*)(m + o));
        const __m128i m1 = _mm_loadu_si128((const __m128i*)(m + o + 16));
        const __m128i b0 = alphaAtMost<T>(m0, topLimit), b1 = alphaAtMost<T>(m1, topLimit);
        if (classes == 1 || _mm_movemask_epi8(_mm_or_si128(b0, b1)) != 0) {
            alphaCompose<T, writeSecond>(a + o, b + o, d + o, chroma, alphaAtMost<T>(m0, tLimit),
                                         b0);
            alphaCompose<T, writeSecond>(a + o + 16, b + o + 16, d + o + 16, chroma,
                                         alphaAtMost<T>(m1, tLimit), b1);
        } else if (writeSecond) {
            alphaCopy<T>(b + o, d + o, chroma, 2);
        }
    }
    if (n & 1) alphaGroups<T, writeSecond, true, 3>(m + o, a + o, b + o, d + o, chroma, 1, t, top);
}

// Row form for frames of one size with a width that is a multiple of 16:
// whole groups by the level's kernel, the parts of groups at the area's
// edges by the per-pixel rule. hasFirst: t >= 1, so that some value can lie
// below it.
template <bool writeSecond, bool hasFirst>
static void composeRowsOf(const Yuv8Frame* first, const Yuv8Frame* second, Yuv8Frame* dest,
                          const Yuv8Region* region, const uint8_t* cache, int t, int top,
                          int level) {
    const int w = dest->width;
    const int chroma = w * dest->height;
    const uint8_t* a = first->data;
    const uint8_t* b = second->data;
    uint8_t* d = dest->data;
    const int x0 = region->x0, x1 = region->x_end;
    const int g0 = (x0 + 15) & ~15, g1 = x1 & ~15;  // whole groups g0..g1-1
    const int classes = alphaClasses(t, top);
    for (int y = region->y0; y < region->y_end; ++y) {
        const int row = y * w;
        if (g0 >= g1) {
            composeSpan(first, second, dest, row + x0, row + x1, cache, t, top, writeSecond);
            continue;
        }
        composeSpan(first, second, dest, row + x0, row + g0, cache, t, top, writeSecond);
        const int i = row + g0, n = (g1 - g0) / 16;
        const uint8_t *m = cache + i, *ai = a + i, *bi = b + i;
        uint8_t* di = d + i;
        if (level >= 1)
            alphaGroupsAvx2(writeSecond, hasFirst, classes, m, ai, bi, di, chroma, n, t, top);
        else if (hasFirst && classes == 1)
            pairsSse2<writeSecond, 1>(m, ai, bi, di, chroma, n, t, top);
        else if (hasFirst && classes == 2)
            pairsSse2<writeSecond, 2>(m, ai, bi, di, chroma, n, t, top);
        else
            alphaGroups<Vec16, writeSecond, hasFirst, 3>(m, ai, bi, di, chroma, n, t, top);
        composeSpan(first, second, dest, row + g1, row + x1, cache, t, top, writeSecond);
    }
}

static void composeRows(const Yuv8Frame* first, const Yuv8Frame* second, Yuv8Frame* dest,
                        const Yuv8Region* region, const uint8_t* cache, int t, int top,
                        int writeSecond, int level) {
    if (top <= 0) {
        // Every pixel lies above the band.
        if (writeSecond && second->data != dest->data) yuv8CopyRegion(second, dest, region);
        return;
    }
    if (writeSecond) {
        if (t > 0)
            composeRowsOf<true, true>(first, second, dest, region, cache, t, top, level);
        else
            composeRowsOf<true, false>(first, second, dest, region, cache, t, top, level);
    } else {
        if (t > 0)
            composeRowsOf<false, true>(first, second, dest, region, cache, t, top, level);
        else
            composeRowsOf<false, false>(first, second, dest, region, cache, t, top, level);
    }
}

int alphaEffect(int start, int end, int position, const Yuv8Frame* incoming,
                const Yuv8Frame* outgoing, Yuv8Frame* dest, const Yuv8Region* region, int reverse,
                Yuv8Level level) {
    int64_t span = (int64_t)end - start;
    // No threshold exists for an empty or negative span.
    if (span <= 0) return 1;
    const uint8_t* mask = alphaSettings.mask ? *alphaSettings.mask : 0;
    if (!mask) return 1;

    int w = dest->width, h = dest->height;
    if (w <= 0 || h <= 0) return 0;
    // Host pictures have 16-bit sizes; anything larger is not a picture.
    if (w > 65535 || h > 65535) return 1;
    int64_t count = (int64_t)w * h;
    if (count > 0x7fffffff) return 1;

    if (alphaCache.pixelCount != (int)count) {
        alphaRelease();
        uint8_t* data = (uint8_t*)malloc((size_t)count);
        if (!data) return 1;
        alphaResample(mask, data, w, h);
        alphaSurveyOf(data, (int)count, &alphaSurvey);
        alphaCache.data = data;
        alphaCache.pixelCount = (int)count;
    }

    int band = span > 255 ? 0 : 255 / (int)span;
    const Yuv8Frame* first = incoming;
    const Yuv8Frame* second = outgoing;
    int64_t p = position;
    if (reverse) {
        p = span - position;
        first = outgoing;
        second = incoming;
    }
    int t = alphaThreshold(p, span);
    int top = t + band;
    int writeSecond = alphaSettings.writeSecond;

    const bool rowForm = w % 16 == 0 && first->width == w && first->height == h &&
                         second->width == w && second->height == h;
    // The rule reads input pairs its earlier pixels may have written when it
    // draws into an input's own buffer; the row form reads before it writes.
    if (level < 0 && rowForm && (dest->data == first->data || dest->data == second->data))
        level = YUV8_SSE2;
    if (level < 0 || !rowForm)
        composePlain(first, second, dest, region, alphaCache.data, t, top, writeSecond);
    else
        composeRows(first, second, dest, region, alphaCache.data, t, top, writeSecond, level);
    return 0;
}

int alphaEffectPlain(int start, int end, int position, const Yuv8Frame* incoming,
                     const Yuv8Frame* outgoing, Yuv8Frame* dest, const Yuv8Region* region,
                     int reverse) {
    return alphaEffect(start, end, position, incoming, outgoing, dest, region, reverse, YUV8_PLAIN);
}
