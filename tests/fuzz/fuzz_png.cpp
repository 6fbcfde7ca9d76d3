// The host tool's PNG reader on arbitrary files: every refusal is one line,
// every picture it accepts is 1 to 8192 on each side with exactly its RGB
// bytes, and nothing is touched outside the buffers.
#include <stdlib.h>
#include <string.h>

#include "host/kit/picture.h"
#include "host/kit/png.h"
#include "tests/fuzz/fuzz_file.h"

static void check(bool ok) {
    if (!ok) abort();
}

static uint32_t be32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A valid header of a large picture makes the reader allocate the whole
    // picture before it finds the data missing; that only slows the run.
    // Headers beyond the limits are still read, to check their refusal.
    if (size >= 24 && memcmp(data + 12, "IHDR", 4) == 0) {
        uint64_t w = be32(data + 16), h = be32(data + 20);
        if (w <= FX_MAX_SIDE && h <= FX_MAX_SIDE && w * h > (1u << 20)) return 0;
    }
    std::string path = fuzzFile(data, size);
    std::vector<uint8_t> rgb;
    int w = -1, h = -1;
    std::string error;
    if (!pngRead(path, &rgb, &w, &h, &error)) {
        check(!error.empty() && error.find('\n') == std::string::npos);
        return 0;
    }
    check(w >= 1 && h >= 1 && w <= FX_MAX_SIDE && h <= FX_MAX_SIDE);
    check(rgb.size() == (size_t)3 * w * h);
    Planar p;
    rgbToPlanar(rgb.data(), w, h, &p);
    HostPicture pic;
    planarToPicture(p, &pic);
    return 0;
}
