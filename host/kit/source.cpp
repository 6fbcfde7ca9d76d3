// Input sources: stills, Y4M clips and media decoded by ffmpeg, told apart
// by their first bytes, and the pictures of each position.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "host/kit/source.h"
#include "host/kit/fields.h"
#include "host/kit/media.h"
#include "host/kit/picture.h"
#include "host/kit/png.h"
#include "host/kit/process.h"
#include "host/kit/y4m.h"
#include "host/kit/y4mframe.h"

// Reads until buf holds want bytes or the stream ends.
static bool readUpTo(int fd, std::string* buf, size_t want) {
    char tmp[64];
    while (buf->size() < want) {
        size_t n = want - buf->size() < sizeof tmp ? want - buf->size() : sizeof tmp;
        ssize_t got = read(fd, tmp, n);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        buf->append(tmp, (size_t)got);
    }
    return true;
}

// The same in large reads, for a prefix of megabytes.
static bool readMore(int fd, std::string* buf, size_t want) {
    std::vector<char> tmp(1 << 16);
    while (buf->size() < want) {
        size_t n = std::min(want - buf->size(), tmp.size());
        ssize_t got = read(fd, tmp.data(), n);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        buf->append(tmp.data(), (size_t)got);
    }
    return true;
}

// The first frame is read at once, so an empty clip is refused at open. Of
// a file only the frame's header line is read: its data goes straight into
// the first picture, as every later frame's does.
static bool firstFrame(InputSource* s, std::string* error) {
    s->isClip = true;
    s->clip.keepDepth = s->ownFormat;
    int got = s->regular && !s->decoded ? y4mPeekFrame(&s->clip, error)
                                        : y4mReadFrame(&s->clip, &s->last, error);
    if (got < 0 && s->decoded) childFinish(&s->decoder, decodeContext(s->name, s->why), error);
    if (got == 0 && s->decoded && !childFinish(&s->decoder, decodeContext(s->name, s->why), error))
        got = -1;
    if (got == 1) return true;
    if (got == 0) *error = s->name + ": the clip holds no frames";
    if (got == 0 && !s->why.empty())
        *error = decodeContext(s->name, s->why) + "ffmpeg gave no frames";
    sourceClose(s);
    return false;
}

bool sourceOpen(const std::string& path, int which, InputSource* s, std::string* error) {
    s->name = path.empty() ? (which ? "built-in picture B" : "built-in picture A") : path;
    s->isClip = false;
    s->ended = false;
    s->decoded = false;
    s->regular = false;
    s->frameCount = -1;
    s->countError.clear();
    s->predicted = s->frameLimit = -1;
    s->hasAudio = false;
    s->audioFds.clear();
    s->relays.clear();
    s->probe = MediaProbe();
    s->why.clear();
    if (path.empty()) {
        builtinPicture(which, &s->still);
        return true;
    }
    DecodeRequest req;
    req.name = path;
    req.filter = s->filter;
    req.matrix = s->matrix < 0 ? MATRIX_601 : (ColorMatrix)s->matrix;
    req.byHeight = s->matrix < 0;
    req.ownFormat = s->ownFormat;
    bool own = path != "-";
    int fd = own ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : 0;
    if (fd < 0) {
        // A numbered picture sequence (pics-%03d.png) is ffmpeg's to read.
        if (errno == ENOENT && path.find('%') != std::string::npos) {
            req.path = path;
            s->regular = true;
            return mediaDecode(req, s, error) && firstFrame(s, error);
        }
        *error = path + ": cannot open: " + strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        *error = path + ": is a folder, not a picture";
        if (own) close(fd);
        return false;
    }
    s->regular = own && S_ISREG(st.st_mode);
    // Decide by content, from bytes read once: a pipe cannot be read again.
    std::string head;
    if (!readUpTo(fd, &head, 9)) {
        *error = path + ": cannot read: " + strerror(errno);
        if (own) close(fd);
        return false;
    }
    if (head.empty()) {
        *error = path + ": empty file";
        if (own) close(fd);
        return false;
    }
    static const char pngSig[] = "\x89PNG\r\n\x1a\n";
    if (head.compare(0, 9, "YUV4MPEG2") == 0) {
        // The rest of the header line: from a file at once, then the file
        // is put back where the line ends; from a stream a byte at a time,
        // so that nothing past it is taken (the magic has no newline in it).
        size_t nl = std::string::npos;
        if (s->regular && readUpTo(fd, &head, 97) && (nl = head.find('\n')) != std::string::npos &&
            lseek(fd, (off_t)(nl + 1), SEEK_SET) < 0) {
            *error = path + ": cannot read: " + strerror(errno);
            close(fd);
            return false;
        }
        while (!s->regular && (nl = head.find('\n')) == std::string::npos && head.size() <= 96) {
            size_t before = head.size();
            if (!readUpTo(fd, &head, before + 1) || head.size() == before) break;
        }
        std::string why;
        Y4mInfo info;
        if (nl == std::string::npos)
            why = head.size() > 96 ? "header line longer than 96 bytes" : "header line cut off";
        else if (y4mParseHeader(head.substr(0, nl), &info, &why, s->ownFormat)) {
            FILE* f = own ? fdopen(fd, "rb") : stdin;
            if (!f) {
                *error = path + ": cannot read: " + strerror(errno);
                close(fd);
                return false;
            }
            y4mAttach(f, own, path, info, &s->clip);
            if (s->regular) s->frameCount = y4mCount(&s->clip, &s->countError);
            return firstFrame(s, error);
        } else if (why.compare(0, 24, "unsupported colour space") == 0) {
            // Other pixel formats are ffmpeg's to convert.
            req.why = why;
            why.clear();
        }
        if (!why.empty()) {
            *error = path + ": " + why;
            if (own) close(fd);
            return false;
        }
    } else if (head.size() >= 8 && head.compare(0, 8, pngSig, 8) == 0) {
        FILE* f = own ? fdopen(fd, "rb") : stdin;
        if (!f) {
            *error = path + ": cannot read: " + strerror(errno);
            close(fd);
            return false;
        }
        if (head.size() > 8) ungetc((unsigned char)head[8], f);
        std::vector<uint8_t> rgb;
        int w, h;
        bool ok = pngReadStream(f, path, &rgb, &w, &h, error);
        if (own) fclose(f);
        if (!ok) return false;
        rgbToPlanar(rgb.data(), w, h, &s->still,
                    s->matrix < 0 ? matrixForHeight(h) : (ColorMatrix)s->matrix);
        return true;
    } else {
        req.why = head[0] == 'Y' ? "not a YUV4MPEG2 stream (bad magic)"
                  : head[0] == '\x89' ? "not a PNG file (bad signature)"
                                      : "neither PNG nor YUV4MPEG2";
    }
    // Anything else is ffmpeg's: a file by its name, a stream with the bytes
    // read so far put back in front of the rest.
    if (s->regular) {
        close(fd);
        req.path = path;
    } else {
        // An encoder keeps a stream's own format and sound: both are found
        // from its first bytes (up to 2 MB, or all of a shorter stream),
        // which go on to ffmpeg ahead of the rest.
        MediaProbe probe;
        std::string ffmpeg, ignored;
        if ((s->ownFormat || s->wantAudio) && readMore(fd, &head, 2 << 20) &&
            ffmpegFind(&ffmpeg, &ignored) && mediaProbeBytes(ffmpeg, head, &probe) && probe.ok)
            req.probe = &probe;
        req.fd = fd;
        req.prefix = head;
        req.audio = s->wantAudio;
        s->why = req.why;
        bool ok = mediaDecode(req, s, error);
        if (own) close(fd);
        return ok && firstFrame(s, error);
    }
    s->why = req.why;
    bool ok = mediaDecode(req, s, error);
    if (own && !s->regular) close(fd);
    return ok && firstFrame(s, error);
}

int sourceWidth(const InputSource& s) { return s.isClip ? s.clip.info.width : s.still.width; }
int sourceHeight(const InputSource& s) {
    return s.isClip ? s.clip.info.height : s.still.height;
}

// The still, or the clip frame kept in last, converted (and scaled).
static void convertSource(const InputSource& s, int width, int height, HostPicture* out) {
    if (s.isClip) {
        clipFramePicture(s.clip.info, s.last, width, height, out);
        return;
    }
    if (s.still.width == width && s.still.height == height) {
        planarToPicture(s.still, out);
        return;
    }
    Planar scaled;
    planarScale(s.still, width, height, &scaled);
    planarToPicture(scaled, out);
}

// A decoded clip that ends must have a decoder that ended well: one that
// died cut the clip short, and is what the user needs to hear about.
// A converted clip that gives far more frames than predicted stops here.
static bool withinLimit(const InputSource& s, std::string* error) {
    if (s.frameLimit < 0 || s.clip.frames < s.frameLimit) return true;
    *error = s.name + ": the conversion to the other clip's rate gives more than " +
             std::to_string(s.frameLimit) + " frames where " + std::to_string(s.predicted) +
             " were predicted; stopped";
    return false;
}

static bool clipEnded(InputSource* s, std::string* error) {
    s->ended = true;
    if (!s->decoded || s->decoder.pid <= 0) return true;
    return childFinish(&s->decoder, s->name + ": its decoder died early: ", error);
}

bool sourceFetch(InputSource* s, long k, int width, int height, HostPicture* out,
                 std::string* error) {
    if (!s->isClip) {
        if (!s->holding) convertSource(*s, width, height, &s->held);
        s->holding = true;
        pictureCopy(s->held, out);
        return true;
    }
    // Frame 0 is read at open; a clip that runs out repeats its last frame.
    // Frames of the right size go straight into out, and one that turns out
    // to be the last is kept for the repeats.
    const bool direct = s->clip.info.width == width && s->clip.info.height == height &&
                        !clipFieldChroma(s->clip.info);
    bool read = false;
    while (!s->ended && s->clip.frames - 1 < k) {
        if (!withinLimit(*s, error)) return false;
        // A frame before k that is known not to be the clip's last is passed
        // over in a file without reading it (positions that jump: a sheet's,
        // or one thread's of several).
        if (s->clip.frames < k && s->regular && !s->decoded && s->frameCount > 0 &&
            s->clip.frames < s->frameCount - 1) {
            if (y4mSkip(&s->clip, error) < 0) return false;
            continue;
        }
        int got = direct ? y4mReadPicture(&s->clip, out, &s->scratch, error)
                         : y4mReadFrame(&s->clip, &s->last, error);
        if (got < 0) {
            // A decoder that failed says why the stream broke off.
            if (s->decoded) childFinish(&s->decoder, decodeContext(s->name, ""), error);
            return false;
        }
        if (got == 0) {
            if (!clipEnded(s, error)) return false;
            break;
        }
        read = true;
        s->inLast = !direct;
        if (direct && y4mAtEnd(&s->clip) && !clipEnded(s, error)) return false;
    }
    if (read && !s->inLast) {
        if (s->ended && k < s->lastPosition) {
            pictureCopy(*out, &s->held);
            s->holding = true;
        }
        return true;
    }
    if (s->holding) {
        pictureCopy(s->held, out);
        return true;
    }
    convertSource(*s, width, height, out);
    // Frame 0 of a clip whose frames go straight into pictures is not
    // needed again unless it is also the last.
    if (direct && !s->ended) {
        if (y4mAtEnd(&s->clip)) return clipEnded(s, error);
        PictureBytes().swap(s->last.data);
    }
    return true;
}

int sourceFetchFrame(InputSource* s, long k, int width, int height, HostPicture* out,
                     std::string* error) {
    if (!sourceFetch(s, k, width, height, out, error)) return -1;
    return s->isClip && s->clip.frames - 1 < k ? 0 : 1;
}

int sourceFetchStored(InputSource* s, long k, int width, int height, const std::string& chroma,
                      int depth, const Y4mFrame** frame, std::string* error, bool fullRange) {
    if (!s->isClip || s->holding) return 0;
    const Y4mInfo& in = s->clip.info;
    if ((s->clip.keepDepth ? in.depth : 8) != depth) return 0;
    // The 4:2:0 modes differ only in where their chroma sits, not in how
    // it is stored.
    const bool sameChroma = in.chroma == chroma || (in.chroma.compare(0, 3, "420") == 0 &&
                                                    chroma.compare(0, 3, "420") == 0);
    if (!sameChroma || in.fullRange != fullRange || in.width != width || in.height != height)
        return 0;
    // The frame read at open, or the next one, read into last as every
    // frame that does not go straight into a picture is: a clip that ends
    // repeats it from there.
    if (s->inLast && !s->last.data.empty() && s->clip.frames - 1 == k) {
        *frame = &s->last;
        return 1;
    }
    if (s->ended || s->clip.frames != k) return 0;
    if (!withinLimit(*s, error)) return -1;
    int got = y4mReadFrame(&s->clip, &s->last, error);
    if (got < 0) {
        if (s->decoded) childFinish(&s->decoder, decodeContext(s->name, ""), error);
        return -1;
    }
    if (got == 0) return clipEnded(s, error) ? 0 : -1;
    s->inLast = true;
    *frame = &s->last;
    return 1;
}

// A stream's frames after the first, copied into an unlinked temporary
// file that the clip is then read from: its length becomes known, and the
// stream has been read to its end.
static long spoolStream(InputSource* s, std::string* error) {
    int fd = tempFileUnlinked("spool");
    FILE* f = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
    if (!f) {
        *error = s->name + ": cannot hold the stream in " + tempFolder() + ": " + strerror(errno);
        if (fd >= 0) close(fd);
        return -2;
    }
    Y4mFrame frame;
    long count = s->clip.frames;
    int got;
    while ((got = y4mReadFrame(&s->clip, &frame, error)) == 1) {
        if (!y4mWriteRaw(f, frame)) {
            *error = s->name + ": cannot hold the stream in a temporary file: " + strerror(errno);
            got = -1;
            break;
        }
        count++;
    }
    if (got == 0 && s->decoded && !childFinish(&s->decoder, decodeContext(s->name, ""), error))
        got = -1;
    if (got < 0 || fflush(f) != 0 || fseeko(f, 0, SEEK_SET) != 0) {
        if (got >= 0) *error = s->name + ": cannot hold the stream: " + strerror(errno);
        fclose(f);
        return -2;
    }
    // Frame 0 stays where it was read at open; the rest follow from the file.
    if (s->clip.ownsFile) fclose(s->clip.file);
    s->clip.file = f;
    s->clip.ownsFile = true;
    s->clip.frames = 1;
    return count;
}

long sourceLength(InputSource* s, std::string* error) {
    if (!s->isClip) return -1;
    if (s->frameCount == -2) {
        // A file whose frames could not be counted, say a cut-off one.
        *error = s->countError;
        return -2;
    }
    if (s->frameCount >= 0 || s->ended) return s->frameCount;
    std::string ffmpeg;
    if (s->decoded && s->regular && s->filter.empty() && ffmpegFind(&ffmpeg, error))
        s->frameCount = mediaCountFrames(ffmpeg, s->name);
    else if (!s->regular && s->clip.frames == 1)
        s->frameCount = spoolStream(s, error);
    return s->frameCount;
}

bool sourceFinish(InputSource* s, std::string* error) {
    if (!s->isClip) return true;
    bool ok = true;
    if (s->decoded) {
        // Closing the pipe first unblocks a decoder that is writing into
        // it. Nothing waits for the rest of a decode: its input copy, if
        // any, reads the producer's pipe to the end on its own.
        y4mClose(&s->clip);
        if (s->ended) ok = childFinish(&s->decoder, decodeContext(s->name, ""), error);
        else childStop(&s->decoder);
        if (s->feeder.pid > 0) ok = childFinish(&s->feeder, s->name + ": ", error) && ok;
    } else {
        if (!s->ended) y4mDrain(&s->clip);
        y4mClose(&s->clip);
    }
    s->isClip = false;
    return ok;
}

void sourceClose(InputSource* s) {
    if (s->isClip) y4mClose(&s->clip);
    s->isClip = false;
    if (s->decoded) {
        childStop(&s->decoder);
        childStop(&s->feeder);
    }
    // The relay outlives sourceFinish: the encoder may still be taking the
    // sound it holds.
    for (int fd : s->audioFds) close(fd);
    s->audioFds.clear();
    for (ChildProcess& r : s->relays) childStop(&r);
    s->relays.clear();
}
