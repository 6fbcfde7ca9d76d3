// Dreamland: a bright hill in the middle under crumpled facets, stored as it
// is read.
#include <stdint.h>

#include "effects/effects.h"

extern const char dreamlandId[] = "$Id: dreamland.cpp,v 1.1 2001/03/22 12:10:27 fxteam Exp $";

extern const uint8_t dreamlandMask[ALPHA_MASK_SIZE] = {
#include "dreamland_mask.inc"
};
