// Animated GIF89a: a global 256-entry colour table (the 6x7x6 cube), the
// NETSCAPE2.0 extension for endless looping, then per frame a graphic
// control extension (delay, "leave in place") and an image of the part
// that changed since the frame before.
#include "host/kit/gif.h"

#include <string.h>

static const int levels[3] = {6, 7, 6};

static int toLevel(int v, int n) { return (2 * v * (n - 1) + 255) / 510; }
static int fromLevel(int k, int n) { return (510 * k + n - 1) / (2 * (n - 1)); }

int gifPaletteIndex(uint8_t r, uint8_t g, uint8_t b) {
    return (toLevel(r, 6) * 7 + toLevel(g, 7)) * 6 + toLevel(b, 6);
}

void gifPaletteColour(int index, uint8_t rgb[3]) {
    if (index < 0 || index >= GIF_PALETTE_COLOURS) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    int k[3] = {index / 42, index / 6 % 7, index % 6};
    for (int c = 0; c < 3; c++) rgb[c] = (uint8_t)fromLevel(k[c], levels[c]);
}

static void put16(std::vector<uint8_t>* o, int v) {
    o->push_back((uint8_t)(v & 0xFF));
    o->push_back((uint8_t)(v >> 8));
}

// Codes packed least significant bit first into sub-blocks of up to 255
// bytes.
namespace {
struct BitWriter {
    std::vector<uint8_t>* out;
    uint8_t block[255];
    int used = 0;
    uint32_t acc = 0;
    int bits = 0;
    void byte(uint8_t b) {
        block[used++] = b;
        if (used == 255) flushBlock();
    }
    void flushBlock() {
        if (!used) return;
        out->push_back((uint8_t)used);
        out->insert(out->end(), block, block + used);
        used = 0;
    }
    void code(int c, int size) {
        acc |= (uint32_t)c << bits;
        bits += size;
        while (bits >= 8) {
            byte((uint8_t)acc);
            acc >>= 8;
            bits -= 8;
        }
    }
    void finish() {
        if (bits > 0) byte((uint8_t)acc);
        bits = 0;
        acc = 0;
        flushBlock();
        out->push_back(0);
    }
};
}  // namespace

void gifLzw(const uint8_t* idx, size_t count, std::vector<uint8_t>* out) {
    const int minSize = 8, clear = 1 << minSize, end = clear + 1;
    out->push_back((uint8_t)minSize);
    BitWriter w;
    w.out = out;
    // next[code * 256 + index]: the code of that string plus one index, or 0.
    std::vector<uint16_t> next((size_t)4096 * 256, 0);
    int size = minSize + 1, last = end;  // last: the newest code in the table
    w.code(clear, size);
    if (count == 0) {
        w.code(end, size);
        w.finish();
        return;
    }
    int cur = idx[0];
    for (size_t k = 1; k < count; k++) {
        int v = idx[k];
        uint16_t n = next[(size_t)cur * 256 + v];
        if (n) {
            cur = n;
            continue;
        }
        w.code(cur, size);
        // The decoder adds each entry one code later than this side, so a
        // wider code starts here once the newest entry needs the width.
        next[(size_t)cur * 256 + v] = (uint16_t)++last;
        if (last >= (1 << size) && size < 12) size++;
        if (last == 4095) {
            w.code(clear, size);
            std::fill(next.begin(), next.end(), 0);
            size = minSize + 1;
            last = end;
        }
        cur = v;
    }
    w.code(cur, size);
    w.code(end, size);
    w.finish();
}

void gifStart(GifAnimation* g, int width, int height) {
    g->width = width;
    g->height = height;
    g->frames = 0;
    g->previous.clear();
    std::vector<uint8_t>& o = g->bytes;
    const char head[] = "GIF89a";
    o.assign(head, head + 6);
    put16(&o, width);
    put16(&o, height);
    o.push_back(0xF7);  // global table of 256 colours, 8 bits per channel
    o.push_back(0);     // background index
    o.push_back(0);     // no aspect ratio
    for (int k = 0; k < 256; k++) {
        uint8_t c[3];
        gifPaletteColour(k, c);
        o.insert(o.end(), c, c + 3);
    }
    const uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E',
                            '2',  '.',  '0', 3,  1,   0,   0,   0};  // count 0: for ever
    o.insert(o.end(), loop, loop + sizeof loop);
}

void gifAddFrame(GifAnimation* g, const uint8_t* rgb, int delay) {
    int w = g->width, h = g->height;
    std::vector<uint8_t> cur((size_t)w * h);
    for (size_t k = 0; k < cur.size(); k++)
        cur[k] = (uint8_t)gifPaletteIndex(rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2]);
    // The rectangle that differs from the frame before; a frame equal to it
    // still needs an image, of one pixel.
    int x0 = 0, y0 = 0, x1 = w, y1 = h;
    if (g->frames > 0) {
        x0 = w, y0 = h, x1 = 0, y1 = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                if (cur[(size_t)y * w + x] != g->previous[(size_t)y * w + x]) {
                    if (x < x0) x0 = x;
                    if (x >= x1) x1 = x + 1;
                    if (y < y0) y0 = y;
                    if (y >= y1) y1 = y + 1;
                }
        if (x1 <= x0) x0 = y0 = 0, x1 = y1 = 1;
    }
    std::vector<uint8_t>& o = g->bytes;
    const uint8_t control[] = {0x21, 0xF9, 4, 0x04,  // disposal 1: leave the frame in place
                               (uint8_t)(delay & 0xFF), (uint8_t)(delay >> 8), 0, 0};
    o.insert(o.end(), control, control + sizeof control);
    o.push_back(0x2C);
    put16(&o, x0);
    put16(&o, y0);
    put16(&o, x1 - x0);
    put16(&o, y1 - y0);
    o.push_back(0);  // no local table, not interlaced
    std::vector<uint8_t> part;
    part.reserve((size_t)(x1 - x0) * (y1 - y0));
    for (int y = y0; y < y1; y++)
        part.insert(part.end(), cur.begin() + (size_t)y * w + x0, cur.begin() + (size_t)y * w + x1);
    gifLzw(part.data(), part.size(), &o);
    g->previous.swap(cur);
    g->frames++;
}

std::vector<uint8_t> gifFinish(const GifAnimation& g) {
    std::vector<uint8_t> o = g.bytes;
    o.push_back(0x3B);
    return o;
}
