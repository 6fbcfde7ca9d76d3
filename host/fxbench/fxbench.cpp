// fxbench: render speed of the plug-ins, as a ratio to copying memory.
//
//   fxbench [PLUGIN ...] [--size WxH] [--frames N] [--plugins DIR] [--warm] [--json]
//
// Every plug-in is loaded and driven through its exports as a host drives
// it: GetOperatorInfo once (its time is the mapping of the operator), then
// begin, N renders of a transition of length N, end, through OperatorAction
// as the descriptor gives it. Each parameter setting is rendered in passes
// until enough time has gone by; the figures per setting are the median
// and the mean time of one picture (a host pays the mean, which the slower
// positions of a transition raise above the median). In the same run the
// floor is measured: the median time to memcpy two whole pictures of that
// size, one copy before every render, and each setting's ratio is taken to
// the floor measured beside it, so that a machine that slows down for a
// while slows both. Only ratios are meant to be compared; absolute times
// drift. With each setting goes the peak of resident memory above what was
// resident before it (the process's VmHWM, restarted per setting).
//
// The inputs are freshly written before every render and every floor copy,
// then flushed from the caches together with the floor's destinations, so
// that the floor is a copy from memory, as when pictures arrive from a
// decoder or a file that streams more than the caches hold. --warm leaves
// them in the caches, where at small sizes both then start from.
#include <dlfcn.h>
#include <sched.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <emmintrin.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/fxplugin.h"
#include "catalog/catalog.h"
#include "host/kit/names.h"
#include "host/fxbench/fxbench_host.h"
#include "host/runtime/hostapi.h"

#ifndef FX_PLUGIN_INSTALL_RELDIR
#define FX_PLUGIN_INSTALL_RELDIR "lib/fxplugins"
#endif

namespace {


// Puzzle grids (columns, rows) given to the first two range parameters.
const int grids[][2] = {{4, 3}, {20, 20}};

// Rendering of one setting goes on for at least this long, in passes of a
// whole transition, and at least this many passes.
const double minSeconds = 0.25;
const int minPasses = 2;
const int maxPasses = 200;

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

double mean(const std::vector<double>& v) {
    double sum = 0.0;
    for (double x : v) sum += x;
    return v.empty() ? 0.0 : sum / (double)v.size();
}

size_t frameBytes(int w, int h) {
    size_t n = (size_t)w * h;
    return ((n + 15) & ~(size_t)15) + n;
}

// Two fixed pictures with detail in every plane.
void fillPicture(uint8_t* buf, int w, int h, int which) {
    size_t n = (size_t)w * h;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            buf[(size_t)y * w + x] =
                (uint8_t)(which == 0 ? x * 3 + y * 5 + ((x ^ y) & 8) * 9 : 255 - ((x * 7) ^ (y * 2)));
    for (size_t i = n; i < 2 * n; i++) buf[i] = (uint8_t)(which == 0 ? 16 + i % 225 : 240 - i % 219);
    for (size_t i = 2 * n; i < frameBytes(w, h); i++) buf[i] = 0;
}

// The host side of one size: pristine inputs, the working copies lent to the
// plug-in, and the copies the floor is measured with.
struct Host {
    int width = 0, height = 0;
    size_t bytes = 0;
    std::vector<uint8_t> pristine[2], work[2], copy[2];
    HostImage image[2] = {};
    int puts = 0;
    int misuse = 0;
    bool cold = false;
};

HostImage* lend(void* ctx, int input, int) {
    Host* h = (Host*)ctx;
    if (input < 0 || input > 1) return nullptr;
    HostImage* im = &h->image[input];
    im->data = h->work[input].data();
    im->width = (int16_t)h->width;
    im->height = (int16_t)h->height;
    im->x = 0;
    im->y = 0;
    im->w = (int16_t)h->width;
    im->h = (int16_t)h->height;
    return im;
}

int take(void* ctx, HostImage*) {
    ((Host*)ctx)->puts++;
    return 0;
}

void complain(void* ctx, const char* message) {
    ((Host*)ctx)->misuse++;
    fprintf(stderr, "fxbench: host: %s\n", message);
}

void hostPrepare(Host* h, int w, int hgt) {
    h->width = w;
    h->height = hgt;
    h->bytes = frameBytes(w, hgt);
    for (int k = 0; k < 2; k++) {
        h->pristine[k].assign(h->bytes, 0);
        fillPicture(h->pristine[k].data(), w, hgt, k);
        h->work[k] = h->pristine[k];
        h->copy[k].assign(h->bytes, 1);
    }
}

// Every cache line of a buffer written back to memory and dropped.
void flush(const std::vector<uint8_t>& v) {
    for (size_t i = 0; i < v.size(); i += 64) _mm_clflush(v.data() + i);
    if (!v.empty()) _mm_clflush(v.data() + v.size() - 1);
}

// Both inputs as the host delivers them: freshly written, then (unless
// --warm) flushed, so the plug-in and the floor start from the same state
// of the caches.
void hostRefresh(Host* h) {
    for (int k = 0; k < 2; k++) memcpy(h->work[k].data(), h->pristine[k].data(), h->bytes);
    if (!h->cold) return;
    for (int k = 0; k < 2; k++) {
        flush(h->work[k]);
        flush(h->copy[k]);
    }
    _mm_mfence();
}

// The floor: copying two whole pictures between freshly touched buffers.
double floorSample(Host* h) {
    hostRefresh(h);
    double t0 = now();
    for (int k = 0; k < 2; k++) memcpy(h->copy[k].data(), h->work[k].data(), h->bytes);
    double t = now() - t0;
    // Keep the copies observable so they are not optimised away.
    if (h->copy[0][h->bytes / 2] == 0x5A && h->copy[1][0] == 0xA5) fputc('\0', stderr);
    return t;
}

// A picture-sized block from malloc, filled once and freed: what the
// operator core's scratch picture costs a render beyond the writing itself.
double scratchSample(Host* h) {
    double t0 = now();
    uint8_t* p = (uint8_t*)malloc(h->bytes);
    if (!p) return 0.0;
    memcpy(p, h->pristine[0].data(), h->bytes);
    __asm__ volatile("" : : "r"(p) : "memory");
    free(p);
    return now() - t0;
}

// Resident memory in kB: the current figure, or the peak since the last
// resetPeak (VmHWM). 0 when /proc does not tell.
long residentKb(bool peak) {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    const char* key = peak ? "VmHWM:" : "VmRSS:";
    while (fgets(line, sizeof line, f))
        if (strncmp(line, key, strlen(key)) == 0) kb = strtol(line + strlen(key), nullptr, 10);
    fclose(f);
    return kb;
}

// Starts a new peak of resident memory; false when the kernel refuses.
bool resetPeak() {
    FILE* f = fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    bool ok = fputs("5", f) >= 0;
    return fclose(f) == 0 && ok;
}

struct Setting {
    int values[5];  // per OPE_PARAMn, -1 = left as loaded
};

// Every combination of choice values, times the grids for the range
// parameters (the first two range parameters take a grid's columns and
// rows together; any further one keeps its value).
std::vector<Setting> settingsOf(const DescriptorEntry* d) {
    std::vector<Setting> out(1);
    for (int k = 0; k < 5; k++) out[0].values[k] = -1;
    std::vector<const DescriptorEntry*> ranges;
    for (; d->tag; d++) {
        if (d->tag < OPE_PARAM1 || d->tag > OPE_PARAM5) continue;
        const ParamHeader* p = (const ParamHeader*)d->value;
        if (p->type == PARAM_RANGE) ranges.push_back(d);
        if (p->type != PARAM_CHOICE) continue;
        const ChoiceParam* c = (const ChoiceParam*)p;
        std::vector<Setting> next;
        for (const Setting& s : out)
            for (int k = 0; c->choices && c->choices[k]; k++) {
                Setting t = s;
                t.values[d->tag - OPE_PARAM1] = k;
                next.push_back(t);
            }
        if (!next.empty()) out = next;
    }
    if (ranges.empty()) return out;
    std::vector<Setting> next;
    for (const Setting& s : out)
        for (const int* g : grids) {
            Setting t = s;
            for (size_t r = 0; r < ranges.size(); r++) {
                const RangeParam* rp = (const RangeParam*)ranges[r]->value;
                int v = r < 2 ? g[r] : rp->value;
                t.values[ranges[r]->tag - OPE_PARAM1] =
                    std::min(std::max(v, rp->minimum), rp->maximum);
            }
            next.push_back(t);
        }
    return next;
}

void applySetting(const DescriptorEntry* d, const Setting& s) {
    for (; d->tag; d++) {
        if (d->tag < OPE_PARAM1 || d->tag > OPE_PARAM5) continue;
        int v = s.values[d->tag - OPE_PARAM1];
        if (v < 0) continue;
        if (int32_t* field = paramValueField((ParamHeader*)d->value)) *field = v;
    }
}

std::string settingName(const Setting& s) {
    std::string out;
    for (int k = 0; k < 5; k++) {
        if (s.values[k] < 0) continue;
        if (!out.empty()) out += ",";
        out += "p" + std::to_string(k + 1) + "=" + std::to_string(s.values[k]);
    }
    return out.empty() ? "-" : out;
}

struct Plugin {
    std::string name;
    void* lib = nullptr;
    const DescriptorEntry* desc = nullptr;
    OperatorActionFn action = nullptr;
    double mapMs = 0.0;
    std::vector<Setting> settings;
};

struct Result {
    std::string plugin, setting;
    int width, height;
    double medianMs, meanMs, floorMs;
    int pictures;
    double peakMb;  // resident memory above the host's own while rendering; -1 unknown
};

bool loadPlugin(const std::string& dir, Plugin* p, std::string* error) {
    std::string path = dir + "/" + p->name + ".so";
    p->lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!p->lib) {
        *error = dlerror();
        return false;
    }
    OperatorInfoFn info = (OperatorInfoFn)dlsym(p->lib, "GetOperatorInfo");
    if (!info) {
        *error = path + ": no GetOperatorInfo";
        return false;
    }
    double t0 = now();
    p->desc = info();
    p->mapMs = (now() - t0) * 1e3;
    for (const DescriptorEntry* e = p->desc; e && e->tag; e++)
        if (e->tag == OPE_ACTION) p->action = (OperatorActionFn)e->value;
    if (!p->action) {
        *error = path + ": the descriptor has no action entry";
        return false;
    }
    p->settings = settingsOf(p->desc);
    return true;
}

// Renders one setting at the host's size; false when a render failed.
bool benchSetting(Host* h, Plugin* p, const Setting& s, int frames, std::vector<double>* floors,
                  Result* out) {
    applySetting(p->desc, s);
    const bool peakKnown = resetPeak();
    const long before = residentKb(false);
    std::vector<double> times, near;
    double started = now();
    for (int pass = 0; pass < maxPasses; pass++) {
        if (pass >= minPasses && now() - started >= minSeconds) break;
        srand(1);
        ActionRequest req = {};
        req.code = OP_ACTION_BEGIN;
        req.length = frames;
        p->action(&req);
        for (int pos = 0; pos < frames; pos++) {
            near.push_back(floorSample(h));
            floors->push_back(near.back());
            hostRefresh(h);
            req.code = OP_ACTION_RENDER;
            req.position = pos;
            h->puts = 0;
            double t0 = now();
            int r = p->action(&req);
            double t = now() - t0;
            hostEndRender();
            hostClearEvents();
            if (r != 0 || h->puts != 1) {
                fprintf(stderr, "fxbench: %s %s: render of position %d failed (%d)\n",
                        p->name.c_str(), settingName(s).c_str(), pos, r);
                req.code = OP_ACTION_END;
                p->action(&req);
                return false;
            }
            times.push_back(t);
        }
        req.code = OP_ACTION_END;
        p->action(&req);
    }
    out->plugin = p->name;
    out->setting = settingName(s);
    out->width = h->width;
    out->height = h->height;
    out->medianMs = median(times) * 1e3;
    out->meanMs = times.empty() ? 0.0 : mean(times) * 1e3;
    out->floorMs = median(near) * 1e3;
    out->pictures = (int)times.size();
    out->peakMb = peakKnown && before > 0 ? (residentKb(true) - before) / 1024.0 : -1.0;
    return true;
}

bool parseSize(const char* s, int* w, int* h) {
    char* end;
    long a = strtol(s, &end, 10);
    if (end == s || (*end != 'x' && *end != 'X')) return false;
    const char* t = end + 1;
    long b = strtol(t, &end, 10);
    if (end == t || *end) return false;
    if (a < 16 || a > 8192 || a % 16 || b < 1 || b > 8192) return false;
    *w = (int)a;
    *h = (int)b;
    return true;
}

std::string defaultPluginDir(const char* argv0) {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe = n > 0 ? std::string(buf, (size_t)n) : std::string(argv0);
    size_t slash = exe.rfind('/');
    std::string dir = slash == std::string::npos ? "." : exe.substr(0, slash);
    // The build tree's plugins/ beside bin/, else an installed tree's
    // lib/fxplugins/, as fxhost looks.
    std::string installed = dir + "/../" FX_PLUGIN_INSTALL_RELDIR;
    if (access((dir + "/../plugins").c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0)
        return installed;
    return dir + "/../plugins";
}

int usage() {
    fprintf(stderr,
            "usage: fxbench [PLUGIN ...] [--size WxH] [--frames N] [--plugins DIR] [--warm]\n"
            "               [--json]\n"
            "  PLUGIN   a plug-in name (default: all ten)\n"
            "  --size   picture size, width a multiple of 16 (repeatable;\n"
            "           default 720x576 and 1920x1080)\n"
            "  --frames transition length N (default 50)\n"
            "  --plugins directory of the plug-ins (default: ../plugins beside fxbench)\n"
            "  --warm   inputs left in the caches (default: flushed before every render\n"
            "           and copy, so that they come from memory)\n"
            "  --json   the figures as JSON on standard output\n"
            "       fxbench --host [PLUGIN ...] [--size WxH] [--frames N] [--runs R] [--cores N]\n"
            "              [--work DIR]\n"
            "  fxhost end to end on clips made with ffmpeg, against the I/O floor and\n"
            "  ffmpeg's xfade (see fxbench --host --help)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && strcmp(argv[1], "--io-floor") == 0) return ioFloor(argv[2], argv[3]);
    if (argc >= 2 && strcmp(argv[1], "--host") == 0) {
        std::string bin = argv[0];
        bin = bin.find('/') == std::string::npos ? "." : bin.substr(0, bin.rfind('/'));
        return hostBench(argc - 2, argv + 2, bin, defaultPluginDir(argv[0]));
    }
    std::vector<std::string> names;
    std::vector<std::pair<int, int>> sizes;
    int frames = 50;
    bool json = false;
    bool cold = true;
    std::string dir = defaultPluginDir(argv[0]);
    for (int k = 1; k < argc; k++) {
        std::string a = argv[k];
        if (a == "--json") {
            json = true;
        } else if (a == "--warm") {
            cold = false;
        } else if (a == "--cold") {
            cold = true;  // the default; still accepted
        } else if (a == "--size" && k + 1 < argc) {
            int w, h;
            if (!parseSize(argv[++k], &w, &h)) {
                fprintf(stderr, "fxbench: bad size %s (WxH, width a multiple of 16)\n", argv[k]);
                return 2;
            }
            sizes.push_back({w, h});
        } else if (a == "--frames" && k + 1 < argc) {
            char* end;
            long n = strtol(argv[++k], &end, 10);
            if (end == argv[k] || *end || n < 1 || n > 100000) {
                fprintf(stderr, "fxbench: bad frame count %s\n", argv[k]);
                return 2;
            }
            frames = (int)n;
        } else if (a == "--plugins" && k + 1 < argc) {
            dir = argv[++k];
        } else if (a.size() > 1 && a[0] == '-') {
            return usage();
        } else {
            // Any of the catalogue's names: wavesfx, waves, fx.waves.
            std::string name = pluginCanonicalName(a);
            if (name.empty()) {
                std::string guess = pluginSuggestion(a, {});
                fprintf(stderr, "fxbench: unknown plug-in %s%s\n", a.c_str(),
                        guess.empty() ? "" : (" (did you mean '" + guess + "'?)").c_str());
                return 2;
            }
            names.push_back(name);
        }
    }
    if (names.empty())
        for (const FxCatalogEntry& e : fxCatalog) names.push_back(e.name);
    if (sizes.empty()) sizes = {{720, 576}, {1920, 1080}};

    // The whole run on the core it started on: moving to another core would
    // start its caches afresh in the middle of a setting.
    const int cpu = sched_getcpu();
    if (cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }

    Host host;
    host.cold = cold;
    hostSetSource(lend, &host);
    hostSetSink(take, &host);
    hostSetReport(complain, &host);

    std::vector<Plugin> plugins;
    for (const std::string& n : names) {
        Plugin p;
        p.name = n;
        std::string error;
        if (!loadPlugin(dir, &p, &error)) {
            fprintf(stderr, "fxbench: cannot load %s: %s\n", n.c_str(), error.c_str());
            return 1;
        }
        plugins.push_back(p);
    }

    std::vector<Result> results;
    std::vector<double> floorMs, scratchMs;
    bool ok = true;
    for (const auto& sz : sizes) {
        hostPrepare(&host, sz.first, sz.second);
        std::vector<double> floors;
        std::vector<double> scratch;
        for (int k = 0; k < 20; k++) floors.push_back(floorSample(&host));
        for (int k = 0; k < 50; k++) scratch.push_back(scratchSample(&host));
        scratchMs.push_back(median(scratch) * 1e3);
        for (Plugin& p : plugins) {
            for (const Setting& s : p.settings) {
                Result r;
                if (!benchSetting(&host, &p, s, frames, &floors, &r)) {
                    ok = false;
                    continue;
                }
                results.push_back(r);
            }
        }
        double f = median(floors) * 1e3;
        floorMs.push_back(f);
    }
    if (host.misuse) ok = false;

    if (json) {
        printf("{\n  \"frames\": %d,\n  \"cold\": %s,\n  \"mapping_ms\": {", frames,
               cold ? "true" : "false");
        for (size_t k = 0; k < plugins.size(); k++)
            printf("%s\"%s\": %.4f", k ? ", " : "", plugins[k].name.c_str(), plugins[k].mapMs);
        printf("},\n  \"sizes\": [");
        for (size_t k = 0; k < sizes.size(); k++)
            printf("%s{\"width\": %d, \"height\": %d, \"floor_ms\": %.5f, \"scratch_ms\": %.5f}",
                   k ? ", " : "", sizes[k].first, sizes[k].second, floorMs[k], scratchMs[k]);
        printf("],\n  \"results\": [\n");
        for (size_t k = 0; k < results.size(); k++) {
            const Result& r = results[k];
            printf("    {\"plugin\": \"%s\", \"setting\": \"%s\", \"width\": %d, \"height\": %d, "
                   "\"median_ms\": %.5f, \"mean_ms\": %.5f, \"pictures_per_second\": %.2f, "
                   "\"pictures\": %d, "
                   "\"floor_ms\": %.5f, \"ratio\": %.3f, \"peak_extra_mb\": %.2f}%s\n",
                   r.plugin.c_str(), r.setting.c_str(), r.width, r.height, r.medianMs, r.meanMs,
                   r.medianMs > 0 ? 1e3 / r.medianMs : 0.0, r.pictures, r.floorMs,
                   r.floorMs > 0 ? r.medianMs / r.floorMs : 0.0, r.peakMb,
                   k + 1 < results.size() ? "," : "");
        }
        printf("  ]\n}\n");
        return ok ? 0 : 1;
    }

    printf("Mapping (first GetOperatorInfo):\n");
    for (const Plugin& p : plugins) printf("  %-12s %8.3f ms\n", p.name.c_str(), p.mapMs);
    for (size_t k = 0; k < sizes.size(); k++) {
        printf("\n%dx%d, transition of %d, inputs %s, floor (memcpy of two pictures) %.4f ms\n",
               sizes[k].first, sizes[k].second, frames,
               cold ? "from memory" : "from the caches", floorMs[k]);
        printf("  a picture-sized block from malloc, filled and freed: %.4f ms (%.2f floors)\n",
               scratchMs[k], scratchMs[k] / floorMs[k]);
        printf("  %-12s %-10s %10s %10s %12s %8s %9s\n", "plug-in", "setting", "median ms",
               "mean ms", "pictures/s", "ratio", "extra MB");
        // Per setting, then the plug-in's slowest setting as its figure.
        for (const Plugin& p : plugins) {
            double worst = 0.0;
            int rows = 0;
            for (const Result& r : results) {
                if (r.plugin != p.name || r.width != sizes[k].first || r.height != sizes[k].second)
                    continue;
                printf("  %-12s %-10s %10.4f %10.4f %12.1f %8.2f %9.2f\n", r.plugin.c_str(),
                       r.setting.c_str(), r.medianMs, r.meanMs,
                       r.medianMs > 0 ? 1e3 / r.medianMs : 0.0, r.medianMs / r.floorMs, r.peakMb);
                worst = std::max(worst, r.medianMs / r.floorMs);
                rows++;
            }
            if (rows > 1)
                printf("  %-12s %-10s %10s %10s %12s %8.2f\n", p.name.c_str(), "slowest", "", "",
                       "", worst);
        }
    }
    return ok ? 0 : 1;
}
