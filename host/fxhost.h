// The fxhost tool's own modules: pictures, files, plug-ins and sheets.
//
// A picture travels as planar 8-bit Y, Cb, Cr at full resolution (Planar)
// between the file formats and the YUV8 pictures the plug-ins render.
#ifndef FX_HOST_FXHOST_H
#define FX_HOST_FXHOST_H

#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/fxplugin.h"
#include "host/output.h"
#include "yuv8/yuv8.h"

// Largest width or height any input may have.
enum { FX_MAX_SIDE = 8192 };

// Full-resolution studio-range Y, Cb, Cr planes of one picture.
struct Planar {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y, cb, cr;
};

// Memory for pictures and frames (picture.cpp). A block of a megabyte or
// more is mapped on its own, aligned and sized so that the system may back
// it with 2 MB pages: a 1080p picture then costs a few page faults where
// 4 KB pages cost a thousand, each dearer than copying the page. Smaller
// blocks, and every block in sanitized builds, come from operator new.
// Both throw std::bad_alloc when memory runs out.
void* pictureAlloc(size_t bytes);
void pictureFree(void* p, size_t bytes);

template <class T>
struct PictureAllocator {
    using value_type = T;
    PictureAllocator() = default;
    template <class U>
    PictureAllocator(const PictureAllocator<U>&) {}
    T* allocate(size_t n) { return (T*)pictureAlloc(n * sizeof(T)); }
    void deallocate(T* p, size_t n) { pictureFree(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const PictureAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const PictureAllocator<U>&) const { return false; }
};
using PictureBytes = std::vector<uint8_t, PictureAllocator<uint8_t>>;

// A YUV8 picture and its HostImage record. The width is padded to a
// multiple of 16; the active area is the real picture at the top left.
struct HostPicture {
    PictureBytes pixels;
    HostImage image = {};
};

// picture.cpp
void planarResize(Planar* p, int width, int height);
// The colour matrix of RGB conversions, both in studio range.
enum ColorMatrix { MATRIX_601, MATRIX_709 };
// BT.601 up to 576 lines, BT.709 above.
ColorMatrix matrixForHeight(int height);
const char* matrixName(ColorMatrix m);  // "601" or "709"
void rgbToPlanar(const uint8_t* rgb, int width, int height, Planar* out,
                 ColorMatrix m = MATRIX_601);
void planarToRgb(const Planar& p, std::vector<uint8_t>* rgb, ColorMatrix m = MATRIX_601);
// The active area of a picture straight to RGB (as pictureToPlanar, then
// planarToRgb).
void pictureToRgb(const HostPicture& pic, std::vector<uint8_t>* rgb, ColorMatrix m = MATRIX_601);
// The two conversions above are in integers; these are their double
// forms, the reference they are tested against.
void rgbToPlanarDouble(const uint8_t* rgb, int width, int height, Planar* out,
                       ColorMatrix m = MATRIX_601);
void planarToRgbDouble(const Planar& p, std::vector<uint8_t>* rgb, ColorMatrix m = MATRIX_601);
// Packs into YUV8, averaging chroma over each pixel pair; padding is black.
void planarToPicture(const Planar& p, HostPicture* out);
// Unpacks the active area; each pixel takes its pair's chroma.
void pictureToPlanar(const HostPicture& pic, Planar* out);
// Bilinear scaling of all three planes.
void planarScale(const Planar& src, int width, int height, Planar* out);
// The two built-in 720 x 576 pictures: which 0 (outgoing) or 1 (incoming).
void builtinPicture(int which, Planar* out);
// Draws text in the host's small bitmap font onto an RGB buffer.
void drawText(uint8_t* rgb, int width, int height, int x, int y, int scale, const char* text,
              const uint8_t* color);
int textWidth(const char* text, int scale);
// Copies a picture, keeping the record pointing at its own pixels.
void pictureCopy(const HostPicture& src, HostPicture* dst);

// y4m.cpp
struct Y4mInfo {
    int width = 0;
    int height = 0;
    std::string chroma = "420jpeg";  // as named after the C tag
    std::string rate = "25:1";       // F tag
    std::string interlace = "p";     // I tag
    std::string aspect = "0:0";      // A tag
    bool fullRange = false;          // XCOLORRANGE=FULL: converted on reading
};
// One frame as a Y4M stream stores it: Y, then Cb and Cr at the stream's
// chroma resolution (none for mono), in one block that is reused.
struct Y4mFrame {
    int width = 0;
    int height = 0;
    int chromaWidth = 0;   // 0 for mono
    int chromaHeight = 0;
    std::string chroma = "422";  // as in Y4mInfo
    bool fullRange = false;
    PictureBytes data;
};
// Sets a frame's geometry for width x height in a chroma mode.
void y4mFrameGeometry(Y4mFrame* f, int width, int height, const std::string& chroma,
                      bool fullRange);
// The same, and sizes its buffer (reused: allocated only to grow).
void y4mFrameShape(Y4mFrame* f, int width, int height, const std::string& chroma,
                   bool fullRange);
struct Y4mReader {
    FILE* file = nullptr;
    bool ownsFile = false;
    std::string name;
    Y4mInfo info;
    long frames = 0;  // frames read so far
    bool headerNext = false;  // the next frame's header line is already read
    int regular = -1; // a regular file, read in bands by position (-1: not yet known)
    int bandBytes = 1 << 15;  // chroma bytes a plane per band: about a cache's share
};
// Opens a stream ("-" is standard input) and reads its header.
bool y4mOpen(const std::string& path, Y4mReader* r, std::string* error);
// Reads the header from an open stream, which the reader closes if it owns it.
bool y4mOpenStream(FILE* f, bool ownsFile, const std::string& name, Y4mReader* r,
                   std::string* error);
// Takes over a stream whose header line was already read and parsed.
void y4mAttach(FILE* f, bool ownsFile, const std::string& name, const Y4mInfo& info,
               Y4mReader* r);
// Parses a header line (newline excluded).
bool y4mParseHeader(const std::string& line, Y4mInfo* info, std::string* error);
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
bool y4mWriteHeader(FILE* f, const Y4mInfo& info);
// Writes one 4:2:2 frame of the picture's active area.
bool y4mWriteFrame(FILE* f, const HostPicture& pic);
// Writes one frame as it is (any chroma mode; used to copy frames through).
bool y4mWriteRaw(FILE* f, const Y4mFrame& frame);
// Widens a frame to full resolution, bringing full range into studio range.
void y4mFrameToPlanar(const Y4mFrame& f, Planar* out);

// convert.cpp: direct conversions between Y4M frames and YUV8 pictures,
// row by row, in place of the whole-picture Planar path (same bytes).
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

// png.cpp
// Reads any 8- or 16-bit grey, RGB or palette PNG, alpha composited on
// black, into 8-bit RGB. "-" is standard input.
bool pngRead(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height,
             std::string* error);
// The rest of a PNG whose 8 signature bytes were read and checked.
bool pngReadStream(FILE* f, const std::string& name, std::vector<uint8_t>* rgb, int* width,
                   int* height, std::string* error);
// Converted with the matrix given, or by the picture's height when -1.
bool pngReadPlanar(const std::string& path, Planar* out, std::string* error, int matrix = -1);
bool pngWriteRgb(FILE* f, const uint8_t* rgb, int width, int height, std::string* error);

// plugin.cpp
struct PluginParam {
    ParamHeader* record = nullptr;
    uint32_t tag = 0;
    std::string name;           // host name used by --set
    std::string text;           // the label's text
    std::vector<uint32_t> choices;
    std::vector<std::string> choiceTexts;
    std::string rangeText;      // second label's text (type 2)
    int initial = 0;
};
struct Plugin {
    std::string name;
    std::string path;
    void* handle = nullptr;
    const DescriptorEntry* descriptor = nullptr;
    OperatorActionFn action = nullptr;
    std::string idString;
    int info0 = 0, info1 = 0, info13 = 0;
    std::vector<PluginParam> params;
};
// The plug-in folders, searched in order: --plugins, else FXHOST_PLUGINS
// (either may list several, separated by ':'), else beside the tool.
std::vector<std::string> pluginDirs(const std::string& option);
// The file of a plug-in name in the first folder that has it, or "".
std::string pluginFind(const std::vector<std::string>& dirs, const std::string& name);
// Resolves a name (through the folders) or a path, loads the plug-in and
// reads its descriptor.
bool pluginLoad(const std::vector<std::string>& dirs, const std::string& nameOrPath, Plugin* p,
                std::string* error);
// Loads the plug-in once in a child process first, so one that crashes or
// hangs while loading becomes one line ("PATH: damaged plug-in (crashed
// while loading: SIGSEGV)") instead of ending the host. True when the child
// loaded it; the caller then loads it itself.
bool pluginProbe(const std::vector<std::string>& dirs, const std::string& nameOrPath,
                 std::string* error);
int paramValue(const PluginParam& p);
int paramMin(const PluginParam& p);
int paramMax(const PluginParam& p);
// Describes the values a parameter accepts.
std::string paramValidValues(const PluginParam& p);
// Applies one NAME=VALUE setting by host name or label number.
bool pluginSet(Plugin* p, const std::string& setting, std::string* error);
std::string labelText(uint16_t label);
// Inputs a plug-in renders from: 1 or 2.
int pluginInputs(const Plugin& p);

// media.cpp: ffmpeg as a child process, run with an argument list.
struct ChildProcess {
    pid_t pid = -1;
    int errFd = -1;  // its standard error, kept in an unlinked file
    int slot = -1;   // cleanup registry entry
    std::string tool;
};
// $FXHOST_FFMPEG, else ffmpeg on PATH; else one line naming the package.
bool ffmpegFind(std::string* path, std::string* error);
// ffprobe beside that ffmpeg, else on PATH, else "".
std::string ffprobeFind(const std::string& ffmpeg);
// Starts argv[0] (a path) with standard input and output on the given
// descriptors (-1: /dev/null) and standard error captured.
bool childStart(const std::vector<std::string>& argv, int in, int out, ChildProcess* c,
                std::string* error);
// Waits for the child; unless it exited with 0, the error is what (text
// that leads up to the tool's name), how it ended and its last line on
// standard error, quoted.
bool childFinish(ChildProcess* c, const std::string& what, std::string* error);
// Ends a child that is no longer wanted.
void childStop(ChildProcess* c);
// A copy of this process that writes prefix and then all of src into a pipe
// whose read end it returns; when the reader goes away it still reads src
// to its end, so that whoever writes src sees no broken pipe.
bool feederStart(int src, const std::string& prefix, int* readFd, ChildProcess* c,
                 std::string* error);
struct MediaProbe {
    bool ok = false;        // has a video stream
    bool hasAudio = false;
    bool rgb = false;       // the video is stored as RGB
    long frames = -1;       // as the container states it, -1 unknown
    int height = 0;
};
// Asks ffprobe about a file; false when it cannot.
bool mediaProbe(const std::string& ffmpeg, const std::string& path, MediaProbe* probe);
// Frames of a file's first video stream, decoded and counted by ffprobe;
// -1 when that cannot be done.
long mediaCountFrames(const std::string& ffmpeg, const std::string& path);
// Splits options into words as a shell would split plain words, with
// single and double quotes and backslashes, but expands nothing.
bool splitWords(const std::string& s, std::vector<std::string>* words, std::string* error);

// Where the pictures of each position come from.
struct InputSource {
    bool isClip = false;
    Planar still;
    Y4mReader clip;
    Y4mFrame last;    // last clip frame read, unless it went straight to a picture
    bool inLast = true;
    HostPicture held; // the still, or a clip's last picture once it has ended
    bool holding = false;
    long lastPosition = 0x7FFFFFFF;  // no picture is kept for positions past it
    Y4mFrame scratch;
    bool ended = false;
    std::string name;
    // Set before opening: the matrix of RGB conversions (-1: by the
    // picture's height) and an ffmpeg filter for inputs it decodes.
    int matrix = -1;
    std::string filter;
    bool regular = false;    // a regular file, which can be read again
    bool decoded = false;    // the clip comes from ffmpeg
    ChildProcess decoder, feeder;
    long frameCount = -1;    // frames in the clip when known, -1 unknown
    bool hasAudio = false;   // a file with an audio stream
    std::string why;         // why our own readers left it to ffmpeg
    std::string countError;  // why frameCount is -2
};
// Decodes an input through ffmpeg into s->clip: a file by its path, or the
// bytes already read from a stream (prefix) and the rest of fd.
struct DecodeRequest {
    std::string name;
    std::string path;     // empty: a stream
    int fd = -1;
    std::string prefix;
    std::string why;      // why our own readers do not take it
    std::string filter;
    ColorMatrix matrix = MATRIX_601;
    bool byHeight = true;  // the matrix follows the picture's height
};
bool mediaDecode(const DecodeRequest& req, InputSource* s, std::string* error);
// "NAME: cannot decode: " or "NAME: WHY; ", to stand before ffmpeg's error.
std::string decodeContext(const std::string& name, const std::string& why);

// Frame rates as Y4M states them ("25:1").
struct FrameRate {
    long num = 25, den = 1;
};
bool frameRateParse(const std::string& text, FrameRate* r);
std::string frameRateText(const FrameRate& r);  // "25 fps", "29.970 fps (30000/1001)"
// B's rate and interlacing must be A's: refused with one line naming both,
// unless fit is set and B is a file, which is then decoded again through
// ffmpeg at A's rate and with A's field order.
bool sourceConform(const InputSource& a, InputSource* b, bool fit, ColorMatrix matrix,
                   std::string* error);

// Opens a PNG still, a Y4M clip or, through ffmpeg, any other media; the
// kind is told from the first bytes, read once, so pipes work too.
bool sourceOpen(const std::string& path, int which, InputSource* s, std::string* error);
int sourceWidth(const InputSource& s);
int sourceHeight(const InputSource& s);
// Puts the picture of position k into out in the plug-ins' layout at
// width x height (a picture of another size is scaled to it); frames of
// the right size are read straight into it. Positions only grow between
// calls; out may be changed in between (it is lent to the render).
bool sourceFetch(InputSource* s, long k, int width, int height, HostPicture* out,
                 std::string* error);
// As sourceFetch, and 0 when the clip has no frame k (out then holds its
// last), -1 with an error.
int sourceFetchFrame(InputSource* s, long k, int width, int height, HostPicture* out,
                     std::string* error);
// Frame k of a clip as it is stored, for a copy without conversion: 1 with
// *frame pointing at it, when it is the clip's next frame (or the one read
// at open) and a 4:2:2 studio-range frame of width x height, as our Y4M
// output stores it; 0 when it can only be had as a picture, through
// sourceFetchFrame (also at the clip's end); -1 with an error.
int sourceFetchStored(InputSource* s, long k, int width, int height, const Y4mFrame** frame,
                      std::string* error);
// Frames in a clip: a file's are counted (our Y4M by seeking, other media
// by ffprobe), a stream is read to its end into an unlinked temporary file
// and then read from there. -1 for a still or when unknown, -2 with an
// error. Before any frame but the first is fetched.
long sourceLength(InputSource* s, std::string* error);
// Ends the use of an input: a pipe is read to its end and an ffmpeg that
// decodes it is stopped; an ffmpeg that failed is an error.
bool sourceFinish(InputSource* s, std::string* error);
void sourceClose(InputSource* s);

// pipeline.cpp: a reader thread per input clip and a writer thread, each
// with a small ring of pictures that change hands by swapping buffers.
// True when more than one core is there to run them.
bool pipelinePays();
struct SourceReader {
    InputSource* source = nullptr;
    std::vector<int> positions;
    int width = 0, height = 0;
    std::vector<HostPicture> slots;
    std::vector<int> found;  // per slot: 1, or 0 when the clip had no frame there
    std::deque<int> ready;  // fetched, in position order
    std::vector<int> spare;
    bool running = false, stop = false, failed = false;
    std::string error;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    ~SourceReader();  // stops the thread, also when an error unwinds past it
};
// Fetches the positions in order, depth pictures ahead.
void readerStart(SourceReader* r, InputSource* s, const std::vector<int>& positions, int width,
                 int height, int depth);
// Swaps the next position's picture into out; as sourceFetchFrame, 1, 0
// when the clip has no frame there (out then holds its last), -1.
int readerNext(SourceReader* r, HostPicture* out, std::string* error);
void readerStop(SourceReader* r);
// readerNext when the reader runs, else sourceFetchFrame.
int pipeFetchFrame(SourceReader* r, InputSource* s, long k, int width, int height,
                   HostPicture* out, std::string* error);
// The same for a caller that takes a clip's last frame for the frames past
// its end: false with an error only.
bool pipeFetch(SourceReader* r, InputSource* s, long k, int width, int height, HostPicture* out,
               std::string* error);
struct FrameWriter {
    FILE* file = nullptr;
    std::vector<HostPicture> slots;
    std::deque<int> queued;
    std::vector<int> spare;
    bool running = false, closing = false, failed = false;
    int error = 0;  // errno of the failed write
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    ~FrameWriter();  // waits for the thread, also when an error unwinds past it
};
void writerStart(FrameWriter* w, FILE* file, int depth);
// Queues the picture as a Y4M frame, swapping a spare buffer into *pic (its
// contents are then undefined); writes it at once when no writer runs.
// False with errno set once any write has failed.
bool writerPut(FrameWriter* w, HostPicture* pic);
// Waits for every queued frame; false with errno set if a write failed.
bool writerFinish(FrameWriter* w);

// One run: BEGIN, renders, END.
struct RenderRun {
    Plugin* plugin = nullptr;
    int length = 0;
    HostPicture in0;         // the fresh copy lent as input 0
    HostPicture in1;
    int position = 0;
    bool delivered = false;  // opPutField received input 0
    int problems = 0;        // refused calls and leftover pictures
    std::string lastReport;
};
void runBegin(RenderRun* run, Plugin* p, int length);
// Renders position k from a and b into run->in0; b is ignored for
// single-input plug-ins.
bool runRender(RenderRun* run, int k, const HostPicture& a, const HostPicture* b,
               std::string* error);
void runEnd(RenderRun* run);

// fields.cpp
// Interlaced material rendered field by field. A run over N frames is a
// run of length 2N: the fields of frame k are positions 2k and 2k + 1 in
// the order they are shown, and the two results are woven into one frame.
enum FieldOrder { FIELDS_NONE, FIELDS_TOP_FIRST, FIELDS_BOTTOM_FIRST };
// The order for a Y4M interlace tag: "t" and "?" (undeclared, taken as the
// common top field first) are top first, "b" bottom first; progressive
// material and pictures of one row are rendered as frames.
FieldOrder fieldOrder(const std::string& interlace, int height);
// The two fields of a frame, each a picture of its own: [0] the top field
// (rows 0, 2, 4, ...), [1] the bottom field (rows 1, 3, ...). With an odd
// height the top field has the extra row.
struct FieldPair {
    HostPicture field[2];
    HostImage frame = {};  // the frame's geometry, without pixels
};
// Both take pictures whose width is a multiple of 16, as the tool's are.
void fieldsSplit(const HostPicture& frame, FieldPair* out);
// Writes a field's rows back into its rows of the frame.
void fieldWeave(const HostPicture& field, int parity, HostPicture* frame);
// Renders frame k of a run begun with twice the frame count: both fields of
// a (and b, ignored for single-input plug-ins) woven into out.
bool runRenderFields(RenderRun* run, int k, FieldOrder order, const FieldPair& a,
                     const FieldPair* b, HostPicture* out, std::string* error);
// Frame k of a (and b) in a run begun with length N for whole frames
// (order FIELDS_NONE) or 2N by fields: the rendered picture, run->in0 or
// the woven frame in scratch, or null with an error. For render and join.
struct FieldScratch {
    FieldPair a, b;
    HostPicture woven;
};
HostPicture* runRenderFrame(RenderRun* run, int k, FieldOrder order, const HostPicture& a,
                            const HostPicture* b, FieldScratch* scratch, std::string* error);
// Converts a clip's frame, scaled to width x height when it is of another
// size. Interlaced material (It, Ib, I?) keeps its fields apart: 4:2:0
// chroma rows alternate between the fields, so each field is converted on
// its own, and each field is scaled on its own; the two are woven. Anything
// else is converted and scaled as a whole.
void clipFramePicture(const Y4mInfo& info, const Y4mFrame& f, int width, int height,
                      HostPicture* out);
// True when a frame of its own size goes by fields; such frames are not
// read straight into pictures.
bool clipFieldChroma(const Y4mInfo& info);

// join.cpp: the whole programme of two clips with the transition between.
struct JoinOptions {
    std::string plugin, pluginsDir, from, to, out;
    std::vector<std::string> sets;
    std::string offset, duration;  // seconds or frames with an f; empty: default
    std::string codec, crf, ffmpegArgs;
    bool noAudio = false;
    bool fit = false;
    bool fields = true;      // interlaced material field by field
    bool overwrite = false;  // PNG frames of an earlier run
    int matrix = -1;         // a ColorMatrix, -1: by A's height
};
// Runs the job: 0, 1 for a failure or 2 for a usage error, after one line.
int joinRun(const JoinOptions& o);

// sheet.cpp
// Lays thumbnails of the pictures into a grid with position captions.
void sheetCompose(const std::vector<HostPicture>& pics, const std::vector<int>& positions,
                  int length, int columns, int thumbWidth, const std::string& title,
                  std::vector<uint8_t>* rgb, int* width, int* height);
// Evenly spaced positions 0 .. length - 1, count of them.
std::vector<int> sheetPositions(int length, int count);

#endif
