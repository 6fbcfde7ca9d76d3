// The alpha-mask engine: a 285 x 228 mask, resampled to the picture, is
// compared with a threshold that rises with the position. Below it the first
// picture shows, in a band just above it an even mix, above the band the
// second picture (or nothing is written, as the mask effect chooses).
//
// Integer fixed point throughout; the resampled mask is cached per pixel
// count and released at the end of a run.
#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "effects/effects.h"
#include "yuv8/yuv8.h"

// The resampled mask, one byte per picture pixel. pixelCount 0 = empty.
struct AlphaMaskCache {
    int pixelCount;
    uint8_t* data;
};

static_assert(sizeof(AlphaMaskCache) == 8 && offsetof(AlphaMaskCache, data) == 4,
              "cache record layout");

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
// of 16-pixel groups at the region's edges.
static void composeSpan(const Yuv8Frame* first, const Yuv8Frame* second, Yuv8Frame* dest,
                        int i0, int i1, const uint8_t* cache, int t, int top, int writeSecond) {
    for (int i = i0; i < i1; ++i) {
        int m = cache[i];
        if (m < t) {
            yuv8CopyPixelInline(first, i, dest, i);
        } else if (m < top) {
            uint8_t a[3], b[3], mix[3];
            yuv8GetPixelInline(first, i, a);
            yuv8GetPixelInline(second, i, b);
            mix[0] = yuv8CropY[(a[0] + b[0]) >> 1];
            mix[1] = yuv8CropC[(a[1] + b[1]) >> 1];
            mix[2] = yuv8CropC[(a[2] + b[2]) >> 1];
            yuv8PutPixelInline(dest, i, mix);
        } else if (writeSecond) {
            yuv8CopyPixelInline(second, i, dest, i);
        }
    }
}

// 0xff in each byte whose value is below k (k in -256..511).
static inline __m128i below(__m128i v, __m128i limit, __m128i any) {
    return _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, limit), v), any);
}
static inline __m128i limitOf(int k) { return _mm_set1_epi8((char)(k > 256 ? 255 : k - 1)); }
static inline __m128i anyOf(int k) { return _mm_set1_epi8(k > 0 ? (char)0xff : 0); }

// floor((a + b) / 2) of unsigned bytes: the rounding-up average less the
// odd bit of the sum.
static inline __m128i halfSum(__m128i a, __m128i b) {
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

static inline __m128i pick(__m128i mask, __m128i a, __m128i b) {  // mask ? a : b
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// The pair flags of one 16-pixel group from per-pixel flags: the odd pixel's
// flag where the odd pixel writes, else the even pixel's; the 8 pair flags
// twice over, for the Cb and the Cr half of the group's chroma.
static inline __m128i pairFlags(__m128i flags, __m128i oddWrites, __m128i low) {
    const __m128i odd = _mm_srli_epi16(flags, 8), even = _mm_and_si128(flags, low);
    const __m128i p = _mm_or_si128(_mm_and_si128(oddWrites, odd), _mm_andnot_si128(oddWrites, even));
    return _mm_packus_epi16(p, p);
}

// Row form for frames of one size with a width that is a multiple of 16.
// Each whole group of 16 pixels is classified at once: below t the first
// picture, below top the clamped mix, above that the second picture or the
// pixel left as it is. A pair's chroma follows its odd pixel unless that one
// writes nothing, then its even pixel, as the later write wins.
static void composeRows(const Yuv8Frame* first, const Yuv8Frame* second, Yuv8Frame* dest,
                        const Yuv8Region* region, const uint8_t* cache, int t, int top,
                        int writeSecond) {
    const int w = dest->width;
    const int chroma = w * dest->height;
    const __m128i tLimit = limitOf(t), tAny = anyOf(t);
    const __m128i topLimit = limitOf(top), topAny = anyOf(top);
    const __m128i all = _mm_set1_epi8((char)0xff), low = _mm_set1_epi16(0x00ff);
    const __m128i y16 = _mm_set1_epi8(16), y235 = _mm_set1_epi8((char)235);
    const __m128i c240 = _mm_set1_epi8((char)240);
    const uint8_t* a = first->data;
    const uint8_t* b = second->data;
    uint8_t* d = dest->data;
    for (int y = region->y0; y < region->y_end; ++y) {
        const int row = y * w;
        int x = region->x0;
        const int xe = region->x_end;
        while (x < xe) {
            const int group = x & ~15;
            const int stop = group + 16 < xe ? group + 16 : xe;
            if (x != group || stop != group + 16) {
                composeSpan(first, second, dest, row + x, row + stop, cache, t, top, writeSecond);
                x = stop;
                continue;
            }
            x = stop;
            const int i = row + group, c = chroma + i;
            const __m128i m = _mm_loadu_si128((const __m128i*)(cache + i));
            const __m128i isFirst = below(m, tLimit, tAny);
            const __m128i inBand = below(m, topLimit, topAny);  // first or mix
            const __m128i writes = writeSecond ? all : inBand;
            if (!writeSecond && _mm_movemask_epi8(inBand) == 0) continue;  // nothing written
            const __m128i isMix = _mm_andnot_si128(isFirst, inBand);

            const __m128i ya = _mm_loadu_si128((const __m128i*)(a + i));
            const __m128i yb = _mm_loadu_si128((const __m128i*)(b + i));
            const __m128i yd = writeSecond ? yb : _mm_loadu_si128((const __m128i*)(d + i));
            const __m128i ymix = _mm_max_epu8(_mm_min_epu8(halfSum(ya, yb), y235), y16);
            _mm_storeu_si128((__m128i*)(d + i), pick(isFirst, ya, pick(isMix, ymix, yd)));

            const __m128i oddWrites = _mm_srli_epi16(writes, 8);
            const __m128i pFirst = pairFlags(isFirst, oddWrites, low);
            const __m128i pMix = pairFlags(isMix, oddWrites, low);
            const __m128i ca = _mm_loadu_si128((const __m128i*)(a + c));
            const __m128i cb = _mm_loadu_si128((const __m128i*)(b + c));
            const __m128i cd = writeSecond ? cb : _mm_loadu_si128((const __m128i*)(d + c));
            const __m128i cmix = _mm_max_epu8(_mm_min_epu8(halfSum(ca, cb), c240), y16);
            _mm_storeu_si128((__m128i*)(d + c), pick(pFirst, ca, pick(pMix, cmix, cd)));
        }
    }
}

static int alphaRender(int start, int end, int position, const Yuv8Frame* incoming,
                       const Yuv8Frame* outgoing, Yuv8Frame* dest, const Yuv8Region* region,
                       int reverse, int plain) {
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
    if (plain || !rowForm)
        composePlain(first, second, dest, region, alphaCache.data, t, top, writeSecond);
    else
        composeRows(first, second, dest, region, alphaCache.data, t, top, writeSecond);
    return 0;
}

int alphaEffect(int start, int end, int position, const Yuv8Frame* incoming,
                const Yuv8Frame* outgoing, Yuv8Frame* dest, const Yuv8Region* region,
                int reverse) {
    return alphaRender(start, end, position, incoming, outgoing, dest, region, reverse, 0);
}

int alphaEffectPlain(int start, int end, int position, const Yuv8Frame* incoming,
                     const Yuv8Frame* outgoing, Yuv8Frame* dest, const Yuv8Region* region,
                     int reverse) {
    return alphaRender(start, end, position, incoming, outgoing, dest, region, reverse, 1);
}
