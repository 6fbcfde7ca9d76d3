// Input sources: where the pictures of each position come from.
#ifndef FX_HOST_KIT_SOURCE_H
#define FX_HOST_KIT_SOURCE_H

#include <string>
#include <vector>

#include "host/kit/media.h"
#include "host/kit/picture.h"
#include "host/kit/process.h"
#include "host/kit/timeline.h"
#include "host/kit/y4m.h"
#include "host/kit/y4mframe.h"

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
    // Decode 8-bit 4:2:0, 4:4:4 and grey, and 4:2:0, 4:2:2 and 4:4:4 of 10
    // and 12 bits, as stored, not as 8-bit 4:2:2; frames keep their depth.
    bool ownFormat = false;
    // Set before opening: a stream that ffmpeg decodes gives its audio too,
    // from the same ffmpeg: each of probe.audio's streams as raw 32-bit
    // float PCM (f32le, at its rate and channels) through a relay
    // (relayStart) at audioFds[k]; hasAudio then says so.
    bool wantAudio = false;
    std::vector<int> audioFds;
    std::vector<ChildProcess> relays;
    bool regular = false;    // a regular file, which can be read again
    bool decoded = false;    // the clip comes from ffmpeg
    ChildProcess decoder, feeder;
    long frameCount = -1;    // frames in the clip when known, -1 unknown
    bool hasAudio = false;   // a file with an audio stream
    MediaProbe probe;        // what ffprobe says of a file ffmpeg decodes
    std::string why;         // why our own readers left it to ffmpeg
    std::string countError;  // why frameCount is -2
    // A clip converted to another rate: the frames predicted, and the most
    // it may give before the run stops (-1: no bound).
    long predicted = -1;
    long frameLimit = -1;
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
    bool ownFormat = false;  // as InputSource's
    std::string pixFmt;      // ffmpeg's pixel format to decode in ("": as above)
    const MediaProbe* probe = nullptr;  // a stream's, of its first bytes
    bool audio = false;      // as InputSource's wantAudio
};
// The pixel format a stored one (ffmpeg's name) is decoded in so that its
// chroma and depth are kept, "" when 8-bit 4:2:2 does as well.
std::string decodeFormatFor(const std::string& stored);
bool mediaDecode(const DecodeRequest& req, InputSource* s, std::string* error);
// "NAME: cannot decode: " or "NAME: WHY; ", to stand before ffmpeg's error.
std::string decodeContext(const std::string& name, const std::string& why);
// B's rate and interlacing must be A's: refused with one line naming both,
// unless fit is set and B is a file, which is then decoded again through
// ffmpeg at A's rate and with A's field order. The converted length is
// predicted from B's frames and the two rates; a conversion that gives
// more than a second (or a tenth) above that stops the run with one line.
bool sourceConform(const InputSource& a, InputSource* b, bool fit, ColorMatrix matrix,
                   std::string* error);
// The checks of sourceConform without the decode: B's conversion to A's
// rate and fields in plan (plan->convert false when none is needed).
bool sourceConformPlan(const InputSource& a, InputSource* b, bool fit, ConformPlan* plan,
                       std::string* error);

// A clip in the programme's shape, decoded from its file by one ffmpeg
// with its threads: the filters that bring its colour description, its
// size and its rate and fields to the programme's, in that order ("" each
// where it has them already), then its pictures in the programme's pixel
// format (ffmpeg's name; "" 8-bit 4:2:2, for the plug-ins), full range or
// studio range as the programme is.
struct ClipShape {
    std::string colour, size, timing;
    std::string pixFmt;
    bool fullRange = false;
    // A rate conversion's predicted frames and the most it may give (-1
    // none), as ConformPlan has them.
    long predicted = -1, limit = -1;
};
// Opens path into s (closed first) in that shape, its first frame read.
bool sourceDecodeShaped(const std::string& path, const ClipShape& shape, ColorMatrix matrix,
                        InputSource* s, std::string* error);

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
// at open) and a studio-range frame of width x height in the chroma mode
// and depth the output stores (full range when fullRange is set); 0 when it
// can only be had as a picture, through sourceFetchFrame (also at the
// clip's end); -1 with an error.
int sourceFetchStored(InputSource* s, long k, int width, int height, const std::string& chroma,
                      int depth, const Y4mFrame** frame, std::string* error,
                      bool fullRange = false);
// Frames in a clip: a file's are counted (our Y4M by seeking, other media
// by ffprobe), a stream is read to its end into an unlinked temporary file
// and then read from there. -1 for a still or when unknown, -2 with an
// error. Before any frame but the first is fetched.
long sourceLength(InputSource* s, std::string* error);
// Ends the use of an input: a pipe is read to its end and an ffmpeg that
// decodes it is stopped; an ffmpeg that failed is an error.
bool sourceFinish(InputSource* s, std::string* error);
void sourceClose(InputSource* s);

#endif
