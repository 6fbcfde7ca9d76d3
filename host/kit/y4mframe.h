// Y4M frames in memory: the planes of one frame as a stream stores them.
#ifndef FX_HOST_KIT_Y4MFRAME_H
#define FX_HOST_KIT_Y4MFRAME_H

#include <string>

#include "host/kit/picture.h"

// One frame as a Y4M stream stores it: Y, then Cb and Cr at the stream's
// chroma resolution (none for mono), in one block that is reused.
struct Y4mFrame {
    int width = 0;
    int height = 0;
    int chromaWidth = 0;   // 0 for mono
    int chromaHeight = 0;
    std::string chroma = "422";  // as in Y4mInfo
    bool fullRange = false;
    int depth = 8;   // bits a sample; above 8 each sample is 16-bit little-endian
    PictureBytes data;
};
// Sets a frame's geometry for width x height in a chroma mode.
void y4mFrameGeometry(Y4mFrame* f, int width, int height, const std::string& chroma,
                      bool fullRange, int depth = 8);
// The same, and sizes its buffer (reused: allocated only to grow).
void y4mFrameShape(Y4mFrame* f, int width, int height, const std::string& chroma,
                   bool fullRange, int depth = 8);
// Frames above 8 bits meet the plug-ins' 8 bits by one pair of rules:
// down, v rounded to v / 2^(depth - 8); up, v << (depth - 8). The shift
// keeps studio levels where they belong (16, 235, 128 become 64, 940, 512
// at 10 bits), and down(up(v)) is v. Any depth from 9 to 16.
// A full-range frame above 8 bits comes down to studio range at once
// (out is studio range), by the full-range levels of its depth, M = 2^d - 1:
// luma 16 + v * 219 / M, chroma 128 + (c - 2^(d-1)) * 224 / M, each rounded
// to nearest (halves toward 128 for chroma), as 8-bit full range is.
void y4mFrameTo8(const Y4mFrame& f, Y4mFrame* out);
void y4mFrameToDepth(const Y4mFrame& f, int depth, Y4mFrame* out);
// Up to full range at a depth from 8 to 16, from a studio-range 8-bit
// frame: luma (y - 16) * M / 219, chroma 2^(d-1) + (c - 128) * M / 224,
// rounded to nearest (halves away from the middle) and clamped to 0..M.
// y4mFrameTo8 brings every result back to the 8-bit value it came from.
void y4mFrameToFull(const Y4mFrame& f, int depth, Y4mFrame* out);
// Widens a frame to full resolution, bringing full range into studio range.
void y4mFrameToPlanar(const Y4mFrame& f, Planar* out);

#endif
