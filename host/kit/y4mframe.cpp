// Y4M frames in memory: their geometry and their widening to full
// resolution.
#include <string.h>

#include "host/kit/y4mframe.h"
#include "host/kit/picture.h"

// Lays out one Y, Cb, Cr frame in a single byte block and converts it between 8-bit and deeper
// samples, between full and studio range, and up to full-resolution planes. Each converter first
// shapes its output frame, whose data size then fixes the layout, and walks the samples in one
// pass, telling luma from chroma by index. Odd sizes round chroma up, so a 5x3 frame in 4:2:0 has
// 3x2 chroma planes; a mode not matched here gets full-size chroma. Source and output must be
// different frames, because shaping the output resizes its data before the source is read.
void y4mFrameGeometry(Y4mFrame* f, int width, int height, const std::string& chroma,
                      bool fullRange, int depth) {
    int cw = width, ch = height;
    if (chroma == "422") cw = (width + 1) / 2;
    else if (chroma.compare(0, 3, "420") == 0) cw = (width + 1) / 2, ch = (height + 1) / 2;
    else if (chroma == "mono") cw = ch = 0;
    f->width = width;
    f->height = height;
    f->chromaWidth = cw;
    f->chromaHeight = ch;
    if (f->chroma != chroma) f->chroma = chroma;
    f->fullRange = fullRange;
    f->depth = depth;
}

void y4mFrameShape(Y4mFrame* f, int width, int height, const std::string& chroma,
                   bool fullRange, int depth) {
    y4mFrameGeometry(f, width, height, chroma, fullRange, depth);
    // The casts to size_t come before the products, so large frames do not overflow int. A 5x3
    // frame in 4:2:0 takes 15 + 2 * 6 = 27 bytes, or 54 above 8 bits.
    f->data.resize(((size_t)width * height + 2 * (size_t)f->chromaWidth * f->chromaHeight) *
                   (depth > 8 ? 2 : 1));
}

// Rounds n / d to nearest for d > 0, halves toward zero.
static long divNearest(long n, long d) {
    long half = (d - 1) / 2;
    return n >= 0 ? (n + half) / d : -((-n + half) / d);
}

static void fullTo8(const Y4mFrame& f, Y4mFrame* out) {
    y4mFrameShape(out, f.width, f.height, f.chroma, false, 8);
    const long m = (1L << f.depth) - 1, mid = 1L << (f.depth - 1);
    const uint8_t* s = f.data.data();
    const size_t luma = (size_t)f.width * f.height;
    for (size_t i = 0, n = out->data.size(); i < n; i++) {
        long v = (long)s[2 * i] | (long)s[2 * i + 1] << 8;
        // A 16-bit container can hold more than the depth allows, so such samples count as the
        // peak.
        if (v > m) v = m;
        // At 10 bits luma 1023 gives 16 + 219 = 235, and chroma 0 gives 128 - 112 = 16.
        long r = i < luma ? 16 + divNearest(v * 219, m) : 128 + divNearest((v - mid) * 224, m);
        out->data[i] = (uint8_t)(r < 0 ? 0 : r > 255 ? 255 : r);
    }
}

// The depth must be at least 9: at 8 the rounding term below would shift by -1. Callers with 8-bit
// frames have to test first, as y4mFrameToPlanar does.
void y4mFrameTo8(const Y4mFrame& f, Y4mFrame* out) {
    if (f.fullRange && f.depth > 8) {
        fullTo8(f, out);
        return;
    }
    y4mFrameShape(out, f.width, f.height, f.chroma, f.fullRange, 8);
    const int shift = f.depth - 8;
    const unsigned half = 1u << (shift - 1);
    const uint8_t* s = f.data.data();
    for (size_t i = 0, n = out->data.size(); i < n; i++) {
        unsigned v = ((unsigned)s[2 * i] | (unsigned)s[2 * i + 1] << 8) + half;
        v >>= shift;
        // Rounding can carry past the top: 1023 at 10 bits becomes (1023 + 2) >> 2 = 256, which is
        // held at 255.
        out->data[i] = (uint8_t)(v > 255 ? 255 : v);
    }
}

// Takes an 8-bit frame, one byte a sample, and needs a depth above 8, since two bytes are written
// for each. At 10 bits 235 becomes 940, stored as AC 03 in hex.
void y4mFrameToDepth(const Y4mFrame& f, int depth, Y4mFrame* out) {
    y4mFrameShape(out, f.width, f.height, f.chroma, f.fullRange, depth);
    const int shift = depth - 8;
    uint8_t* d = out->data.data();
    for (size_t i = 0, n = f.data.size(); i < n; i++) {
        unsigned v = (unsigned)f.data[i] << shift;
        d[2 * i] = (uint8_t)v;
        d[2 * i + 1] = (uint8_t)(v >> 8);
    }
}

void y4mFrameToFull(const Y4mFrame& f, int depth, Y4mFrame* out) {
    y4mFrameShape(out, f.width, f.height, f.chroma, true, depth);
    const long m = (1L << depth) - 1, mid = 1L << (depth - 1);
    const size_t luma = (size_t)f.width * f.height;
    uint8_t* d = out->data.data();
    for (size_t i = 0, n = f.data.size(); i < n; i++) {
        long v = f.data[i];
        // Halves away from the middle, so that the way down, whose halves
        // go toward it, lands where this came from.
        long n0 = i < luma ? (v - 16) * m : (v - 128) * m;
        long den = i < luma ? 219 : 224;
        // Doubling both sides lets the exact half be added even when den is odd. Division
        // truncates toward zero, so negative values are negated, rounded and negated back.
        long r = (n0 >= 0 ? (2 * n0 + den) / (2 * den) : -((-2 * n0 + den) / (2 * den))) +
                 (i < luma ? 0 : mid);
        // Chroma 240 at 10 bits is 511.5 above the middle, rounds to 512 and reaches 1024; the
        // clamp makes it 1023, which still comes down to 240.
        r = r < 0 ? 0 : r > m ? m : r;
        if (depth > 8) {
            d[2 * i] = (uint8_t)r;
            d[2 * i + 1] = (uint8_t)(r >> 8);
        } else {
            d[i] = (uint8_t)r;
        }
    }
}

// Vertical chroma upsampling for 4:2:0: sample j sits at luma row
// 2j + 0.5 (jpeg, mpeg2) or 2j (paldv, co-sited with the top row).
static void upsample420(const uint8_t* c, int cw, int ch, bool centred, int w, int h,
                        std::vector<uint8_t>* out) {
    for (int y = 0; y < h; y++) {
        int k = y / 2;
        int j0 = k, j1 = k, w0 = 4, w1 = 0;
        // Luma row 1 lies 0.5 from chroma row 0 and 1.5 from chroma row 1, hence weights 3 and 1.
        // In the co-sited case even rows are copied and odd rows are the mean of two.
        if (centred) {
            j1 = (y & 1) ? k + 1 : k - 1;
            w0 = 3;
            w1 = 1;
        } else if (y & 1) {
            j1 = k + 1;
            w0 = 2;
            w1 = 2;
        }
        // At the top and bottom the missing neighbour is replaced by the edge row, so both weights
        // fall on the same sample.
        if (j1 < 0) j1 = 0;
        if (j1 > ch - 1) j1 = ch - 1;
        if (j0 > ch - 1) j0 = ch - 1;
        const uint8_t* r0 = c + (size_t)j0 * cw;
        const uint8_t* r1 = c + (size_t)j1 * cw;
        for (int x = 0; x < w; x++)
            (*out)[(size_t)y * w + x] = (uint8_t)((r0[x / 2] * w0 + r1[x / 2] * w1 + 2) / 4);
    }
}

void y4mFrameToPlanar(const Y4mFrame& f, Planar* out) {
    // Recurses once, as low has 8 bits. A full-range source arrives there already in studio range
    // with its flag cleared, so the range step at the end is not applied twice.
    if (f.depth > 8) {
        Y4mFrame low;
        y4mFrameTo8(f, &low);
        y4mFrameToPlanar(low, out);
        return;
    }
    int w = f.width, h = f.height, cw = f.chromaWidth, ch = f.chromaHeight;
    size_t luma = (size_t)w * h, chroma = (size_t)cw * ch;
    planarResize(out, w, h);
    memcpy(out->y.data(), f.data.data(), luma);
    const uint8_t* cb = f.data.data() + luma;
    const uint8_t* cr = cb + chroma;
    if (f.chroma == "444") {
        memcpy(out->cb.data(), cb, luma);
        memcpy(out->cr.data(), cr, luma);
    } else if (f.chroma == "422") {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                out->cb[(size_t)y * w + x] = cb[(size_t)y * cw + x / 2];
                out->cr[(size_t)y * w + x] = cr[(size_t)y * cw + x / 2];
            }
    } else if (f.chroma != "mono") {
        bool centred = f.chroma != "420paldv";
        upsample420(cb, cw, ch, centred, w, h, &out->cb);
        upsample420(cr, cw, ch, centred, w, h, &out->cr);
    }
    if (f.fullRange) {
        for (uint8_t& v : out->y) v = (uint8_t)(16 + (v * 219 + 127) / 255);
        for (std::vector<uint8_t>* c : {&out->cb, &out->cr})
            for (uint8_t& v : *c) {
                // The offset from 128 is signed, and the rounding term takes its sign to keep both
                // sides symmetric: 255 becomes 240 and 0 becomes 16.
                int d = (v - 128) * 224;
                v = (uint8_t)(128 + (d + (d >= 0 ? 127 : -127)) / 255);
            }
    }
}
