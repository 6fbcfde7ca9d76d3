// Encoded outputs: ffmpeg, as a child process, encodes the Y4M we write
// into its standard input into a container (.mp4, .mkv, .mov, .webm, .ts,
// .m2ts, .avi, .mxf). It writes into the output's temporary file through
// the descriptor we opened it with (never by name), renamed over the target
// only when ffmpeg has finished well and the name still holds that file.
#ifndef FX_HOST_KIT_ENCODER_H
#define FX_HOST_KIT_ENCODER_H

#include <stdio.h>

#include <string>
#include <vector>

#include "host/kit/outfile.h"
#include "host/kit/process.h"

// The ffmpeg muxer of an output name by its extension (any case), or null
// when the name is not one of the encoded kinds.
const char* encoderMuxer(const std::string& path);

struct Encoder {
    std::string target;
    OutFile file;            // the name ffmpeg writes to
    FILE* stream = nullptr;  // our Y4M into ffmpeg
    ChildProcess child;
};

// Starts ffmpeg: the Y4M pipe is its input 0; inputArgs come after it
// (more inputs, filters, maps: "-map 0:v:0" when empty), outputArgs before
// the output (codec, quality, colour tags).
bool encoderStart(const std::string& ffmpeg, const std::string& target,
                  const std::vector<std::string>& inputArgs,
                  const std::vector<std::string>& outputArgs, Encoder* e, std::string* error);
// Closes the pipe, waits for ffmpeg and commits the file.
bool encoderFinish(Encoder* e, std::string* error);
// After a failure to write into the pipe: ffmpeg's own words on why.
void encoderWriteFailed(Encoder* e, std::string* error);
void encoderAbandon(Encoder* e);

#endif
