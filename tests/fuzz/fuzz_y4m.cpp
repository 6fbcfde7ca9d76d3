// The host tool's Y4M reader on arbitrary streams: a header line of at most
// 96 bytes, sizes of 1 to 8192, and frames read, converted and packed into
// the plug-ins' picture layout without any access outside the buffers.
#include <stdlib.h>

#include "host/kit/convert.h"
#include "host/kit/picture.h"
#include "host/kit/y4m.h"
#include "host/kit/y4mframe.h"
#include "tests/fuzz/fuzz_file.h"

static void check(bool ok) {
    if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzzFile(data, size);
    Y4mReader r;
    std::string error;
    if (!y4mOpen(path, &r, &error)) {
        check(!error.empty() && error.find('\n') == std::string::npos);
        check(r.file == nullptr);
        return 0;
    }
    int w = r.info.width, h = r.info.height;
    check(w >= 1 && h >= 1 && w <= FX_MAX_SIDE && h <= FX_MAX_SIDE);
    // Headers of large pictures are checked above; reading their frames
    // would only spend the run on allocating buffers.
    std::vector<HostPicture> pictures;
    std::vector<int> results;
    if ((uint64_t)w * h <= (1u << 20)) {
        for (int k = 0; k < 3; ++k) {
            Y4mFrame f;
            int got = y4mReadFrame(&r, &f, &error);
            check(got >= -1 && got <= 1);
            results.push_back(got);
            if (got <= 0) {
                if (got < 0) check(!error.empty());
                break;
            }
            Planar p;
            y4mFrameToPlanar(f, &p);
            size_t n = (size_t)w * h;
            check(p.width == w && p.height == h && p.y.size() == n && p.cb.size() == n &&
                  p.cr.size() == n);
            HostPicture pic, direct;
            planarToPicture(p, &pic);
            check(pic.image.w == w && pic.image.h == h && (pic.image.width & 15) == 0);
            // The direct conversion gives the same bytes.
            frameToPicture(f, &direct);
            check(direct.pixels == pic.pixels);
            pictures.push_back(pic);
        }
    }
    y4mClose(&r);
    // Read again straight into pictures, the chroma in bands from the file:
    // the same frames, the same ends and failures.
    if (!results.empty() && y4mOpen(path, &r, &error)) {
        r.bandBytes = 1 + (int)(size % 97);
        HostPicture pic;
        Y4mFrame scratch;
        for (size_t k = 0; k < results.size(); ++k) {
            int got = y4mReadPicture(&r, &pic, &scratch, &error);
            check(got == results[k]);
            if (got == 1) check(pic.pixels == pictures[k].pixels);
        }
        y4mClose(&r);
    }
    return 0;
}
