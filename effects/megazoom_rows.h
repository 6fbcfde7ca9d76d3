// What Mega zoom's module (megazoom.cpp) and its fast forms share: the
// composition from the scaled tile row by row (megazoom_rows.cpp) and the
// copy composition straight from the tile's source (megazoom_direct.cpp).
#ifndef FX_EFFECTS_MEGAZOOM_ROWS_H
#define FX_EFFECTS_MEGAZOOM_ROWS_H

#include "effects/effects.h"

// The mosaic of the tile picture (tw x th inside the region's margins,
// starting at tile pixel startU, startV) over out, blended with weight k
// of 255 over the zoomed picture when zoom is set. For an output width
// that is a multiple of 16 and 0 <= k <= 255; returns 0, with nothing
// written, when its row buffers cannot be had.
int megazoomComposeRows(const Yuv8Frame* tile, const Yuv8Frame* out, const Yuv8Region* region,
                        int tw, int th, int startU, int startV, int zoom, int k, int level);
// The same mosaic without zoom, drawn straight from the tile's source src
// as the tile scaling would sample it; for widths that are multiples of 16.
void megazoomComposeDirect(const Yuv8Frame* src, const Yuv8Frame* out, const Yuv8Region* region,
                           int tw, int th, int startU, int startV, int level);

#endif
