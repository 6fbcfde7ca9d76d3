// Where a programme's pictures go, and how: a Y4M file or standard output,
// a PNG sequence, or ffmpeg encoding our Y4M into a container chosen by the
// name's extension. An encoder is given the first clip's own pixel format,
// depth, fields and colour description; frames stored that way are passed
// to it as they are, every other picture is converted to that storage.
// Nothing half-written is left: files are committed only when complete.
#ifndef FX_HOST_KIT_PROGOUT_H
#define FX_HOST_KIT_PROGOUT_H

#include <stdio.h>

#include <string>
#include <vector>

#include "host/kit/encoder.h"
#include "host/kit/outfile.h"
#include "host/kit/picture.h"
#include "host/kit/source.h"
#include "host/kit/y4m.h"
#include "host/kit/y4mframe.h"

enum ProgrammeKind { PROGRAMME_Y4M, PROGRAMME_STDOUT, PROGRAMME_PNG, PROGRAMME_ENCODE };

struct ProgrammeOutput {
    ProgrammeKind kind = PROGRAMME_Y4M;
    std::string target;      // a PNG pattern for a sequence
    OutFile file;            // the Y4M file
    FILE* stream = nullptr;  // where Y4M goes: the file, stdout or ffmpeg
    Encoder encoder;
    PngSequence seq;
    bool seqOpen = false;
    ColorMatrix matrix = MATRIX_601;  // of PNG pictures
    // How the Y4M stream stores pictures: 4:2:2 8-bit, or for an encoder the
    // first clip's chroma mode and depth (4:2:0 by fields when interlaced).
    std::string chroma = "422";
    bool fieldChroma = false;
    int depth = 8;
    bool fullRange = false;  // the first clip's full range, kept: other pictures are brought to it
    long frames = 0;         // written so far
};

// The kind of output a name asks for: "-" standard output, an encoded
// container by extension, .y4m, or .png (a name without %d is numbered,
// "clip.png" becoming "clip-%04d.png"). 1 with out's kind and target set,
// 0 when the name is none of these (the caller names what it takes), -1
// with an error for a PNG pattern that cannot be.
int programmeKind(const std::string& name, ProgrammeOutput* out, std::string* error);

// For an encoder: the stream stores pictures as the first clip's frames
// are stored when the clip keeps its format (its chroma mode, depth and
// range), so that they pass as they are; else 4:2:0, 4:4:4 or grey of a
// studio-range 8-bit clip; anything else stays 4:2:2 8-bit.
void programmeStoreAs(ProgrammeOutput* out, const Y4mInfo& first, bool keepDepth);

// The encoder's picture options for a programme shaped like first: its
// pixel format unless pixFmt chooses, its fields (coded as fields, with
// the order, for libx264 named or chosen by default for the muxer) and its
// colour description in the stream and the container; our pictures are
// in the first clip's range. Without a first clip: the matrix's tags only.
std::vector<std::string> programmeVideoArgs(const std::string& pixFmt, const std::string& codec,
                                            const InputSource* first, ColorMatrix matrix,
                                            const std::string& muxer);
// The encoder of an audio codec where the muxer takes it, "" for ffmpeg's
// choice (PCM in .mov stays PCM, Opus in .webm stays Opus).
std::string programmeAudioEncoder(const std::string& codec, const std::string& muxer);

// Opens the output for the kind: the Y4M file, standard output, the PNG
// sequence (inputs are what it must not overwrite), or ffmpeg with its
// arguments (encoderStart's).
bool programmeOpen(ProgrammeOutput* out, const std::string& ffmpeg,
                   const std::vector<std::string>& inputArgs,
                   const std::vector<std::string>& outputArgs, bool overwrite,
                   const std::vector<std::string>& inputs, std::string* error);
// The Y4M header: info's size, rate, fields and aspect, in the stream's storage.
bool programmeHeader(ProgrammeOutput* out, const Y4mInfo& info, std::string* error);

// A picture, converted to the stream's storage (or to RGB for PNG).
bool programmeWritePicture(ProgrammeOutput* out, const HostPicture& pic, std::string* error);
// A frame already in the stream's storage, as it is.
bool programmeWriteStored(ProgrammeOutput* out, const Y4mFrame& frame, std::string* error);
// After a failed write: one line, with ffmpeg's own words when it stopped.
bool programmeWriteFailed(ProgrammeOutput* out, std::string* error);
// Whether a clip's frames are stored as the stream stores them at this size.
bool programmeStoresAsClip(const ProgrammeOutput& out, const Y4mReader& clip, int width,
                           int height);
// Frame k of s, as stored where the stream stores it the same way, else
// through pic. As sourceFetchFrame: 1, 0 past the clip's end, -1 with an
// error.
int programmePassFrame(ProgrammeOutput* out, InputSource* s, long k, int width, int height,
                       HostPicture* pic, std::string* error);

// Flushes and commits: the file renamed over its target, the sequence
// moved in, ffmpeg waited for.
bool programmeFinish(ProgrammeOutput* out, std::string* error);
// Leaves nothing of an output that did not finish.
void programmeAbandon(ProgrammeOutput* out);

#endif
