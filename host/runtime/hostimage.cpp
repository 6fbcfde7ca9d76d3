// libhostimage.so: opFreeImage for the plug-ins. The tracker of lent
// pictures is libhostfield.so's, so both libraries agree on what is lent.
#pragma GCC visibility push(default)
#include "api/fxplugin.h"
#pragma GCC visibility pop

#include "host/runtime/hosttrack.h"

extern "C" int opFreeImage(HostImage* picture) { return hostTrackRelease(picture); }
