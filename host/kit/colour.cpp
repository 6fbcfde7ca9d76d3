// Colour descriptions of media files and the filter between two of them.
#include "host/kit/colour.h"

#include "host/kit/media.h"
#include "host/kit/source.h"

// Matches a file's matrix against a short table and fills untagged primaries and transfer from the
// matching row. The filter builder runs that lookup on both clips and goes on only when both
// succeed, so its string never carries an empty tag. The outputs stay untouched when the lookup
// fails, also for a matrix outside the table.
bool colourOf(const MediaProbe& p, std::string* space, std::string* primaries,
              std::string* transfer) {
    static const char* const usual[][3] = {{"bt709", "bt709", "bt709"},
                                           {"smpte170m", "smpte170m", "smpte170m"},
                                           {"bt470bg", "bt470bg", "smpte170m"},
                                           {"bt2020nc", "bt2020", "bt2020-10"},
                                           {"smpte240m", "smpte240m", "smpte240m"}};
    for (const auto& u : usual) {
        if (p.rgb || p.colorSpace != u[0]) continue;
        *space = u[0];
        *primaries = p.colorPrimaries.empty() ? u[1] : p.colorPrimaries;
        *transfer = p.colorTransfer.empty() ? u[2] : p.colorTransfer;
        return true;
    }
    return false;
}

std::string colourFilter(const MediaProbe& a, bool fullA, const MediaProbe& b) {
    std::string as, ap, at, bs, bp, bt;
    if (!colourOf(a, &as, &ap, &at) || !colourOf(b, &bs, &bp, &bt)) return "";
    // Compared after the defaults are filled in: a clip with only the bt709 matrix tagged equals
    // one tagged bt709 throughout.
    if (as == bs && ap == bp && at == bt) return "";
    std::string pix = decodeFormatFor(b.pixFmt);
    bool takes = false;
    for (const char* f : {"yuv420p", "yuv422p", "yuv444p", "yuvj420p", "yuvj422p", "yuvj444p",
                          "yuv420p10le", "yuv422p10le", "yuv444p10le", "yuv420p12le",
                          "yuv422p12le", "yuv444p12le"})
        takes = takes || pix == f;
    return std::string(takes ? "" : "format=yuv444p12le,") + "colorspace=space=" + as +
           ":primaries=" + ap + ":trc=" + at + ":range=" + (fullA ? "pc" : "tv") +
           ":ispace=" + bs + ":iprimaries=" + bp + ":itrc=" + bt +
           ":irange=" + (b.colorRange == "pc" ? "pc" : "tv");
}
