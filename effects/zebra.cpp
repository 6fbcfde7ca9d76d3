// Zebra: a mask of narrow, winding stripes, stored as it is read.
#include <stdint.h>

#include "effects/effects.h"

extern const char zebraId[] = "$Id: zebra.cpp,v 1.1 2001/03/22 12:34:14 fxteam Exp $";

extern const uint8_t zebraMask[ALPHA_MASK_SIZE] = {
#include "zebra_mask.inc"
};
