// Joining by copy: what ffprobe says of each clip's video (codec, profile,
// size, pixel format, rate, colour, container and its packets), the rules
// that decide whether two clips can be joined by copying their packets,
// and the stretches such a join is made of: A's packets copied, a window
// around the transition decoded and encoded again, B's packets copied.
#ifndef FX_HOST_KIT_COPYPLAN_H
#define FX_HOST_KIT_COPYPLAN_H

#include <string>
#include <vector>

#include "host/kit/y4m.h"

// One video packet in decode order: its presentation time in the stream's
// time base (or INT64_MIN when unknown) and whether it is a keyframe.
struct CopyPacket {
    long long pts = 0;
    bool key = false;
};

// One audio packet: its time and length in the stream's time base.
struct CopyAudioPacket {
    long long pts = 0, duration = 0;
};

struct CopyStream {
    std::string path;
    std::string container;  // "mp4" (mp4 and mov), "mkv" or the format ffprobe names
    std::string codec, profile, pixFmt, rate, fieldOrder;
    std::string colorSpace, colorPrimaries, colorTransfer, colorRange;
    int width = 0, height = 0, level = 0;
    std::vector<CopyPacket> packets;
    std::vector<long> starts;   // frames a copied stretch can start at, ascending
    double videoStart = 0;  // seconds, in the file's time ("N/A": 0)
    bool hasAudio = false;
    std::string audioCodec;
    int audioRate = 0;
    double audioStart = 0;
    std::string audioProfile, audioTimeBase;
    int audioChannels = 0;
    std::vector<CopyAudioPacket> audioPackets;
};

// The frames (decode index = presentation index) at which a copied stretch
// may start or before which one may end: keyframes that every packet before
// them in decode order precedes in presentation and every packet after
// them follows. An open-GOP keyframe, whose leading pictures come after it
// in decode order but before it on screen, is not one.
std::vector<long> copyStarts(const std::vector<CopyPacket>& packets);

// Asks ffprobe (beside ffmpeg) about each path's first video stream and
// its packets, all at once; false with one line (the first path's failure
// before the next's).
bool copyProbe(const std::string& ffmpeg, const std::vector<std::string>& paths,
               std::vector<CopyStream>* streams, std::string* error);

// The first rule a join by copy of A into B, written to an output with
// muxer outMuxer (the ffmpeg name), does not meet, in one line; "" when
// every rule holds.
std::string copyRuleFailed(const CopyStream& a, const CopyStream& b, const std::string& outMuxer);

// One item of a programme made by copy: its stream and the frames of it
// the programme uses, [in, in + length).
struct CopyItem {
    const CopyStream* stream = nullptr;
    long in = 0, length = 0;
};
// A stretch of the output, at output frames [outFrom, outTo): the packets
// of item first's frames [from, to) copied, or a window encoded again that
// holds item first from its frame from, the items between whole and item
// last up to its frame to, with the cuts between them.
struct CopyStretch {
    bool copy = false;
    size_t first = 0, last = 0;
    long from = 0, to = 0;
    long outFrom = 0, outTo = 0;
};
// The frames of item k that window stretch w holds: [*from, *to).
void copyStretchPiece(const CopyStretch& w, const std::vector<CopyItem>& items, size_t k,
                      long* from, long* to);
// Chooses the stretches of a programme of items with cuts[k] frames of
// transition between item k and k + 1 (0 for a plain cut): each item's
// packets are copied from its first start at or after the transition into
// it (its in point for the first item) to its last start at or before the
// transition out of it (its out point for the last; its end when the
// programme uses it to its end). The frames between two copied stretches,
// through one cut or, when an item has nothing to copy, through several,
// are one window. The items and cuts must fit (timelineCompute's checks).
std::vector<CopyStretch> copyStretches(const std::vector<CopyItem>& items,
                                       const std::vector<long>& cuts);
// The stretches as lines for --dry-run: what, output frames and times, and
// what each holds (items numbered from 1).
std::string copyStretchesText(const std::vector<CopyStretch>& stretches,
                              const std::vector<CopyItem>& items, const std::vector<long>& cuts,
                              const FrameRate& rate);
// The last start of s at or before frame f (0 when none), and the first at
// or after it (the number of packets when none).
long copyStartAtOrBefore(const CopyStream& s, long f);
long copyStartAtOrAfter(const CopyStream& s, long f);

// The stretches of a join with the transition at output frames
// [offset, offset + duration): A's frames [0, headEnd) copied; output frames
// [headEnd, encodeEnd) encoded (A from headEnd to the offset, the
// transition, B from duration to tailFrom); B's frames from tailFrom to its
// end copied, at output frame encodeEnd on.
struct CopyPlan {
    long offset = 0, duration = 0;
    long headEnd = 0;     // A's copied frames, and the first encoded output frame
    long tailFrom = 0;    // B's first copied frame (B's length: nothing copied)
    long lengthA = 0, lengthB = 0;
    long encodeEnd() const { return offset + tailFrom; }
    long total() const { return offset + lengthB; }
};
// Chooses the stretches: the last start of A at or before the offset, the
// first start of B at or after the transition's end. False with one line
// when the transition does not fit the clips.
bool copyPlanMake(const CopyStream& a, const CopyStream& b, long offset, long duration,
                  CopyPlan* plan, std::string* error);
// The stretches as lines for --dry-run: what, output frames and times.
std::string copyPlanText(const CopyPlan& plan, const FrameRate& rate);

// The audio of a join by copy, in samples of the programme (0 at its
// first picture) on a grid of frame samples: A's packets [0, headPackets)
// copied (they end at encodeFrom), the programme's samples [encodeFrom,
// encodeTo) encoded again, then B's packets [tailFrom, tailTo) copied, up
// to the programme's length. B's packets can follow the encoded stretch
// only when they lie on its grid (offB == 0) and hold B's audio to the
// programme's end; otherwise the stretch runs to the end.
struct CopyAudioPlan {
    bool copy = false;  // false: nothing of A's before the cross-fade to copy
    long headPackets = 0, tailFrom = 0, tailTo = 0;
    long long encodeFrom = 0, encodeTo = 0, length = 0;
    long long offB = 0;  // B's grid against the encoded stretch's, in samples
    long encodedPackets(int frame) const {
        return (long)((encodeTo - encodeFrom + frame - 1) / frame);
    }
    long packets(int frame) const { return headPackets + encodedPackets(frame) + tailTo - tailFrom; }
};
// A's packet i holds programme samples [i * frame - primingA, + frame), B's
// packet j [startB + j * frame - primingB, + frame), its last endB
// samples long; the programme is startB + lengthB samples; the cross-fade
// ends at fadeEnd; the encoded stretch starts at least lead samples before
// startB with two frames of the programme before it to start its encoder
// on, and B's copy starts two frames after fadeEnd or later.
CopyAudioPlan copyAudioPlanMake(long long primingA, long packetsA, long long primingB,
                                long packetsB, long long endB, long long startB,
                                long long lengthB, long long fadeEnd, long long lead,
                                int frame);
// The audio's stretches as lines for --dry-run: what, the programme's
// seconds and samples, and which packets (numbered from 0).
std::string copyAudioPlanText(const CopyAudioPlan& plan, int frame, int sampleRate);
// The time of path's first audio packet, in its stream's time base.
bool copyAudioFirstPts(const std::string& ffmpeg, const std::string& path, long long* pts,
                       std::string* error);
// Why A's and B's audio packets cannot be copied into an output of muxer
// outMuxer (the audio is then encoded whole), in one line; "" when they
// can. frame is set to the codec's frame length.
std::string copyAudioRuleFailed(const CopyStream& a, const CopyStream& b,
                                const std::string& outMuxer, int* frame);

#endif
