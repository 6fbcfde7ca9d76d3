// Direct conversions between Y4M frames and YUV8 pictures, row by row, in
// place of the whole-picture Planar path (same bytes).
#ifndef FX_HOST_KIT_CONVERT_H
#define FX_HOST_KIT_CONVERT_H

#include "host/kit/picture.h"
#include "host/kit/y4mframe.h"
#include "yuv8/yuv8.h"

// level: plain, SSE2, or AVX2 as well (yuv8SimdLevel()).
// Sizes a picture of width x height (padded) and sets its record; the
// buffer keeps its contents and is allocated only when it must grow.
void pictureShape(HostPicture* pic, int width, int height);
void frameToPictureLevel(const Y4mFrame& f, HostPicture* out, Yuv8Level level);
// The parts, for frames read straight into a picture shaped for f: the
// chroma from planes cb and cr at the frame's chroma resolution, and luma
// rows that sit packed at the top of the luma plane, spread out in place.
void chromaToPictureLevel(const Y4mFrame& f, const uint8_t* cb, const uint8_t* cr,
                          HostPicture* out, Yuv8Level level);
void lumaInPlace(const Y4mFrame& f, HostPicture* out);
// The same for picture rows y0 .. y1 - 1 from chroma rows that start with
// row firstRow; chromaRowsFor gives the chroma rows those picture rows need.
void chromaRowsToPictureLevel(const Y4mFrame& f, const uint8_t* cb, const uint8_t* cr,
                              int firstRow, int y0, int y1, HostPicture* out,
                              Yuv8Level level);
void chromaRowsFor(const Y4mFrame& f, int y0, int y1, int* first, int* last);
// The active area's 4:2:2 chroma into planes of (w + 1) / 2 by h samples.
void pictureChromaLevel(const HostPicture& pic, uint8_t* cb, uint8_t* cr, Yuv8Level level);
void frameToPicture(const Y4mFrame& f, HostPicture* out);
// The level the conversions use: yuv8SimdLevel(), asked once (from any
// thread).
Yuv8Level convertLevel();
// The active area as a 4:2:2 studio-range frame.
void pictureToFrameLevel(const HostPicture& pic, Y4mFrame* out, Yuv8Level level);
void pictureToFrame(const HostPicture& pic, Y4mFrame* out);
// The active area as a studio-range frame in a chroma mode (420jpeg,
// 420mpeg2, 420paldv, 422, 444, mono), the inverse of frameToPicture's
// siting: 4:2:0 chroma from the two rows around each sample (of the same
// field when fields is set), 4:4:4 between each 4:2:2 pair.
void pictureToFrameAs(const HostPicture& pic, const std::string& chroma, bool fields,
                      Y4mFrame* out);

#endif
