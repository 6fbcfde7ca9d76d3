// Net: an egg-crate mask of round dark and bright blobs, kept packed as one
// zlib stream and inflated into a heap buffer for the length of a run.
#include <stdint.h>
#include <stdlib.h>
#include <zlib.h>

#include "effects/effects.h"

extern const char netId[] = "$Id: Net.cpp,v 1.1 2001/03/22 13:56:01 fxteam Exp $";

uint8_t* netMask = 0;
extern const int32_t netMaskSize = ALPHA_MASK_SIZE;
extern const uint8_t netPacked[] = {
#include "net_packed.inc"
};
extern const int32_t netPackedSize = sizeof(netPacked);

uint8_t* netMaskLoad(void) {
    // A mask still held from an earlier begin is the mask; keep it rather
    // than lose it.
    if (netMask) return netMask;
    uint8_t* buffer = (uint8_t*)malloc(netMaskSize);
    if (!buffer) return netMask;
    netMask = buffer;
    uLongf length = (uLongf)netMaskSize;
    int result = uncompress(buffer, &length, netPacked, (uLong)netPackedSize);
    // A buffer that did not receive the whole mask is not a mask: drop it so
    // that renders fail until the next begin.
    if (result != Z_OK || length != (uLongf)netMaskSize) netMaskFree();
    return netMask;
}

void netMaskFree(void) {
    if (netMask) {
        free(netMask);
        netMask = 0;
    }
}
