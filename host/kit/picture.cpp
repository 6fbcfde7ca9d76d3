// Pictures: RGB and YUV8 conversion (BT.601 or BT.709, studio range), packing with
// padding, scaling, the built-in test pictures and a small bitmap font.
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>

#include <new>

#include "host/kit/picture.h"
#include "yuv8/yuv8.h"

namespace {

// Moves pictures between interleaved RGB, separate Y, Cb and Cr planes, and the packed YUV8
// layout, with Planar as the usual middle form. A conversion first sizes its output, then fills it
// pixel by pixel; the integer versions derive their factors from the same two tables as the double
// ones. The pixel storage of a HostPicture comes from pictureAlloc and pictureFree, which pick the
// kind of memory from the byte count alone. The drawing code paints into an RGB buffer, and
// builtinPicture turns its result into planes at the end.
const size_t kLargePage = 2u << 20;
// A 720 x 576 picture takes 2 x 414,720 = 829,440 bytes and stays with operator new; 1280 x 720
// takes 1,843,200 and is mapped.
const size_t kOwnMapping = 1u << 20;  // blocks from this size on are mapped

#if defined(__SANITIZE_ADDRESS__)
const bool kMapLarge = false;  // the sanitizer guards only its own blocks
#else
const bool kMapLarge = true;
#endif

// The mapped length of a block: whole 2 MB pages when that wastes at most
// an eighth, else whole 4 KB pages.
size_t mappedLength(size_t bytes) {
    // Rounds up to a multiple of 2 MB, a power of two. For 1920 x 1080, 4,147,200 bytes become
    // 4,194,304, wasting 47,104, so large pages are used. For 1280 x 720 the waste of 253,952
    // exceeds an eighth of 1,843,200, so the length is 450 small pages instead.
    size_t large = (bytes + kLargePage - 1) & ~(kLargePage - 1);
    if (large - bytes <= bytes / 8) return large;
    return (bytes + 4095) & ~(size_t)4095;
}

}  // namespace

// No header is kept in front of the block, so the caller must remember the byte count and hand the
// same one to pictureFree.
void* pictureAlloc(size_t bytes) {
    if (!kMapLarge || bytes < kOwnMapping) return ::operator new(bytes);
    const size_t length = mappedLength(bytes);
    // Keeps the sum for span from wrapping round to a small mapping.
    if (length > SIZE_MAX - kLargePage) throw std::bad_alloc();
    // Map 2 MB more, then give back what lies before the first 2 MB
    // boundary and after the block.
    const size_t span = length + kLargePage;
    void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    uint8_t* base = (uint8_t*)m;
    // Rounds the start up to a 2 MB boundary. As mmap returns page-aligned memory, this skips at
    // most 2 MB less one page, so the block still fits in the span. With base 1 MB past a
    // boundary, 1 MB is given back in front and 1 MB behind.
    uint8_t* p = (uint8_t*)(((uintptr_t)base + kLargePage - 1) & ~(uintptr_t)(kLargePage - 1));
    if (p > base) munmap(base, (size_t)(p - base));
    // What stays mapped is exactly length bytes from p, the range pictureFree unmaps later.
    if (base + span > p + length) munmap(p + length, (size_t)(base + span - (p + length)));
    // Only a hint: without it the block works the same in 4 KB pages.
    madvise(p, length, MADV_HUGEPAGE);
    return p;
}

// Must repeat the choice pictureAlloc made, so bytes has to be the count given there: another
// count could send mapped memory to operator delete or unmap the wrong length. Null is ignored.
void pictureFree(void* p, size_t bytes) {
    if (!p) return;
    if (!kMapLarge || bytes < kOwnMapping) {
        ::operator delete(p);
        return;
    }
    munmap(p, mappedLength(bytes));
}

// The ends are cut off before the cast, because converting an out-of-range double to a byte is
// undefined. In between, halves round up: 81.5 gives 82.
static uint8_t clampByte(double v) {
    if (v <= 0) return 0;
    if (v >= 255) return 255;
    return (uint8_t)(v + 0.5);
}

// Overwrites every sample, also when the size stays the same, so nothing of an earlier picture
// survives. The fill of 16, 128, 128 is studio-range black.
void planarResize(Planar* p, int width, int height) {
    size_t n = (size_t)width * (size_t)height;
    p->width = width;
    p->height = height;
    p->y.assign(n, 16);
    p->cb.assign(n, 128);
    p->cr.assign(n, 128);
}

// Studio-range coefficients: Y, Cb, Cr from R, G, B (times 255), and the
// inverse factors for Cr to R, Cb and Cr to G, and Cb to B.
struct MatrixCoefficients {
    // Each forward row belongs to one output. The Y row adds up to 219, so white lands on 16 + 219
    // = 235; the Cb and Cr rows add up to 0, so greys land on 128.
    double yr, yg, yb, cbr, cbg, cbb, crr, crg, crb;
    // gCb and gCr are stored as positive numbers and subtracted where green is computed.
    double rCr, gCb, gCr, bCb;
};
static const MatrixCoefficients matrix601 = {65.481,      128.553,     24.966, -37.797,
                                             -74.203,     112.0,       112.0,  -93.786,
                                             -18.214,     1.596026786, 0.391762290,
                                             0.812967647, 2.017232143};
static const MatrixCoefficients matrix709 = {46.5594,     156.6288,    15.8118, -25.6642,
                                             -86.3358,    112.0,       112.0,   -101.7303,
                                             -10.2697,    1.792741071, 0.213248614,
                                             0.532909329, 2.112401786};

// Any value other than MATRIX_709 selects the BT.601 table.
static const MatrixCoefficients& coefficients(ColorMatrix m) {
    return m == MATRIX_709 ? matrix709 : matrix601;
}

ColorMatrix matrixForHeight(int height) { return height > 576 ? MATRIX_709 : MATRIX_601; }

const char* matrixName(ColorMatrix m) { return m == MATRIX_709 ? "709" : "601"; }

// Reads three bytes per pixel with no gap between rows; rgb must hold 3 * width * height bytes.
void rgbToPlanarDouble(const uint8_t* rgb, int width, int height, Planar* out, ColorMatrix m) {
    const MatrixCoefficients& k = coefficients(m);
    planarResize(out, width, height);
    size_t n = (size_t)width * (size_t)height;
    for (size_t i = 0; i < n; i++) {
        double r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        out->y[i] = clampByte(16.0 + (k.yr * r + k.yg * g + k.yb * b) / 255.0);
        out->cb[i] = clampByte(128.0 + (k.cbr * r + k.cbg * g + k.cbb * b) / 255.0);
        out->cr[i] = clampByte(128.0 + (k.crr * r + k.crg * g + k.crb * b) / 255.0);
    }
}

void planarToRgbDouble(const Planar& p, std::vector<uint8_t>* rgb, ColorMatrix m) {
    const MatrixCoefficients& k = coefficients(m);
    size_t n = (size_t)p.width * (size_t)p.height;
    rgb->resize(3 * n);
    for (size_t i = 0; i < n; i++) {
        // The factor is 255 / 219, which stretches studio range to full range: Y 16 becomes 0 and
        // 235 becomes 255. Values outside that range are caught by the clamp.
        double y = 1.164383562 * (p.y[i] - 16.0);
        double cb = p.cb[i] - 128.0, cr = p.cr[i] - 128.0;
        (*rgb)[3 * i] = clampByte(y + k.rCr * cr);
        (*rgb)[3 * i + 1] = clampByte(y - k.gCb * cb - k.gCr * cr);
        (*rgb)[3 * i + 2] = clampByte(y + k.bCb * cb);
    }
}

// The same conversions in 32-bit integers: the coefficients scaled by 2^20
// and rounded, results rounded half up and clamped as above. They stay
// within one level of the double forms (most results are the same).
enum { FIX_BITS = 20 };
struct FixedCoefficients {
    // The forward factors already include the division by 255, so the pixel loop needs none.
    int32_t yr, yg, yb, cbr, cbg, cbb, crr, crg, crb;
    // Here y is the 255 / 219 luma gain of the way back to RGB, not a forward factor.
    int32_t y, rCr, gCb, gCr, bCb;
};

// Rounds to nearest, also for negative factors, where a plain cast would cut towards zero. The
// largest factor, about 2.11, becomes some 2.2 million and fits easily.
static int32_t fix(double v) { return (int32_t)lround(v * (1 << FIX_BITS)); }

static FixedCoefficients fixedFrom(const MatrixCoefficients& k) {
    return {fix(k.yr / 255),  fix(k.yg / 255),  fix(k.yb / 255),  fix(k.cbr / 255),
            fix(k.cbg / 255), fix(k.cbb / 255), fix(k.crr / 255), fix(k.crg / 255),
            fix(k.crb / 255), fix(1.164383562), fix(k.rCr),       fix(k.gCb),
            fix(k.gCr),       fix(k.bCb)};
}

// Both tables are built on the first call and shared afterwards. Initialisation of local statics
// is thread-safe in C++, so threads may make that first call together.
static const FixedCoefficients& fixedCoefficients(ColorMatrix m) {
    static const FixedCoefficients f601 = fixedFrom(matrix601), f709 = fixedFrom(matrix709);
    return m == MATRIX_709 ? f709 : f601;
}

// v / 2^20 rounded half up, clamped to a byte.
static inline uint8_t fixByte(int32_t v) {
    // Adding half a level before the shift makes it round to nearest. The shift rounds negative
    // sums down, so -1.2 becomes -0.7, then -1, and the clamp turns it into 0.
    v = (v + (1 << (FIX_BITS - 1))) >> FIX_BITS;
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

void rgbToPlanar(const uint8_t* rgb, int width, int height, Planar* out, ColorMatrix m) {
    const FixedCoefficients& k = fixedCoefficients(m);
    planarResize(out, width, height);
    size_t n = (size_t)width * (size_t)height;
    // The offsets are scaled like the factors and join the sum, so each sample is rounded just
    // once.
    const int32_t y0 = 16 << FIX_BITS, c0 = 128 << FIX_BITS;
    for (size_t i = 0; i < n; i++) {
        int32_t r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        // Pure red in BT.601 gives Y = 16 + 65.481, stored as 81, Cb = 128 - 37.797, stored as 90,
        // and Cr = 128 + 112 = 240.
        out->y[i] = fixByte(y0 + k.yr * r + k.yg * g + k.yb * b);
        out->cb[i] = fixByte(c0 + k.cbr * r + k.cbg * g + k.cbb * b);
        out->cr[i] = fixByte(c0 + k.crr * r + k.crg * g + k.crb * b);
    }
}

static inline void yuvToRgbFixed(const FixedCoefficients& k, int y, int cb, int cr,
                                 uint8_t* rgb) {
    // The sums stay within about 550 levels either way for any byte input, while 32 bits with 20
    // fraction bits hold about 2047, so nothing overflows before fixByte clamps.
    int32_t l = k.y * (y - 16);
    cb -= 128;
    cr -= 128;
    rgb[0] = fixByte(l + k.rCr * cr);
    rgb[1] = fixByte(l - k.gCb * cb - k.gCr * cr);
    rgb[2] = fixByte(l + k.bCb * cb);
}

void planarToRgb(const Planar& p, std::vector<uint8_t>* rgb, ColorMatrix m) {
    const FixedCoefficients& k = fixedCoefficients(m);
    size_t n = (size_t)p.width * (size_t)p.height;
    rgb->resize(3 * n);
    for (size_t i = 0; i < n; i++) yuvToRgbFixed(k, p.y[i], p.cb[i], p.cr[i], &(*rgb)[3 * i]);
}

// Gives the same bytes as going through Planar, since both ways end in yuvToRgbFixed, but needs no
// planes in between.
void pictureToRgb(const HostPicture& pic, std::vector<uint8_t>* rgb, ColorMatrix m) {
    const FixedCoefficients& k = fixedCoefficients(m);
    const HostImage& im = pic.image;
    // Size of the luma plane, padding included. The chroma plane follows it directly and has the
    // same row length.
    const size_t plane = (size_t)im.width * im.height;
    rgb->resize((size_t)3 * im.w * im.h);
    uint8_t* d = rgb->data();
    for (int y = 0; y < im.h; y++) {
        const uint8_t* row = pic.pixels.data() + (size_t)(im.y + y) * im.width;
        for (int x = 0; x < im.w; x++, d += 3) {
            // The column within the padded picture, not the active area: the chroma position
            // depends on it when im.x is not 0.
            int c = im.x + x;
            const uint8_t* ch = row + plane + yuv8CbOffset(c);
            // The Cr sample of a pixel lies 8 bytes after its Cb.
            yuvToRgbFixed(k, row[c], ch[0], ch[8], d);
        }
    }
}

// Replaces both the pixels and the record of out; the active area starts at the top left corner.
void planarToPicture(const Planar& p, HostPicture* out) {
    // Rounds the width up to a multiple of 16: 720 stays 720, 721 becomes 736. The height is not
    // padded.
    int w = (p.width + 15) & ~15;
    int h = p.height;
    size_t plane = (size_t)w * (size_t)h;
    // One plane of luma and one of chroma, where Cb and Cr share the second. The fills below make
    // everything black first, so the columns the loops don't reach are valid padding.
    out->pixels.assign(2 * plane, 0);
    memset(out->pixels.data(), 16, plane);
    memset(out->pixels.data() + plane, 128, plane);
    uint8_t* d = out->pixels.data();
    for (int y = 0; y < h; y++) {
        const size_t src = (size_t)y * p.width;
        for (int x = 0; x < p.width; x++) d[(size_t)y * w + x] = p.y[src + x];
        // Pairs start at even columns, and both pixels of a pair share one Cb and one Cr.
        for (int x = 0; x < p.width; x += 2) {
            // Average the pair; a last odd pixel keeps its own chroma.
            int cb = p.cb[src + x], cr = p.cr[src + x];
            if (x + 1 < p.width) {
                // The added 1 rounds halves up: 100 and 101 give 101.
                cb = (cb + p.cb[src + x + 1] + 1) >> 1;
                cr = (cr + p.cr[src + x + 1] + 1) >> 1;
            }
            size_t c = plane + (size_t)y * w + yuv8CbOffset(x);
            d[c] = (uint8_t)cb;
            d[c + 8] = (uint8_t)cr;
        }
    }
    // The record points into the vector's own buffer, so whoever copies, swaps or resizes pixels
    // must set this pointer again.
    out->image.data = d;
    // The sizes fit 16 bits as long as the sides keep to FX_MAX_SIDE, 8192, which is itself a
    // multiple of 16.
    out->image.width = (int16_t)w;
    out->image.height = (int16_t)h;
    out->image.x = 0;
    out->image.y = 0;
    out->image.w = (int16_t)p.width;
    out->image.h = (int16_t)p.height;
}

void pictureToPlanar(const HostPicture& pic, Planar* out) {
    const HostImage& im = pic.image;
    int w = im.width, h = im.height;
    // The planes get the size of the active area, so padding is left behind.
    planarResize(out, im.w, im.h);
    size_t plane = (size_t)w * (size_t)h;
    const uint8_t* s = pic.pixels.data();
    for (int y = 0; y < im.h; y++) {
        int r = im.y + y;
        for (int x = 0; x < im.w; x++) {
            int c = im.x + x;
            size_t i = (size_t)r * w + c;
            // Neighbours of a pair read the same chroma bytes, so a trip through YUV8 and back
            // keeps Y exactly but averages colour across each pair.
            size_t cb = plane + (size_t)r * w + yuv8CbOffset(c);
            size_t o = (size_t)y * im.w + x;
            out->y[o] = s[i];
            out->cb[o] = s[cb];
            out->cr[o] = s[cb + 8];
        }
    }
}

void pictureCopy(const HostPicture& src, HostPicture* dst) {
    dst->pixels = src.pixels;
    dst->image = src.image;
    // The copied record still points at the pixels of src; left so, dst would show that picture's
    // changes and dangle once it is freed.
    dst->image.data = dst->pixels.data();
}

static void scalePlane(const std::vector<uint8_t>& s, int sw, int sh, std::vector<uint8_t>* d,
                       int dw, int dh) {
    for (int y = 0; y < dh; y++) {
        // Maps pixel centres, not corners, so the picture does not shift. Going from 2 rows to 4,
        // the outputs fall at -0.25, 0.25, 0.75 and 1.25; the first is moved to 0.
        double fy = (y + 0.5) * sh / dh - 0.5;
        if (fy < 0) fy = 0;
        int y0 = (int)fy;
        if (y0 > sh - 1) y0 = sh - 1;
        // On the last row both neighbours are the same row, so the edge repeats whatever ty is.
        int y1 = y0 + 1 < sh ? y0 + 1 : sh - 1;
        double ty = fy - y0;
        for (int x = 0; x < dw; x++) {
            double fx = (x + 0.5) * sw / dw - 0.5;
            if (fx < 0) fx = 0;
            int x0 = (int)fx;
            if (x0 > sw - 1) x0 = sw - 1;
            int x1 = x0 + 1 < sw ? x0 + 1 : sw - 1;
            double tx = fx - x0;
            // Blends along x in the upper and the lower row, then between the two. Only these four
            // samples count, also when scaling down.
            double top = s[(size_t)y0 * sw + x0] * (1 - tx) + s[(size_t)y0 * sw + x1] * tx;
            double bot = s[(size_t)y1 * sw + x0] * (1 - tx) + s[(size_t)y1 * sw + x1] * tx;
            (*d)[(size_t)y * dw + x] = clampByte(top * (1 - ty) + bot * ty);
        }
    }
}

// out must not be src: resizing fills its planes with black before the source is read. The source
// needs at least one pixel.
void planarScale(const Planar& src, int width, int height, Planar* out) {
    planarResize(out, width, height);
    scalePlane(src.y, src.width, src.height, &out->y, width, height);
    scalePlane(src.cb, src.width, src.height, &out->cb, width, height);
    scalePlane(src.cr, src.width, src.height, &out->cr, width, height);
}

// 5 x 7 glyphs, one byte per row, bit 4 the leftmost column.
struct Glyph {
    char c;
    // For example 14 is 01110, the three middle columns, and 17 is 10001, the two outer ones.
    uint8_t rows[7];
};
static const Glyph font[] = {
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},
    {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {31, 2, 4, 2, 1, 17, 14}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},
    {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}},
    {'C', {14, 17, 16, 16, 16, 17, 14}}, {'D', {28, 18, 17, 17, 17, 18, 28}},
    {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}},
    {'I', {14, 4, 4, 4, 4, 4, 14}},      {'J', {7, 2, 2, 2, 2, 18, 12}},
    {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}},
    {'O', {14, 17, 17, 17, 17, 17, 14}}, {'P', {30, 17, 17, 30, 16, 16, 16}},
    {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},
    {'U', {17, 17, 17, 17, 17, 17, 14}}, {'V', {17, 17, 17, 17, 17, 10, 4}},
    {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 17, 10, 4, 4, 4}},    {'Z', {31, 1, 2, 4, 8, 16, 31}},
    {'/', {1, 1, 2, 4, 8, 16, 16}},      {'-', {0, 0, 0, 31, 0, 0, 0}},
    {'=', {0, 0, 31, 0, 31, 0, 0}},      {'.', {0, 0, 0, 0, 0, 12, 12}},
    {':', {0, 12, 12, 0, 12, 12, 0}},    {',', {0, 0, 0, 0, 12, 4, 8}},    {'(', {2, 4, 8, 8, 8, 4, 2}},
    {')', {8, 4, 2, 2, 2, 4, 8}},        {' ', {0, 0, 0, 0, 0, 0, 0}},
};

// Lower-case letters use the capitals' glyphs. A character outside the table gives null, which the
// caller has to handle.
static const Glyph* findGlyph(char c) {
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    for (const Glyph& g : font)
        if (g.c == c) return &g;
    return nullptr;
}

int textWidth(const char* text, int scale) {
    int n = (int)strlen(text);
    // Each character takes 6 columns, 5 of glyph and 1 of gap, and the last gap is dropped: two
    // characters at scale 2 are (12 - 1) * 2 = 22 pixels wide.
    return n > 0 ? (n * 6 - 1) * scale : 0;
}

// Clips pixel by pixel, so text may start or end outside the buffer. Only set glyph bits are
// written; the background shows through elsewhere.
void drawText(uint8_t* rgb, int width, int height, int x, int y, int scale, const char* text,
              const uint8_t* color) {
    for (; *text; text++, x += 6 * scale) {
        const Glyph* g = findGlyph(*text);
        // The loop still advances x, so an unknown character leaves an empty cell and the width
        // agrees with textWidth.
        if (!g) continue;
        for (int r = 0; r < 7 * scale; r++) {
            int py = y + r;
            if (py < 0 || py >= height) continue;
            // Dividing by scale repeats each glyph row and column scale times.
            uint8_t bits = g->rows[r / scale];
            for (int c = 0; c < 5 * scale; c++) {
                int px = x + c;
                // 16 is bit 4, the leftmost column; shifting it right by the column number picks
                // the bit to test.
                if (px < 0 || px >= width || !(bits & (16 >> (c / scale)))) continue;
                memcpy(rgb + 3 * ((size_t)py * width + px), color, 3);
            }
        }
    }
}

// Drawing helpers for the built-in pictures.
static void put(std::vector<uint8_t>& img, int w, int x, int y, int r, int g, int b) {
    // Unlike drawText this does no clipping, so callers must keep x and y inside the picture.
    uint8_t* p = &img[3 * ((size_t)y * w + x)];
    p[0] = (uint8_t)r;
    p[1] = (uint8_t)g;
    p[2] = (uint8_t)b;
}

static void hue(double t, int* r, int* g, int* b) {
    // One turn of the colour circle per unit of t, in six sections where one channel ramps and the
    // others stand still. For t = 0.25, h is 1.5, so k is 1, f is 0.5 and the colour is 127, 255,
    // 0.
    double h = fmod(t, 1.0) * 6.0;
    int k = (int)h;
    double f = h - k;
    int up = (int)(255 * f), down = (int)(255 * (1 - f));
    switch (k) {
    case 0: *r = 255, *g = up, *b = 0; break;
    case 1: *r = down, *g = 255, *b = 0; break;
    case 2: *r = 0, *g = 255, *b = up; break;
    case 3: *r = 0, *g = down, *b = 255; break;
    case 4: *r = up, *g = 0, *b = 255; break;
    default: *r = 255, *g = 0, *b = down; break;
    }
}

static void bigLetter(std::vector<uint8_t>& img, int w, int h, int x, int y, const char* s,
                      const uint8_t* color) {
    static const uint8_t shadow[3] = {0, 0, 0};
    // The shadow goes first so that the letter covers it. At scale 16 a glyph is 80 x 112 pixels.
    drawText(img.data(), w, h, x + 6, y + 6, 16, s, shadow);
    drawText(img.data(), w, h, x, y, 16, s, color);
}

// Any value of which other than 0 draws the second picture. Shapes are painted back to front, so
// moving a block changes what covers what.
void builtinPicture(int which, Planar* out) {
    const int w = 720, h = 576;
    std::vector<uint8_t> img((size_t)3 * w * h);
    if (which == 0) {
        // Warm diagonal gradient, colour bars, a disc, a frequency sweep,
        // a grey wedge and a large "A".
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Runs from 0 at the top left to 254 at the bottom right, which keeps the channels
                // below within a byte.
                int t = (x + y) * 255 / (w + h);
                put(img, w, x, y, 160 + t * 95 / 255, 20 + t * 180 / 255, 30);
            }
        static const int bars[8][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191},
                                       {0, 191, 0},     {191, 0, 191}, {191, 0, 0},
                                       {0, 0, 191},     {16, 16, 16}};
        for (int y = 0; y < 96; y++)
            for (int x = 0; x < w; x++) {
                // Eight bars of 90 pixels fill the 720 exactly, so the index stops at 7; another
                // picture width would need other numbers here.
                const int* c = bars[x / 90];
                put(img, w, x, y, c[0], c[1], c[2]);
            }
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int dx = x - 190, dy = y - 320;
                int d2 = dx * dx + dy * dy;
                // Compares squared distances, so no root is needed: a white ring from radius 120
                // to 130, with a blue disc inside that brightens to the right.
                if (d2 <= 130 * 130 && d2 >= 120 * 120) put(img, w, x, y, 255, 255, 255);
                else if (d2 < 120 * 120) put(img, w, x, y, 20, 40, 200 + dx * 50 / 120);
            }
        // Stripes that get finer to the right: widths 8 down to 1.
        for (int y = 130; y < 300; y++)
            for (int x = 380; x < 700; x++) {
                // The 320 columns form eight bands of 40, so the width goes from 8 to 1 and never
                // reaches 0, by which the next line would divide.
                int width = 8 - (x - 380) / 40;
                int v = (((x - 380) % 40) / width) & 1 ? 250 : 10;
                put(img, w, x, y, v, v, v);
            }
        for (int y = 300; y < 340; y++)
            for (int x = 380; x < 700; x++) {
                // A checkerboard of 2 x 2 pixel squares.
                int v = ((x / 2) + (y / 2)) & 1 ? 235 : 20;
                put(img, w, x, y, v, v, v);
            }
        for (int y = 520; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Sixteen steps of 45 pixels, from 0 to 15 * 17 = 255.
                int v = (x / 45) * 17;
                put(img, w, x, y, v, v, v);
            }
        static const uint8_t white[3] = {255, 255, 255};
        bigLetter(img, w, h, 470, 370, "A", white);
    } else {
        // Cool vertical gradient, a checkerboard, rings, a magenta square,
        // a hue ramp and a large "B".
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int t = y * 255 / h;
                put(img, w, x, y, 20 + t * 60 / 255, 150 - t * 120 / 255, 140 + t * 80 / 255);
            }
        for (int y = 90; y < 450; y++)
            for (int x = 30; x < 246; x++) {
                // Six by ten squares of 36 pixels; the top left one is dark.
                bool light = ((x - 30) / 36 + (y - 90) / 36) & 1;
                put(img, w, x, y, light ? 200 : 20, light ? 240 : 90, light ? 120 : 30);
            }
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                double dx = x - 520, dy = y - 250;
                double d2 = dx * dx + dy * dy;
                if (d2 > 150.0 * 150.0) continue;
                // The phase grows with the squared distance, so the rings get narrower outwards,
                // from a white centre to about nine cycles at radius 150.
                int v = (int)(127.5 + 127.5 * cos(d2 * 0.0025));
                put(img, w, x, y, v, v, v);
            }
        for (int y = 40; y < 160; y++)
            for (int x = 290; x < 410; x++) put(img, w, x, y, 230, 20, 200);
        for (int y = 380; y < 500; y++) {
            // Widens by one pixel on each side every two rows, which gives a triangle with its tip
            // at the top.
            int half = (y - 380) / 2;
            for (int x = 560 - half; x <= 560 + half; x++) put(img, w, x, y, 250, 220, 0);
        }
        for (int y = 516; y < h; y++)
            for (int x = 0; x < w; x++) {
                int r, g, b;
                // x / w stays below 1, so the ramp makes one full turn, starting at red.
                hue((double)x / w, &r, &g, &b);
                put(img, w, x, y, r, g, b);
            }
        static const uint8_t yellow[3] = {255, 230, 40};
        bigLetter(img, w, h, 290, 250, "B", yellow);
    }
    // Uses the default BT.601, the matrix matrixForHeight gives for 576 lines.
    rgbToPlanar(img.data(), w, h, out);
}
