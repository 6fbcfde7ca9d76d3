// Frame checksums of every deliverable, rendered through its exports from
// fixed built-in pictures: one line per rendered picture.
//
//   fxgolden --check FILE    render everything and compare with FILE
//   fxgolden --write FILE    render everything and write FILE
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
#include "host/hostapi.h"
#include "tests/golden_file.h"
#include "yuv8/yuv8.h"

namespace {


// A picture geometry: full size and active area.
struct Geometry {
    const char* name;
    int width, height, x, y, w, h;
    int length;                 // transition length rendered
    std::vector<int> positions;  // empty: every position
};

// Parameter values to render with: tag index 1..5 -> value, 0 = unused.
struct Setting {
    int values[6];
};

struct Deliverable {
    const char* name;
    std::vector<Setting> settings;
};

Setting none() { return Setting{{-1, -1, -1, -1, -1, -1}}; }
Setting with(int tag, int value, int tag2 = 0, int value2 = -1) {
    Setting s = none();
    s.values[tag] = value;
    if (tag2) s.values[tag2] = value2;
    return s;
}

std::vector<Deliverable> deliverables() {
    std::vector<Deliverable> d;
    d.push_back({"crosszoomfx", {none()}});
    d.push_back({"megazoomfx", {with(1, 0), with(1, 1)}});
    std::vector<Setting> fly;
    for (int mode = 0; mode < 2; mode++)
        for (int dir = 0; dir < 4; dir++) fly.push_back(with(1, dir, 2, mode));
    d.push_back({"flyonfx", fly});
    d.push_back({"puzzlefx", {with(2, 2, 3, 2), with(2, 7, 3, 9), with(2, 20, 3, 20),
                              with(2, 3, 3, 5)}});
    d.push_back({"wavesfx", {none()}});
    d.push_back({"xtcfx", {with(1, 0), with(1, 1), with(1, 2)}});
    d.push_back({"strangefx", {with(1, 0), with(1, 1), with(1, 2), with(1, 3)}});
    d.push_back({"netfx", {none()}});
    d.push_back({"zebrafx", {none()}});
    d.push_back({"dreamlandfx", {with(1, 0), with(1, 1)}});
    return d;
}

std::vector<Geometry> geometries() {
    return {
        {"small", 64, 48, 0, 0, 64, 48, 10, {}},
        {"odd", 80, 40, 3, 5, 61, 29, 7, {}},
        {"pal", 720, 576, 0, 0, 720, 576, 25, {0, 6, 12, 13, 18, 24}},
    };
}

// Two fixed pictures with detail in luma and both chroma planes, different
// enough that every effect's choice of source shows.
void fillPicture(uint8_t* buf, int w, int h, int which) {
    const int n = w * h;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int v = which == 0 ? (x * 3 + y * 5 + ((x ^ y) & 8) * 9) & 255
                               : (255 - ((x * 7) ^ (y * 2))) & 255;
            buf[y * w + x] = (uint8_t)v;
        }
    }
    for (int i = 0; i < n; i++) {
        int x = i % w, y = i / w;
        int cb = yuv8CbIndex(w, h, i);
        buf[cb] = (uint8_t)(which == 0 ? 16 + (x * 2 + y) % 225 : 240 - (y * 3) % 225);
        buf[cb + 8] = (uint8_t)(which == 0 ? 240 - (x + y * 2) % 225 : 16 + (x * 5) % 225);
    }
    // The tail that rounds the buffer up to 16 bytes.
    for (int i = 2 * n; i < yuv8FrameSize(w, h); i++) buf[i] = 0;
}

struct Host {
    const Geometry* g;
    std::vector<uint8_t> source[2];
    std::vector<uint8_t> work[2];
    HostImage image[2];
    uint32_t crc;
    int puts;
};

HostImage* lend(void* ctx, int input, int) {
    Host* h = (Host*)ctx;
    if (input < 0 || input > 1) return nullptr;
    h->work[input] = h->source[input];
    HostImage* im = &h->image[input];
    im->data = h->work[input].data();
    im->width = (int16_t)h->g->width;
    im->height = (int16_t)h->g->height;
    im->x = (int16_t)h->g->x;
    im->y = (int16_t)h->g->y;
    im->w = (int16_t)h->g->w;
    im->h = (int16_t)h->g->h;
    return im;
}

int take(void* ctx, HostImage* picture) {
    Host* h = (Host*)ctx;
    size_t size = (size_t)yuv8FrameSize(picture->width, picture->height);
    h->crc = (uint32_t)crc32(0, picture->data, (uInt)size);
    h->puts++;
    return 0;
}

void complain(void*, const char* message) { fprintf(stderr, "host: %s\n", message); }

void setParams(const DescriptorEntry* d, const Setting& s) {
    for (; d->tag; d++) {
        if (d->tag < OPE_PARAM1 || d->tag > OPE_PARAM5) continue;
        int v = s.values[d->tag - OPE_PARAM1 + 1];
        if (v < 0) continue;
        if (int32_t* field = paramValueField((ParamHeader*)d->value)) *field = v;
    }
}

std::string settingName(const Setting& s) {
    std::string out;
    for (int t = 1; t <= 5; t++) {
        if (s.values[t] < 0) continue;
        if (!out.empty()) out += ",";
        out += "p" + std::to_string(t) + "=" + std::to_string(s.values[t]);
    }
    return out.empty() ? "-" : out;
}

bool renderAll(const std::string& pluginDir, std::vector<std::string>* lines) {
    bool ok = true;
    Host host;
    hostSetSource(lend, &host);
    hostSetSink(take, &host);
    hostSetReport(complain, nullptr);
    for (const Deliverable& d : deliverables()) {
        std::string path = pluginDir + "/" + d.name + ".so";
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
                setParams(desc, s);
                srand(1);  // puzzle draws its knobs from rand
                ActionRequest req = {};
                req.code = OP_ACTION_BEGIN;
                req.length = g.length;
                action(&req);
                std::vector<int> positions = g.positions;
                if (positions.empty())
                    for (int p = 0; p < g.length; p++) positions.push_back(p);
                for (int p : positions) {
                    req.code = OP_ACTION_RENDER;
                    req.position = p;
                    host.puts = 0;
                    int r = action(&req);
                    char line[200];
                    if (r != 0 || host.puts != 1)
                        snprintf(line, sizeof line, "%s %s %s len=%d pos=%d failed=%d", d.name,
                                 g.name, settingName(s).c_str(), g.length, p, r);
                    else
                        snprintf(line, sizeof line, "%s %s %s len=%d pos=%d crc=%08x", d.name,
                                 g.name, settingName(s).c_str(), g.length, p, host.crc);
                    lines->push_back(line);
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
    if (argc != 4 || (strcmp(argv[1], "--check") != 0 && strcmp(argv[1], "--write") != 0)) {
        fprintf(stderr, "usage: fxgolden --check|--write FILE PLUGIN_DIR\n");
        return 2;
    }
    std::vector<std::string> lines;
    bool ok = renderAll(argv[3], &lines);
    return goldenFinish("fxgolden", argv[1], argv[2],
                        "# Frame checksums (CRC-32 of the whole YUV8 picture handed back).\n"
                        "# Regenerate only with scripts/golden-update.sh.\n",
                        lines, ok);
}
