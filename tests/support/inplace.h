// Drawing straight into input 0 against drawing into a scratch picture
// whose area is then written back as the operator core does: the host must
// get the same picture either way.
#ifndef FX_TESTS_SUPPORT_INPLACE_H
#define FX_TESTS_SUPPORT_INPLACE_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "tests/support/layout.h"
#include "yuv8/yuv8.h"

// The area of `from` written into `to`: luma of the area, the chroma pairs
// of columns x0, x0 + 2, ...
inline void inPlaceWriteBack(const std::vector<uint8_t>& from, std::vector<uint8_t>& to, int w,
                             int h, const Yuv8Region& r) {
    for (int y = r.y0; y < r.y_end; y++) {
        for (int x = r.x0; x < r.x_end; x++) to[y * w + x] = from[y * w + x];
        for (int x = r.x0; x < r.x_end; x += 2) {
            int cb = cbAtRow(w, h, x, y);
            to[cb] = from[cb];
            to[cb + 8] = from[cb + 8];
        }
    }
}

struct InPlaceResult {
    int scratchResult, directResult;
    std::vector<uint8_t> viaScratch, direct;  // input 0 as the host gets it back
};

// draw(in0, out) renders with the given input 0 and output frames. The
// scratch starts as junk, or with prefill as a copy of input 0's area.
// Areas from an odd column over an even width always go through the
// scratch picture (the write-back leaves out their last column's pair), so
// they are no case here.
template <class Draw>
InPlaceResult inPlaceCompare(const std::vector<uint8_t>& in0, int w, int h, const Yuv8Region& r,
                             bool prefill, Draw draw) {
    InPlaceResult res;
    EXPECT_FALSE((r.x0 & 1) && !(r.w & 1)) << "an area the operator draws through scratch";
    res.viaScratch = in0;
    res.direct = in0;
    std::vector<uint8_t> scratch(in0.size());
    for (size_t k = 0; k < scratch.size(); k++) scratch[k] = (uint8_t)(k * 151 + 7);
    Yuv8Frame f0{res.viaScratch.data(), w, h}, fs{scratch.data(), w, h};
    if (prefill) yuv8CopyRegion(&f0, &fs, &r);
    res.scratchResult = draw(&f0, &fs);
    if (res.scratchResult == 0) inPlaceWriteBack(scratch, res.viaScratch, w, h, r);
    Yuv8Frame fd{res.direct.data(), w, h};
    res.directResult = draw(&fd, &fd);
    return res;
}

#endif
