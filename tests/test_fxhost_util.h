// Helpers shared by the host tool's tests: scratch folders, files, PNG
// fixtures written with libpng, and running the program.
#ifndef FX_TESTS_FXHOST_UTIL_H
#define FX_TESTS_FXHOST_UTIL_H

#include <stdint.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "host/kit/picture.h"
#include "host/kit/y4m.h"

// A fresh folder under /tmp, removed at exit.
std::string scratchDir();
void writeBytes(const std::string& path, const std::string& bytes);
std::string readBytes(const std::string& path);
bool fileExists(const std::string& path);
// Files in a folder, sorted.
std::vector<std::string> listDir(const std::string& dir);

// Writes a PNG of any libpng colour type and depth from packed rows.
void writeTestPng(const std::string& path, int width, int height, int colorType, int bitDepth,
                  const std::vector<uint8_t>& rows, bool interlace = false,
                  const std::vector<uint8_t>& palette = {},
                  const std::vector<uint8_t>& trns = {});

struct RunResult {
    int status = -1;   // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};
// Runs the host tool with the arguments, each passed as one word; stdin
// from a file when given.
RunResult runTool(const std::vector<std::string>& args, const std::string& stdinFile = "");
// Runs a shell command line; its status.
int runShell(const std::string& command);

// The real plug-ins that are built in FXHOST_PLUGINS.
std::vector<std::string> builtPlugins();
// Every frame of a Y4M clip (a test failure when it cannot be read).
std::vector<Planar> readClip(const std::string& path, Y4mInfo* info = nullptr);

// Standard output of a shell command line.
std::string shellOutput(const std::string& command);

// How an encoded file's first video stream is tagged, as ffprobe names it
// ("" where it says unknown), and whether its pictures are coded as fields.
struct VideoTags {
    std::string pixFmt, profile, fieldOrder, space, primaries, transfer;
    bool interlaced = false;
};
// Expects file's first video stream tagged as want, and frames pictures,
// every one coded as fields when want.interlaced and none otherwise.
void expectVideoTags(const std::string& file, const VideoTags& want, long frames);

// The luma of raw 10-bit frames (16-bit little-endian samples, frameBytes
// a frame, its first lumaSamples the luma): how many distinct levels the
// frames for which which(k) holds have between them, and how many of their
// samples are not multiples of 4 (not an 8-bit picture scaled up).
size_t lumaLevels10(const std::string& raw, size_t frameBytes, size_t lumaSamples,
                    const std::function<bool(size_t)>& which);
size_t lumaOffGrid10(const std::string& raw, size_t frameBytes, size_t lumaSamples,
                     const std::function<bool(size_t)>& which);

// Whether ffmpeg and ffprobe can be run. Tests that need them skip without
// them, except in CI (CI set), where their absence fails the test.
bool ffmpegAvailable();
#define REQUIRE_FFMPEG()                                                     \
    do {                                                                     \
        if (!ffmpegAvailable()) {                                            \
            if (getenv("CI")) FAIL() << "ffmpeg and ffprobe are needed in CI"; \
            GTEST_SKIP() << "ffmpeg not installed";                          \
        }                                                                    \
    } while (0)

#endif
