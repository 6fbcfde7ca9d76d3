// The pieces both row forms of Waves draw with: the shift tables, the
// shifts of a pass, the pair writes and the cross-fade of rows.
#include <math.h>

#include "effects/waves_rows.h"
#include "effects/waves_vec.h"

// A shift is trunc(a * sin(v)); where a * sin(v) lies more
// than a margin from every integer, any sine within the margin gives the
// same shift, so a polynomial sine decides it and only the rare shift near
// an integer step calls sin itself.

// The sine and cosine polynomials of r, |r| <= pi/4, on every lane of a
// vector of doubles (two or four): one body for both widths, written with
// the compiler's vector operators, which form the same products and sums
// in the same order as the intrinsics would. Inlined into its caller, so
// the four-lane form is compiled for AVX2 inside wavesSin4 only.
template <class V>
static inline __attribute__((always_inline)) void wavesSinCos(const V& r, V* sinr, V* cosr) {
    const V z = r * r;
    V ps = z * 1.58969099521155010221e-10 + -2.50507602534068634195e-08;
    ps = ps * z + 2.75573137070700676789e-06;
    ps = ps * z + -1.98412698298579493134e-04;
    ps = ps * z + 8.33333333332248946124e-03;
    ps = ps * z + -1.66666666666666324348e-01;
    *sinr = r + r * z * ps;
    V pc = z * -1.13596475577881948265e-11 + 2.08757232129817482790e-09;
    pc = pc * z + -2.75573143513906633035e-07;
    pc = pc * z + 2.48015872894767294178e-05;
    pc = pc * z + -1.38888888888741095749e-03;
    pc = pc * z + 4.16666666666666019037e-02;
    *cosr = (1.0 - 0.5 * z) + z * z * pc;
}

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
    __m128d sinr, cosr;
    wavesSinCos(r, &sinr, &cosr);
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
    __m256d sinr, cosr;
    wavesSinCos(r, &sinr, &cosr);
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


void wavesShifts(const Yuv8Region* r, int m, float s, WavesShifts* k) {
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

void wavesPutPairs(int level, uint8_t* dc, const uint8_t* vcb, const uint8_t* vcr, int qa,
                          int qb, int c) {
    if (qa > qb) return;
    if (level)
        wavesPutPairsAvx2(dc, vcb, vcr, qa, qb, c);
    else
        wavesPutPairsSse2(dc, vcb, vcr, qa, qb, c);
}

// Pairs qa..qb one by one, from the buffer's same pairs.
static inline void wavesPutPairsByByte(uint8_t* dc, const uint8_t* vcb, const uint8_t* vcr, int qa,
                                       int qb, int c) {
    for (int q = qa; q <= qb; q++) {
        const int o = yuv8PairOffset(q);
        dc[o] = vcb[q + c];
        dc[o + 8] = vcr[q + c];
    }
}

// The moved run goes first, by whole blocks as far as the area's pairs
// reach, so that it needs no masks inside the area; the few pairs around
// it that its blocks took wrongly are then set one by one. Those blocks
// read up to 7 pairs beyond the run's buffer bytes, which the buffers
// allow for (the bytes before a row are the buffers' own).
void wavesPutShiftedPairs(int level, uint8_t* dc, const uint8_t* vcb, const uint8_t* vcr,
                          const Yuv8Region* r, int s) {
    const int W = r->w, X0 = r->x0, Xe = r->x_end;
    const int pa = X0 >> 1, pb = (Xe - 1) >> 1;
    if (s == 0 || s >= W || s <= -W) {
        wavesPutPairs(level, dc, vcb, vcr, pa, pb, 0);
        return;
    }
    int D0, D1;  // the moved run's destination columns
    int ua, ub;  // the pairs the run does not reach
    if (s > 0) {
        D0 = X0 + s;
        D1 = Xe - 1;
        ua = pa;
        ub = (D0 >> 1) - 1;
    } else {
        D0 = X0;
        D1 = Xe - 1 + s;
        ua = (D1 >> 1) + 1;
        ub = pb;
    }
    const int qa = (D0 + 1) >> 1, qb = ((D1 + 1) >> 1) - 1;
    if (qa <= qb) {
        const int lo = qa & ~7, hi = qb | 7;
        wavesPutPairs(level, dc, vcb, vcr, lo > pa ? lo : pa, hi < pb ? hi : pb,
                      s > 0 ? (-s) >> 1 : (1 - s) >> 1);
    }
    if (ub - ua < 8)
        wavesPutPairsByByte(dc, vcb, vcr, ua, ub, 0);
    else
        wavesPutPairs(level, dc, vcb, vcr, ua, ub, 0);
    if (D0 & 1) wavesPutPairsByByte(dc, vcb, vcr, D0 >> 1, D0 >> 1, ((D0 - s) >> 1) - (D0 >> 1));
    if (!(D1 & 1))
        wavesPutPairsByByte(dc, vcb, vcr, D1 >> 1, D1 >> 1, ((D1 - s) >> 1) - (D1 >> 1));
}

// The cross-fade of area rows e0..e1 - 1: luma pixel by pixel; a
// pair with both pixels in the area is blended twice, the second time with
// the first result as B. Whole blocks of 16 columns go by vectors; the
// clamps are the tables' ranges, 16..235 and 16..240.
void wavesCrossFadeRows(int level, const WavesRowsOut* tmp, const WavesRowsOut* out,
                        const Yuv8Region* r, int wA, int wB, int e0, int e1) {
    const int X0 = r->x0, Xe = r->x_end;
    const int pa = X0 >> 1, pb = (Xe - 1) >> 1;
    const int bx0 = (X0 + 15) >> 4, bx1 = Xe >> 4;  // whole blocks bx0..bx1 - 1
    for (int e = e0; e < e1; e++) {
        const uint8_t* tl = wavesLumaRow(tmp, e);
        uint8_t* ol = wavesLumaRow(out, e);
        const uint8_t* tc = wavesChromaRow(tmp, e);
        uint8_t* oc = wavesChromaRow(out, e);
        if (level)
            wavesCrossFadeBlocksAvx2(tl, ol, tc, oc, wA, wB, bx0, bx1);
        else
            wavesCrossFadeBlocks<Vec16>(tl, ol, tc, oc, wA, wB, bx0, bx1);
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
