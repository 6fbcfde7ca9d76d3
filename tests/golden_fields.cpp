// Frame checksums of interlaced material rendered field by field through
// the host tool's modules: each frame is split into its two fields, both
// are rendered at their positions of a run twice as long, and the woven
// frame is one line. Every plug-in renders with its default settings.
//
//   fxgolden_fields --check FILE PLUGIN_DIR   render and compare with FILE
//   fxgolden_fields --write FILE PLUGIN_DIR   render and write FILE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "host/kit/convert.h"
#include "host/kit/fields.h"
#include "host/kit/picture.h"
#include "host/kit/plugin.h"
#include "host/kit/render.h"
#include "tests/golden_file.h"
#include "yuv8/yuv8.h"

namespace {

const char* const plugins[] = {"crosszoomfx", "megazoomfx", "flyonfx", "puzzlefx",
                               "wavesfx",     "xtcfx",      "strangefx", "netfx",
                               "zebrafx",     "dreamlandfx"};

struct Clip {
    const char* name;
    int width, height;  // widths are multiples of 16, as the tool pads them
    FieldOrder order;
    int frames;
};

const Clip clips[] = {
    {"odd-top-first", 96, 37, FIELDS_TOP_FIRST, 4},
    {"pal-bottom-first", 720, 576, FIELDS_BOTTOM_FIRST, 3},
};

// Frame k of input which: the two fields of each frame differ, and the
// picture moves from frame to frame.
void fillFrame(HostPicture* p, int width, int height, int which, int k) {
    pictureShape(p, width, height);
    uint8_t* d = p->pixels.data();
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            int odd = y & 1;
            d[y * width + x] = (uint8_t)(which == 0 ? (x * 4 + y * 9 + k * 13 + odd * 100)
                                                    : (200 - x * 3 + y * y + k * 7 - odd * 60));
            int cb = yuv8CbRow(width, height, x, y);
            d[cb] = (uint8_t)(which == 0 ? 16 + (x + 5 * y + 11 * k) % 225 : 240 - (y * 3 + k) % 225);
            d[cb + 8] = (uint8_t)(which == 0 ? 240 - (2 * x + y + odd * 50) % 225
                                             : 16 + (x * 5 + k * 9 + odd * 70) % 225);
        }
}

bool renderAll(const std::string& pluginDir, std::vector<std::string>* lines) {
    bool ok = true;
    std::vector<std::string> dirs = {pluginDir};
    for (const char* name : plugins) {
        Plugin p;
        std::string error;
        if (!pluginLoad(dirs, name, &p, &error)) {
            fprintf(stderr, "fxgolden_fields: %s\n", error.c_str());
            ok = false;
            continue;
        }
        for (const Clip& c : clips) {
            srand(1);  // puzzle draws its knobs from rand
            RenderRun run;
            FieldScratch scratch;
            runBegin(&run, &p, 2 * c.frames);
            for (int k = 0; k < c.frames; k++) {
                HostPicture a, b;
                fillFrame(&a, c.width, c.height, 0, k);
                fillFrame(&b, c.width, c.height, 1, k);
                char line[200];
                const HostPicture* woven = runRenderFrame(&run, k, c.order, a, &b, &scratch, &error);
                if (!woven) {
                    fprintf(stderr, "fxgolden_fields: %s\n", error.c_str());
                    snprintf(line, sizeof line, "%s %s len=%d frame=%d failed", name, c.name,
                             2 * c.frames, k);
                    ok = false;
                } else {
                    snprintf(line, sizeof line, "%s %s len=%d frame=%d crc=%08x", name, c.name,
                             2 * c.frames, k,
                             (unsigned)crc32(0, woven->pixels.data(), (uInt)woven->pixels.size()));
                }
                lines->push_back(line);
            }
            runEnd(&run);
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (strcmp(argv[1], "--check") != 0 && strcmp(argv[1], "--write") != 0)) {
        fprintf(stderr, "usage: fxgolden_fields --check|--write FILE PLUGIN_DIR\n");
        return 2;
    }
    std::vector<std::string> lines;
    bool ok = renderAll(argv[3], &lines);
    return goldenFinish("fxgolden_fields", argv[1], argv[2],
                        "# Checksums of interlaced frames rendered field by field (CRC-32 of\n"
                        "# the whole woven YUV8 frame). Regenerate only with\n"
                        "# scripts/golden-update.sh.\n",
                        lines, ok);
}
