// The native operators against the 32-bit plug-ins on every checksum
// case: fxgolden --dump renders each case through the plug-ins and hands
// the pictures over a pipe; this program renders the same cases through the
// native operators in the same host order (seed, BEGIN, the positions with
// fresh inputs each, END) and compares picture by picture.
//
// Plug-ins whose code calls the run-time library's cos or sin may differ
// where the x86-64 and i386 libraries round differently in the last place:
// at most 1 level, in at most 0.1% of a picture's samples. Every other
// plug-in must be byte-identical.
//
//   fxnative_golden FXGOLDEN PLUGIN_DIR
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "mlt/inproc_host.h"
#include "mlt/ops.h"
#include "tests/golden_cases.h"
#include "tests/mlt/spawn.h"

namespace {

using namespace golden;

const std::set<std::string> kMathPlugins = {"megazoomfx", "flyonfx", "wavesfx"};

struct Tally {
    int pictures = 0;
    int differing = 0;          // pictures with any difference
    long long samples = 0;      // all samples compared
    long long samplesOff = 0;   // samples that differ
    double worstShare = 0;      // largest share of differing samples in one picture
    int maxDiff = 0;
    int failures = 0;           // cases out of bounds, failed or of different sizes
};

bool readAll(int fd, void* p, size_t n) {
    uint8_t* b = (uint8_t*)p;
    while (n) {
        ssize_t got = read(fd, b, n);
        if (got <= 0) return false;
        b += got;
        n -= (size_t)got;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: fxnative_golden FXGOLDEN PLUGIN_DIR\n");
        return 2;
    }
    int fd = -1;
    pid_t child = fxtest::spawnArgs({argv[1], "--dump", "-", argv[2]}, &fd, "", "");
    if (child < 0) {
        fprintf(stderr, "fxnative_golden: cannot start %s\n", argv[1]);
        return 1;
    }
    std::map<std::string, Tally> tallies;
    bool streamOk = true;
    for (const GoldenPlugin& d : goldenPlugins()) {
        FxOperator* op = fxOperatorFind(d.name);
        Tally& t = tallies[d.name];
        const bool math = kMathPlugins.count(d.name) > 0;
        for (const Geometry& g : geometries()) {
            const size_t bytes = (size_t)yuv8FrameSize(g.width, g.height);
            std::vector<uint8_t> source[2];
            for (int k = 0; k < 2; k++) {
                source[k].assign(bytes, 0);
                fillPicture(source[k].data(), g.width, g.height, k);
            }
            for (const Setting& s : d.settings) {
                std::vector<int> positions = g.positions;
                if (positions.empty())
                    for (int p = 0; p < g.length; p++) positions.push_back(p);
                std::vector<std::vector<uint8_t>> native;
                std::vector<int> results;
                if (op) {
                    std::lock_guard<std::mutex> hold(op->lock);
                    setParams(op->descriptor, s);
                    randSeed(op->rand, 1);
                    FxJob job;
                    fxAction(op, OP_ACTION_BEGIN, 0, g.length, &job);
                    for (int p : positions) {
                        std::vector<uint8_t> work[2] = {source[0], source[1]};
                        HostImage im[2] = {imageOf(g, work[0].data()), imageOf(g, work[1].data())};
                        job = FxJob();
                        job.pictures[0] = &im[0];
                        job.pictures[1] = &im[1];
                        job.position = p;
                        int r = fxAction(op, OP_ACTION_RENDER, p, g.length, &job);
                        results.push_back(r == 0 && job.delivered == 1 ? 0 : -1);
                        native.push_back(work[0]);
                    }
                    fxAction(op, OP_ACTION_END, 0, g.length, &job);
                }
                for (size_t k = 0; k < positions.size(); k++) {
                    uint32_t n = 0;
                    std::vector<uint8_t> ref;
                    if (streamOk && readAll(fd, &n, sizeof n)) {
                        ref.resize(n);
                        if (n && !readAll(fd, ref.data(), n)) streamOk = false;
                    } else {
                        streamOk = false;
                    }
                    t.pictures++;
                    const char* what = nullptr;
                    if (!op) what = "no native operator";
                    else if (!streamOk) what = "the 32-bit renders ended early";
                    else if ((n == 0) != (results[k] != 0)) what = "one side's render failed";
                    else if (n && n != bytes) what = "pictures of different sizes";
                    if (what) {
                        if (t.failures++ < 3)
                            fprintf(stderr, "%s %s %s pos=%d: %s\n", d.name, g.name,
                                    settingName(s).c_str(), positions[k], what);
                        continue;
                    }
                    if (n == 0) continue;
                    long long off = 0;
                    int worst = 0;
                    for (size_t i = 0; i < bytes; i++) {
                        int diff = abs((int)native[k][i] - (int)ref[i]);
                        if (diff) off++;
                        if (diff > worst) worst = diff;
                    }
                    t.samples += (long long)bytes;
                    t.samplesOff += off;
                    if (off) t.differing++;
                    if (worst > t.maxDiff) t.maxDiff = worst;
                    double share = (double)off / (double)bytes;
                    if (share > t.worstShare) t.worstShare = share;
                    bool within = math ? worst <= 1 && share <= 0.001 : off == 0;
                    if (!within && t.failures++ < 3)
                        fprintf(stderr, "%s %s %s pos=%d: %lld samples differ, by up to %d\n",
                                d.name, g.name, settingName(s).c_str(), positions[k], off, worst);
                }
            }
        }
    }
    // Anything left over means the two sides disagree about the cases.
    uint8_t extra;
    if (streamOk && read(fd, &extra, 1) > 0) {
        fprintf(stderr, "fxnative_golden: the 32-bit side rendered more cases\n");
        streamOk = false;
    }
    close(fd);
    int status = fxtest::waitChild(child);
    int bad = 0;
    printf("%-12s %8s %9s %14s %12s %10s %s\n", "plug-in", "pictures", "differing",
           "samples off", "worst share", "max diff", "bound");
    for (const GoldenPlugin& d : goldenPlugins()) {
        const Tally& t = tallies[d.name];
        const bool math = kMathPlugins.count(d.name) > 0;
        printf("%-12s %8d %9d %14lld %11.5f%% %10d %s\n", d.name, t.pictures, t.differing,
               t.samplesOff, 100.0 * t.worstShare, t.maxDiff,
               math ? "<= 1 level in <= 0.1%" : "identical");
        bad += t.failures;
    }
    if (status != 0) fprintf(stderr, "fxnative_golden: %s exited with %d\n", argv[1], status);
    if (bad || status != 0 || !streamOk) {
        fprintf(stderr, "fxnative_golden: %d case(s) out of bounds\n", bad);
        return 1;
    }
    return 0;
}
