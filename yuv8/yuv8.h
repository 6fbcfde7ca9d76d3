// The YUV8 image library: picture layout, frames and regions, and the
// functions every effect draws with. One source per module; a module with
// fast forms keeps its rule and dispatch in its own file and the fast forms
// beside it, with a private header for what they share (yuv8Area.cpp,
// yuv8Area_rows.cpp, yuv8Area_gather.cpp, yuv8Area_rows.h). The library
// includes nothing above itself.
//
// Layout of a w x h picture: w*h luma bytes, then a chroma plane as long as
// the luma plane in which every run of 16 luma indices owns 8 Cb bytes
// followed by 8 Cr bytes. Widths are expected to be multiples of 16.
#ifndef FX_YUV8_H
#define FX_YUV8_H

#include <stddef.h>
#include <stdint.h>

// How a module draws: by its plain per-pixel rule, the reference of every
// fast form, or by its fast forms with the vector kernels of SSE2 or of
// AVX2 as well. Inside the fast forms the level reads as 0 (SSE2) or 1.
enum Yuv8Level { YUV8_PLAIN = -1, YUV8_SSE2 = 0, YUV8_AVX2 = 1 };

// A non-owning view of a picture.
struct Yuv8Frame {
    uint8_t* data;
    int width;
    int height;
};

// The active area in absolute coordinates, with its ends and margins.
struct Yuv8Region {
    int x0, y0, w, h;
    int x_end, y_end;
    int margin_left, margin_right, margin_top, margin_bottom;
    int margin_h, margin_v;
};

// A rectangle relative to the region's top-left, corners inclusive; reversed
// corners mirror.
struct Yuv8Rect {
    int x0, y0, x1, y1;
};

// Records that hold a pointer are pinned in the 32-bit plug-in build only;
// a native build keeps the same fields with wider pointers.
#if defined(__i386__)
static_assert(sizeof(Yuv8Frame) == 12 && offsetof(Yuv8Frame, width) == 4 &&
              offsetof(Yuv8Frame, height) == 8, "frame layout");
#endif
static_assert(sizeof(Yuv8Region) == 48 && offsetof(Yuv8Region, x_end) == 16 &&
              offsetof(Yuv8Region, margin_left) == 24 && offsetof(Yuv8Region, margin_h) == 40,
              "region layout");
static_assert(sizeof(Yuv8Rect) == 16, "rect layout");

// Chroma offsets of a pixel, all giving the Cb byte; Cr lies 8 further.
// Offset form: from luma index i, counted from the chroma plane's start.
// Index form: from the luma index i. Row form: from column x and row y.
static inline int yuv8CbOffset(int i) { return (i & ~15) + ((i >> 1) & 7); }
static inline int yuv8CbIndex(int w, int h, int i) { return w * h + yuv8CbOffset(i); }
static inline int yuv8CbRow(int w, int h, int x, int y) {
    return w * h + y * w + yuv8CbOffset(x);
}

// Inline forms of the single-pixel operations, for fast paths inside a
// module. They move exactly the bytes the functions below move.
static inline void yuv8CopyPixelInline(const Yuv8Frame* src, int si, const Yuv8Frame* dst,
                                       int di) {
    int scb = yuv8CbIndex(src->width, src->height, si);
    int dcb = yuv8CbIndex(dst->width, dst->height, di);
    dst->data[di] = src->data[si];
    dst->data[dcb] = src->data[scb];
    dst->data[dcb + 8] = src->data[scb + 8];
}
static inline void yuv8GetPixelInline(const Yuv8Frame* f, int i, uint8_t* color) {
    int cb = yuv8CbIndex(f->width, f->height, i);
    color[0] = f->data[i];
    color[1] = f->data[cb];
    color[2] = f->data[cb + 8];
}
static inline void yuv8PutPixelInline(const Yuv8Frame* f, int i, const uint8_t* color) {
    int cb = yuv8CbIndex(f->width, f->height, i);
    f->data[i] = color[0];
    f->data[cb] = color[1];
    f->data[cb + 8] = color[2];
}

// Chroma pairs of one row, for row fast paths on widths that are multiples
// of 16: pair p (columns 2p, 2p + 1) has its Cb byte at yuv8PairOffset(p)
// from the row's chroma start and its Cr byte 8 further.
static inline int yuv8PairOffset(int p) { return ((p >> 3) << 4) + (p & 7); }
// Pairs pa..pb (inclusive) from one row's chroma to the same pairs of
// another row; dst and src at the rows' chroma.
static inline void yuv8CopyPairs(uint8_t* dst, const uint8_t* src, int pa, int pb) {
    while (pa <= pb) {
        const int o = yuv8PairOffset(pa);
        if ((pa & 7) == 0 && pa + 7 <= pb) {
            // Whole blocks of 8 pairs are 16 contiguous bytes each.
            const int blocks = (pb - pa + 1) >> 3;
            __builtin_memcpy(dst + o, src + o, (size_t)blocks * 16);
            pa += blocks * 8;
            continue;
        }
        const int n = (pb - pa + 1 < 8 - (pa & 7)) ? pb - pa + 1 : 8 - (pa & 7);
        for (int k = 0; k < n; k++) {
            dst[o + k] = src[o + k];
            dst[o + 8 + k] = src[o + 8 + k];
        }
        pa += n;
    }
}
// yuv8Alloc
int yuv8FrameSize(int w, int h);
uint8_t* yuv8FrameAlloc(int w, int h);

// yuv8fastcopyline: single pixels (indices trusted) and horizontal runs
void yuv8PutPixel(const Yuv8Frame* frame, int i, const uint8_t* color);
void yuv8GetPixel(const Yuv8Frame* frame, int i, uint8_t* color);
void yuv8CopyPixel(const Yuv8Frame* src, int si, const Yuv8Frame* dst, int di);
void yuv8CopyLineForward(const Yuv8Frame* src, const Yuv8Frame* dst, int sx0, int sy, int sx1,
                         int dx, int dy);
void yuv8CopyLineBackward(const Yuv8Frame* src, const Yuv8Frame* dst, int sx0, int sy, int sx1,
                          int dx, int dy);
void yuv8CopyLineInRegion(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* region,
                          int sx0, int sy, int sx1, int dx, int dy);
// Per-pixel forms of the runs, kept beside the fast paths as their reference.
void yuv8CopyLineForwardPlain(const Yuv8Frame* src, const Yuv8Frame* dst, int sx0, int sy,
                            int sx1, int dx, int dy);
void yuv8CopyLineBackwardPlain(const Yuv8Frame* src, const Yuv8Frame* dst, int sx0, int sy,
                             int sx1, int dx, int dy);

// yuv8fastcopyfulllinedim: the whole area, one row, one column
void yuv8CopyRegion(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* region);
// The per-pixel rule the row copy above is checked against.
void yuv8CopyRegionPlain(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* region);
void yuv8CopyRegionColumn(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* region,
                          int sc, int dc);
void yuv8CopyRegionRow(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* region,
                       int sr, int dr);
void yuv8CopyRegionColumnPlain(const Yuv8Frame* src, const Yuv8Frame* dst,
                             const Yuv8Region* region, int sc, int dc);
void yuv8CopyRegionRowPlain(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* region,
                          int sr, int dr);

// yuv8copylinedim: a vertical run resampled to another length
void yuv8StretchColumn(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* region,
                       int sx, int sy0, int sy1, int dx, int dy0, int dy1);
void yuv8StretchColumnPlain(const Yuv8Frame* src, const Yuv8Frame* dst, const Yuv8Region* region,
                          int sx, int sy0, int sy1, int dx, int dy0, int dy1);

// yuv8filldim
void yuv8FillRegion(const Yuv8Frame* frame, const Yuv8Region* region, const uint8_t* color);
void yuv8ClearRegion(const Yuv8Frame* frame, const Yuv8Region* region);
void yuv8FillRegionPlain(const Yuv8Frame* frame, const Yuv8Region* region, const uint8_t* color);

// yuv8Area: nearest-sample scaling of one rectangle onto another
// Runs of more than YUV8_AREA_MAX_RUN columns are not drawn.
enum { YUV8_AREA_TABLE = 4096, YUV8_AREA_MAX_RUN = 4095 };
int yuv8AreaScale(const Yuv8Frame* src, const Yuv8Rect* srect, const Yuv8Frame* dst,
                  const Yuv8Rect* drect, const Yuv8Region* region, Yuv8Level level);
// yuv8AreaScale drawn by the per-pixel walk alone: the reference of its row form.
int yuv8AreaScalePlain(const Yuv8Frame* src, const Yuv8Rect* srect, const Yuv8Frame* dst,
                       const Yuv8Rect* drect, const Yuv8Region* region);
// yuv8Crop: studio-range clamps
extern const uint8_t yuv8CropY[256];
extern const uint8_t yuv8CropC[256];
void yuv8CropPutPixel(const Yuv8Frame* frame, int i, const uint8_t* color);

// yuv8colors
extern const uint8_t yuv8Black[3];
extern const uint8_t yuv8White[3];

// rgbyuvtab: rgbToYuv reads red, green, blue; yuvToRgb writes blue, green, red
void rgbToYuv(const uint8_t* rgb, uint8_t* yuv);
void yuvToRgb(const uint8_t* yuv, uint8_t* bgr);

// The vector level the fast paths may use (the processor has AVX2 and the
// system saves the ymm registers, or SSE2 only). Asked once per module:
// cpuid is slow under a hypervisor. Emulators that lack AVX say so through
// cpuid, so they get the SSE2 paths.
static inline Yuv8Level yuv8SimdLevel() {
    static int level = -1;
    if (level < 0) {
        unsigned a, b, c, d;
        int avx2 = 0;
        __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0u), "c"(0u));
        const unsigned top = a;
        if (top >= 7) {
            __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(1u), "c"(0u));
            const unsigned osxsaveAvx = (1u << 27) | (1u << 28);
            if ((c & osxsaveAvx) == osxsaveAvx) {
                unsigned lo, hi;
                __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0u));
                if ((lo & 6u) == 6u) {  // xmm and ymm state
                    __asm__ volatile("cpuid"
                                     : "=a"(a), "=b"(b), "=c"(c), "=d"(d)
                                     : "a"(7u), "c"(0u));
                    avx2 = (b >> 5) & 1u;
                }
            }
        }
        level = avx2;
    }
    return level ? YUV8_AVX2 : YUV8_SSE2;
}

#endif
