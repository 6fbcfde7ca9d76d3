// Frame checksums of every plug-in, rendered through its exports from
// fixed built-in pictures: one line per rendered picture.
//
//   fxgolden --check FILE    render everything and compare with FILE
//   fxgolden --write FILE    render everything and write FILE
//   fxgolden --dump FILE     render everything and write every picture to
//                            FILE ("-": standard output), each as a 32-bit
//                            byte count (0 for a failed render) and the bytes
//
// Any change to a rendered byte shows as a changed line. FILE is only ever
// rewritten by an explicit --write (scripts/golden-update.sh).
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "api/fxplugin.h"
#include "host/runtime/hostapi.h"
#include "tests/golden_cases.h"
#include "tests/golden_file.h"
#include "yuv8/yuv8.h"

namespace {

using namespace golden;

// One Host lives through the whole of renderAll and reaches lend and take as their ctx. The
// geometry and sources change per geometry, while puts is reset before each render.
struct Host {
    const Geometry* g;
    std::vector<uint8_t> source[2];
    // Scratch copies, so that a plug-in drawing in the picture it was lent leaves source intact
    // for the next render.
    std::vector<uint8_t> work[2];
    HostImage image[2];
    uint32_t crc;
    int puts;
    FILE* dump;               // --dump: every picture handed back, in order
    // Filled by take only while dumping. A failed render can leave an older picture's bytes here.
    std::vector<uint8_t> last;
};

// The position is ignored: an input shows the same still picture throughout, so differences
// between positions come from the plug-in alone.
HostImage* lend(void* ctx, int input, int) {
    Host* h = (Host*)ctx;
    if (input < 0 || input > 1) return nullptr;
    h->work[input] = h->source[input];
    h->image[input] = imageOf(*h->g, h->work[input].data());
    return &h->image[input];
}

// The checksum covers the whole buffer, including pixels outside the active area and the rounding
// tail. "odd" at 80x40 gives 6400 bytes, though its active area is only 61x29.
int take(void* ctx, HostImage* picture) {
    Host* h = (Host*)ctx;
    size_t size = (size_t)yuv8FrameSize(picture->width, picture->height);
    h->crc = (uint32_t)crc32(0, picture->data, (uInt)size);
    if (h->dump) h->last.assign(picture->data, picture->data + size);
    h->puts++;
    return 0;
}

void complain(void*, const char* message) { fprintf(stderr, "host: %s\n", message); }

// Returns false when a library won't load or has no action, a dump write fails or hostEndRender
// reports an error. A failed render alone leaves the result true and shows only in its line.
bool renderAll(const std::string& pluginDir, std::vector<std::string>* lines, FILE* dump) {
    bool ok = true;
    Host host;
    host.dump = dump;
    hostSetSource(lend, &host);
    hostSetSink(take, &host);
    hostSetReport(complain, nullptr);
    for (const GoldenPlugin& d : goldenPlugins()) {
        std::string path = pluginDir + "/" + d.name + ".so";
        // RTLD_NOW makes an unresolved function fail here instead of in mid-render. RTLD_LOCAL
        // keeps the plug-ins' equally named exports apart.
        void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            fprintf(stderr, "fxgolden: cannot load %s: %s\n", path.c_str(), dlerror());
            ok = false;
            continue;
        }
        OperatorInfoFn info = (OperatorInfoFn)dlsym(lib, "GetOperatorInfo");
        const DescriptorEntry* desc = info ? info() : nullptr;
        OperatorActionFn action = nullptr;
        for (const DescriptorEntry* e = desc; e && e->tag; e++)
            if (e->tag == OPE_ACTION) action = (OperatorActionFn)e->value;
        if (!action) {
            fprintf(stderr, "fxgolden: %s has no action entry\n", d.name);
            ok = false;
            dlclose(lib);
            continue;
        }
        for (const Geometry& g : geometries()) {
            host.g = &g;
            for (int k = 0; k < 2; k++) {
                host.source[k].assign((size_t)yuv8FrameSize(g.width, g.height), 0);
                fillPicture(host.source[k].data(), g.width, g.height, k);
            }
            for (const Setting& s : d.settings) {
                // Values of -1 are skipped and keep what an earlier setting left, so a plug-in's
                // settings should all name the same tags. Otherwise results depend on their order.
                setParams(desc, s);
                // Seeding again for every setting, ahead of BEGIN, keeps its lines independent of
                // how many numbers earlier runs drew.
                srand(1);  // puzzle draws its knobs from rand
                ActionRequest req = {};
                req.code = OP_ACTION_BEGIN;
                req.length = g.length;
                action(&req);
                // "small" lists no positions and gets all of 0 to 9; "pal" renders just six of its
                // 25.
                std::vector<int> positions = g.positions;
                if (positions.empty())
                    for (int p = 0; p < g.length; p++) positions.push_back(p);
                for (int p : positions) {
                    req.code = OP_ACTION_RENDER;
                    req.position = p;
                    host.puts = 0;
                    int r = action(&req);
                    char line[200];
                    // Success needs a zero result and exactly one picture handed back. A line can
                    // therefore read failed=0, when the action returned 0 but delivered none or
                    // several.
                    if (r != 0 || host.puts != 1)
                        snprintf(line, sizeof line, "%s %s %s len=%d pos=%d failed=%d", d.name,
                                 g.name, settingName(s).c_str(), g.length, p, r);
                    else
                        snprintf(line, sizeof line, "%s %s %s len=%d pos=%d crc=%08x", d.name,
                                 g.name, settingName(s).c_str(), g.length, p, host.crc);
                    lines->push_back(line);
                    if (dump) {
                        // A count of 0 also keeps stale bytes in host.last out of the dump; the
                        // second fwrite then writes nothing and returns 0, which equals n.
                        uint32_t n = r != 0 || host.puts != 1 ? 0 : (uint32_t)host.last.size();
                        if (fwrite(&n, sizeof n, 1, dump) != 1 ||
                            fwrite(host.last.data(), 1, n, dump) != n)
                            ok = false;
                    }
                    // Runs after failed renders too. An error here fails the whole run, but the
                    // line already recorded stays.
                    if (hostEndRender() != 0) ok = false;
                }
                req.code = OP_ACTION_END;
                action(&req);
            }
        }
        // Leave the parameters as loaded for any later user of the library.
        dlclose(lib);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (strcmp(argv[1], "--check") != 0 && strcmp(argv[1], "--write") != 0 &&
                      strcmp(argv[1], "--dump") != 0)) {
        fprintf(stderr, "usage: fxgolden --check|--write|--dump FILE PLUGIN_DIR\n");
        return 2;
    }
    std::vector<std::string> lines;
    if (strcmp(argv[1], "--dump") == 0) {
        FILE* f = strcmp(argv[2], "-") == 0 ? stdout : fopen(argv[2], "wb");
        if (!f) {
            fprintf(stderr, "fxgolden: cannot write %s\n", argv[2]);
            return 1;
        }
        bool ok = renderAll(argv[3], &lines, f);
        // The flush and the close stand before "&& ok" so that they run even after a failed render
        // pass. Standard output is flushed but left open.
        ok = fflush(f) == 0 && ok;
        if (f != stdout) ok = fclose(f) == 0 && ok;
        return ok ? 0 : 1;
    }
    bool ok = renderAll(argv[3], &lines, nullptr);
    return goldenFinish("fxgolden", argv[1], argv[2],
                        "# Frame checksums (CRC-32 of the whole YUV8 picture handed back).\n"
                        "# Regenerate only with scripts/golden-update.sh.\n",
                        lines, ok);
}
