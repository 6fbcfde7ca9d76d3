// Waves: input 0 ripples, cross-fades into the rippling input 1, which then
// calms down. Each ripple is a shifted copy per column, then per row.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "effects/waves_rows.h"

extern const char wavesId[] = "$Id: waves.cpp,v 1.1 2001/01/22 10:57:29 fxteam Exp $";

static const double wavesPi = 3.141592653589793;

void wavesShiftRow(const Yuv8Frame* frame, const Yuv8Region* region, int y, int s) {
    const int w = region->w;
    if (s > 0)
        yuv8CopyLineInRegion(frame, frame, region, 0, y, w - 1 - s, s, y);
    else
        yuv8CopyLineInRegion(frame, frame, region, -s, y, w - 1, 0, y);
}

WavesShape wavesShape(const Yuv8Region* region, int m, float s) {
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
float wavesProgress(int start, int end, int position) {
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

// Every form reads each pixel of input 0 before it draws over it (see
// wavesEffect), so every phase may draw into input 0's own buffer.
int wavesDrawsInPlace(int start, int end, int position) { return 1; }

// The row form takes pictures of one size whose width is a multiple of 16,
// an area inside them, and an output apart from input 1 (it may be input
// 0's own buffer).
static bool wavesRowsFit(const Yuv8Frame* in0, const Yuv8Frame* in1, const Yuv8Frame* out,
                         const Yuv8Region* r) {
    const int w = out->width, h = out->height;
    return !(w & 15) && in0->width == w && in1->width == w && in0->height == h &&
           in1->height == h && r->w > 0 && r->h > 0 && r->x0 >= 0 && r->y0 >= 0 && r->x_end <= w &&
           r->y_end <= h && out->data != in1->data;
}

// The per-pixel form for an output that is input 0's own buffer: where it
// reads input 0 it draws into a picture of its own, whose area then goes
// into input 0 as the operator core writes a scratch picture back. Fails,
// with nothing drawn, when that picture cannot be had.
static int wavesPlainInPlace(int start, int end, int position, const Yuv8Frame* in0,
                             const Yuv8Frame* in1, Yuv8Frame* out, const Yuv8Region* region) {
    if ((double)wavesProgress(start, end, position) >= 0.6)
        return wavesEffectPlain(start, end, position, in0, in1, out, region);
    Yuv8Frame tmp = *out;
    tmp.data = yuv8FrameAlloc(out->width, out->height);
    if (!tmp.data) return 1;
    const int result = wavesEffectPlain(start, end, position, in0, in1, &tmp, region);
    if (result == 0) yuv8CopyRegion(&tmp, out, region);
    free(tmp.data);
    return result;
}

// The transposing form costs the same for any shifts; the mask form one
// record per distinct shift in 32 columns, so it is the cheaper one up to a
// few records on average. Where the two meet depends on the width and on
// the transposes' width: measured with the pictures in the caches, at about
// 2.8 records for 720 columns and 5.3 for 1920 with AVX2, 2.8 and 4.3 with
// the 64-byte transposes (the transposes cost more per pixel on wide
// rows), so the limit in eighths of a record is taken on the line through
// each pair.
static int wavesMaskLimit8(int w, int wide) { return wide ? 15 + w / 100 : 10 + w / 60; }

// Asked once: cpuid is slow under a hypervisor. AVX-512F and BW, and the
// opmask and zmm state saved by the system.
int wavesWide(void) {
    static int wide = -1;
    if (wide < 0) {
        wide = 0;
        unsigned a, b, c, d;
        if (yuv8SimdLevel() == YUV8_AVX2) {
            __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(1u), "c"(0u));
            if (c & (1u << 27)) {
                unsigned lo, hi;
                __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0u));
                __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(7u), "c"(0u));
                const unsigned f512 = (1u << 16) | (1u << 30);
                wide = (lo & 0xe6u) == 0xe6u && (b & f512) == f512;
            }
        }
    }
    return wide;
}

int wavesEffect(int start, int end, int position, const Yuv8Frame* in0, const Yuv8Frame* in1,
                Yuv8Frame* out, const Yuv8Region* region, Yuv8Level level, int form, int wide) {
    const float t = wavesProgress(start, end, position);
    const double td = (double)t;
    const bool inPlace = out->data == in0->data;
    int (*const plain)(int, int, int, const Yuv8Frame*, const Yuv8Frame*, Yuv8Frame*,
                       const Yuv8Region*) = inPlace ? wavesPlainInPlace : wavesEffectPlain;
    if (level == YUV8_PLAIN || !wavesRowsFit(in0, in1, out, region))
        return plain(start, end, position, in0, in1, out, region);
    const int W = region->w, H = region->h;
    const int blocks = ((region->x_end - 1) >> 4) - (region->x0 >> 4) + 1;
    const int passes = td >= 0.4 && td < 0.6 ? 2 : 1;
    // The shifts and fixes of each pass; without them (and the tables of
    // the form) the per-pixel form draws the same picture.
    const size_t ints = (size_t)(W + H) + 4 * (size_t)(W / 2 + 1);
    int* shifts = (int*)malloc(passes * ints * sizeof(int));
    if (!shifts) return plain(start, end, position, in0, in1, out, region);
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
    // The mask form draws the middle phase only into a picture apart from
    // input 0: its first pass would read rows that the blend has drawn over.
    if (passes == 2 && inPlace) form = WAVES_FORM_RING;
    if (form == WAVES_FORM_CHEAPER) {
        // Records per 32 columns: one, and one more wherever the shift
        // changes from a column to the next.
        int changes = 0;
        for (int n = 0; n < passes; n++)
            for (int x = 1; x < W; x++) changes += sh[n].dy[x] != sh[n].dy[x - 1];
        const int groups = passes * ((blocks + 1) / 2);
        const int limit8 = wavesMaskLimit8(W, wide && level == YUV8_AVX2);
        form = 8 * (groups + changes) <= limit8 * groups ? WAVES_FORM_MASK : WAVES_FORM_RING;
    }
    int result;
    if (form == WAVES_FORM_RING)
        result = wavesRingForm(in0, in1, out, region, wide && level == YUV8_AVX2 ? WAVES_WIDE : level,
                               passes, sh, spread, src, wB);
    else
        result = wavesMaskForm(in0, in1, out, region, level, passes, sh, spread, src, wB);
    free(shifts);
    if (result < 0) return plain(start, end, position, in0, in1, out, region);
    return result;
}
