// A programme's output (host/kit/progout.h).
#include "host/kit/progout.h"

#include <errno.h>
#include <string.h>
#include <strings.h>

#include "host/kit/convert.h"
#include "host/kit/fields.h"

// Takes a programme's pictures from an output name to a finished file, stream or sequence.
// programmeKind sets the kind and target, programmeStoreAs may then choose an encoder's storage,
// programmeOpen makes the output ready, and the header and pictures follow; programmeFinish
// completes it and programmeAbandon drops it. ProgrammeOutput carries all the state between these
// calls. Its kind picks the branch in each step, its stream stays null for PNG, and its frames
// count both tallies the pictures and numbers the PNG files.
static bool endsWithCase(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    // The name must be strictly longer than the tail, so a bare ".png" does not match. The test
    // also comes first to keep the subtraction from wrapping round.
    return s.size() > n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// The target is set before the kind is known, so it holds the name even when 0 is returned.
// Encoder containers are tried before .y4m and .png.
int programmeKind(const std::string& name, ProgrammeOutput* out, std::string* error) {
    out->target = name;
    if (name == "-") {
        out->kind = PROGRAMME_STDOUT;
    } else if (encoderMuxer(name)) {
        out->kind = PROGRAMME_ENCODE;
    } else if (endsWithCase(name, ".y4m")) {
        out->kind = PROGRAMME_Y4M;
    } else if (endsWithCase(name, ".png")) {
        // A programme is many pictures: a plain name is numbered.
        if (name.find('%') == std::string::npos)
            out->target = name.substr(0, name.size() - 4) + "-%04d.png";
        // Checked after numbering, so both forms pass the same test: "clip.PNG" arrives as
        // "clip-%04d.png", while a name with a '%' arrives unchanged and may be refused.
        PngPattern check;
        if (!patternParse(out->target, &check, error)) return -1;
        out->kind = PROGRAMME_PNG;
    } else {
        return 0;
    }
    return 1;
}

// Must run before programmeHeader, which writes these values into the stream's header. Kinds other
// than an encoder keep their defaults.
void programmeStoreAs(ProgrammeOutput* out, const Y4mInfo& ia, bool keepDepth) {
    if (out->kind != PROGRAMME_ENCODE) return;
    // A clip that keeps its format gives the encoder its own frames: its
    // chroma mode, depth and range.
    if (keepDepth) {
        out->chroma = ia.chroma;
        out->depth = ia.depth;
        out->fullRange = ia.fullRange;
    } else if (!ia.fullRange &&
               (ia.chroma.compare(0, 3, "420") == 0 || ia.chroma == "444" || ia.chroma == "mono")) {
        // Only the chroma mode is taken over; depth and range keep their values. The prefix test
        // accepts variants such as "420jpeg".
        out->chroma = ia.chroma;
    }
    // Worked out last because it depends on the chroma just chosen: an interlaced clip stored as
    // 4:2:2 gets false.
    out->fieldChroma = out->chroma.compare(0, 3, "420") == 0 && clipFieldChroma(ia);
}

std::vector<std::string> programmeVideoArgs(const std::string& pixFmt, const std::string& codec,
                                            const InputSource* first, ColorMatrix matrix,
                                            const std::string& muxer) {
    std::vector<std::string> v;
    MediaProbe none;
    const MediaProbe& p = first ? first->probe : none;
    std::string pix = pixFmt;
    // The order of choice is pixFmt, then the probed format of a decoded source, then the Y4M
    // clip's own. A decoded RGB source matches none of these, so no -pix_fmt is passed.
    if (first && pix.empty() && first->decoded && !p.rgb) pix = p.pixFmt;
    if (first && pix.empty() && !first->decoded)
        pix = y4mPixFmt(first->clip.info.chroma,
                        first->clip.keepDepth ? first->clip.info.depth : 8);
    // The full-range names of old are the plain formats here.
    if (pix.compare(0, 4, "yuvj") == 0) pix = "yuv" + pix.substr(4);
    // By now "yuvj420p" has become "yuv420p"; the range is stated separately by -color_range
    // below.
    if (!pix.empty()) v.insert(v.end(), {"-pix_fmt", pix});
    const std::string fields = first ? first->clip.info.interlace : "p";
    if (fields == "t" || fields == "b") {
        bool tff = fields == "t";
        v.insert(v.end(), {"-flags", "+ildct+ilme", "-field_order", tff ? "tt" : "bb"});
        // -x264opts belongs to libx264, so it is added only when that encoder is named, or when no
        // codec is named and the muxer is one of these three.
        bool x264 = codec == "libx264" ||
                    (codec.empty() && (muxer == "mp4" || muxer == "mov" || muxer == "matroska"));
        if (x264) v.insert(v.end(), {"-x264opts", tff ? "tff=1" : "bff=1"});
    }
    // Our pictures are YUV whatever the source's were.
    std::string space = p.colorSpace == "gbr" ? "" : p.colorSpace;
    // Reached for an untagged source, for one tagged "gbr" and when there is no first clip; the
    // matrix then decides.
    if (space.empty()) space = matrix == MATRIX_709 ? "bt709" : "smpte170m";
    const bool full = first && first->clip.keepDepth && first->clip.info.fullRange;
    v.insert(v.end(), {"-colorspace", space, "-color_range", full ? "pc" : "tv"});
    if (!p.colorPrimaries.empty()) v.insert(v.end(), {"-color_primaries", p.colorPrimaries});
    // ffprobe names two transfers after their systems; the option after
    // their gammas.
    std::string trc = p.colorTransfer == "bt470m"    ? "gamma22"
                      : p.colorTransfer == "bt470bg" ? "gamma28"
                                                     : p.colorTransfer;
    if (!trc.empty()) v.insert(v.end(), {"-color_trc", trc});
    return v;
}

std::string programmeAudioEncoder(const std::string& codec, const std::string& muxer) {
    // Each muxer list starts and ends with a space so that whole names can be searched for: " mp4
    // " is found, " mp " is not.
    static const char* const table[][3] = {
        // codec, encoder, the muxers that take it (space separated)
        {"aac", "aac", " mp4 mov matroska mpegts "},
        {"mp3", "libmp3lame", " mp4 mov matroska mpegts avi "},
        {"opus", "libopus", " mp4 matroska webm "},
        {"vorbis", "libvorbis", " matroska webm "},
        {"flac", "flac", " mp4 mov matroska "},
        {"alac", "alac", " mp4 mov matroska "},
        {"ac3", "ac3", " mp4 mov matroska mpegts avi "},
        {"pcm_s16le", "pcm_s16le", " mov matroska avi "},
        {"pcm_s24le", "pcm_s24le", " mov matroska avi "},
        {"pcm_s32le", "pcm_s32le", " mov matroska avi "},
        {"pcm_f32le", "pcm_f32le", " mov matroska avi "},
        {"pcm_s16be", "pcm_s16be", " mov "},
        {"pcm_s24be", "pcm_s24be", " mov "},
        {"pcm_s32be", "pcm_s32be", " mov "},
        {"pcm_f32be", "pcm_f32be", " mov "},
    };
    // Codec and muxer must match in the same row. "pcm_s16le" with "mov" gives itself, with "mp4"
    // it gives "". An empty muxer searches for two spaces and finds nothing.
    for (const auto& t : table)
        if (codec == t[0] && strstr(t[2], (" " + muxer + " ").c_str())) return t[1];
    return "";
}

// The stream is borrowed from the encoder, the file or stdout. PNG sets none, which
// programmeHeader relies on. Only the PNG branch uses overwrite and inputs.
bool programmeOpen(ProgrammeOutput* out, const std::string& ffmpeg,
                   const std::vector<std::string>& inputArgs,
                   const std::vector<std::string>& outputArgs, bool overwrite,
                   const std::vector<std::string>& inputs, std::string* error) {
    switch (out->kind) {
    case PROGRAMME_ENCODE:
        if (!encoderStart(ffmpeg, out->target, inputArgs, outputArgs, &out->encoder, error))
            return false;
        out->stream = out->encoder.stream;
        return true;
    case PROGRAMME_Y4M:
        if (!outOpen(out->target, &out->file, error)) return false;
        out->stream = out->file.file;
        return true;
    case PROGRAMME_STDOUT:
        out->stream = stdout;
        return true;
    case PROGRAMME_PNG:
        if (!seqOpen(out->target, overwrite, inputs, &out->seq, error)) return false;
        // Set only after a successful open, so that programmeAbandon knows there is a sequence to
        // drop.
        out->seqOpen = true;
        return true;
    }
    return false;
}

bool programmeHeader(ProgrammeOutput* out, const Y4mInfo& info, std::string* error) {
    // A PNG sequence has no stream and needs no header, so this counts as success.
    if (!out->stream) return true;
    if (y4mWriteHeader(out->stream, info, y4mChromaTag(out->chroma, out->depth), out->fullRange))
        return true;
    if (out->kind == PROGRAMME_ENCODE) return programmeWriteFailed(out, error);
    *error = "cannot write the Y4M header";
    return false;
}

// Call it straight after the failed write, while errno still belongs to it. It returns false so
// that callers can return its result directly.
bool programmeWriteFailed(ProgrammeOutput* out, std::string* error) {
    *error = "writing " + out->target + " failed: " + strerror(errno);
    if (out->kind == PROGRAMME_ENCODE) {
        // ffmpeg stopped taking pictures: its own words say why.
        encoderWriteFailed(&out->encoder, error);
        out->stream = nullptr;
    }
    return false;
}

bool programmeWritePicture(ProgrammeOutput* out, const HostPicture& pic, std::string* error) {
    if (out->kind == PROGRAMME_PNG) {
        std::vector<uint8_t> rgb;
        pictureToRgb(pic, &rgb, out->matrix);
        // frames is the picture's index from 0 and grows only after a successful write, so the
        // numbers passed on have no gaps.
        if (!seqWrite(&out->seq, out->frames, rgb.data(), pic.image.w, pic.image.h, error))
            return false;
    } else if (out->chroma != "422" || out->depth > 8 || out->fullRange) {
        // Kept between calls so that their memory can be reused, one pair per thread. The contents
        // last only until the next picture.
        static thread_local Y4mFrame frame, high;
        pictureToFrameAs(pic, out->chroma, out->fieldChroma, &frame);
        // Full range is tested first because that conversion takes the depth too; a full-range
        // 10-bit stream must not go through the plain depth step.
        if (out->fullRange) y4mFrameToFull(frame, out->depth, &high);
        else if (out->depth > 8) y4mFrameToDepth(frame, out->depth, &high);
        const bool up = out->fullRange || out->depth > 8;
        if (!y4mWriteRaw(out->stream, up ? high : frame)) return programmeWriteFailed(out, error);
    } else if (!y4mWriteFrame(out->stream, pic)) {
        return programmeWriteFailed(out, error);
    }
    out->frames++;
    return true;
}

// Nothing is converted or checked here: the frame must already have the stream's chroma, depth,
// range and size.
bool programmeWriteStored(ProgrammeOutput* out, const Y4mFrame& frame, std::string* error) {
    if (!y4mWriteRaw(out->stream, frame)) return programmeWriteFailed(out, error);
    out->frames++;
    return true;
}

bool programmeStoresAsClip(const ProgrammeOutput& out, const Y4mReader& clip, int width,
                           int height) {
    const Y4mInfo& in = clip.info;
    // A clip that does not keep its depth counts as 8-bit, so a 10-bit one can match an 8-bit
    // stream. PNG never matches, as it needs RGB.
    return out.kind != PROGRAMME_PNG && in.chroma == out.chroma && in.fullRange == out.fullRange &&
           (clip.keepDepth ? in.depth : 8) == out.depth && in.width == width &&
           in.height == height;
}

int programmePassFrame(ProgrammeOutput* out, InputSource* s, long k, int width, int height,
                       HostPicture* pic, std::string* error) {
    const Y4mFrame* stored;
    // 0 means "not available as stored" and leads to the conversion below; PNG starts there.
    // stored is read only when got is 1.
    int got = out->kind == PROGRAMME_PNG ? 0
                                         : sourceFetchStored(s, k, width, height, out->chroma,
                                                             out->depth, &stored, error,
                                                             out->fullRange);
    if (got == 1) return programmeWriteStored(out, *stored, error) ? 1 : -1;
    if (got == 0) got = sourceFetchFrame(s, k, width, height, pic, error);
    // Passes on 0 past the clip's end and -1 for an error from either fetch.
    if (got <= 0) return got;
    return programmeWritePicture(out, *pic, error) ? 1 : -1;
}

bool programmeFinish(ProgrammeOutput* out, std::string* error) {
    switch (out->kind) {
    case PROGRAMME_STDOUT:
        // Buffered output can fail as late as this flush, so its result decides. stdout is not
        // ours to close.
        if (fflush(stdout) != 0) {
            *error = "writing to standard output failed";
            return false;
        }
        return true;
    case PROGRAMME_Y4M:
        // The stream is only a second pointer to the file's handle, so it is dropped before the
        // commit.
        out->stream = nullptr;
        return outCommit(&out->file, error);
    case PROGRAMME_PNG:
        return seqCommit(&out->seq, error);
    case PROGRAMME_ENCODE:
        out->stream = nullptr;
        return encoderFinish(&out->encoder, error);
    }
    return false;
}

void programmeAbandon(ProgrammeOutput* out) {
    if (out->kind == PROGRAMME_ENCODE) encoderAbandon(&out->encoder);
    out->stream = nullptr;
    if (out->kind == PROGRAMME_Y4M) outAbandon(&out->file);
    // The flag limits this to a sequence that was opened, and clearing it afterwards keeps a
    // second call from dropping it again.
    if (out->seqOpen) seqAbandon(&out->seq);
    out->seqOpen = false;
}
