// Media through ffmpeg as a child process: finding it, feeding it and
// probing files.
#ifndef FX_HOST_KIT_MEDIA_H
#define FX_HOST_KIT_MEDIA_H

#include <string>
#include <vector>

#include "host/kit/process.h"

// $FXHOST_FFMPEG, else ffmpeg on PATH; else one line naming the package.
bool ffmpegFind(std::string* path, std::string* error);
// ffprobe beside that ffmpeg, else on PATH, else "".
std::string ffprobeFind(const std::string& ffmpeg);
// A copy of this process that writes prefix and then all of src into a pipe
// whose read end it returns; when the reader goes away it still reads src
// to its end, so that whoever writes src sees no broken pipe.
bool feederStart(int src, const std::string& prefix, int* readFd, ChildProcess* c,
                 std::string* error);
// A copy of this process that reads src as fast as it is written, keeps
// what the reader of the pipe it returns has not taken yet in an unlinked
// temporary file, and gives it on as that reader takes it: the writer never
// waits for the reader, so two pipes of one producer cannot block each
// other. When the reader goes away the rest of src is read and dropped.
bool relayStart(int src, int* readFd, ChildProcess* c, std::string* error);
// The same in front of dst, a pipe into another program: what is written
// into *writeFd reaches dst as that program takes it, and never waits for
// it. When dst's reader goes away the relay ends, so that the writer hears.
bool relayInto(int dst, int* writeFd, ChildProcess* c, std::string* error);
// An audio stream as ffprobe describes it.
struct MediaAudio {
    std::string codec;       // ffmpeg's codec name
    int sampleRate = 0;
    int channels = 0;
    std::string layout;      // "" when unknown
    double start = 0;        // seconds, in the file's time
    double duration = -1;    // seconds, -1 unknown
};
struct MediaProbe {
    bool ok = false;        // has a video stream
    bool hasAudio = false;
    bool rgb = false;       // the video is stored as RGB
    long frames = -1;       // as the container states it, -1 unknown
    int width = 0, height = 0;
    std::string format;     // ffmpeg's name of the container, "mov,mp4,m4a,3gp,3g2,mj2"
    // The first video stream: its pixel format, field order and colour
    // description as stored ("" when unknown or unspecified).
    std::string pixFmt, fieldOrder, colorSpace, colorRange, colorPrimaries, colorTransfer;
    std::string rate;            // the video's base rate, "25/1"; "" unknown
    bool variableRate = false;   // its average rate is not its base rate
    double videoStart = 0;       // seconds, in the file's time
    double videoDuration = -1;   // seconds, -1 unknown
    double duration = -1;        // the file's, -1 unknown
    std::vector<MediaAudio> audio;  // every audio stream, in the file's order
};
// Asks ffprobe about a file; false when it cannot, with ffprobe's own
// words in why when given.
bool mediaProbe(const std::string& ffmpeg, const std::string& path, MediaProbe* probe,
                std::string* why = nullptr);
// The same of the first bytes of a stream: lengths are left unknown.
bool mediaProbeBytes(const std::string& ffmpeg, const std::string& bytes, MediaProbe* probe);
// Frames of a file's first video stream, decoded and counted by ffprobe;
// -1 when that cannot be done.
long mediaCountFrames(const std::string& ffmpeg, const std::string& path);
// Splits options into words as a shell would split plain words, with
// single and double quotes and backslashes, but expands nothing.
bool splitWords(const std::string& s, std::vector<std::string>* words, std::string* error);

#endif
