// Shared between libhostfield.so and libhostimage.so: the tracker of lent
// pictures lives in libhostfield.so, and opFreeImage hands releases to it.
#ifndef FX_HOST_RUNTIME_HOSTTRACK_H
#define FX_HOST_RUNTIME_HOSTTRACK_H

#include "api/fxplugin.h"

extern "C" {
// Forgets a lent picture released by the operator. 0 when it was lent,
// -1 (reported, recorded as refused) when it was not.
int hostTrackRelease(HostImage* picture);
}

#endif
