// fxhost join --copy. The output is three stretches: A's packets up to a
// keyframe at or before the transition, a window encoded again through the
// transition up to a keyframe of B after it, and B's packets from there.
// The window is an ordinary join of the trimmed clips, encoded with A's
// codec, profile, level, pixel format and colour, its parameter sets in
// the stream; the stretches are cut as they are into Matroska and put
// together by ffmpeg's concat demuxer into the container asked for.
#include "host/fxhost/joincopy.h"

#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "host/fxhost/copyrun.h"
#include "host/fxhost/json.h"
#include "host/kit/cleanup.h"
#include "host/kit/copyplan.h"
#include "host/kit/encoder.h"
#include "host/kit/media.h"
#include "host/kit/outfile.h"
#include "host/kit/process.h"
#include "host/kit/progress.h"
#include "host/kit/timetext.h"

namespace {

// A decode of a clip's frames [from, to) as the full join decodes it for
// an encoded output (the clip's own pixel format where our reader takes
// it, else 4:2:2 Y4M), on a pipe whose read end is returned: the
// transition's pictures are then the full join's, and the frames around
// it reach the encoder as decoded. ffmpeg seeks to the keyframe before
// half a frame ahead of from and drops what comes before that time, so
// only the window's own group of pictures and one before it are decoded.
bool startTrim(const std::string& ffmpeg, const std::string& path, const std::string& pixFmt,
               long from, long to, const FrameRate& rate, ChildProcess* c, int* readFd,
               std::string* error) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = "cannot make a pipe";
        return false;
    }
    std::vector<std::string> argv = {ffmpeg, "-hide_banner", "-nostdin", "-nostats", "-v",
                                     "error"};
    if (from > 0) {
        char ss[64];
        snprintf(ss, sizeof ss, "%.6f", (from - 0.5) * rate.den / (double)rate.num);
        argv.insert(argv.end(), {"-ss", ss});
    }
    // Frames as they come: the first one after the seek is not repeated
    // to fill the half frame before it.
    std::string pix = "yuv422p";
    for (const char* own : {"yuv420p", "yuv444p", "gray", "yuv420p10le", "yuv422p10le",
                            "yuv444p10le", "yuv420p12le", "yuv422p12le", "yuv444p12le"})
        if (pixFmt == own) pix = own;
    argv.insert(argv.end(), {"-i", path, "-map", "0:v:0", "-vsync", "0", "-frames:v",
                             std::to_string(to - from), "-pix_fmt", pix});
    // ffmpeg writes Y4M above 8 bits only when told it may.
    if (pix.find("le") != std::string::npos) argv.insert(argv.end(), {"-strict", "-1"});
    argv.insert(argv.end(), {"-f", "yuv4mpegpipe", "-"});
    // Pictures are megabytes: a larger pipe takes a whole one at a time.
    fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
    bool ok = childStart(argv, -1, fds[1], c, error);
    close(fds[1]);
    if (!ok) {
        close(fds[0]);
        return false;
    }
    *readFd = fds[0];
    return true;
}

int fail(const std::string& text, int code = 1) {
    fprintf(stderr, "fxhost: %s\n", text.c_str());
    return code;
}

}  // namespace

int joinCopyRun(const JoinOptions& o) {
    if (o.copy == COPY_OFF)
        return fail("--dry-run shows the stretches of --copy; give --copy too", 2);
    const char* muxer = encoderMuxer(o.out);
    if (o.from.empty() || o.to.empty()) return fail("join needs both clips: --from A and --to B", 2);
    if (o.out.empty() && !o.dryRun) return fail("join needs -o OUT", 2);
    // Options that change what the copied stretches would have to be.
    std::string clash = !o.codec.empty() ? "--codec" : !o.ffmpegArgs.empty() ? "--ffmpeg-args"
                        : o.fit ? "--fit" : "";
    if (!clash.empty())
        return fail("--copy keeps the sources' own stream; it cannot be given with " + clash, 2);
    std::string ffmpeg, error;
    if (!ffmpegFind(&ffmpeg, &error)) return fail(error);
    std::vector<CopyStream> probed;
    if (!copyProbe(ffmpeg, {o.from, o.to}, &probed, &error)) return fail(error);
    const CopyStream &a = probed[0], &b = probed[1];
    // A dry run with no output shows the stretches of any container.
    if (o.out.empty()) muxer = "matroska";
    std::string rule = copyRuleFailed(a, b, muxer ? muxer : "");
    FrameRate rate;
    std::string rateText = a.rate;
    if (rateText.find('/') != std::string::npos) rateText[rateText.find('/')] = ':';
    if (rule.empty() && !frameRateParse(rateText, &rate))
        rule = o.from + ": frame rate " + a.rate + " is not a rate";
    if (!rule.empty()) {
        if (o.copy == COPY_ON) return fail("--copy: " + rule);
        note("--copy=auto: " + rule + "; encoding the whole programme");
        JoinOptions full = o;
        full.copy = COPY_OFF;
        full.dryRun = false;
        if (o.dryRun) {
            printf("encode     the whole programme\n");
            return 0;
        }
        return joinRun(full);
    }
    std::string crf = copyCrfRefused(a, o.crf);
    if (!crf.empty()) return fail("--copy: " + crf, 2);
    long duration, offset;
    if (!timeParseFrames("--duration", o.duration.empty() ? "1" : o.duration, rate, &duration,
                         &error))
        return fail(error, 2);
    long lenA = (long)a.packets.size();
    if (o.offset.empty()) offset = lenA - duration;
    else if (!timeParseFrames("--offset", o.offset, rate, &offset, &error)) return fail(error, 2);
    CopyPlan plan;
    if (!copyPlanMake(a, b, offset, duration, &plan, &error)) return fail(error);
    // The audio is made while the window is encoded: A's up to the offset,
    // the cross-fade, then B's, as the full join makes it, in the source's
    // own audio codec.
    bool audio = !o.noAudio && a.hasAudio && b.hasAudio;
    std::string audioNone = !o.noAudio && a.hasAudio != b.hasAudio
                                ? "only " + (a.hasAudio ? o.from : o.to) + " has audio"
                                : "";
    // A dry run with no output plans the audio for an output like A.
    const char* audioMuxer = !o.out.empty() ? muxer : a.container == "mp4" ? "mp4" : "matroska";
    // AAC in mp4 keeps its packets outside the cross-fade: A's up to a
    // frame boundary before it, B's from one after it where B's frames lie
    // on the grid of the stretch encoded between; that stretch's encoder
    // starts two frames early and those packets are dropped, so the joints
    // decode as any two neighbouring frames do.
    int frame = 0;
    CopyAudioPlan ap;
    long long fadeStart = 0, fadeEnd = 0, fadeLength = 0, lengthB = 0;
    std::string audioWhole;
    if (audio) {
        std::string why = copyAudioRuleFailed(a, b, audioMuxer, &frame);
        if (why.empty()) {
            long long r = a.audioRate;
            fadeEnd = llround((offset + duration) * (double)rate.den * r / rate.num);
            fadeLength = llround(duration * (double)rate.den * r / rate.num);
            fadeStart = fadeEnd - fadeLength;
            lengthB = llround(plan.lengthB * (double)rate.den * r / rate.num);
            // An eased cross-fade's gain starts a second before it.
            long long lead = 2LL * frame + (o.easeAudio && !easeIsLinear(o.ease) ? r : 0);
            ap = copyAudioPlanMake(-a.audioPackets[0].pts, (long)a.audioPackets.size(),
                                   -b.audioPackets[0].pts, (long)b.audioPackets.size(),
                                   b.audioPackets.back().duration, fadeStart, lengthB, fadeEnd,
                                   lead, frame);
            if (!ap.copy) why = "the cross-fade starts too near A's start";
        }
        audioWhole = why;
    }
    std::string offText;
    if (audio && ap.copy && ap.offB != 0)
        offText = "B's audio frames lie " + std::to_string(ap.offB) + " samples off A's (" +
                  std::to_string(frame) + "-sample frames)";
    if (o.dryRun) {
        printf("%s", copyPlanText(plan, rate).c_str());
        if (!audioNone.empty()) printf("audio           none: %s\n", audioNone.c_str());
        else if (audio && !audioWhole.empty())
            printf("audio re-encode whole: %s\n", audioWhole.c_str());
        else if (audio) {
            printf("%s", copyAudioPlanText(ap, frame, a.audioRate).c_str());
            if (!offText.empty())
                printf("audio           B's packets not copied: %s\n", offText.c_str());
        }
        return 0;
    }
    if (!outCheckNotInput(o.out, {o.from, o.to}, &error) ||
        !outRefuseExisting(o.out, o.overwrite, {o.from, o.to}, &error))
        return fail(error, 2);
    if (!audioNone.empty()) note(audioNone + "; the output has none");
    if (!audioWhole.empty()) note("--copy: the audio is encoded whole: " + audioWhole);
    else if (!offText.empty())
        note("--copy: " + offText + "; only A's audio before the cross-fade is copied");

    CopyTemp tmp;
    if (!copyTempMake(&tmp, &error)) return fail(error);
    std::vector<std::string> base = copyFfmpegBase(ffmpeg);
    std::vector<std::pair<std::string, long>> parts;
    if (plan.headEnd > 0) parts.push_back({tmp.path + "/a0.mkv", plan.headEnd});
    long next = plan.lengthB;  // B's second keyframe that can start a stretch
    for (long st : b.starts)
        if (st > plan.tailFrom) {
            next = st;
            break;
        }
    // Cutting the copied stretches needs nothing of the window or the
    // audio: a copy of this process does it while they are made.
    CopyForked cutJob;
    auto cut = [&](std::string* why) {
        bool ok = plan.headEnd <= 0 ||
                  copyCutPackets(ffmpeg, o.from, std::to_string(plan.headEnd), tmp.path, "a", why);
        if (ok && plan.tailFrom < plan.lengthB) {
            // B's first copied group of pictures on its own: its keyframe
            // has to carry B's parameter sets, after the window's; B's
            // other packets stay as they are.
            std::string at = std::to_string(plan.tailFrom);
            if (next < plan.lengthB) at += "," + std::to_string(next);
            ok = copyCutPackets(ffmpeg, o.to, at, tmp.path, "b", why) &&
                 copyCarryParameterSets(ffmpeg, a.codec, tmp.path + "/b1.mkv",
                                        tmp.path + "/b1k.mkv", why);
        }
        return ok;
    };
    if (!copyForkStart(&cutJob, "cutting", cut, &error)) return fail(error);
    CopyForked audioJob;
    std::string audioBsf;
    // In the output's own container, which keeps the encoder's priming
    // the way the output will.
    std::string audioPath = tmp.path + (strcmp(muxer, "matroska") == 0 ? "/audio.mka" : "/audio.mp4");
    if (audio) {
        std::string end = timeSecondsText(offset + duration, rate);
        std::string gainA, gainB, fade;
        joinAudioFade(o, offset, duration, rate, &gainA, &gainB, &fade);
        // B's audio as long as its pictures, as in the full join.
        std::string trimA = "atrim=end=" + end, stretch,
                    trimB = ",apad,atrim=end=" + timeSecondsText(plan.lengthB, rate);
        if (ap.copy) {
            // Sample counts, so that the grid's arithmetic is the graph's.
            trimA = "atrim=end_sample=" + std::to_string(fadeEnd);
            trimB = ",apad,atrim=end_sample=" + std::to_string(lengthB);
            fade = "acrossfade=ns=" + std::to_string(fadeLength) +
                   fade.substr(fade.find(':') == std::string::npos ? fade.size() : fade.find(':'));
            stretch = ",atrim=start_sample=" + std::to_string(ap.encodeFrom - 2 * frame) +
                      ":end_sample=" +
                      std::to_string(std::min(ap.encodeTo + 2 * frame, ap.length)) +
                      ",asetpts=PTS-STARTPTS";
        }
        std::vector<std::string> av = base;
        av.insert(av.end(),
                  {"-i", o.from, "-i", o.to, "-filter_complex",
                   "[0:a:0]" + joinAudioStep(a.audioStart, a.videoStart, a.audioRate) +
                       ",apad," + trimA + gainA + "[a0];[1:a:0]" +
                       joinAudioStep(b.audioStart, b.videoStart, b.audioRate) + trimB + gainB +
                       "[a1];[a0][a1]" + fade + stretch +
                       "[aout]",
                   "-map", "[aout]", "-c:a", copyAudioEncoder(a.audioCodec), "-f",
                   strcmp(muxer, "matroska") == 0 ? "matroska" : "mp4",
                   audioPath});
        // What the output takes: the encode itself, or with packets
        // copied, the three as ADTS frames end to end.
        std::string encoded = audioPath;
        std::string aacA = tmp.path + "/a.aac", aacB = tmp.path + "/b.aac",
                    aacE = tmp.path + "/encoded.aac";
        if (ap.copy) {
            audioPath = tmp.path + "/audio.aac";
            // ADTS has no times: each packet one frame on from A's first,
            // the last as long as the programme has samples left.
            long long primingA = -a.audioPackets[0].pts;
            long packets = ap.packets(frame);
            long long last = ap.length - ((long long)(packets - 1) * frame - primingA);
            audioBsf = "setts=time_base=1/" + std::to_string(a.audioRate) + ":ts=N*" +
                       std::to_string(frame) + "-" + std::to_string(primingA) + ":duration=" +
                       std::to_string(frame) + "-" + std::to_string(frame - last) +
                       "*floor(N/" + std::to_string(std::max(1L, packets - 1)) + ")";
        }
        auto readPackets = [&](const std::string& in, const std::string& adts, ChildProcess* c,
                               std::string* why) {
            std::vector<std::string> rv = base;
            rv.insert(rv.end(), {"-i", in, "-map", "0:a:0", "-c", "copy", "-f", "adts", adts});
            return childStart(rv, -1, -1, c, why);
        };
        // All of it in a copy of this process, beside the window; A's and
        // B's packets are read while the audio is encoded.
        auto work = [&, av, encoded, aacA, aacB, aacE](std::string* why) {
            ChildProcess enc, ra, rb;
            bool readB = ap.copy && ap.tailTo > ap.tailFrom;
            if (!childStart(av, -1, -1, &enc, why)) return false;
            if (ap.copy && !readPackets(o.from, aacA, &ra, why)) return false;
            if (readB && !readPackets(o.to, aacB, &rb, why)) return false;
            // Each run waited for; the first failure's line is kept.
            std::string later;
            bool ok = childFinish(&enc, o.out + ": the audio failed: ", why);
            if (!childFinish(&ra, o.from + ": reading its audio packets failed: ",
                             ok ? why : &later))
                ok = false;
            if (!childFinish(&rb, o.to + ": reading its audio packets failed: ",
                             ok ? why : &later))
                ok = false;
            if (!ok || !ap.copy) return ok;
            // The encoded stretch's packets from the one holding its first
            // programme sample.
            long long priming;
            if (!copyAudioFirstPts(ffmpeg, encoded, &priming, why)) return false;
            priming = -priming;
            if (priming < 0 || priming % frame != 0) {
                *why = o.out + ": the audio encoder's priming (" + std::to_string(priming) +
                       " samples) is not whole frames";
                return false;
            }
            long drop = (long)((priming + 2 * frame) / frame);
            ChildProcess re;
            return readPackets(encoded, aacE, &re, why) &&
                   childFinish(&re, encoded + ": reading its audio packets failed: ", why) &&
                   copyAudioAssemble(aacA, aacE, drop, aacB, ap, frame, audioPath, why);
        };
        if (!copyForkStart(&audioJob, "audio", work, &error)) return fail(error);
    }
    // The window: the join of A from headEnd with B up to tailFrom.
    {
        ChildProcess ca, cb;
        int fa = -1, fb = -1;
        if (!startTrim(ffmpeg, o.from, a.pixFmt, plan.headEnd, offset + duration, rate, &ca, &fa, &error))
            return fail(error);
        if (!startTrim(ffmpeg, o.to, b.pixFmt, 0, plan.tailFrom, rate, &cb, &fb, &error)) {
            close(fa);
            childStop(&ca);
            return fail(error);
        }
        JoinOptions w = o;
        w.copy = COPY_OFF;
        w.dryRun = false;
        w.json = false;
        w.noAudio = true;
        w.overwrite = true;
        w.from = "/dev/fd/" + std::to_string(fa);
        w.to = "/dev/fd/" + std::to_string(fb);
        w.offset = std::to_string(offset - plan.headEnd) + "f";
        w.duration = std::to_string(duration) + "f";
        w.out = tmp.path + "/window.mkv";
        w.ffmpegArgs = copyWindowArgs(a, o.crf);
        w.crf.clear();
        int rc = joinRun(w);
        close(fa);
        close(fb);
        bool okA = childFinish(&ca, o.from + ": decoding failed: ", &error);
        bool okB = childFinish(&cb, o.to + ": decoding failed: ", &error);
        if (rc != 0) return rc;
        if (!okA || !okB) return fail(error);
        parts.push_back({w.out, plan.encodeEnd() - plan.headEnd});
    }
    if (!copyForkFinish(&cutJob, &error)) return fail(error);
    if (plan.tailFrom < plan.lengthB) {
        parts.push_back({tmp.path + "/b1k.mkv", next - plan.tailFrom});
        if (next < plan.lengthB) parts.push_back({tmp.path + "/b2.mkv", plan.lengthB - next});
    }
    if (audio && !copyForkFinish(&audioJob, &error)) return fail(error);
    if (!copyJoinStretches(ffmpeg, parts, rate, audio ? audioPath : "", a.codec, muxer, o.out,
                           tmp.path, a.videoStart, &error, audioBsf))
        return fail(error);
    if (o.json)
        printf("{\"output\": %s, \"frames\": %ld, \"copied\": [%ld, %ld], \"encoded\": "
               "{\"from\": %ld, \"to\": %ld}}\n",
               jsonString(o.out).c_str(), plan.total(), plan.headEnd, plan.total() - plan.encodeEnd(),
               plan.headEnd, plan.encodeEnd());
    return 0;
}

int cmdJoinCopy(const Options& o) {
    JoinOptions j = joinOptionsOf(o);
    return j.copy != COPY_OFF || j.dryRun ? joinCopyRun(j) : joinRun(j);
}
