// Y4M streams: reading and writing headers and frames, in files and pipes.
#ifndef FX_HOST_KIT_Y4M_H
#define FX_HOST_KIT_Y4M_H

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "host/kit/picture.h"
#include "host/kit/y4mframe.h"

struct Y4mInfo {
    int width = 0;
    int height = 0;
    std::string chroma = "420jpeg";  // as named after the C tag
    std::string rate = "25:1";       // F tag
    std::string interlace = "p";     // I tag
    std::string aspect = "0:0";      // A tag
    bool fullRange = false;          // XCOLORRANGE=FULL: converted on reading
    int depth = 8;                   // C420p10 and the like: 16-bit little-endian samples
};
struct Y4mReader {
    FILE* file = nullptr;
    bool ownsFile = false;
    std::string name;
    Y4mInfo info;
    long frames = 0;  // frames read so far
    bool headerNext = false;  // the next frame's header line is already read
    int regular = -1; // a regular file, read in bands by position (-1: not yet known)
    // The file's size when last asked: skipping over frames asks again
    // only when this is too small for the frame (a file may grow as it is
    // read).
    int64_t knownSize = -1;
    int bandBytes = 1 << 15;  // chroma bytes a plane per band: about a cache's share
    // Frames above 8 bits are read as they are; otherwise brought to 8
    // bits on reading (y4mFrameTo8). Pictures are always 8 bits.
    bool keepDepth = false;
};
// Opens a stream ("-" is standard input) and reads its header.
bool y4mOpen(const std::string& path, Y4mReader* r, std::string* error);
// Reads the header from an open stream, which the reader closes if it owns
// it; deep as y4mParseHeader's.
bool y4mOpenStream(FILE* f, bool ownsFile, const std::string& name, Y4mReader* r,
                   std::string* error, bool deep = false);
// Takes over a stream whose header line was already read and parsed.
void y4mAttach(FILE* f, bool ownsFile, const std::string& name, const Y4mInfo& info,
               Y4mReader* r);
// Parses a header line (newline excluded). Depths above 8 bits (C420p10,
// C422p12, Cmono16, ...) only when deep is set; else they are unsupported
// colour spaces, left to ffmpeg by the callers that can.
bool y4mParseHeader(const std::string& line, Y4mInfo* info, std::string* error,
                    bool deep = false);
// Bytes of one frame's data, its header line excluded.
uint64_t y4mFrameBytes(const Y4mInfo& info);
// Passes over the next frame without converting it, by seeking in a file
// and reading in a pipe; returns as y4mReadFrame.
int y4mSkip(Y4mReader* r, std::string* error);
// Frames from the current one to the end of a file, leaving the position
// where it was; -1 for a stream that cannot seek, -2 with an error.
long y4mCount(Y4mReader* r, std::string* error);
// Reads the next frame's header line only, so that a clip with no frames
// is known before any picture is allocated; the next read, skip or count
// goes on from its data. Returns as y4mReadFrame.
int y4mPeekFrame(Y4mReader* r, std::string* error);
// Reads a pipe to its end, so that its writer never meets a closed pipe.
void y4mDrain(Y4mReader* r);
// Reads the next frame. Returns 1 for a frame, 0 at a clean end of the
// stream, -1 with an error for a malformed or truncated frame.
int y4mReadFrame(Y4mReader* r, Y4mFrame* out, std::string* error);
// The same straight into a picture: luma is read into place, chroma into
// scratch (its geometry is set, its data holds only the chroma planes).
int y4mReadPicture(Y4mReader* r, HostPicture* out, Y4mFrame* scratch, std::string* error);
// True when nothing follows in the stream (it may wait for a pipe).
bool y4mAtEnd(Y4mReader* r);
// The same, widened to full resolution (the reference the direct
// conversions are tested against).
int y4mRead(Y4mReader* r, Planar* out, std::string* error);
void y4mClose(Y4mReader* r);
// The C tag of a chroma mode at a depth: "422", "420p10", "mono10".
std::string y4mChromaTag(const std::string& chroma, int depth);
// ffmpeg's pixel format for a chroma mode at a depth ("yuv420p10le",
// "gray"; "" for none), full range by its colour tag, not its name.
std::string y4mPixFmt(const std::string& chroma, int depth);
// A header with info's size, rate, fields and aspect, studio range unless
// fullRange is set.
bool y4mWriteHeader(FILE* f, const Y4mInfo& info, const std::string& chroma = "422",
                    bool fullRange = false);
// Writes one 4:2:2 frame of the picture's active area.
bool y4mWriteFrame(FILE* f, const HostPicture& pic);
// The same in two halves, so that the chroma planes can be unpacked on the
// thread that rendered the picture and written on another: Cb then Cr of
// the active area into chroma (reused: allocated only to grow), and the
// frame written from the picture's luma and that chroma.
void y4mFrameChroma(const HostPicture& pic, PictureBytes* chroma);
bool y4mWriteFrameWith(FILE* f, const HostPicture& pic, const PictureBytes& chroma);
// Writes one frame as it is (any chroma mode; used to copy frames through).
bool y4mWriteRaw(FILE* f, const Y4mFrame& frame);

// Bounds of what a header may state: frames a second from 1/FX_MAX_RATE
// to FX_MAX_RATE, pixel shapes from 1/FX_MAX_ASPECT to FX_MAX_ASPECT.
enum { FX_MAX_RATE = 1000, FX_MAX_ASPECT = 100 };

// Frame rates as Y4M states them ("25:1").
struct FrameRate {
    long num = 25, den = 1;
};
// False (r untouched) unless the text is a rate within the bounds above.
bool frameRateParse(const std::string& text, FrameRate* r);
std::string frameRateText(const FrameRate& r);  // "25 fps", "29.970 fps (30000/1001)"

#endif
