// fxbench --host: the host tool end to end against the I/O floor and
// ffmpeg's xfade, on clips made with ffmpeg (fxbench_host.cpp).
#ifndef FX_HOST_FXBENCH_FXBENCH_HOST_H
#define FX_HOST_FXBENCH_FXBENCH_HOST_H

#include <string>

// argv after "--host"; binDir holds fxhost, pluginDir the plug-ins.
int hostBench(int argc, char** argv, const std::string& binDir, const std::string& pluginDir);
// fxbench --io-floor A B: reads both clips frame by frame and writes A's
// frames to standard output as they are, the least any render can do.
int ioFloor(const char* a, const char* b);

#endif
