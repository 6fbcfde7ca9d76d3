// Interlaced frames rendered field by field: a frame is split into its two
// fields, each a half-height picture of its own, the plug-in renders them
// at consecutive positions in the order they are shown, and the two results
// are woven back into one frame.
//
// A YUV8 picture of a width that is a multiple of 16 keeps each row's luma
// and each row's chroma in one run of `width` bytes, so a field is every
// other row of the luma plane and every other row of the chroma plane.
#include <string.h>

#include <algorithm>

#include "host/kit/fields.h"
#include "host/kit/convert.h"
#include "host/kit/picture.h"
#include "host/kit/y4m.h"
#include "host/kit/y4mframe.h"

FieldOrder fieldOrder(const std::string& interlace, int height) {
    if (height < 2) return FIELDS_NONE;
    if (interlace == "t" || interlace == "?") return FIELDS_TOP_FIRST;
    if (interlace == "b") return FIELDS_BOTTOM_FIRST;
    return FIELDS_NONE;
}

// The rows of a frame with the parity, as a field: rows parity, parity + 2,
// ... become rows 0, 1, ...; the field's active area holds exactly the
// frame's active rows of that parity.
static void fieldGeometry(const HostImage& frame, int parity, HostImage* field) {
    *field = frame;
    field->data = nullptr;
    field->height = (int16_t)((frame.height - parity + 1) / 2);
    int first = frame.y + ((frame.y - parity) & 1);  // first active row of the parity
    int last = frame.y + frame.h - 1;
    if ((last - parity) & 1) last--;                 // last active row of the parity
    field->y = (int16_t)(first / 2);
    field->h = (int16_t)(last >= first ? (last - first) / 2 + 1 : 0);
}

// Copies every other row of both planes: frame row parity + 2 r and field
// row r, for each field row r.
static void copyRows(uint8_t* frame, int width, int frameHeight, uint8_t* field,
                     int fieldHeight, int parity, bool toField) {
    size_t framePlane = (size_t)width * frameHeight, fieldPlane = (size_t)width * fieldHeight;
    for (int plane = 0; plane < 2; plane++) {
        for (int r = 0; r < fieldHeight; r++) {
            uint8_t* f = frame + plane * framePlane + (size_t)(parity + 2 * r) * width;
            uint8_t* g = field + plane * fieldPlane + (size_t)r * width;
            if (toField) memcpy(g, f, (size_t)width);
            else memcpy(f, g, (size_t)width);
        }
    }
}

void fieldsSplit(const HostPicture& frame, FieldPair* out) {
    out->frame = frame.image;
    out->frame.data = nullptr;
    for (int parity = 0; parity < 2; parity++) {
        HostPicture& f = out->field[parity];
        fieldGeometry(frame.image, parity, &f.image);
        f.pixels.resize((size_t)2 * f.image.width * f.image.height);
        f.image.data = f.pixels.data();
        copyRows((uint8_t*)frame.pixels.data(), frame.image.width, frame.image.height,
                 f.pixels.data(), f.image.height, parity, true);
    }
}

void fieldWeave(const HostPicture& field, int parity, HostPicture* frame) {
    copyRows(frame->pixels.data(), frame->image.width, frame->image.height,
             (uint8_t*)field.pixels.data(), field.image.height, parity, false);
}

bool clipFieldChroma(const Y4mInfo& info) {
    return info.chroma.compare(0, 3, "420") == 0 &&
           fieldOrder(info.interlace, info.height) != FIELDS_NONE;
}

// The field of a frame as a frame of its own: luma rows parity, parity + 2,
// ..., and the chroma rows of the same parity (in 4:2:0 those alternate
// between the fields too). A 4:2:0 field whose last chroma row is missing
// (heights that are not a multiple of 4) repeats its last one, or the
// frame's last row when it has none.
static void frameField(const Y4mFrame& stored, int parity, Y4mFrame* out) {
    // Fields go to the plug-ins: 8 bits.
    Y4mFrame low;
    if (stored.depth > 8) y4mFrameTo8(stored, &low);
    const Y4mFrame& f = stored.depth > 8 ? low : stored;
    y4mFrameShape(out, f.width, (f.height - parity + 1) / 2, f.chroma, f.fullRange);
    const size_t w = (size_t)f.width, cw = (size_t)f.chromaWidth;
    for (int r = 0; r < out->height; r++)
        memcpy(&out->data[r * w], &f.data[(parity + 2 * r) * w], w);
    int lastOwn = f.chromaHeight - 1;
    if ((lastOwn - parity) & 1) lastOwn--;
    if (lastOwn < 0) lastOwn = f.chromaHeight - 1;
    for (int plane = 0; plane < 2; plane++) {
        const uint8_t* s = f.data.data() + w * f.height + plane * cw * f.chromaHeight;
        uint8_t* d = out->data.data() + w * out->height + plane * cw * out->chromaHeight;
        for (int j = 0; j < out->chromaHeight; j++)
            memcpy(d + j * cw, s + std::min(parity + 2 * j, lastOwn) * cw, cw);
    }
}

// A frame converted, and scaled when its size is not width x height.
static void convertFrame(const Y4mFrame& f, int width, int height, HostPicture* out) {
    if (f.width == width && f.height == height) {
        frameToPicture(f, out);
        return;
    }
    Planar wide, scaled;
    y4mFrameToPlanar(f, &wide);
    planarScale(wide, width, height, &scaled);
    planarToPicture(scaled, out);
}

void clipFramePicture(const Y4mInfo& info, const Y4mFrame& f, int width, int height,
                      HostPicture* out) {
    bool same = f.width == width && f.height == height;
    if (fieldOrder(info.interlace, f.height) == FIELDS_NONE || height < 2 ||
        (same && !clipFieldChroma(info))) {
        convertFrame(f, width, height, out);
        return;
    }
    Y4mFrame field;
    HostPicture converted;
    pictureShape(out, width, height);
    for (int parity = 0; parity < 2; parity++) {
        frameField(f, parity, &field);
        convertFrame(field, width, (height - parity + 1) / 2, &converted);
        fieldWeave(converted, parity, out);
    }
}
