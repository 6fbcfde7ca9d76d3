// YUV4MPEG2 streams: reading 4:2:0 (three sitings), 4:2:2, 4:4:4 and mono,
// writing 4:2:2. Every size is checked before anything is allocated.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "host/kit/y4m.h"
#include "host/kit/convert.h"
#include "host/kit/picture.h"
#include "host/kit/y4mframe.h"

// Longest header or frame line, newline excluded.
enum { Y4M_LINE_MAX = 96 };

// Reads one line up to the newline. 1: a line; 0: end of stream before any
// byte; -1: too long or cut off.
static int readLine(FILE* f, std::string* line, bool* tooLong) {
    line->clear();
    *tooLong = false;
    for (;;) {
        int c = fgetc(f);
        // End of stream is clean only before the first byte of a line; after that the line counts
        // as cut off.
        if (c == EOF) return line->empty() ? 0 : -1;
        if (c == '\n') return 1;
        // Tested after the newline check, so a line of exactly 96 bytes still passes when its
        // newline follows.
        if (line->size() >= Y4M_LINE_MAX) {
            *tooLong = true;
            return -1;
        }
        line->push_back((char)c);
    }
}

// Plain digits only: a sign, a space or an empty string fails, so values are never negative. Nine
// digits at most keep the value within a 32-bit long. *v is left alone on failure.
static bool parseInt(const std::string& s, long* v) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    *v = atol(s.c_str());
    return true;
}

// Splits at the first colon; a second one lands in the right half and fails parseInt there. *a may
// already be written when the right half fails.
static bool parseRatio(const std::string& s, long* a, long* b) {
    size_t colon = s.find(':');
    return colon != std::string::npos && parseInt(s.substr(0, colon), a) &&
           parseInt(s.substr(colon + 1), b);
}

// a/b within [1/limit, limit], both terms positive; no division.
static bool ratioWithin(long a, long b, long limit) {
    // The terms may have nine digits, so the products with limit need 64 bits. 30000:1001 passes
    // for a limit of 1000, since 30000 <= 1001000 and 1001 <= 30000000; 0:1 fails on its zero.
    return a > 0 && b > 0 && (int64_t)a <= (int64_t)b * limit && (int64_t)b <= (int64_t)a * limit;
}

// Walks the tags in whatever order they come; a repeated tag overrides the earlier one. Tags are
// stored in info as they are met, width and height only at the end, so after a failure info may be
// half filled. A tag that is absent leaves its field as the caller passed it.
bool y4mParseHeader(const std::string& line, Y4mInfo* info, std::string* error, bool deep) {
    if (line.compare(0, 10, "YUV4MPEG2 ") != 0 && line != "YUV4MPEG2") {
        *error = "not a YUV4MPEG2 stream (bad magic)";
        return false;
    }
    long w = -1, h = -1;
    // Just past the magic word, at the space if there is one. A bare "YUV4MPEG2" skips the loop
    // and fails below for want of W and H.
    size_t pos = 9;
    while (pos < line.size()) {
        if (line[pos] == ' ') {
            pos++;
            continue;
        }
        size_t end = line.find(' ', pos);
        if (end == std::string::npos) end = line.size();
        std::string tok = line.substr(pos, end - pos);
        pos = end;
        // tok has at least one character, since pos is not on a space here; a lone letter gives an
        // empty val.
        std::string val = tok.substr(1);
        switch (tok[0]) {
        case 'W':
            // -2 also wipes out an earlier good W, so a malformed repeat is not hidden by it. Both
            // -1 and -2 fail the check after the loop, while W0 gets as far as the size message.
            if (!parseInt(val, &w)) w = -2;
            break;
        case 'H':
            if (!parseInt(val, &h)) h = -2;
            break;
        case 'F': {
            long a, b;
            if (!parseRatio(val, &a, &b)) {
                *error = "bad frame rate F" + val;
                return false;
            }
            // Everything after (timing, conversion, lengths) relies on this.
            if (!ratioWithin(a, b, FX_MAX_RATE)) {
                *error = "frame rate F" + val + " is outside 1/1000 to 1000 frames a second";
                return false;
            }
            info->rate = val;
            break;
        }
        case 'A': {
            long a, b;
            if (!parseRatio(val, &a, &b)) {
                *error = "bad pixel aspect A" + val;
                return false;
            }
            // 0:0 is "unknown"; anything else a shape within 1/100 to 100.
            if (!(a == 0 && b == 0) && !ratioWithin(a, b, FX_MAX_ASPECT)) {
                *error = "pixel aspect A" + val + " is outside 1/100 to 100 (or 0:0, unknown)";
                return false;
            }
            info->aspect = val;
            break;
        }
        case 'I':
            // Mixed streams flag each frame; the output could not say so.
            if (val != "p" && val != "t" && val != "b" && val != "?") {
                *error = "unsupported interlacing I" + val + " (supported: p, t, b, ?)";
                return false;
            }
            info->interlace = val;
            break;
        case 'C': {
            // High depths as ffmpeg writes them: 420p10, 422p12, mono10, ...
            int depth = 8;
            // at is where the depth digits would start, 0 if the tag cannot have any. "420p10" and
            // "mono10" both give 4. "420paldv" gives 4 too, but has more than two characters after
            // it, so the next test leaves it at depth 8.
            size_t at = val.compare(0, 4, "mono") == 0 ? 4 : val.size() > 4 && val[3] == 'p' ? 4 : 0;
            if (deep && at && val.size() > at && val.size() <= at + 2 &&
                val.find_first_not_of("0123456789", at) == std::string::npos) {
                depth = atoi(val.c_str() + at);
                if (depth < 9 || depth > 16) {
                    *error = "unsupported depth C" + val + " (9 to 16 bits, or 8)";
                    return false;
                }
                // Leaves the bare layout for the checks below: "422p12" becomes "422", and
                // "420p10" becomes "420" and then "420jpeg". Without deep the suffix stays on and
                // the tag is refused as unsupported.
                val = val.substr(0, val.compare(0, 4, "mono") == 0 ? 4 : 3);
            }
            if (val == "420") val = "420jpeg";
            if (val != "420jpeg" && val != "420mpeg2" && val != "420paldv" && val != "422" &&
                val != "444" && val != "mono") {
                *error = "unsupported colour space C" + val +
                         " (supported: 420jpeg, 420mpeg2, 420paldv, 420, 422, 444, mono)";
                return false;
            }
            info->chroma = val;
            info->depth = depth;
            break;
        }
        case 'X':
            if (val == "COLORRANGE=FULL") info->fullRange = true;
            break;
        default:  // unknown tags carry nothing we use
            break;
        }
    }
    if (w < 0 || h < 0) {
        *error = "header lacks a valid W or H";
        return false;
    }
    if (w < 1 || h < 1 || w > FX_MAX_SIDE || h > FX_MAX_SIDE) {
        *error = "picture size " + std::to_string(w) + "x" + std::to_string(h) +
                 " is outside 1x1 to 8192x8192";
        return false;
    }
    info->width = (int)w;
    info->height = (int)h;
    return true;
}

// Reads nothing from f, which must stand at a frame header. regular and knownSize start at -1,
// "not looked up yet", and are filled in when first needed. keepDepth and bandBytes are not
// touched, so they hold what the reader had before.
void y4mAttach(FILE* f, bool ownsFile, const std::string& name, const Y4mInfo& info,
               Y4mReader* r) {
    r->file = f;
    r->ownsFile = ownsFile;
    r->name = name;
    r->info = info;
    r->frames = 0;
    r->headerNext = false;
    r->regular = -1;
    r->knownSize = -1;
}

// On success the stream stands at the first frame header. On failure the reader is closed, and
// with it f if ownsFile is set, so the caller must not close f again.
bool y4mOpenStream(FILE* f, bool ownsFile, const std::string& name, Y4mReader* r,
                   std::string* error, bool deep) {
    y4mAttach(f, ownsFile, name, Y4mInfo(), r);
    std::string line;
    bool tooLong;
    int got = readLine(r->file, &line, &tooLong);
    std::string why;
    if (got == 0) why = "empty file";
    else if (tooLong) why = "header line longer than 96 bytes";
    else if (got < 0) why = "header line cut off";
    else if (!y4mParseHeader(line, &r->info, &why, deep)) {}
    // The last branch above lets y4mParseHeader write its reason into why, so an empty why means
    // that all went well.
    if (!why.empty()) {
        *error = name + ": " + why;
        y4mClose(r);
        return false;
    }
    return true;
}

bool y4mOpen(const std::string& path, Y4mReader* r, std::string* error) {
    // Standard input is not owned, so y4mClose leaves it open.
    if (path == "-") return y4mOpenStream(stdin, false, path, r, error);
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        // The null file lets y4mDrain and y4mClose be called after a failed open, where they do
        // nothing to it.
        r->name = path;
        r->file = nullptr;
        *error = path + ": cannot open: " + strerror(errno);
        return false;
    }
    return y4mOpenStream(f, true, path, r, error);
}

// What a frame header line read as readLine reads it (got, tooLong, line)
// says of frame number frame: 1 for a frame, 0 at a clean end, -1 with an
// error.
static int frameLine(const Y4mReader* r, long frame, int got, bool tooLong,
                     const std::string& line, std::string* error) {
    if (got == 0) return 0;
    std::string at = r->name + ": frame " + std::to_string(frame) + ": ";
    if (tooLong) {
        *error = at + "frame header longer than 96 bytes";
        return -1;
    }
    // Parameters after "FRAME " are accepted and ignored, while "FRAMES" is refused. got is tested
    // first because a cut-off line may hold just part of the word.
    if (got < 0 || (line.compare(0, 6, "FRAME ") != 0 && line != "FRAME")) {
        *error = at + (got < 0 ? "stream cut off in the frame header" : "bad frame header");
        return -1;
    }
    return 1;
}

// The frame header line: 1 for a frame, 0 at a clean end, -1 with an error.
static int readFrameHeader(Y4mReader* r, std::string* error) {
    // y4mPeekFrame has already consumed this header, and the stream stands at the frame's data.
    // The flag is good for one use; reading another line here would take picture bytes for a
    // header.
    if (r->headerNext) {
        r->headerNext = false;
        return 1;
    }
    std::string line;
    bool tooLong;
    int got = readLine(r->file, &line, &tooLong);
    return frameLine(r, r->frames, got, tooLong, line, error);
}

static bool readBlock(Y4mReader* r, uint8_t* d, size_t n, std::string* error) {
    if (fread(d, 1, n, r->file) == n) return true;
    *error = r->name + ": frame " + std::to_string(r->frames) + ": truncated frame data";
    return false;
}

// Returns what readFrameHeader does: 1, 0 at a clean end, -1 with an error. frames goes up only
// after the whole frame is in, so messages name the frame being read, counted from 0.
int y4mReadFrame(Y4mReader* r, Y4mFrame* out, std::string* error) {
    int got = readFrameHeader(r, error);
    if (got <= 0) return got;
    const Y4mInfo& in = r->info;
    if (in.depth > 8 && !r->keepDepth) {
        // One buffer per thread, so readers on different threads do not overwrite each other's
        // samples.
        static thread_local Y4mFrame high;
        y4mFrameShape(&high, in.width, in.height, in.chroma, in.fullRange, in.depth);
        if (!readBlock(r, high.data.data(), high.data.size(), error)) return -1;
        y4mFrameTo8(high, out);
        r->frames++;
        return 1;
    }
    y4mFrameShape(out, in.width, in.height, in.chroma, in.fullRange, in.depth);
    // The whole frame in one read, straight into the reused buffer.
    if (!readBlock(r, out->data.data(), out->data.size(), error)) return -1;
    r->frames++;
    return 1;
}

// Reads n bytes at offset of a regular file.
static bool readAt(Y4mReader* r, uint8_t* d, size_t n, off_t offset, std::string* error) {
    // pread takes its own offset and neither moves the stream nor uses its buffer, so the caller
    // has to move the stream itself afterwards. It may return fewer bytes than asked, hence the
    // loop; 0 means the file ended early.
    int fd = fileno(r->file);
    while (n > 0) {
        ssize_t got = pread(fd, d, n, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            *error = r->name + ": frame " + std::to_string(r->frames) + ": truncated frame data";
            return false;
        }
        d += got, n -= (size_t)got, offset += got;
    }
    return true;
}

// Luma is read straight into the picture's own pixels and converted there, then chroma is merged
// in: whole planes from a pipe, bands of rows from a regular file. scratch carries the geometry
// and the chroma bytes between these steps. keepDepth has no say here, as deeper samples are
// always brought to 8 bits.
int y4mReadPicture(Y4mReader* r, HostPicture* out, Y4mFrame* scratch, std::string* error) {
    int got = readFrameHeader(r, error);
    if (got <= 0) return got;
    const Y4mInfo& in = r->info;
    if (in.depth > 8) {
        // Brought to 8 bits through a frame, then converted as one.
        static thread_local Y4mFrame high, low;
        y4mFrameShape(&high, in.width, in.height, in.chroma, in.fullRange, in.depth);
        if (!readBlock(r, high.data.data(), high.data.size(), error)) return -1;
        y4mFrameTo8(high, &low);
        frameToPictureLevel(low, out, convertLevel());
        r->frames++;
        return 1;
    }
    y4mFrameGeometry(scratch, in.width, in.height, in.chroma, in.fullRange);
    const int cw = scratch->chromaWidth, ch = scratch->chromaHeight;
    const size_t chroma = (size_t)cw * ch;
    pictureShape(out, in.width, in.height);
    if (!readBlock(r, out->pixels.data(), (size_t)in.width * in.height, error)) return -1;
    lumaInPlace(*scratch, out);
    // Looked up once per reader and kept, as y4mSkip does with the same field. The banded path
    // needs a file that can be read at any offset.
    if (r->regular < 0) {
        struct stat st;
        r->regular = fstat(fileno(r->file), &st) == 0 && S_ISREG(st.st_mode) &&
                     ftello(r->file) >= 0;
    }
    const Yuv8Level level = convertLevel();
    // A pipe has to be read in order, all of Cb before Cr. Leaving here when chroma is 0 also
    // keeps a zero cw out of the division below.
    if (!r->regular || chroma == 0) {
        scratch->data.resize(2 * chroma);
        if (!readBlock(r, scratch->data.data(), 2 * chroma, error)) return -1;
        chromaToPictureLevel(*scratch, scratch->data.data(), scratch->data.data() + chroma, out,
                             level);
        r->frames++;
        return 1;
    }
    // A file is read in bands of rows, Cb and Cr side by side, and each band
    // is packed while it is still in the caches.
    const off_t at = ftello(r->file);
    // Even and at least 2, so each band starts on an even row and does not split a pair of rows
    // sharing 4:2:0 chroma. A quotient of 7 gives 6; 0 or 1 gives 2.
    const int band = std::max(2, r->bandBytes / cw) & ~1;
    // Each plane has room for band + 2 rows; the range chromaRowsFor names must fit in that.
    scratch->data.resize(2 * (size_t)cw * (band + 2));
    uint8_t* cb = scratch->data.data();
    uint8_t* cr = cb + (size_t)cw * (band + 2);
    for (int y0 = 0; y0 < in.height; y0 += band) {
        int y1 = std::min(in.height, y0 + band), first, last;
        // first and last are both included, hence the + 1 in n. cb and cr then start at row first,
        // not at row 0, which is why first is passed on to the packing.
        chromaRowsFor(*scratch, y0, y1, &first, &last);
        size_t n = (size_t)cw * (last - first + 1);
        if (!readAt(r, cb, n, at + (off_t)cw * first, error) ||
            !readAt(r, cr, n, at + (off_t)chroma + (off_t)cw * first, error))
            return -1;
        chromaRowsToPictureLevel(*scratch, cb, cr, first, y0, y1, out, level);
    }
    // The band reads left the stream at the start of Cb. It must move past both planes, or the
    // next header would be read out of chroma.
    if (fseeko(r->file, at + (off_t)(2 * chroma), SEEK_SET) != 0) {
        *error = r->name + ": frame " + std::to_string(r->frames) + ": cannot seek: " +
                 strerror(errno);
        return -1;
    }
    r->frames++;
    return 1;
}

// Consumes the header and notes that in headerNext, for the next read or skip to use. Peeking
// twice is harmless: the second call takes the flag and sets it again without reading.
int y4mPeekFrame(Y4mReader* r, std::string* error) {
    int got = readFrameHeader(r, error);
    r->headerNext = got == 1;
    return got;
}

// Looks one byte ahead and puts it back, so the header is not checked, only that something
// follows. On a pipe this waits until a byte or the end arrives. After a peek a frame is pending,
// so it is not the end.
bool y4mAtEnd(Y4mReader* r) {
    if (r->headerNext) return false;
    int c = getc(r->file);
    if (c == EOF) return true;
    ungetc(c, r->file);
    return false;
}

// Bytes of one frame's data, without its header line. Odd sides round up for subsampled chroma:
// 5x3 in 4:2:0 is 15 + 2 * 3 * 2 = 27 bytes, or 54 above 8 bits. Any tag not named here counts as
// 4:2:0.
uint64_t y4mFrameBytes(const Y4mInfo& in) {
    uint64_t w = (uint64_t)in.width, h = (uint64_t)in.height;
    const uint64_t bytes = in.depth > 8 ? 2 : 1;
    if (in.chroma == "mono") return w * h * bytes;
    if (in.chroma == "444") return 3 * w * h * bytes;
    uint64_t cw = (w + 1) / 2, ch = in.chroma == "422" ? h : (h + 1) / 2;
    return (w * h + 2 * cw * ch) * (in.depth > 8 ? 2 : 1);
}

static bool isSeekable(FILE* f) {
    struct stat st;
    return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
}

// Passes over one frame and counts it, with the same results as y4mReadFrame.
int y4mSkip(Y4mReader* r, std::string* error) {
    int got = readFrameHeader(r, error);
    if (got <= 0) return got;
    uint64_t n = y4mFrameBytes(r->info);
    std::string at = r->name + ": frame " + std::to_string(r->frames) + ": ";
    if (r->regular < 0) r->regular = isSeekable(r->file) && ftello(r->file) >= 0;
    if (r->regular) {
        // Seek over the data; a frame past the end of the file is as
        // truncated as one that a read finds short.
        off_t here = ftello(r->file);
        struct stat st;
        // The size is asked for again only when the remembered one is too small for this frame.
        // That spares a call per frame, yet notices a file that has grown. The initial -1 forces
        // the first lookup.
        if (here >= 0 && (r->knownSize < here || (uint64_t)(r->knownSize - here) < n) &&
            fstat(fileno(r->file), &st) == 0)
            r->knownSize = st.st_size;
        // Seeking past the end of a file succeeds, so the size has to be compared first. knownSize
        // < here is tested before the subtraction, which would otherwise go negative and turn huge
        // as unsigned.
        if (here < 0 || r->knownSize < here || (uint64_t)(r->knownSize - here) < n ||
            fseeko(r->file, (off_t)n, SEEK_CUR) != 0) {
            *error = at + "truncated frame data";
            return -1;
        }
    } else {
        char buf[65536];
        // A pipe cannot seek, so the bytes are read and thrown away.
        while (n > 0) {
            size_t want = n < sizeof buf ? (size_t)n : sizeof buf;
            if (fread(buf, 1, want, r->file) != want) {
                *error = at + "truncated frame data";
                return -1;
            }
            n -= want;
        }
    }
    r->frames++;
    return 1;
}

// Checks frame headers where they lie in the file, one read each, without
// moving the stream: 1 with the header's length (newline included), 0 at a
// clean end, -1 with the same reasons readFrameHeader gives.
static int frameHeaderAt(Y4mReader* r, off_t at, long frame, size_t* length,
                         std::string* error) {
    // One byte more than the longest line, so that a 96-byte header fits with its newline.
    char buf[Y4M_LINE_MAX + 1];
    ssize_t got;
    while ((got = pread(fileno(r->file), buf, sizeof buf, at)) < 0 && errno == EINTR) {}
    if (got < 0) {
        *error = r->name + ": frame " + std::to_string(frame) + ": cannot read: " + strerror(errno);
        return -1;
    }
    const char* nl = (const char*)memchr(buf, '\n', (size_t)got);
    std::string line(buf, nl ? (size_t)(nl - buf) : 0);
    *length = line.size() + 1;
    // Turns the read into readLine's terms: no bytes is the end, a newline is a line. Without a
    // newline, a full buffer means too long and a shorter one means cut off.
    return frameLine(r, frame, got == 0 ? 0 : nl ? 1 : -1, !nl && (size_t)got == sizeof buf, line,
                     error);
}

// Counts the frames from the current position on, not from the start of the file, and leaves the
// stream where it is. Returns -1 without a message if the input is not a regular file or has no
// position, and -2 with an error if a frame is bad or truncated.
long y4mCount(Y4mReader* r, std::string* error) {
    struct stat st;
    if (fstat(fileno(r->file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    const off_t start = ftello(r->file);
    if (start < 0) return -1;
    const uint64_t n = y4mFrameBytes(r->info);
    long count = 0;
    // at hops from header to header. For 4x2 mono with plain headers a frame takes 6 + 8 = 14
    // bytes, so with 42 bytes left the fourth header read finds the end and count is 3.
    for (off_t at = start;; count++) {
        size_t length = 0;
        // After a peek the stream is already past the first header, so length stays 0 and at
        // points at the data.
        int got = count == 0 && r->headerNext
                      ? 1
                      : frameHeaderAt(r, at, r->frames + count, &length, error);
        if (got == 0) return count;
        if (got < 0) return -2;
        at += (off_t)length;
        // A frame past the end of the file is as truncated as one that a
        // read finds short.
        if ((uint64_t)st.st_size - (uint64_t)at < n) {
            *error = r->name + ": frame " + std::to_string(r->frames + count) +
                     ": truncated frame data";
            return -2;
        }
        at += (off_t)n;
    }
}

// Reads a pipe to its end so that the program feeding it can finish writing instead of meeting a
// closed pipe. It needs the open file, so it has to come before y4mClose.
void y4mDrain(Y4mReader* r) {
    if (!r->file || isSeekable(r->file)) return;
    char buf[65536];
    while (fread(buf, 1, sizeof buf, r->file) == sizeof buf) {}
}

// out is written only when a frame was read; at the end or on an error it keeps its old contents.
int y4mRead(Y4mReader* r, Planar* out, std::string* error) {
    Y4mFrame f;
    int got = y4mReadFrame(r, &f, error);
    if (got == 1) y4mFrameToPlanar(f, out);
    return got;
}

// Clearing file makes a second call do nothing. name, info and frames remain readable.
void y4mClose(Y4mReader* r) {
    if (r->file && r->ownsFile) fclose(r->file);
    r->file = nullptr;
    r->ownsFile = false;
}

// Builds the tag that y4mParseHeader takes apart: "422" at 10 bits gives "422p10", mono at 12
// gives "mono12". Above 8 bits the 4:2:0 siting is dropped, so "420mpeg2" becomes "420p10" and
// would be read back as "420jpeg".
std::string y4mChromaTag(const std::string& chroma, int depth) {
    if (depth <= 8) return chroma;
    std::string base = chroma.compare(0, 3, "420") == 0 ? "420" : chroma;
    return base + (base == "mono" ? "" : "p") + std::to_string(depth);
}

// ffmpeg's pixel format names: "422" at 10 bits gives "yuv422p10le", mono at 8 gives "gray". The
// sitings of 4:2:0 share one name. An unknown layout gives an empty string, which the caller has
// to check for.
std::string y4mPixFmt(const std::string& chroma, int depth) {
    std::string bits = depth > 8 ? std::to_string(depth) + "le" : "";
    if (chroma.compare(0, 3, "420") == 0) return "yuv420p" + bits;
    if (chroma == "422") return "yuv422p" + bits;
    if (chroma == "444") return "yuv444p" + bits;
    if (chroma == "mono") return "gray" + bits;
    return "";
}

// Layout and range come from the arguments, not from info, so a header can describe output that
// differs from the clip info was read from. Success means the stream took the text; buffered
// output may still fail at a later write or flush.
bool y4mWriteHeader(FILE* f, const Y4mInfo& info, const std::string& chroma, bool fullRange) {
    return fprintf(f, "YUV4MPEG2 W%d H%d F%s I%s A%s C%s XCOLORRANGE=%s\n", info.width,
                   info.height, info.rate.c_str(), info.interlace.c_str(), info.aspect.c_str(),
                   chroma.c_str(), fullRange ? "FULL" : "LIMITED") > 0;
}

bool y4mWriteRaw(FILE* f, const Y4mFrame& frame) {
    size_t n = frame.data.size();
    return fputs("FRAME\n", f) >= 0 && fwrite(frame.data.data(), 1, n, f) == n;
}

void y4mFrameChroma(const HostPicture& pic, PictureBytes* chroma) {
    const HostImage& im = pic.image;
    // 4:2:2: half the width rounded up, at full height. A 5x3 picture has 3 * 3 = 9 bytes per
    // plane, so chroma is 18 bytes, Cb first and then Cr.
    const size_t n = (size_t)(im.w + 1) / 2 * im.h;
    chroma->resize(2 * n);
    pictureChromaLevel(pic, chroma->data(), chroma->data() + n, convertLevel());
}

// chroma must come from y4mFrameChroma for this same picture; its size is written as it is,
// unchecked.
bool y4mWriteFrameWith(FILE* f, const HostPicture& pic, const PictureBytes& chroma) {
    const HostImage& im = pic.image;
    const int w = im.w, h = im.h;
    if (fputs("FRAME\n", f) < 0) return false;
    // The image may be a window into a larger buffer: x and y are its corner, width the length of
    // a buffer row. Only when w equals width do the rows lie end to end and go out in one write.
    const uint8_t* luma = pic.pixels.data() + (size_t)im.y * im.width + im.x;
    if (w == im.width) {
        if (fwrite(luma, 1, (size_t)w * h, f) != (size_t)w * h) return false;
    } else {
        for (int y = 0; y < h; y++)
            if (fwrite(luma + (size_t)y * im.width, 1, w, f) != (size_t)w) return false;
    }
    return fwrite(chroma.data(), 1, chroma.size(), f) == chroma.size();
}

bool y4mWriteFrame(FILE* f, const HostPicture& pic) {
    // Luma goes out from the picture as it is; chroma through one buffer
    // per writing thread, reused from frame to frame.
    static thread_local PictureBytes chroma;
    y4mFrameChroma(pic, &chroma);
    return y4mWriteFrameWith(f, pic, chroma);
}

// Success guarantees two positive terms, so callers may divide by either. The terms are not
// reduced: 50:2 stays 50 and 2. *r is untouched on failure.
bool frameRateParse(const std::string& text, FrameRate* r) {
    long a, b;
    if (!parseRatio(text, &a, &b) || !ratioWithin(a, b, FX_MAX_RATE)) return false;
    r->num = a;
    r->den = b;
    return true;
}

std::string frameRateText(const FrameRate& r) {
    char b[64];
    // Tested first because the branches below divide by den. 50/2 prints as "25 fps", 30000/1001
    // as "29.970 fps (30000/1001)".
    if (r.num <= 0 || r.den <= 0) snprintf(b, sizeof b, "no rate (%ld/%ld)", r.num, r.den);
    else if (r.num % r.den == 0) snprintf(b, sizeof b, "%ld fps", r.num / r.den);
    else snprintf(b, sizeof b, "%.3f fps (%ld/%ld)", (double)r.num / r.den, r.num, r.den);
    return b;
}
