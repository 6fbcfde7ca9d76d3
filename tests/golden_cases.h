// The cases every plug-in is rendered in for the frame checksums:
// geometries, parameter settings and the two fixed input pictures. Shared by
// the checksum program and the native build's comparison with it.
#ifndef FX_TESTS_GOLDEN_CASES_H
#define FX_TESTS_GOLDEN_CASES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "api/fxplugin.h"
#include "yuv8/yuv8.h"

namespace golden {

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

struct GoldenPlugin {
    const char* name;
    std::vector<Setting> settings;
};

inline Setting none() { return Setting{{-1, -1, -1, -1, -1, -1}}; }
inline Setting with(int tag, int value, int tag2 = 0, int value2 = -1) {
    Setting s = none();
    s.values[tag] = value;
    if (tag2) s.values[tag2] = value2;
    return s;
}

inline std::vector<GoldenPlugin> goldenPlugins() {
    std::vector<GoldenPlugin> d;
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

inline std::vector<Geometry> geometries() {
    return {
        {"small", 64, 48, 0, 0, 64, 48, 10, {}},
        {"odd", 80, 40, 3, 5, 61, 29, 7, {}},
        {"pal", 720, 576, 0, 0, 720, 576, 25, {0, 6, 12, 13, 18, 24}},
    };
}

// Two fixed pictures with detail in luma and both chroma planes, different
// enough that every effect's choice of source shows.
inline void fillPicture(uint8_t* buf, int w, int h, int which) {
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

inline void setParams(const DescriptorEntry* d, const Setting& s) {
    for (; d->tag; d++) {
        if (d->tag < OPE_PARAM1 || d->tag > OPE_PARAM5) continue;
        int v = s.values[d->tag - OPE_PARAM1 + 1];
        if (v < 0) continue;
        if (int32_t* field = paramValueField((ParamHeader*)d->value)) *field = v;
    }
}

inline std::string settingName(const Setting& s) {
    std::string out;
    for (int t = 1; t <= 5; t++) {
        if (s.values[t] < 0) continue;
        if (!out.empty()) out += ",";
        out += "p" + std::to_string(t) + "=" + std::to_string(s.values[t]);
    }
    return out.empty() ? "-" : out;
}

// The host's record of a picture of geometry g over pixels.
inline HostImage imageOf(const Geometry& g, uint8_t* pixels) {
    HostImage im;
    im.data = pixels;
    im.width = (int16_t)g.width;
    im.height = (int16_t)g.height;
    im.x = (int16_t)g.x;
    im.y = (int16_t)g.y;
    im.w = (int16_t)g.w;
    im.h = (int16_t)g.h;
    return im;
}

}  // namespace golden

#endif
