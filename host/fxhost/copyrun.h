// What join --copy and sequence --copy run alike: a temporary folder,
// ffmpeg runs that cut a clip's packets as they are, carry a group's
// parameter sets in its stream, encode a window as the source's kind of
// stream, and join the stretches with the audio into the output.
#ifndef FX_HOST_FXHOST_COPYRUN_H
#define FX_HOST_FXHOST_COPYRUN_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/kit/copyplan.h"
#include "host/kit/process.h"
#include "host/kit/y4m.h"

// A folder removed with all it holds when the job ends, however it ends.
struct CopyTemp {
    std::string path;
    int slot = -1;
    ~CopyTemp();
};
bool copyTempMake(CopyTemp* t, std::string* error);

// A child that is stopped when the job gives up before waiting for it.
struct CopyChild {
    ChildProcess c;
    bool live = false;
    ~CopyChild();
};

// Work done in a copy of this process (fork without exec) while the
// parent goes on; its failure's one line comes back through a pipe.
struct CopyForked {
    CopyChild child;
    int errFd = -1;
    ~CopyForked();
};
// Starts work (which fills its error and returns false on failure) in a
// copy named tool; false, with error, when the copy cannot be made.
bool copyForkStart(CopyForked* f, const std::string& tool,
                   const std::function<bool(std::string*)>& work, std::string* error);
// Waits for the copy: false, with its line, when its work failed.
bool copyForkFinish(CopyForked* f, std::string* error);

// ffmpeg's first words for every run: quiet, no questions, overwriting.
std::vector<std::string> copyFfmpegBase(const std::string& ffmpeg);
// Runs argv to its end; extraFd, when given, is the child's descriptor 3.
bool copyRunTool(const std::vector<std::string>& argv, const std::string& what,
                 std::string* error, int extraFd = -1);

// Cuts path's video packets, as they are, into Matroska files
// folder/stem0.mkv, stem1.mkv, ... at the packet counts in at (ascending
// starts, comma separated; empty: one file).
std::vector<std::string> copyCutArgv(const std::string& ffmpeg, const std::string& path,
                                     const std::string& at, const std::string& folder,
                                     const std::string& stem);
bool copyCutPackets(const std::string& ffmpeg, const std::string& path, const std::string& at,
                    const std::string& folder, const std::string& stem, std::string* error);
// The packets of in (one group of pictures) written to out with the
// stream's parameter sets in front of its keyframe, the slices unchanged:
// what a copied stretch after an encoded one needs.
bool copyCarryParameterSets(const std::string& ffmpeg, const std::string& codec,
                            const std::string& in, const std::string& out, std::string* error);

// The encoder options that make a window's stream s's kind of stream.
std::string copyWindowArgs(const CopyStream& s, const std::string& crf);
// Why the window cannot be encoded at quality crf as s's kind of stream
// (libx264's --crf 0 is lossless, which only its 4:4:4 profile holds), in
// one line; "" when it can.
std::string copyCrfRefused(const CopyStream& s, const std::string& crf);
// ffmpeg's encoder of an audio codec ffprobe names.
std::string copyAudioEncoder(const std::string& codec);

// Joins the video stretches (files with their frame counts) and the audio
// file (empty: none) as they are into out with muxer (ffmpeg's name),
// written through a descriptor fxhost opened; codec is the video's, and
// its first picture is at videoStart seconds, where the source has it.
bool copyJoinStretches(const std::string& ffmpeg,
                       const std::vector<std::pair<std::string, long>>& parts,
                       const FrameRate& rate, const std::string& audioPath,
                       const std::string& codec, const std::string& muxer, const std::string& out,
                       const std::string& folder, double videoStart, std::string* error,
                       const std::string& audioBsf = "");

// ADTS frames, as [start, end) byte ranges of bytes, in order; false when
// bytes is not whole frames.
bool copyAdtsFrames(const std::string& bytes, std::vector<std::pair<size_t, size_t>>* frames);
// The AAC audio of a join by copy as one ADTS file: A's packets
// [0, plan.headPackets), the encoded stretch's from its packet drop on
// (plan.encodedPackets of them), B's [plan.tailFrom, plan.tailTo); aacA, aacB and
// aacEncoded are ADTS files of each (a piece of no packets is not read).
bool copyAudioAssemble(const std::string& aacA, const std::string& aacEncoded, long drop,
                       const std::string& aacB, const CopyAudioPlan& plan, int frame,
                       const std::string& out, std::string* error);

#endif
