// Interlaced material rendered field by field. A run over N frames is a
// run of length 2N: the fields of frame k are positions 2k and 2k + 1 in
// the order they are shown, and the two results are woven into one frame.
#ifndef FX_HOST_KIT_FIELDS_H
#define FX_HOST_KIT_FIELDS_H

#include <string>

#include "api/fxplugin.h"
#include "host/kit/picture.h"
#include "host/kit/y4m.h"
#include "host/kit/y4mframe.h"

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

#endif
