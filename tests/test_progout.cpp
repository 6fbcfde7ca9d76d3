// A programme's output without media: the kind a name asks for, how the
// stream stores pictures for the first clip, and the encoder's picture
// options (the fields' and colour's names as ffmpeg takes them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/kit/progout.h"

namespace {

// Builds one string from the argument list so a whole command line can be compared at once. The
// separator depends on whether anything has been collected yet, so {"-pix_fmt", "yuv420p"} gives
// "-pix_fmt yuv420p" with no leading space, and an empty list gives "". An argument that itself
// holds a space would look like two.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& w : v) s += (s.empty() ? "" : " ") + w;
    return s;
}

// Runs a table of names through programmeKind, which answers in three ways: 1 for a name it takes,
// 0 for an ending it does not know, and -1 for a name it rejects with a message. Upper-case
// endings count too, as "show.MP4" and "dir/clip.Y4M" show.
TEST(ProgrammeOutput, KindByName) {
    const struct {
        const char* name;
        int result;
        ProgrammeKind kind;
        // nullptr in the rows whose result is not 1; the loop leaves those rows before it reads
        // kind or target.
        const char* target;
    } cases[] = {
        {"-", 1, PROGRAMME_STDOUT, "-"},
        {"show.MP4", 1, PROGRAMME_ENCODE, "show.MP4"},
        {"show.m2ts", 1, PROGRAMME_ENCODE, "show.m2ts"},
        {"dir/clip.Y4M", 1, PROGRAMME_Y4M, "dir/clip.Y4M"},
        // A programme is many pictures: a plain name is numbered.
        {"dir/frame.png", 1, PROGRAMME_PNG, "dir/frame-%04d.png"},
        {"dir/f%03d.png", 1, PROGRAMME_PNG, "dir/f%03d.png"},
        {"dir/f%d-%d.png", -1, PROGRAMME_Y4M, nullptr},
        {"show.gif", 0, PROGRAMME_Y4M, nullptr},
        {".mp4x", 0, PROGRAMME_Y4M, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgrammeOutput out;
        std::string error;
        EXPECT_EQ(programmeKind(c.name, &out, &error), c.result);
        // The message must be present exactly when the result is negative: "show.gif" gives 0 and
        // leaves it empty, while "dir/f%d-%d.png" gives -1 and must fill it.
        EXPECT_EQ(error.empty(), c.result >= 0) << error;
        if (c.result != 1) continue;
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(out.target, c.target);
    }
}

// Checks which chroma, depth and range programmeStoreAs picks from the output kind and the first
// clip. Encoded rows keep the clip's chroma, except full range read as 8 bits, which becomes
// 4:2:2; the Y4M and PNG rows expect 4:2:2 at 8 bits whatever the clip has.
TEST(ProgrammeOutput, StreamStoresAsTheFirstClipWhereItCan) {
    const struct {
        const char* what;
        ProgrammeKind kind;
        const char* chroma;
        int depth;
        bool keepDepth, fullRange;
        const char* interlace;
        int height;
        const char* storedChroma;
        int storedDepth;
        // True just for the interlaced 4:2:0 rows: "420jpeg" with "t" sets it, while "422" with
        // "b" does not.
        bool fieldChroma;
    } cases[] = {
        {"4:2:0 8-bit", PROGRAMME_ENCODE, "420mpeg2", 8, true, false, "p", 64, "420mpeg2", 8,
         false},
        {"4:2:0 interlaced: by fields", PROGRAMME_ENCODE, "420jpeg", 8, true, false, "t", 64,
         "420jpeg", 8, true},
        {"4:2:2 8-bit stays", PROGRAMME_ENCODE, "422", 8, true, false, "b", 64, "422", 8, false},
        {"4:4:4", PROGRAMME_ENCODE, "444", 8, true, false, "p", 64, "444", 8, false},
        {"grey", PROGRAMME_ENCODE, "mono", 8, true, false, "p", 64, "mono", 8, false},
        {"4:2:2 10-bit", PROGRAMME_ENCODE, "422", 10, true, false, "p", 64, "422", 10, false},
        {"4:2:0 12-bit interlaced", PROGRAMME_ENCODE, "420mpeg2", 12, true, false, "b", 64,
         "420mpeg2", 12, true},
        {"10 bits read as 8", PROGRAMME_ENCODE, "420mpeg2", 10, false, false, "p", 64,
         "420mpeg2", 8, false},
        {"full range is kept", PROGRAMME_ENCODE, "420jpeg", 8, true, true, "p", 64, "420jpeg", 8,
         false},
        {"full range 10-bit is kept", PROGRAMME_ENCODE, "444", 10, true, true, "p", 64, "444", 10,
         false},
        {"full range read as 8 bits is converted", PROGRAMME_ENCODE, "420jpeg", 10, false, true,
         "p", 64, "422", 8, false},
        {"Y4M files stay 4:2:2", PROGRAMME_Y4M, "420jpeg", 10, true, false, "p", 64, "422", 8,
         false},
        {"PNG stays", PROGRAMME_PNG, "444", 8, true, false, "p", 64, "422", 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgrammeOutput out;
        // Must be set before the call, since programmeStoreAs receives the kind through the same
        // object it writes its answers to.
        out.kind = c.kind;
        Y4mInfo info;
        info.width = 96;
        info.height = c.height;
        info.chroma = c.chroma;
        info.depth = c.depth;
        info.fullRange = c.fullRange;
        info.interlace = c.interlace;
        programmeStoreAs(&out, info, c.keepDepth);
        EXPECT_EQ(out.chroma, c.storedChroma);
        EXPECT_EQ(out.depth, c.storedDepth);
        EXPECT_EQ(out.fieldChroma, c.fieldChroma);
        // Computed here instead of listed in the table: a 10-bit full range clip with keepDepth
        // false gives true && false && true, so limited range is expected.
        EXPECT_EQ(out.fullRange, c.kind == PROGRAMME_ENCODE && c.keepDepth && c.fullRange);
    }
}

// Compares the complete argument string, so the order of the options matters as well as their
// values.
TEST(ProgrammeOutput, EncoderIsToldTheFirstClipsPictures) {
    const struct {
        const char* what;
        // Selects where the pixel format comes from. The yuvj420p row is decoded and carries
        // chroma "422", yet expects yuv420p, so pixFmt wins there; the Y4M row is not decoded and
        // gets yuv422p10le from chroma and depth.
        bool decoded;
        const char* pixFmt;  // ffprobe's, of a decoded clip
        const char* chroma;  // of our own reader's clip
        int depth;
        const char* interlace;
        const char* space;
        const char* primaries;
        const char* transfer;
        // An empty option or codec means none was chosen. With "t" and no codec the x264 field
        // option is expected, while the libx265 row gets just the general interlace flags.
        const char* option, *codec, *muxer;
        // Decides the colorspace tag when the clip has none: MATRIX_601 gives smpte170m and
        // MATRIX_709 gives bt709. A clip tagged bt470bg keeps its own tag even with MATRIX_601.
        ColorMatrix matrix;
        const char* want;
    } cases[] = {
        {"decoded 4:2:0, untagged", true, "yuv420p", "420mpeg2", 8, "p", "", "", "", "", "", "mp4",
         MATRIX_601, "-pix_fmt yuv420p -colorspace smpte170m -color_range tv"},
        {"the JPEG-range name is the plain format", true, "yuvj420p", "422", 8, "p", "", "", "",
         "", "", "mp4", MATRIX_709, "-pix_fmt yuv420p -colorspace bt709 -color_range tv"},
        {"--pix-fmt chooses", true, "yuv420p", "420mpeg2", 8, "p", "", "", "", "yuv444p", "",
         "mp4", MATRIX_601, "-pix_fmt yuv444p -colorspace smpte170m -color_range tv"},
        {"our own reader's 10-bit Y4M", false, "", "422", 10, "p", "", "", "", "", "",
         "matroska", MATRIX_601, "-pix_fmt yuv422p10le -colorspace smpte170m -color_range tv"},
        {"top field first, libx264 by default", true, "yuv420p", "420mpeg2", 8, "t", "", "", "",
         "", "", "mov", MATRIX_601,
         "-pix_fmt yuv420p -flags +ildct+ilme -field_order tt -x264opts tff=1 -colorspace "
         "smpte170m -color_range tv"},
        {"bottom field first, another encoder", true, "yuv420p", "420mpeg2", 8, "b", "", "", "",
         "", "libx265", "mp4", MATRIX_601,
         "-pix_fmt yuv420p -flags +ildct+ilme -field_order bb -colorspace smpte170m "
         "-color_range tv"},
        {"PAL tags: the transfer by its gamma", true, "yuv420p", "420mpeg2", 8, "p", "bt470bg",
         "bt470bg", "bt470bg", "", "", "mp4", MATRIX_601,
         "-pix_fmt yuv420p -colorspace bt470bg -color_range tv -color_primaries bt470bg "
         "-color_trc gamma28"},
        {"RGB: no format of its own, YUV tags", true, "gbrp", "422", 8, "p", "gbr", "bt709",
         "bt709", "", "", "mkv", MATRIX_709,
         "-colorspace bt709 -color_range tv -color_primaries bt709 -color_trc bt709"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh source for each row, so tags from one clip cannot leak into the next.
        InputSource s;
        s.decoded = c.decoded;
        s.probe.pixFmt = c.pixFmt;
        // Derived from the name's first three letters, so "gbrp" counts as RGB. The empty name of
        // the undecoded row is fine here: comparing from position 0 of an empty string is allowed
        // and does not match.
        s.probe.rgb = std::string(c.pixFmt).compare(0, 3, "gbr") == 0;
        s.probe.colorSpace = c.space;
        s.probe.colorPrimaries = c.primaries;
        s.probe.colorTransfer = c.transfer;
        s.clip.info.chroma = c.chroma;
        s.clip.info.depth = c.depth;
        s.clip.keepDepth = true;
        s.clip.info.interlace = c.interlace;
        EXPECT_EQ(joined(programmeVideoArgs(c.option, c.codec, &s, c.matrix, c.muxer)), c.want);
    }
    // Without a clip (stills only): the matrix's tags.
    EXPECT_EQ(joined(programmeVideoArgs("", "", nullptr, MATRIX_709, "mp4")),
              "-colorspace bt709 -color_range tv");
}

// An empty result means the codec is not carried over. The answer depends on the pair, not the
// codec alone: pcm_s24be stays in mov but not in matroska. It is also an encoder's name, so opus
// becomes libopus and mp3 becomes libmp3lame.
TEST(ProgrammeOutput, AudioKeepsItsCodecWhereTheContainerTakesIt) {
    const struct {
        const char *codec, *muxer, *want;
    } cases[] = {
        {"pcm_s16le", "mov", "pcm_s16le"}, {"pcm_s24be", "mov", "pcm_s24be"},
        {"pcm_s24be", "matroska", ""},     {"pcm_s16le", "mp4", ""},
        {"opus", "webm", "libopus"},       {"aac", "webm", ""},
        {"aac", "mpegts", "aac"},          {"flac", "mov", "flac"},
        {"mp3", "avi", "libmp3lame"},      {"", "mp4", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(programmeAudioEncoder(c.codec, c.muxer), c.want) << c.codec << " in " << c.muxer;
}

}  // namespace
