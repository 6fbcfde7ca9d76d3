// Direct conversions between Y4M frames and YUV8 pictures. Each picture is
// written once, row by row: active luma is copied, active chroma goes from
// the frame's own resolution straight into the interleaved blocks, and only
// the padding to a multiple of 16 is filled. The results are the bytes the
// full-resolution Planar path gives (y4mFrameToPlanar, planarToPicture,
// pictureToPlanar). The row kernels have SSE2 and AVX2 forms beside the
// plain ones here; YUV8_PLAIN runs only the plain ones.
#include <string.h>

#include "host/kit/convert.h"
#include "host/kit/picture.h"
#include "host/kit/y4mframe.h"
#include "host/kit/convert_rows.h"

// Moves pictures between planar frames and the padded layout of a luma plane followed by a chroma
// plane of interleaved 16-byte blocks. Going in, the picture is shaped first, luma is copied or
// range-mapped, and each chroma row is interpolated or mapped into a stack buffer where needed and
// then packed. Coming out, the active area is copied and its chroma unpacked, then resampled for
// modes other than 4:2:2. The row wrappers run the widest kernel the level allows, and each later
// kernel resumes at the index the one before returned.
void packRowPlain(const uint8_t* cb, const uint8_t* cr, int i, int n, int pairs, uint8_t* d) {
    for (; i < pairs; i++) {
        // Pair i lies in block i / 8, which starts at byte 16 * (i / 8). For i = 10 that gives 2 *
        // 8 + 2 = 18 for Cb, and Cr 8 bytes on at 26.
        uint8_t* c = d + 2 * (i & ~7) + (i & 7);
        c[0] = i < n ? cb[i] : 128;
        c[8] = i < n ? cr[i] : 128;
    }
}

void packRow444Plain(const uint8_t* cb, const uint8_t* cr, int i, int w, int pairs,
                     uint8_t* d) {
    for (; i < pairs; i++) {
        uint8_t* c = d + 2 * (i & ~7) + (i & 7);
        int x = 2 * i;
        // With w = 5, pair 1 averages pixels 2 and 3, pair 2 has only pixel 4 and copies it, and
        // pair 3 is padding. The + 1 matches the rounding of the SIMD averages: 10 and 13 give 12.
        if (x + 1 < w) {
            c[0] = (uint8_t)((cb[x] + cb[x + 1] + 1) >> 1);
            c[8] = (uint8_t)((cr[x] + cr[x + 1] + 1) >> 1);
        } else {
            c[0] = x < w ? cb[x] : 128;
            c[8] = x < w ? cr[x] : 128;
        }
    }
}

void unpackRowPlain(const uint8_t* s, int i, int n, uint8_t* cb, uint8_t* cr) {
    for (; i < n; i++) {
        const uint8_t* c = s + 2 * (i & ~7) + (i & 7);
        cb[i] = c[0];
        cr[i] = c[8];
    }
}

// w0 = 4 returns a unchanged, and w0 = 2 reduces to (a + b + 1) / 2, which is why the fast forms
// may use a copy and a byte average there. With w0 = 3, samples 100 and 104 give 406 / 4 = 101.
void mixRowPlain(const uint8_t* a, const uint8_t* b, int i, int n, int w0, uint8_t* d) {
    for (; i < n; i++) d[i] = (uint8_t)((a[i] * w0 + b[i] * (4 - w0) + 2) / 4);
}

static void packRow(const uint8_t* cb, const uint8_t* cr, int n, int pairs, uint8_t* d,
                    Yuv8Level level) {
    int i = 0;
    if (level >= YUV8_AVX2) i = packRowAvx2(cb, cr, i, n, d);
    if (level >= YUV8_SSE2) i = packRowSse2(cb, cr, i, n, d);
    // The plain form runs at every level, since the fast kernels write no padding. With n = 50 at
    // the AVX2 level, AVX2 does 32 pairs, SSE2 16, and this call the last 2 and the padding.
    packRowPlain(cb, cr, i, n, pairs, d);
}

static void packRow444(const uint8_t* cb, const uint8_t* cr, int w, int pairs, uint8_t* d,
                       Yuv8Level level) {
    int i = 0;
    if (level >= YUV8_AVX2) i = packRow444Avx2(cb, cr, i, w, d);
    if (level >= YUV8_SSE2) i = packRow444Sse2(cb, cr, i, w, d);
    packRow444Plain(cb, cr, i, w, pairs, d);
}

static void unpackRow(const uint8_t* s, int n, uint8_t* cb, uint8_t* cr, Yuv8Level level) {
    int i = 0;
    if (level >= YUV8_AVX2) i = unpackRowAvx2(s, i, n, cb, cr);
    if (level >= YUV8_SSE2) i = unpackRowSse2(s, i, n, cb, cr);
    unpackRowPlain(s, i, n, cb, cr);
}

static void mixRow(const uint8_t* a, const uint8_t* b, int n, int w0, uint8_t* d, Yuv8Level level) {
    int i = 0;
    if (level >= YUV8_AVX2) i = mixRowAvx2(a, b, i, n, w0, d);
    if (level >= YUV8_SSE2) i = mixRowSse2(a, b, i, n, w0, d);
    mixRowPlain(a, b, i, n, w0, d);
}

// Full range into studio range, as tables.
struct RangeTables {
    uint8_t luma[256], chroma[256];
    RangeTables() {
        // Luma 0 becomes 16 and 255 becomes 235. Division truncates towards zero, so the chroma
        // rounding term takes the sign of d; that keeps 128 at 128 and rounds both sides alike,
        // with 0 going to 16 and 255 to 240.
        for (int v = 0; v < 256; v++) {
            luma[v] = (uint8_t)(16 + (v * 219 + 127) / 255);
            int d = (v - 128) * 224;
            chroma[v] = (uint8_t)(128 + (d + (d >= 0 ? 127 : -127)) / 255);
        }
    }
};
static const RangeTables rangeTables;

// s and d may be the same row, as some callers here pass them: each byte is read before it is
// overwritten.
static void mapRow(const uint8_t* s, int n, const uint8_t* table, uint8_t* d) {
    for (int i = 0; i < n; i++) d[i] = table[s[i]];
}

void pictureShape(HostPicture* pic, int width, int height) {
    // Rounds up to a multiple of 16: 1918 becomes 1920, and 1920 stays.
    int pw = (width + 15) & ~15;
    // Two bytes per padded pixel: pw * height of luma, then as much chroma, since a chroma row
    // holds pw / 2 pairs of two bytes. The data pointer is taken after this call because resize
    // may move the buffer.
    pic->pixels.resize(2 * (size_t)pw * height);
    pic->image.data = pic->pixels.data();
    pic->image.width = (int16_t)pw;
    pic->image.height = (int16_t)height;
    pic->image.x = 0;
    pic->image.y = 0;
    pic->image.w = (int16_t)width;
    pic->image.h = (int16_t)height;
}

// Both ends are inclusive. For 4:2:0, picture rows 16 to 31 (y0 = 16, y1 = 32) need chroma rows 7
// to 16, or to 15 when the plane ends there.
void chromaRowsFor(const Y4mFrame& f, int y0, int y1, int* first, int* last) {
    if (f.chroma.compare(0, 3, "420") != 0) {
        *first = y0;
        *last = y1 - 1;
        return;
    }
    // Each row reads chroma rows y / 2 and one beside it (clamped).
    *first = y0 / 2 > 0 ? y0 / 2 - 1 : 0;
    *last = (y1 - 1) / 2 + 1 < f.chromaHeight ? (y1 - 1) / 2 + 1 : f.chromaHeight - 1;
}

void chromaToPictureLevel(const Y4mFrame& f, const uint8_t* fcb, const uint8_t* fcr,
                          HostPicture* out, Yuv8Level level) {
    chromaRowsToPictureLevel(f, fcb, fcr, 0, 0, f.height, out, level);
}

// out must already be shaped for f, because the chroma plane is found from its padded width and
// the frame height. Only chroma rows y0 to y1 - 1 are written. The temporary rows limit the chroma
// width to FX_MAX_SIDE.
void chromaRowsToPictureLevel(const Y4mFrame& f, const uint8_t* fcb, const uint8_t* fcr,
                              int firstRow, int y0, int y1, HostPicture* out, Yuv8Level level) {
    const int w = f.width, h = f.height, pw = out->image.width;
    const int cw = f.chromaWidth, ch = f.chromaHeight;
    const int n = (w + 1) / 2, pairs = pw / 2;
    uint8_t* chroma = out->pixels.data() + (size_t)pw * h;
    const bool full = f.fullRange;
    const bool mono = f.chroma == "mono", is444 = f.chroma == "444";
    const bool is420 = f.chroma.compare(0, 3, "420") == 0;
    const bool centred = f.chroma != "420paldv";
    // Chroma rows after interpolation or range mapping.
    uint8_t tcb[FX_MAX_SIDE], tcr[FX_MAX_SIDE];
    for (int y = y0; y < y1; y++) {
        uint8_t* dc = chroma + (size_t)y * pw;
        if (mono) {
            memset(dc, 128, pw);
        } else if (is444) {
            const uint8_t* b = fcb + (size_t)(y - firstRow) * w;
            const uint8_t* r = fcr + (size_t)(y - firstRow) * w;
            // Mapped before the pairs are averaged. Both steps round, so the other order could
            // give different bytes.
            if (full) {
                mapRow(b, w, rangeTables.chroma, tcb);
                mapRow(r, w, rangeTables.chroma, tcr);
                b = tcb, r = tcr;
            }
            packRow444(b, r, w, pairs, dc, level);
        } else {
            const uint8_t* b;
            const uint8_t* r;
            if (is420) {
                // Sample j sits at luma row 2j + 0.5 (jpeg, mpeg2) or 2j
                // (paldv, co-sited with the top row).
                int k = y / 2, j0 = k, j1 = k, w0 = 4;
                // For y = 5, k is 2. Centred siting puts samples 2 and 3 at rows 4.5 and 6.5, so
                // row 5 takes three quarters of sample 2 and one quarter of sample 3. With paldv
                // they sit at rows 4 and 6 and weigh half each; even rows copy sample k.
                if (centred) j1 = (y & 1) ? k + 1 : k - 1, w0 = 3;
                else if (y & 1) j1 = k + 1, w0 = 2;
                // The clamps use frame row numbers, so they come before firstRow is subtracted. At
                // y = 0 the centred neighbour -1 becomes 0, and mixing a row with itself returns
                // it unchanged.
                if (j1 < 0) j1 = 0;
                if (j1 > ch - 1) j1 = ch - 1;
                if (j0 > ch - 1) j0 = ch - 1;
                j0 -= firstRow;
                j1 -= firstRow;
                mixRow(fcb + (size_t)j0 * cw, fcb + (size_t)j1 * cw, cw, w0, tcb, level);
                mixRow(fcr + (size_t)j0 * cw, fcr + (size_t)j1 * cw, cw, w0, tcr, level);
                b = tcb, r = tcr;
                // Here the mapping follows the vertical mix, unlike the 4:4:4 case, and works in
                // place on the mixed rows.
                if (full) {
                    mapRow(tcb, cw, rangeTables.chroma, tcb);
                    mapRow(tcr, cw, rangeTables.chroma, tcr);
                }
            } else {
                b = fcb + (size_t)(y - firstRow) * cw;
                r = fcr + (size_t)(y - firstRow) * cw;
                if (full) {
                    mapRow(b, cw, rangeTables.chroma, tcb);
                    mapRow(r, cw, rangeTables.chroma, tcr);
                    b = tcb, r = tcr;
                }
            }
            packRow(b, r, n, pairs, dc, level);
        }
    }
}

void lumaInPlace(const Y4mFrame& f, HostPicture* out) {
    const int w = f.width, h = f.height, pw = out->image.width;
    uint8_t* d = out->pixels.data();
    // From the bottom up: a row moves only onto bytes already moved or free.
    for (int y = h - 1; y >= 0; y--) {
        uint8_t* row = d + (size_t)y * pw;
        // Source and target can overlap, hence memmove: with w = 10 and pw = 16, row 1 moves from
        // bytes 10-19 to 16-25. Row 0 is already in place.
        if (pw != w && y > 0) memmove(row, d + (size_t)y * w, w);
        if (f.fullRange) mapRow(row, w, rangeTables.luma, row);
        // Padding comes after the move, as it may cover bytes the packed row came from. The rows
        // still to move end at or before y * w, so they are not touched.
        memset(row + w, 16, pw - w);
    }
}

void frameToPictureLevel(const Y4mFrame& f, HostPicture* out, Yuv8Level level) {
    if (f.depth > 8) {
        // Kept per thread so that its buffer can be reused between frames without sharing. The
        // recursion relies on y4mFrameTo8 giving a depth of at most 8.
        static thread_local Y4mFrame low;
        y4mFrameTo8(f, &low);
        frameToPictureLevel(low, out, level);
        return;
    }
    const int w = f.width, h = f.height;
    pictureShape(out, w, h);
    const int pw = out->image.width;
    const uint8_t* fy = f.data.data();
    for (int y = 0; y < h; y++) {
        uint8_t* dy = out->pixels.data() + (size_t)y * pw;
        if (f.fullRange) mapRow(fy + (size_t)y * w, w, rangeTables.luma, dy);
        else memcpy(dy, fy + (size_t)y * w, w);
        memset(dy + w, 16, pw - w);
    }
    // The frame's planes are packed one after another: luma, Cb, Cr. A mono frame's chroma
    // pointers are formed but not read.
    const uint8_t* fcb = fy + (size_t)w * h;
    chromaToPictureLevel(f, fcb, fcb + (size_t)f.chromaWidth * f.chromaHeight, out, level);
}

Yuv8Level convertLevel() {
    // Asked once, safely from any thread.
    static const Yuv8Level level = yuv8SimdLevel();
    return level;
}

void frameToPicture(const Y4mFrame& f, HostPicture* out) {
    frameToPictureLevel(f, out, convertLevel());
}

void pictureChromaLevel(const HostPicture& pic, uint8_t* dcb, uint8_t* dcr, Yuv8Level level) {
    const HostImage& im = pic.image;
    const int pw = im.width, n = (im.w + 1) / 2;
    const uint8_t* chroma = pic.pixels.data() + (size_t)pw * im.height;
    for (int y = 0; y < im.h; y++) {
        const uint8_t* row = chroma + (size_t)(im.y + y) * pw;
        uint8_t* b = dcb + (size_t)y * n;
        uint8_t* r = dcr + (size_t)y * n;
        // At a multiple of 16, im.x is also the byte offset of a block in the chroma row, which
        // the row kernels need.
        if ((im.x & 15) == 0) {
            unpackRow(row + im.x, n, b, r, level);
            continue;
        }
        // An area that starts inside a block: sample x is the chroma of
        // pixel 2x of the area.
        for (int x = 0; x < n; x++) {
            int c = im.x + 2 * x;
            const uint8_t* p = row + yuv8CbOffset(c);
            b[x] = p[0];
            r[x] = p[8];
        }
    }
}

void pictureToFrameLevel(const HostPicture& pic, Y4mFrame* out, Yuv8Level level) {
    const HostImage& im = pic.image;
    const int w = im.w, h = im.h;
    y4mFrameShape(out, w, h, "422", false);
    uint8_t* dy = out->data.data();
    for (int y = 0; y < h; y++)
        memcpy(dy + (size_t)y * w, pic.pixels.data() + (size_t)(im.y + y) * im.width + im.x, w);
    uint8_t* dcb = dy + (size_t)w * h;
    // Chroma rows are written (w + 1) / 2 samples apart, so the frame's chroma width must equal
    // that for Cr to start right behind Cb.
    pictureChromaLevel(pic, dcb, dcb + (size_t)out->chromaWidth * h, level);
}

void pictureToFrame(const HostPicture& pic, Y4mFrame* out) {
    pictureToFrameLevel(pic, out, convertLevel());
}

void pictureToFrameAs(const HostPicture& pic, const std::string& chroma, bool fields,
                      Y4mFrame* out) {
    if (chroma == "422") {
        pictureToFrame(pic, out);
        return;
    }
    const HostImage& im = pic.image;
    const int w = im.w, h = im.h, n = (w + 1) / 2;
    y4mFrameShape(out, w, h, chroma, false);
    uint8_t* dy = out->data.data();
    for (int y = 0; y < h; y++)
        memcpy(dy + (size_t)y * w, pic.pixels.data() + (size_t)(im.y + y) * im.width + im.x, w);
    if (chroma == "mono") return;
    // The 4:2:2 chroma is unpacked in full first, because 4:2:0 output needs two rows at a time.
    std::vector<uint8_t> c422(2 * (size_t)n * h);
    pictureChromaLevel(pic, c422.data(), c422.data() + (size_t)n * h, convertLevel());
    const int cw = out->chromaWidth, ch = out->chromaHeight;
    for (int plane = 0; plane < 2; plane++) {
        const uint8_t* src = c422.data() + (size_t)plane * n * h;
        uint8_t* dst = dy + (size_t)w * h + (size_t)plane * cw * ch;
        if (chroma == "444") {
            // 4:2:2 samples sit on the even pixels; odd ones lie between.
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    const uint8_t* r = src + (size_t)y * n;
                    // Past the last sample the neighbour is the sample itself, so a final odd
                    // pixel repeats it. Between 100 and 103 the odd pixel gets 102.
                    int i = x / 2, j = i + 1 < n ? i + 1 : i;
                    dst[(size_t)y * w + x] = x & 1 ? (uint8_t)((r[i] + r[j] + 1) / 2) : r[i];
                }
            continue;
        }
        // 4:2:0: sample j between rows 2j and 2j + 1 (jpeg, mpeg2), or on
        // row 2j (paldv); by fields, between rows of the same field.
        const bool centred = chroma != "420paldv";
        for (int j = 0; j < ch; j++) {
            int r0 = 2 * j, r1 = 2 * j + 1;
            // By fields, j = 0, 1, 2, 3 pair rows 0 and 2, 1 and 3, 4 and 6, 5 and 7.
            if (fields) r0 = 4 * (j / 2) + (j & 1), r1 = r0 + 2;
            if (r0 > h - 1) r0 = h - 1;
            // Falls back to r0 rather than the last row, which could belong to the other field:
            // with h = 6 and j = 2, row 6 does not exist and row 4 is used twice.
            if (r1 > h - 1) r1 = r0;
            const uint8_t* a = src + (size_t)r0 * n;
            const uint8_t* b = src + (size_t)r1 * n;
            for (int x = 0; x < cw; x++)
                dst[(size_t)j * cw + x] = centred ? (uint8_t)((a[x] + b[x] + 1) / 2) : a[x];
        }
    }
}
