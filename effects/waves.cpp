// Waves: input 0 ripples, cross-fades into the rippling input 1, which then
// calms down. Each ripple is a shifted copy per column, then per row.
#include <immintrin.h>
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

// Row form. The shifts come from tables; the vertical ripple has two forms,
// one that transposes the picture's columns (its cost does not depend on
// the shifts) and one that masks in a few source rows per group of columns
// (cheaper while the shifts change little along a row); each render takes
// the cheaper one. Both build every destination row once and then shift it
// sideways, and both are checked against the per-pixel form.
//
// Shift tables. A shift is trunc(a * sin(v)); where a * sin(v) lies more
// than a margin from every integer, any sine within the margin gives the
// same shift, so a polynomial sine decides it and only the rare shift near
// an integer step calls sin itself.

// sin of two arguments up to 1e5 in magnitude, within a few units in the
// last place: v reduced by the nearest multiple of pi/2 (pi/2 in two parts,
// the product with the first exact), then the quadrant's sine or cosine
// polynomial on |r| <= pi/4.
static inline __m128d wavesSin2(__m128d v) {
    const __m128d q = _mm_mul_pd(v, _mm_set1_pd(0.63661977236758134308));
    const __m128d half = _mm_or_pd(_mm_set1_pd(0.5), _mm_and_pd(q, _mm_set1_pd(-0.0)));
    const __m128i k = _mm_cvttpd_epi32(_mm_add_pd(q, half));
    const __m128d kd = _mm_cvtepi32_pd(k);
    const __m128d r = _mm_sub_pd(_mm_sub_pd(v, _mm_mul_pd(kd, _mm_set1_pd(1.57079632673412561417))),
                                 _mm_mul_pd(kd, _mm_set1_pd(6.07710050650619224932e-11)));
    const __m128d z = _mm_mul_pd(r, r);
    __m128d ps = _mm_set1_pd(1.58969099521155010221e-10);
    ps = _mm_add_pd(_mm_mul_pd(ps, z), _mm_set1_pd(-2.50507602534068634195e-08));
    ps = _mm_add_pd(_mm_mul_pd(ps, z), _mm_set1_pd(2.75573137070700676789e-06));
    ps = _mm_add_pd(_mm_mul_pd(ps, z), _mm_set1_pd(-1.98412698298579493134e-04));
    ps = _mm_add_pd(_mm_mul_pd(ps, z), _mm_set1_pd(8.33333333332248946124e-03));
    ps = _mm_add_pd(_mm_mul_pd(ps, z), _mm_set1_pd(-1.66666666666666324348e-01));
    const __m128d sinr = _mm_add_pd(r, _mm_mul_pd(_mm_mul_pd(r, z), ps));
    __m128d pc = _mm_set1_pd(-1.13596475577881948265e-11);
    pc = _mm_add_pd(_mm_mul_pd(pc, z), _mm_set1_pd(2.08757232129817482790e-09));
    pc = _mm_add_pd(_mm_mul_pd(pc, z), _mm_set1_pd(-2.75573143513906633035e-07));
    pc = _mm_add_pd(_mm_mul_pd(pc, z), _mm_set1_pd(2.48015872894767294178e-05));
    pc = _mm_add_pd(_mm_mul_pd(pc, z), _mm_set1_pd(-1.38888888888741095749e-03));
    pc = _mm_add_pd(_mm_mul_pd(pc, z), _mm_set1_pd(4.16666666666666019037e-02));
    const __m128d cosr = _mm_add_pd(_mm_sub_pd(_mm_set1_pd(1.0), _mm_mul_pd(_mm_set1_pd(0.5), z)),
                                    _mm_mul_pd(_mm_mul_pd(z, z), pc));
    // Quadrant k & 3: sin, cos, -sin, -cos.
    const __m128i kk = _mm_shuffle_epi32(k, _MM_SHUFFLE(1, 1, 0, 0));
    const __m128d odd =
        _mm_castsi128_pd(_mm_cmpeq_epi32(_mm_and_si128(kk, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
    const __m128d neg =
        _mm_castsi128_pd(_mm_cmpeq_epi32(_mm_and_si128(kk, _mm_set1_epi32(2)), _mm_set1_epi32(2)));
    const __m128d s = _mm_or_pd(_mm_and_pd(odd, cosr), _mm_andnot_pd(odd, sinr));
    return _mm_xor_pd(s, _mm_and_pd(neg, _mm_set1_pd(-0.0)));
}

// The same four at a time.
__attribute__((target("avx2"))) static inline __m256d wavesSin4(__m256d v) {
    const __m256d q = _mm256_mul_pd(v, _mm256_set1_pd(0.63661977236758134308));
    const __m256d half = _mm256_or_pd(_mm256_set1_pd(0.5), _mm256_and_pd(q, _mm256_set1_pd(-0.0)));
    const __m128i k = _mm256_cvttpd_epi32(_mm256_add_pd(q, half));
    const __m256d kd = _mm256_cvtepi32_pd(k);
    const __m256d r =
        _mm256_sub_pd(_mm256_sub_pd(v, _mm256_mul_pd(kd, _mm256_set1_pd(1.57079632673412561417))),
                      _mm256_mul_pd(kd, _mm256_set1_pd(6.07710050650619224932e-11)));
    const __m256d z = _mm256_mul_pd(r, r);
    __m256d ps = _mm256_set1_pd(1.58969099521155010221e-10);
    ps = _mm256_add_pd(_mm256_mul_pd(ps, z), _mm256_set1_pd(-2.50507602534068634195e-08));
    ps = _mm256_add_pd(_mm256_mul_pd(ps, z), _mm256_set1_pd(2.75573137070700676789e-06));
    ps = _mm256_add_pd(_mm256_mul_pd(ps, z), _mm256_set1_pd(-1.98412698298579493134e-04));
    ps = _mm256_add_pd(_mm256_mul_pd(ps, z), _mm256_set1_pd(8.33333333332248946124e-03));
    ps = _mm256_add_pd(_mm256_mul_pd(ps, z), _mm256_set1_pd(-1.66666666666666324348e-01));
    const __m256d sinr = _mm256_add_pd(r, _mm256_mul_pd(_mm256_mul_pd(r, z), ps));
    __m256d pc = _mm256_set1_pd(-1.13596475577881948265e-11);
    pc = _mm256_add_pd(_mm256_mul_pd(pc, z), _mm256_set1_pd(2.08757232129817482790e-09));
    pc = _mm256_add_pd(_mm256_mul_pd(pc, z), _mm256_set1_pd(-2.75573143513906633035e-07));
    pc = _mm256_add_pd(_mm256_mul_pd(pc, z), _mm256_set1_pd(2.48015872894767294178e-05));
    pc = _mm256_add_pd(_mm256_mul_pd(pc, z), _mm256_set1_pd(-1.38888888888741095749e-03));
    pc = _mm256_add_pd(_mm256_mul_pd(pc, z), _mm256_set1_pd(4.16666666666666019037e-02));
    const __m256d cosr =
        _mm256_add_pd(_mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(_mm256_set1_pd(0.5), z)),
                      _mm256_mul_pd(_mm256_mul_pd(z, z), pc));
    const __m256i kk = _mm256_cvtepi32_epi64(k);
    const __m256d odd = _mm256_castsi256_pd(
        _mm256_cmpeq_epi64(_mm256_and_si256(kk, _mm256_set1_epi64x(1)), _mm256_set1_epi64x(1)));
    const __m256d neg = _mm256_castsi256_pd(
        _mm256_cmpeq_epi64(_mm256_and_si256(kk, _mm256_set1_epi64x(2)), _mm256_set1_epi64x(2)));
    const __m256d s = _mm256_blendv_pd(sinr, cosr, odd);
    return _mm256_xor_pd(s, _mm256_and_pd(neg, _mm256_set1_pd(-0.0)));
}

// Shifts 0.. four at a time while all four are decided; returns how far.
__attribute__((target("avx2"))) static int wavesShiftTableAvx2(double amp, double fd, double pd,
                                                               double margin, int n, int* out) {
    const __m256d va = _mm256_set1_pd(amp), vf = _mm256_set1_pd(fd), vp = _mm256_set1_pd(pd),
                  vm = _mm256_set1_pd(margin);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d x = _mm256_cvtepi32_pd(_mm_setr_epi32(i, i + 1, i + 2, i + 3));
        const __m256d p = _mm256_mul_pd(va, wavesSin4(_mm256_sub_pd(_mm256_mul_pd(x, vf), vp)));
        const __m128i lo = _mm256_cvttpd_epi32(_mm256_sub_pd(p, vm));
        const __m128i hi = _mm256_cvttpd_epi32(_mm256_add_pd(p, vm));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(lo, hi)) != 0xffff) break;
        _mm_storeu_si128((__m128i*)(out + i), lo);
    }
    return i;
}

void wavesShiftTable(double amp, float f, float phase, int n, int* out) {
    const double fd = (double)f, pd = (double)phase;
    int i = 0;
    // The reduction holds for arguments up to 1e5; larger amplitudes and
    // arguments (positions far outside the transition) take sin throughout.
    const double reach = (double)n * __builtin_fabs(fd) + __builtin_fabs(pd);
    if (__builtin_fabs(amp) < 1e6 && reach < 1e5) {
        // Far above the error of either sine times a, and of the product.
        const double near = 1e-9 * (__builtin_fabs(amp) + 1.0);
        // Four at a time up to the first shift that is not decided.
        if (yuv8SimdLevel()) i = wavesShiftTableAvx2(amp, fd, pd, near, n, out);
        const __m128d va = _mm_set1_pd(amp), vf = _mm_set1_pd(fd), vp = _mm_set1_pd(pd);
        const __m128d margin = _mm_set1_pd(near);
        for (; i + 2 <= n; i += 2) {
            const __m128d x = _mm_cvtepi32_pd(_mm_setr_epi32(i, i + 1, 0, 0));
            const __m128d p = _mm_mul_pd(va, wavesSin2(_mm_sub_pd(_mm_mul_pd(x, vf), vp)));
            const __m128i lo = _mm_cvttpd_epi32(_mm_sub_pd(p, margin));
            const __m128i hi = _mm_cvttpd_epi32(_mm_add_pd(p, margin));
            if ((_mm_movemask_epi8(_mm_cmpeq_epi32(lo, hi)) & 0xff) == 0xff) {
                _mm_storel_epi64((__m128i*)(out + i), lo);
            } else {
                out[i] = wavesTrunc(amp * sin((double)i * fd - pd));
                out[i + 1] = wavesTrunc(amp * sin((double)(i + 1) * fd - pd));
            }
        }
    }
    for (; i < n; i++) out[i] = wavesTrunc(amp * sin((double)i * fd - pd));
}

// Helpers of both forms of the vertical ripple.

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

static void wavesShifts(const Yuv8Region* r, int m, float s, WavesShifts* k) {
    const int W = r->w, H = r->h, X0 = r->x0, Xe = r->x_end;
    const WavesShape shape = wavesShape(r, m, s);
    wavesShiftTable(shape.a, shape.fx, shape.px, W, k->dy);
    wavesShiftTable(shape.a2, shape.fy, shape.py, H, k->dx);
    k->dyMin = H;
    k->dyMax = -H;
    for (int x = 0; x < W; x++) {
        const int d = wavesClamp(k->dy[x], -H, H);
        k->dy[x] = d;
        if (d < k->dyMin) k->dyMin = d;
        if (d > k->dyMax) k->dyMax = d;
    }
    // A pair takes the chroma of its right-hand column. Where that column
    // reads black above or below the area but the left-hand one reads the
    // picture, the column copies leave the left-hand column's chroma: these
    // pairs are fixed after the vertical ripple. The left-hand one reads
    // rows dL..H + dL - 1; the right-hand one misses rows up to dR - 1 at
    // the top (dR > dL) or from H + dR on at the bottom (dR < dL).
    const int pa = X0 >> 1, pb = (Xe - 1) >> 1;
    k->fixes = 0;
    for (int p = pa; p <= pb; p++) {
        if (2 * p < X0 || 2 * p + 1 >= Xe) continue;
        const int dL = k->dy[2 * p - X0], dR = k->dy[2 * p + 1 - X0];
        int e0 = dL > 0 ? dL : 0, e1 = H + dL < H ? H + dL : H;
        if (dR > dL) {
            if (dR < e1) e1 = dR;
        } else {
            if (H + dR > e0) e0 = H + dR;
        }
        if (e0 >= e1) continue;
        int* f = k->fix + 4 * k->fixes++;
        f[0] = p;
        f[1] = e0;
        f[2] = e1;
        f[3] = dL;
    }
}

// Pairs lo..hi of block B (8 pairs: 8 Cb bytes, then 8 Cr) take the
// buffer's pairs lo + c..hi + c; the block's other pairs keep their bytes.
// The loads may reach 7 bytes beyond the pairs taken, which the buffers
// allow for.
static inline __attribute__((always_inline)) void wavesPutPairsPart(uint8_t* dc, const uint8_t* vcb,
                                                                    const uint8_t* vcr, int B,
                                                                    int lo, int hi, int c) {
    const __m128i v = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)(vcb + 8 * B + c)),
                                         _mm_loadl_epi64((const __m128i*)(vcr + 8 * B + c)));
    const __m128i k = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i m = _mm_and_si128(_mm_cmpgt_epi8(k, _mm_set1_epi8((char)(lo - 8 * B - 1))),
                                    _mm_cmpgt_epi8(_mm_set1_epi8((char)(hi - 8 * B + 1)), k));
    __m128i* d = (__m128i*)(dc + 16 * B);
    _mm_storeu_si128(d, _mm_or_si128(_mm_and_si128(m, v), _mm_andnot_si128(m, _mm_loadu_si128(d))));
}

// Destination pairs qa..qb of a row take the buffer's pairs qa + c..qb + c.
static void wavesPutPairsSse2(uint8_t* dc, const uint8_t* vcb, const uint8_t* vcr, int qa, int qb,
                              int c) {
    int q = qa;
    // A part of a block, then two blocks at a time, then the rest.
    if (q & 7) {
        const int hi = qb < (q | 7) ? qb : (q | 7);
        wavesPutPairsPart(dc, vcb, vcr, q >> 3, q, hi, c);
        q = hi + 1;
    }
    uint8_t* d = dc + 2 * q;
    for (; q + 15 <= qb; q += 16, d += 32) {
        const __m128i cb = wavesLoad(vcb + q + c), cr = wavesLoad(vcr + q + c);
        _mm_storeu_si128((__m128i*)d, _mm_unpacklo_epi64(cb, cr));
        _mm_storeu_si128((__m128i*)(d + 16), _mm_unpackhi_epi64(cb, cr));
    }
    for (; q + 7 <= qb; q += 8, d += 16) {
        _mm_storel_epi64((__m128i*)d, _mm_loadl_epi64((const __m128i*)(vcb + q + c)));
        _mm_storel_epi64((__m128i*)(d + 8), _mm_loadl_epi64((const __m128i*)(vcr + q + c)));
    }
    if (q <= qb) wavesPutPairsPart(dc, vcb, vcr, q >> 3, q, qb, c);
}

WAVES_AVX2 static void wavesPutPairsAvx2(uint8_t* dc, const uint8_t* vcb, const uint8_t* vcr,
                                         int qa, int qb, int c) {
    int q = qa;
    if (q & 7) {
        const int hi = qb < (q | 7) ? qb : (q | 7);
        wavesPutPairsPart(dc, vcb, vcr, q >> 3, q, hi, c);
        q = hi + 1;
    }
    uint8_t* d = dc + 2 * q;
    for (; q + 31 <= qb; q += 32, d += 64) {
        const __m256i cb = _mm256_loadu_si256((const __m256i*)(vcb + q + c));
        const __m256i cr = _mm256_loadu_si256((const __m256i*)(vcr + q + c));
        const __m256i lo = _mm256_unpacklo_epi64(cb, cr), hi = _mm256_unpackhi_epi64(cb, cr);
        _mm256_storeu_si256((__m256i*)d, _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256((__m256i*)(d + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    for (; q + 7 <= qb; q += 8, d += 16) {
        _mm_storel_epi64((__m128i*)d, _mm_loadl_epi64((const __m128i*)(vcb + q + c)));
        _mm_storel_epi64((__m128i*)(d + 8), _mm_loadl_epi64((const __m128i*)(vcr + q + c)));
    }
    if (q <= qb) wavesPutPairsPart(dc, vcb, vcr, q >> 3, q, qb, c);
}

static void wavesPutPairs(int level, uint8_t* dc, const uint8_t* vcb, const uint8_t* vcr, int qa,
                          int qb, int c) {
    if (qa > qb) return;
    if (level)
        wavesPutPairsAvx2(dc, vcb, vcr, qa, qb, c);
    else
        wavesPutPairsSse2(dc, vcb, vcr, qa, qb, c);
}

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
enum { WAVES_BAND = 32 };  // rows per band, a multiple of 16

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

// Keeps the compiler from moving the loads of later groups ahead, which
// would need more vector registers than there are: the groups meet in
// memory, in the order written.
static inline __attribute__((always_inline)) void wavesOrder(void* u) {
    __asm__ volatile("" : : "r"(u) : "memory");
}

// 16 x 16 bytes transposed from in(0..15) to out(0..15, v): four rounds,
// each interleaving vector i with vector i + 8 (a rotation of the row and
// column index bits by one). Two rounds at a time touch only vectors j,
// j + 4, j + 8 and j + 12, so the working set fits the eight vector
// registers, with one set of 16 vectors kept in memory between.
template <class In, class Out>
static inline __attribute__((always_inline)) void wavesTranspose(const In& in, const Out& out) {
    __m128i u[16];
    wavesOrder(u);
#pragma GCC unroll 4
    for (int j = 0; j < 4; j++) {
        const __m128i a = in(j), b = in(j + 4), c = in(j + 8), d = in(j + 12);
        const __m128i t0 = _mm_unpacklo_epi8(a, c), t1 = _mm_unpackhi_epi8(a, c);
        const __m128i t2 = _mm_unpacklo_epi8(b, d), t3 = _mm_unpackhi_epi8(b, d);
        u[4 * j] = _mm_unpacklo_epi8(t0, t2);
        u[4 * j + 1] = _mm_unpackhi_epi8(t0, t2);
        u[4 * j + 2] = _mm_unpacklo_epi8(t1, t3);
        u[4 * j + 3] = _mm_unpackhi_epi8(t1, t3);
        wavesOrder(u);
    }
#pragma GCC unroll 4
    for (int j = 0; j < 4; j++) {
        const __m128i a = u[j], b = u[j + 4], c = u[j + 8], d = u[j + 12];
        const __m128i t0 = _mm_unpacklo_epi8(a, c), t1 = _mm_unpackhi_epi8(a, c);
        const __m128i t2 = _mm_unpacklo_epi8(b, d), t3 = _mm_unpackhi_epi8(b, d);
        out(4 * j, _mm_unpacklo_epi8(t0, t2));
        out(4 * j + 1, _mm_unpackhi_epi8(t0, t2));
        out(4 * j + 2, _mm_unpacklo_epi8(t1, t3));
        out(4 * j + 3, _mm_unpackhi_epi8(t1, t3));
        wavesOrder(u);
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

// Chunk c of the source into ring position pos, block b (its ring rows from
// col on): luma, then chroma.
static void wavesFillSse2(const uint8_t* const* rows, uint8_t* const* col, int pos, int len,
                          int b) {
    if (pos == 0) {
        wavesTranspose(WavesFromRows{rows, 16 * b}, WavesToRingTwice{col, len});
        wavesTranspose(WavesFromRows{rows + 16, 16 * b}, WavesToRingTwice{col + 16, len});
    } else {
        wavesTranspose(WavesFromRows{rows, 16 * b}, WavesToRing{col, pos});
        wavesTranspose(WavesFromRows{rows + 16, 16 * b}, WavesToRing{col + 16, pos});
    }
}

// n destination rows of block b from the ring rows' read pointers: luma to
// dl, chroma to the planes at pc.
static void wavesGatherSse2(const uint8_t* const* at, uint8_t* dl, uint8_t* pc, int w, int n, int b,
                            const uint8_t* edge) {
    if (n == 16 && !edge)
        wavesTranspose(WavesFromRing{at}, WavesToRowsWhole{dl + 16 * b, w});
    else
        wavesTranspose(WavesFromRing{at}, WavesToRows{dl + 16 * b, w, n, edge});
    wavesTranspose(WavesFromRing{at + 16}, WavesToPlanes{pc + 8 * b, w, n});
}

// Two blocks side by side, one in each 128-bit lane.
template <class In, class Out>
WAVES_AVX2_INLINE void wavesTranspose2(const In& in, const Out& out) {
    __m256i u[16];
    wavesOrder(u);
#pragma GCC unroll 4
    for (int j = 0; j < 4; j++) {
        const __m256i a = in(j), b = in(j + 4), c = in(j + 8), d = in(j + 12);
        const __m256i t0 = _mm256_unpacklo_epi8(a, c), t1 = _mm256_unpackhi_epi8(a, c);
        const __m256i t2 = _mm256_unpacklo_epi8(b, d), t3 = _mm256_unpackhi_epi8(b, d);
        u[4 * j] = _mm256_unpacklo_epi8(t0, t2);
        u[4 * j + 1] = _mm256_unpackhi_epi8(t0, t2);
        u[4 * j + 2] = _mm256_unpacklo_epi8(t1, t3);
        u[4 * j + 3] = _mm256_unpackhi_epi8(t1, t3);
        wavesOrder(u);
    }
#pragma GCC unroll 4
    for (int j = 0; j < 4; j++) {
        const __m256i a = u[j], b = u[j + 4], c = u[j + 8], d = u[j + 12];
        const __m256i t0 = _mm256_unpacklo_epi8(a, c), t1 = _mm256_unpackhi_epi8(a, c);
        const __m256i t2 = _mm256_unpacklo_epi8(b, d), t3 = _mm256_unpackhi_epi8(b, d);
        out(4 * j, _mm256_unpacklo_epi8(t0, t2));
        out(4 * j + 1, _mm256_unpackhi_epi8(t0, t2));
        out(4 * j + 2, _mm256_unpacklo_epi8(t1, t3));
        out(4 * j + 3, _mm256_unpackhi_epi8(t1, t3));
        wavesOrder(u);
    }
}

// The same ends for two blocks: the second block's ring rows are 32 ring
// rows after the first's.
struct WavesFromRows2 {
    const uint8_t* const* rows;
    int x;
    WAVES_AVX2_MEMBER __m256i operator()(int i) const {
        return _mm256_loadu_si256((const __m256i*)(rows[i] + x));
    }
};
struct WavesToRing2 {
    uint8_t* const* col;
    int pos;
    WAVES_AVX2_MEMBER void operator()(int j, __m256i v) const {
        _mm_storeu_si128((__m128i*)(col[j] + pos), _mm256_castsi256_si128(v));
        _mm_storeu_si128((__m128i*)(col[32 + j] + pos), _mm256_extracti128_si256(v, 1));
    }
};
struct WavesToRingTwice2 {
    uint8_t* const* col;
    int len;
    WAVES_AVX2_MEMBER void operator()(int j, __m256i v) const {
        const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
        _mm_storeu_si128((__m128i*)col[j], lo);
        _mm_storeu_si128((__m128i*)(col[j] + len), lo);
        _mm_storeu_si128((__m128i*)col[32 + j], hi);
        _mm_storeu_si128((__m128i*)(col[32 + j] + len), hi);
    }
};
struct WavesFromRing2 {
    const uint8_t* const* at;
    WAVES_AVX2_MEMBER __m256i operator()(int j) const {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(wavesLoad(at[j])),
                                       wavesLoad(at[32 + j]), 1);
    }
};
// The chroma ring rows of both blocks with the Cb rows of both in the low
// lane and the Cr rows in the high one, so that each transposed row is the
// Cb bytes of the 16 pairs, then their Cr bytes.
struct WavesFromRingChroma2 {
    const uint8_t* const* at;
    WAVES_AVX2_MEMBER __m256i operator()(int j) const {
        const int lo = j < 8 ? j : 24 + j, hi = lo + 8;
        return _mm256_inserti128_si256(_mm256_castsi128_si256(wavesLoad(at[lo])),
                                       wavesLoad(at[hi]), 1);
    }
};
struct WavesToRows2 {
    uint8_t* p;
    int w, n;
    const uint8_t* lo;  // the blocks' store masks, null where whole
    const uint8_t* hi;
    WAVES_AVX2_MEMBER void operator()(int i, __m256i v) const {
        if (i >= n) return;
        __m256i* q = (__m256i*)(p + i * w);
        if (lo || hi) {
            const __m128i ones = _mm_set1_epi8((char)0xff);
            const __m256i m = _mm256_inserti128_si256(
                _mm256_castsi128_si256(lo ? wavesLoad(lo) : ones), hi ? wavesLoad(hi) : ones, 1);
            v = _mm256_blendv_epi8(_mm256_loadu_si256(q), v, m);
        }
        _mm256_storeu_si256(q, v);
    }
};
struct WavesToRowsWhole2 {
    uint8_t* p;
    int w;
    WAVES_AVX2_MEMBER void operator()(int i, __m256i v) const {
        _mm256_storeu_si256((__m256i*)(p + i * w), v);
    }
};
struct WavesToPlanes2 {
    uint8_t* p;
    int w, n;
    WAVES_AVX2_MEMBER void operator()(int i, __m256i v) const {
        if (i >= n) return;
        // Cb of both blocks, then Cr of both.
        _mm_storeu_si128((__m128i*)(p + i * w), _mm256_castsi256_si128(v));
        _mm_storeu_si128((__m128i*)(p + i * w + w / 2), _mm256_extracti128_si256(v, 1));
    }
};

// Blocks b and b + 1.
WAVES_AVX2 static void wavesFillAvx2(const uint8_t* const* rows, uint8_t* const* col, int pos,
                                     int len, int b) {
    if (pos == 0) {
        wavesTranspose2(WavesFromRows2{rows, 16 * b}, WavesToRingTwice2{col, len});
        wavesTranspose2(WavesFromRows2{rows + 16, 16 * b}, WavesToRingTwice2{col + 16, len});
    } else {
        wavesTranspose2(WavesFromRows2{rows, 16 * b}, WavesToRing2{col, pos});
        wavesTranspose2(WavesFromRows2{rows + 16, 16 * b}, WavesToRing2{col + 16, pos});
    }
}

WAVES_AVX2 static void wavesGatherAvx2(const uint8_t* const* at, uint8_t* dl, uint8_t* pc, int w,
                                       int n, int b, const uint8_t* lo, const uint8_t* hi) {
    if (n == 16 && !lo && !hi)
        wavesTranspose2(WavesFromRing2{at}, WavesToRowsWhole2{dl + 16 * b, w});
    else
        wavesTranspose2(WavesFromRing2{at}, WavesToRows2{dl + 16 * b, w, n, lo, hi});
    wavesTranspose2(WavesFromRingChroma2{at + 16}, WavesToPlanes2{pc + 8 * b, w, n});
}

// Read pointers of ring rows j0..j0 + n - 1 (n a multiple of 4) for
// destination rows from e on, start being (e + base) modulo the ring: each
// ring row at (start - its shift) modulo the ring.
static void wavesReadPointers(const WavesRing* k, int j0, int n, int start, const uint8_t** at) {
    const __m128i vs = _mm_set1_epi32(start), vl = _mm_set1_epi32(k->len),
                  zero = _mm_setzero_si128();
    for (int j = 0; j < n; j += 4) {
        __m128i q = _mm_sub_epi32(vs, _mm_loadu_si128((const __m128i*)(k->d + j0 + j)));
        q = _mm_add_epi32(q, _mm_and_si128(_mm_cmplt_epi32(q, zero), vl));
        _mm_storeu_si128((__m128i*)(at + j),
                         _mm_add_epi32(q, _mm_loadu_si128((const __m128i*)(k->col + j0 + j))));
    }
}

// The same, eight at a time.
WAVES_AVX2 static void wavesReadPointersAvx2(const WavesRing* k, int j0, int n, int start,
                                             const uint8_t** at) {
    const __m256i vs = _mm256_set1_epi32(start), vl = _mm256_set1_epi32(k->len),
                  zero = _mm256_setzero_si256();
    for (int j = 0; j < n; j += 8) {
        __m256i q = _mm256_sub_epi32(vs, _mm256_loadu_si256((const __m256i*)(k->d + j0 + j)));
        q = _mm256_add_epi32(q, _mm256_and_si256(_mm256_cmpgt_epi32(zero, q), vl));
        _mm256_storeu_si256(
            (__m256i*)(at + j),
            _mm256_add_epi32(q, _mm256_loadu_si256((const __m256i*)(k->col + j0 + j))));
    }
}

// n bytes of a row from p + a to p + b (a != b, n >= 16), as an overlapping
// move: the first 16 (moving right) or the last 16 (moving left) bytes are
// read before anything is written, the rest in the order that reads every
// byte before it is overwritten.
static void wavesMoveSse2(uint8_t* p, int a, int b, int n) {
    if (b > a) {
        const __m128i head = wavesLoad(p + a);
        for (int i = n - 16; i > 0; i -= 16)
            _mm_storeu_si128((__m128i*)(p + b + i), wavesLoad(p + a + i));
        _mm_storeu_si128((__m128i*)(p + b), head);
    } else {
        const __m128i tail = wavesLoad(p + a + n - 16);
        for (int i = 0; i < n - 16; i += 16)
            _mm_storeu_si128((__m128i*)(p + b + i), wavesLoad(p + a + i));
        _mm_storeu_si128((__m128i*)(p + b + n - 16), tail);
    }
}

WAVES_AVX2 static void wavesMoveAvx2(uint8_t* p, int a, int b, int n) {
    if (n < 32) {
        wavesMoveSse2(p, a, b, n);
        return;
    }
    if (b > a) {
        const __m256i head = _mm256_loadu_si256((const __m256i*)(p + a));
        for (int i = n - 32; i > 0; i -= 32)
            _mm256_storeu_si256((__m256i*)(p + b + i),
                                _mm256_loadu_si256((const __m256i*)(p + a + i)));
        _mm256_storeu_si256((__m256i*)(p + b), head);
    } else {
        const __m256i tail = _mm256_loadu_si256((const __m256i*)(p + a + n - 32));
        for (int i = 0; i < n - 32; i += 32)
            _mm256_storeu_si256((__m256i*)(p + b + i),
                                _mm256_loadu_si256((const __m256i*)(p + a + i)));
        _mm256_storeu_si256((__m256i*)(p + b + n - 32), tail);
    }
}

// Area row e of dst, its luma as the vertical ripple left it and its
// chroma in the planes, shifted by s as wavesShiftRow shifts it. Luma moves
// in place. The chroma of the moved run comes from the pairs the in-place
// shift copies: right to left for s > 0, so each pair is set by its
// left-hand column, left to right for s < 0, by its right-hand one; a pair
// with one column in the run takes that column's. The columns the shift
// does not reach keep the unshifted row.
static void wavesRingWriteRow(int level, const Yuv8Frame* dst, const Yuv8Region* r,
                              const uint8_t* planes, int e, int s) {
    // planes: the row's Cb bytes by pair, then half a width on its Cr bytes.
    const int w = dst->width, W = r->w, X0 = r->x0, Xe = r->x_end;
    const int Y = r->y0 + e;
    uint8_t* dl = dst->data + Y * w;
    uint8_t* dc = dst->data + w * dst->height + Y * w;
    const uint8_t* vcb = planes;
    const uint8_t* vcr = vcb + w / 2;
    const int pa = X0 >> 1, pb = (Xe - 1) >> 1;
    if (s == 0 || s >= W || s <= -W) {
        wavesPutPairs(level, dc, vcb, vcr, pa, pb, 0);
        return;
    }
    const int n = s > 0 ? W - s : W + s;
    if (n < 16) {
        if (s > 0)
            for (int i = n - 1; i >= 0; i--) dl[X0 + s + i] = dl[X0 + i];
        else
            for (int i = 0; i < n; i++) dl[X0 + i] = dl[X0 - s + i];
    } else if (level) {
        wavesMoveAvx2(dl, s > 0 ? X0 : X0 - s, s > 0 ? X0 + s : X0, n);
    } else {
        wavesMoveSse2(dl, s > 0 ? X0 : X0 - s, s > 0 ? X0 + s : X0, n);
    }
    int D0, D1;  // the moved run's destination columns
    if (s > 0) {
        D0 = X0 + s;
        D1 = Xe - 1;
        wavesPutPairs(level, dc, vcb, vcr, pa, (D0 >> 1) - 1, 0);
    } else {
        D0 = X0;
        D1 = Xe - 1 + s;
        wavesPutPairs(level, dc, vcb, vcr, (D1 >> 1) + 1, pb, 0);
    }
    if (D0 & 1) wavesPutPairs(level, dc, vcb, vcr, D0 >> 1, D0 >> 1, ((D0 - s) >> 1) - (D0 >> 1));
    if (!(D1 & 1))
        wavesPutPairs(level, dc, vcb, vcr, D1 >> 1, D1 >> 1, ((D1 - s) >> 1) - (D1 >> 1));
    wavesPutPairs(level, dc, vcb, vcr, (D0 + 1) >> 1, ((D1 + 1) >> 1) - 1,
                  s > 0 ? (-s) >> 1 : (1 - s) >> 1);
}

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
    for (; count > 0 && a->row < a->n; count--) {
        wavesPrefetch(a->rows[a->row] + a->x + (a->half ? a->chroma : 0) + 64 * a->line);
        if (++a->line < a->lines) continue;
        a->line = 0;
        a->half ^= 1;
        if (!a->half) a->row++;
    }
}

// Area rows e0..e1 - 1 (at most a band, from a multiple of the band) of
// the pass drawn from src into dst.
static void wavesRingDrawBand(int level, WavesRing* k, const WavesRingWork* wk,
                              const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* r,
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
    uint8_t* dl = dst->data + (r->y0 + e0) * w;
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
    const uint8_t* at[64];
    // A block, or two with AVX2, at a time: its chunks into the ring, then
    // its tiles of the band out of it.
    for (int b = bx0; b <= bx1;) {
        const int two = level && b < bx1;
        const int j0 = 32 * (b - bx0);
        uint8_t* const* col = k->col + j0;
        wavesAheadFetch(&fetch, two ? 2 * perBlock : perBlock);
        for (int c = 0; c < chunks; c++) {
            if (black[c])
                wavesFillBlack(col, pos[c], k->len, two ? 2 : 1);
            else if (two)
                wavesFillAvx2(rows[c], col, pos[c], k->len, b);
            else
                wavesFillSse2(rows[c], col, pos[c], k->len, b);
        }
        for (int t = e0; t < e1; t += 16) {
            const int n = e1 - t < 16 ? e1 - t : 16;
            const int start = starts[(t - e0) >> 4];
            if (level)
                wavesReadPointersAvx2(k, j0, two ? 64 : 32, start, at);
            else
                wavesReadPointers(k, j0, 32, start, at);
            uint8_t* tl = dl + (t - e0) * w;
            uint8_t* tc = wk->planes + (t - e0) * w;
            if (two)
                wavesGatherAvx2(at, tl, tc, w, n, b, wavesEdge(r, wk, b), wavesEdge(r, wk, b + 1));
            else
                wavesGatherSse2(at, tl, tc, w, n, b, wavesEdge(r, wk, b));
        }
        b += two ? 2 : 1;
    }
    // The fixed pairs' chroma, from the left-hand column's source row; they
    // lie in the rows above dyMax and from H + dyMin on.
    const uint8_t* sc = src->data + w * src->height + r->y0 * w;
    const bool fixed = e0 < k->sh.dyMax || e1 > r->h + k->sh.dyMin;
    for (int n = 0; fixed && n < k->sh.fixes; n++) {
        const int* f = k->sh.fix + 4 * n;
        const int a = f[1] > e0 ? f[1] : e0, z = f[2] < e1 ? f[2] : e1;
        const int o = yuv8PairOffset(f[0]);
        for (int e = a; e < z; e++) {
            const uint8_t* s = sc + (e - f[3]) * w + o;
            wk->planes[(e - e0) * w + f[0]] = s[0];
            wk->planes[(e - e0) * w + w / 2 + f[0]] = s[8];
        }
    }
    for (int e = e0; e < e1; e++)
        wavesRingWriteRow(level, dst, r, wk->planes + (e - e0) * w, e, k->sh.dx[e]);
}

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

// What the passes share.
struct WavesMaskWork {
    uint8_t* line[4];      // row buffers: width luma bytes, then width / 2 Cb and width / 2 Cr
    uint8_t* black;        // a black source row: width luma bytes, then width chroma bytes
    const uint8_t** rows;  // per shift: the luma source row of the current row, then chroma
};

// Groups: blocks of 16 columns, two at a time with AVX2. Group g starts at
// block wavesGroupBlock and is two blocks wide where wavesGroupTwo says so.
static inline int wavesGroups(int level, int blocks) { return level ? (blocks + 1) / 2 : blocks; }
static inline int wavesGroupBlock(int level, int bx0, int g) { return bx0 + (level ? 2 * g : g); }
static inline bool wavesGroupTwo(int level, int bx1, int b) { return level && b < bx1; }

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

// One group of R (1 to 4) rows, 16 bytes: for each record the source bytes
// at p (rows w apart) under its mask; p is `from` + the record's offset,
// or (R = 1, `rows` given) the record's source row + x.
template <int R>
static inline __attribute__((always_inline)) void wavesGather16(const WavesMasks* m, int r0, int r1,
                                                                const uint8_t* from,
                                                                const uint8_t* const* rows, int x,
                                                                int w, __m128i* v) {
    __m128i v0 = _mm_setzero_si128(), v1 = v0, v2 = v0, v3 = v0;
    const uint8_t* mk = m->mask;
    if (rows) {
        const int* di = m->di;
        for (int e = r0; e < r1; e++)
            v0 = _mm_or_si128(v0, _mm_and_si128(wavesLoad(rows[di[e]] + x),
                                                _mm_load_si128((const __m128i*)(mk + 32 * e))));
    } else {
        const int* off = m->off;
        for (int e = r0; e < r1; e++) {
            const uint8_t* p = from + off[e];
            const __m128i mask = _mm_load_si128((const __m128i*)(mk + 32 * e));
            v0 = _mm_or_si128(v0, _mm_and_si128(wavesLoad(p), mask));
            if (R > 1) v1 = _mm_or_si128(v1, _mm_and_si128(wavesLoad(p + w), mask));
            if (R > 2) v2 = _mm_or_si128(v2, _mm_and_si128(wavesLoad(p + 2 * w), mask));
            if (R > 3) v3 = _mm_or_si128(v3, _mm_and_si128(wavesLoad(p + 3 * w), mask));
        }
    }
    v[0] = v0;
    v[1] = v1;
    v[2] = v2;
    v[3] = v3;
}

// R rows from e on (area rows) into the row buffers, 16 columns at a time.
// With `rows` (R = 1) through the table of source rows, else at the
// records' offsets from row e. Each block asks for `per` lines of `fetch`.
template <int R>
static void wavesMaskSse2(const WavesMaskPass* k, const WavesMaskWork* wk, const Yuv8Frame* src,
                          const Yuv8Region* r, int e, bool table, WavesAhead* fetch, int per) {
    const int w = src->width, bx0 = r->x0 >> 4, bx1 = (r->x_end - 1) >> 4;
    const uint8_t* sl = src->data + (r->y0 + e) * w;
    const uint8_t* sc = sl + w * src->height;
    const uint8_t* const* rl = table ? wk->rows : 0;
    const uint8_t* const* rc = table ? wk->rows + (k->sh.dyMax - k->sh.dyMin + 1) : 0;
    for (int b = bx0; b <= bx1; b++) {
        const int g = b - bx0;
        wavesAheadFetch(fetch, per);
        __m128i v[4];
        wavesGather16<R>(&k->luma, k->luma.first[g], k->luma.first[g + 1], sl + 16 * b, rl, 16 * b,
                         w, v);
        for (int i = 0; i < R; i++) _mm_storeu_si128((__m128i*)(wk->line[i] + 16 * b), v[i]);
        wavesGather16<R>(&k->chroma, k->chroma.first[g], k->chroma.first[g + 1], sc + 16 * b, rc,
                         16 * b, w, v);
        for (int i = 0; i < R; i++) {
            _mm_storel_epi64((__m128i*)(wk->line[i] + w + 8 * b), v[i]);
            _mm_storel_epi64((__m128i*)(wk->line[i] + w + w / 2 + 8 * b), _mm_srli_si128(v[i], 8));
        }
    }
}

// The same for a group of two blocks, 32 bytes.
template <int R>
WAVES_AVX2_INLINE void wavesGather32(const WavesMasks* m, int r0, int r1, const uint8_t* from,
                                     const uint8_t* const* rows, int x, int w, __m256i* v) {
    __m256i v0 = _mm256_setzero_si256(), v1 = v0, v2 = v0, v3 = v0;
    const uint8_t* mk = m->mask;
    if (rows) {
        const int* di = m->di;
        for (int e = r0; e < r1; e++)
            v0 = _mm256_or_si256(
                v0, _mm256_and_si256(_mm256_loadu_si256((const __m256i*)(rows[di[e]] + x)),
                                     _mm256_load_si256((const __m256i*)(mk + 32 * e))));
    } else {
        const int* off = m->off;
        for (int e = r0; e < r1; e++) {
            const uint8_t* p = from + off[e];
            const __m256i mask = _mm256_load_si256((const __m256i*)(mk + 32 * e));
            v0 = _mm256_or_si256(v0, _mm256_and_si256(_mm256_loadu_si256((const __m256i*)p), mask));
            if (R > 1)
                v1 = _mm256_or_si256(
                    v1, _mm256_and_si256(_mm256_loadu_si256((const __m256i*)(p + w)), mask));
            if (R > 2)
                v2 = _mm256_or_si256(
                    v2, _mm256_and_si256(_mm256_loadu_si256((const __m256i*)(p + 2 * w)), mask));
            if (R > 3)
                v3 = _mm256_or_si256(
                    v3, _mm256_and_si256(_mm256_loadu_si256((const __m256i*)(p + 3 * w)), mask));
        }
    }
    v[0] = v0;
    v[1] = v1;
    v[2] = v2;
    v[3] = v3;
}

template <int R>
WAVES_AVX2 static void wavesMaskAvx2(const WavesMaskPass* k, const WavesMaskWork* wk,
                                     const Yuv8Frame* src, const Yuv8Region* r, int e, bool table,
                                     WavesAhead* fetch, int per) {
    const int w = src->width, bx0 = r->x0 >> 4, bx1 = (r->x_end - 1) >> 4;
    const uint8_t* sl = src->data + (r->y0 + e) * w;
    const uint8_t* sc = sl + w * src->height;
    const uint8_t* const* rl = table ? wk->rows : 0;
    const uint8_t* const* rc = table ? wk->rows + (k->sh.dyMax - k->sh.dyMin + 1) : 0;
    const int groups = wavesGroups(1, bx1 - bx0 + 1);
    for (int g = 0; g < groups; g++) {
        const int b = bx0 + 2 * g;
        wavesAheadFetch(fetch, 2 * per);
        if (!wavesGroupTwo(1, bx1, b)) {
            // A last single block: 16 bytes, so nothing is read past the row.
            __m128i v[4];
            wavesGather16<R>(&k->luma, k->luma.first[g], k->luma.first[g + 1], sl + 16 * b, rl,
                             16 * b, w, v);
            for (int i = 0; i < R; i++) _mm_storeu_si128((__m128i*)(wk->line[i] + 16 * b), v[i]);
            wavesGather16<R>(&k->chroma, k->chroma.first[g], k->chroma.first[g + 1], sc + 16 * b,
                             rc, 16 * b, w, v);
            for (int i = 0; i < R; i++) {
                _mm_storel_epi64((__m128i*)(wk->line[i] + w + 8 * b), v[i]);
                _mm_storel_epi64((__m128i*)(wk->line[i] + w + w / 2 + 8 * b),
                                 _mm_srli_si128(v[i], 8));
            }
            continue;
        }
        __m256i v[4];
        wavesGather32<R>(&k->luma, k->luma.first[g], k->luma.first[g + 1], sl + 16 * b, rl, 16 * b,
                         w, v);
        for (int i = 0; i < R; i++) _mm256_storeu_si256((__m256i*)(wk->line[i] + 16 * b), v[i]);
        wavesGather32<R>(&k->chroma, k->chroma.first[g], k->chroma.first[g + 1], sc + 16 * b, rc,
                         16 * b, w, v);
#pragma GCC unroll 4
        for (int i = 0; i < R; i++) {
            // Cb of both blocks, then Cr of both.
            const __m256i q = _mm256_permute4x64_epi64(v[i], _MM_SHUFFLE(3, 1, 2, 0));
            _mm_storeu_si128((__m128i*)(wk->line[i] + w + 8 * b), _mm256_castsi256_si128(q));
            _mm_storeu_si128((__m128i*)(wk->line[i] + w + w / 2 + 8 * b),
                             _mm256_extracti128_si256(q, 1));
        }
    }
}

// The rows e..e + R - 1 of the vertical ripple into the row buffers.
template <int R>
static void wavesMaskRows(int level, const WavesMaskPass* k, const WavesMaskWork* wk,
                          const Yuv8Frame* src, const Yuv8Region* r, int e, bool table,
                          WavesAhead* fetch, int per) {
    if (level)
        wavesMaskAvx2<R>(k, wk, src, r, e, table, fetch, per);
    else
        wavesMaskSse2<R>(k, wk, src, r, e, table, fetch, per);
}

// Writes the row from the buffer into dst shifted by s. The columns the
// shift does not reach keep the unshifted row. The moved run is copied as
// the in-place shift copies it: right to left for s > 0, so each pair is
// set by its left-hand column, left to right for s < 0, by its right-hand
// one; a pair with one column in the run takes that column's.
static void wavesMaskWriteRow(int level, const Yuv8Frame* dst, const Yuv8Region* r,
                              const uint8_t* vl, int e, int s) {
    const int w = dst->width, W = r->w, X0 = r->x0, Xe = r->x_end;
    const int Y = r->y0 + e;
    uint8_t* dl = dst->data + Y * w;
    uint8_t* dc = dst->data + w * dst->height + Y * w;
    const uint8_t* vcb = vl + w;
    const uint8_t* vcr = vcb + w / 2;
    const int pa = X0 >> 1, pb = (Xe - 1) >> 1;
    if (s == 0 || s >= W || s <= -W) {
        memcpy(dl + X0, vl + X0, (size_t)W);
        wavesPutPairs(level, dc, vcb, vcr, pa, pb, 0);
        return;
    }
    int D0, D1;  // the moved run's destination columns
    if (s > 0) {
        D0 = X0 + s;
        D1 = Xe - 1;
        memcpy(dl + X0, vl + X0, (size_t)s);
        memcpy(dl + D0, vl + X0, (size_t)(W - s));
        wavesPutPairs(level, dc, vcb, vcr, pa, (D0 >> 1) - 1, 0);
    } else {
        D0 = X0;
        D1 = Xe - 1 + s;
        memcpy(dl + X0, vl + X0 - s, (size_t)(W + s));
        memcpy(dl + D1 + 1, vl + D1 + 1, (size_t)-s);
        wavesPutPairs(level, dc, vcb, vcr, (D1 >> 1) + 1, pb, 0);
    }
    if (D0 & 1) wavesPutPairs(level, dc, vcb, vcr, D0 >> 1, D0 >> 1, ((D0 - s) >> 1) - (D0 >> 1));
    if (!(D1 & 1))
        wavesPutPairs(level, dc, vcb, vcr, D1 >> 1, D1 >> 1, ((D1 - s) >> 1) - (D1 >> 1));
    wavesPutPairs(level, dc, vcb, vcr, (D0 + 1) >> 1, ((D1 + 1) >> 1) - 1,
                  s > 0 ? (-s) >> 1 : (1 - s) >> 1);
}

// Area rows e0..e1 - 1 of the pass drawn from src into dst.
static void wavesMaskDrawRows(int level, const WavesMaskPass* k, const WavesMaskWork* wk,
                              const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* r,
                              int e0, int e1) {
    const int H = r->h, w = src->width;
    // Rows dyMax .. H + dyMin - 1 read inside the area in every column.
    const int bulk0 = k->sh.dyMax > 0 ? k->sh.dyMax : 0;
    const int bulk1 = H + (k->sh.dyMin < 0 ? k->sh.dyMin : 0);
    const uint8_t* sl = src->data + r->y0 * w;
    const uint8_t* sc = sl + w * src->height;
    // Each source row is asked for eight rows before the least shift, the
    // one reaching furthest down, reads it: its lines go out a few with
    // every block of the rows drawn meanwhile, not all at once.
    const int ax = r->x0 & ~63, lines = (r->x_end - ax + 63) >> 6;
    const int blocks = ((r->x_end - 1) >> 4) - (r->x0 >> 4) + 1;
    int fetched = e0 - k->sh.dyMin;
    for (int e = e0; e < e1;) {
        const uint8_t* next[12];
        int count = 0;
        for (; fetched < e + 8 - k->sh.dyMin && count < 12; fetched++)
            if (fetched >= 0 && fetched < H) next[count++] = sl + fetched * w;
        WavesAhead fetch = {next, count, w * src->height, ax, lines, 0, 0, 0};
        const int per = (2 * lines * count + blocks - 1) / blocks;
        int n = 1;
        if (e >= bulk0 && e < bulk1) {
            const int left = (bulk1 < e1 ? bulk1 : e1) - e;
            n = left >= 4 ? 4 : left >= 2 ? 2 : 1;
            if (n == 4)
                wavesMaskRows<4>(level, k, wk, src, r, e, false, &fetch, per);
            else if (n == 2)
                wavesMaskRows<2>(level, k, wk, src, r, e, false, &fetch, per);
            else
                wavesMaskRows<1>(level, k, wk, src, r, e, false, &fetch, per);
        } else {
            // The source row of every shift, or black.
            const int shifts = k->sh.dyMax - k->sh.dyMin + 1;
            for (int j = 0; j < shifts; j++) {
                const int i = e - (k->sh.dyMin + j);
                const bool in = i >= 0 && i < H;
                wk->rows[j] = in ? sl + i * w : wk->black;
                wk->rows[shifts + j] = in ? sc + i * w : wk->black + w;
            }
            wavesMaskRows<1>(level, k, wk, src, r, e, true, &fetch, per);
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
        for (int j = 0; j < n; j++)
            wavesMaskWriteRow(level, dst, r, wk->line[j], e + j, k->sh.dx[e + j]);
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

WAVES_AVX2_INLINE __m256i wavesBlend2(__m256i a, __m256i b, __m256i wA, __m256i wB, __m256i lo,
                                      __m256i hi) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i l =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(a, z), wA),
                                           _mm256_mullo_epi16(_mm256_unpacklo_epi8(b, z), wB)),
                          8);
    const __m256i h =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(a, z), wA),
                                           _mm256_mullo_epi16(_mm256_unpackhi_epi8(b, z), wB)),
                          8);
    return _mm256_min_epu8(_mm256_max_epu8(_mm256_packus_epi16(l, h), lo), hi);
}

// Blocks bx0..bx1 - 1 of one row, 16 bytes at a time: luma blended once,
// chroma twice (both pixels of every pair lie in the area).
static void wavesCrossFadeBlocksSse2(const uint8_t* tl, uint8_t* ol, const uint8_t* tc, uint8_t* oc,
                                     int wA, int wB, int bx0, int bx1) {
    const __m128i vA = _mm_set1_epi16((short)wA), vB = _mm_set1_epi16((short)wB);
    const __m128i lo = _mm_set1_epi8(16), hiY = _mm_set1_epi8((char)235),
                  hiC = _mm_set1_epi8((char)240);
    for (int b = bx0; b < bx1; b++) {
        const __m128i a = wavesLoad(tl + 16 * b);
        _mm_storeu_si128((__m128i*)(ol + 16 * b),
                         wavesBlend(a, wavesLoad(ol + 16 * b), vA, vB, lo, hiY));
        const __m128i ac = wavesLoad(tc + 16 * b);
        const __m128i m1 = wavesBlend(ac, wavesLoad(oc + 16 * b), vA, vB, lo, hiC);
        _mm_storeu_si128((__m128i*)(oc + 16 * b), wavesBlend(ac, m1, vA, vB, lo, hiC));
    }
}

WAVES_AVX2 static void wavesCrossFadeBlocksAvx2(const uint8_t* tl, uint8_t* ol, const uint8_t* tc,
                                                uint8_t* oc, int wA, int wB, int bx0, int bx1) {
    const __m256i vA = _mm256_set1_epi16((short)wA), vB = _mm256_set1_epi16((short)wB);
    const __m256i lo = _mm256_set1_epi8(16), hiY = _mm256_set1_epi8((char)235),
                  hiC = _mm256_set1_epi8((char)240);
    int b = bx0;
    for (; b + 1 < bx1; b += 2) {
        const __m256i a = _mm256_loadu_si256((const __m256i*)(tl + 16 * b));
        const __m256i o = _mm256_loadu_si256((const __m256i*)(ol + 16 * b));
        _mm256_storeu_si256((__m256i*)(ol + 16 * b), wavesBlend2(a, o, vA, vB, lo, hiY));
        const __m256i ac = _mm256_loadu_si256((const __m256i*)(tc + 16 * b));
        const __m256i oc1 = _mm256_loadu_si256((const __m256i*)(oc + 16 * b));
        const __m256i m1 = wavesBlend2(ac, oc1, vA, vB, lo, hiC);
        _mm256_storeu_si256((__m256i*)(oc + 16 * b), wavesBlend2(ac, m1, vA, vB, lo, hiC));
    }
    if (b < bx1) wavesCrossFadeBlocksSse2(tl, ol, tc, oc, wA, wB, b, bx1);
}

// The cross-fade of rows y0..y1 - 1 (picture rows): luma pixel by pixel; a
// pair with both pixels in the area is blended twice, the second time with
// the first result as B. Whole blocks of 16 columns go by vectors; the
// clamps are the tables' ranges, 16..235 and 16..240.
static void wavesCrossFadeRows(int level, const Yuv8Frame* tmp, const Yuv8Frame* out,
                               const Yuv8Region* r, int wA, int wB, int y0, int y1) {
    const int w = out->width, X0 = r->x0, Xe = r->x_end;
    const int pa = X0 >> 1, pb = (Xe - 1) >> 1;
    const int bx0 = (X0 + 15) >> 4, bx1 = Xe >> 4;  // whole blocks bx0..bx1 - 1
    for (int y = y0; y < y1; y++) {
        const uint8_t* tl = tmp->data + y * w;
        uint8_t* ol = out->data + y * w;
        const uint8_t* tc = tmp->data + w * tmp->height + y * w;
        uint8_t* oc = out->data + w * out->height + y * w;
        if (level)
            wavesCrossFadeBlocksAvx2(tl, ol, tc, oc, wA, wB, bx0, bx1);
        else
            wavesCrossFadeBlocksSse2(tl, ol, tc, oc, wA, wB, bx0, bx1);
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
           in1->height == h && r->w > 0 && r->h > 0 && r->x0 >= 0 && r->y0 >= 0 && r->x_end <= w &&
           r->y_end <= h && out->data != in0->data && out->data != in1->data;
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

// The transposing form costs the same for any shifts; the mask form one
// record per distinct shift in 32 columns, so it is the cheaper one up to
// about WAVES_MASK_RECORDS of them. The transposing form also needs its
// rings to fit the second-level cache with room for the rows around them;
// wider pictures always take the mask form.
enum { WAVES_RING_CACHE = 256 * 1024, WAVES_MASK_RECORDS = 6 };

static int wavesRingForm(const Yuv8Frame* in0, const Yuv8Frame* in1, Yuv8Frame* out,
                         const Yuv8Region* region, int level, int passes, const WavesShifts* sh,
                         int spread, const Yuv8Frame* src, int wB);

static int wavesMaskForm(const Yuv8Frame* in0, const Yuv8Frame* in1, Yuv8Frame* out,
                         const Yuv8Region* region, int level, int passes, const WavesShifts* sh,
                         const Yuv8Frame* src, int wB);

int wavesEffect(int start, int end, int position, const Yuv8Frame* in0, const Yuv8Frame* in1,
                Yuv8Frame* out, const Yuv8Region* region, Yuv8Level level, int form) {
    if (level == YUV8_PLAIN || !wavesRowsFit(in0, in1, out, region))
        return wavesEffectPlain(start, end, position, in0, in1, out, region);
    const int W = region->w, H = region->h;
    const int blocks = ((region->x_end - 1) >> 4) - (region->x0 >> 4) + 1;
    const float t = wavesProgress(start, end, position);
    const double td = (double)t;
    const int passes = td >= 0.4 && td < 0.6 ? 2 : 1;
    // The shifts and fixes of each pass; without them (and the tables of
    // the form) the per-pixel form draws the same picture.
    const size_t ints = (size_t)(W + H) + 4 * (size_t)(W / 2 + 1);
    int* shifts = (int*)malloc(passes * ints * sizeof(int));
    if (!shifts) return wavesEffectPlain(start, end, position, in0, in1, out, region);
    WavesShifts sh[2];
    const int m = W <= 199 ? 3 : 1;
    for (int n = 0; n < passes; n++) {
        sh[n].dy = shifts + n * ints;
        sh[n].dx = sh[n].dy + W;
        sh[n].fix = sh[n].dx + H;
        const float s = n == 0 && (passes == 2 || td < 0.4) ? t : (float)(1.0 - td);
        wavesShifts(region, m, s, &sh[n]);
    }
    const int wB = wavesTrunc((double)(256.0f * (float)((td - 0.4) * 5.0)));
    const Yuv8Frame* src = passes == 2 || td < 0.4 ? in0 : in1;
    // Within the transition the strength stays below 0.6, the vertical
    // shifts within H * m * 0.6 / 25 either way: the rings are made that
    // long at least.
    const int spread = 2 * (int)((float)(H * m) * 0.6f / 25.0f) + 2;
    int range = spread;
    for (int n = 0; n < passes; n++)
        if (sh[n].dyMax - sh[n].dyMin > range) range = sh[n].dyMax - sh[n].dyMin;
    const size_t ring = 32 * (size_t)blocks * (size_t)(range + WAVES_BAND + 64);
    if (form == WAVES_FORM_CHEAPER) {
        // Records per 32 columns: one, and one more wherever the shift
        // changes from a column to the next.
        int changes = 0;
        for (int n = 0; n < passes; n++)
            for (int x = 1; x < W; x++) changes += sh[n].dy[x] != sh[n].dy[x - 1];
        const int groups = passes * ((blocks + 1) / 2);
        form = ring > WAVES_RING_CACHE || groups + changes <= WAVES_MASK_RECORDS * groups ? 1 : 0;
    }
    int result;
    if (form == WAVES_FORM_RING)
        result = wavesRingForm(in0, in1, out, region, level, passes, sh, spread, src, wB);
    else
        result = wavesMaskForm(in0, in1, out, region, level, passes, sh, src, wB);
    free(shifts);
    if (result < 0) return wavesEffectPlain(start, end, position, in0, in1, out, region);
    return result;
}

// The picture through the rings: each pass's ring-row shifts and columns,
// the black row, the edge masks and the band's chroma planes. Returns -1
// when they cannot be allocated.
static int wavesRingForm(const Yuv8Frame* in0, const Yuv8Frame* in1, Yuv8Frame* out,
                         const Yuv8Region* region, int level, int passes, const WavesShifts* sh,
                         int spread, const Yuv8Frame* src, int wB) {
    const int H = region->h, w = out->width;
    const int blocks = ((region->x_end - 1) >> 4) - (region->x0 >> 4) + 1;
    const size_t ints = 64 * (size_t)blocks;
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
    if (passes == 1) {
        for (int e = 0; e < H; e += WAVES_BAND)
            wavesRingDrawBand(level, &k[0], &wk, src, out, region, e,
                              e + WAVES_BAND < H ? e + WAVES_BAND : H);
    } else {
        Yuv8Frame tmp = *out;
        tmp.data = yuv8FrameAlloc(out->width, out->height);
        if (tmp.data) {
            // Both passes and the blend a band at a time, while the band is
            // still in the cache.
            for (int e = 0; e < H; e += WAVES_BAND) {
                const int e1 = e + WAVES_BAND < H ? e + WAVES_BAND : H;
                wavesRingDrawBand(level, &k[0], &wk, in0, &tmp, region, e, e1);
                wavesRingDrawBand(level, &k[1], &wk, in1, out, region, e, e1);
                wavesCrossFadeRows(level, &tmp, out, region, 256 - wB, wB, region->y0 + e,
                                   region->y0 + e1);
            }
            // The rings go back before the temporary picture: of the large
            // blocks freed last, the host keeps the pictures for the next
            // render.
            free(ring);
            ring = 0;
            free(tmp.data);
        } else {
            yuv8ClearRegion(out, region);
            result = 1;
        }
    }
    free(ring);
    free(block);
    return result;
}

// The picture through the masks: four row buffers, the black row, the
// table of source rows (two per shift), each pass's masks. Returns -1 when
// they cannot be allocated.
static int wavesMaskForm(const Yuv8Frame* in0, const Yuv8Frame* in1, Yuv8Frame* out,
                         const Yuv8Region* region, int level, int passes, const WavesShifts* sh,
                         const Yuv8Frame* src, int wB) {
    const int H = region->h, w = out->width;
    const int blocks = ((region->x_end - 1) >> 4) - (region->x0 >> 4) + 1;
    const int groups = wavesGroups(level, blocks);
    const size_t shared =
        4 * 2 * (size_t)w + 2 * (size_t)w + 2 * (size_t)(2 * H + 1) * sizeof(void*);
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
    wk.line[0] = (uint8_t*)(((uintptr_t)block + 15) & ~(uintptr_t)15);
    for (int j = 1; j < 4; j++) wk.line[j] = wk.line[j - 1] + 2 * w;
    wk.black = wk.line[3] + 2 * w;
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
    if (passes == 1) {
        wavesMaskDrawRows(level, &k[0], &wk, src, out, region, 0, H);
    } else {
        Yuv8Frame tmp = *out;
        tmp.data = yuv8FrameAlloc(out->width, out->height);
        if (tmp.data) {
            // Both passes and the blend a band of rows at a time, while the
            // band is still in the cache.
            for (int e = 0; e < H; e += 16) {
                const int e1 = e + 16 < H ? e + 16 : H;
                wavesMaskDrawRows(level, &k[0], &wk, in0, &tmp, region, e, e1);
                wavesMaskDrawRows(level, &k[1], &wk, in1, out, region, e, e1);
                wavesCrossFadeRows(level, &tmp, out, region, 256 - wB, wB, region->y0 + e,
                                   region->y0 + e1);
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
