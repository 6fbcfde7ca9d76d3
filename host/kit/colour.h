// Colour descriptions of media files, and the ffmpeg filter that brings a
// clip of one description to another's.
#ifndef FX_HOST_KIT_COLOUR_H
#define FX_HOST_KIT_COLOUR_H

#include <string>

#include "host/kit/media.h"

// A file's colour description for ffmpeg's colorspace filter: its matrix,
// primaries and transfer, the last two as usual for the matrix when
// untagged; false for an untagged or RGB file.
bool colourOf(const MediaProbe& p, std::string* space, std::string* primaries,
              std::string* transfer);
// The filter that brings b's colours to a's description and range (full
// range when fullA), "" when both are the same or either is unknown. The
// filter takes planar YUV of 8, 10 and 12 bits: other formats come to
// 12-bit 4:4:4 first.
std::string colourFilter(const MediaProbe& a, bool fullA, const MediaProbe& b);

#endif
