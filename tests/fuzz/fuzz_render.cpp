// Renders through the two exports of every plug-in with arbitrary picture
// and area geometry, positions, lengths, action codes and raw parameter
// values written into the descriptor's records.
//
// Checked: every render answers 0, -1 or what the host's opPutField said
// (and the host got input 0 back exactly when it said so), every other
// action answers 0 or -1, no picture stays lent or is returned twice, input
// 1 is never written, and nothing is written next to either picture: each
// picture ends at a page that may not be touched and starts after bytes
// that must stay as they were. The embedded code is not instrumented; the
// guard page, the canaries and the sanitizers on the host side and on the
// heap catch what it does wrong.
//
// The plug-ins are taken from the folders in FX_FUZZ_PLUGINS, separated by
// ':' (default: the folder the build put them in, and the folder of the
// direct-link builds). The direct-link builds run the same operator code as
// ordinary library code: built with coverage instrumentation, they are what
// lets the fuzzer's feedback see inside the operators, which the embedded
// copies cannot carry.
#include <dirent.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/fxplugin.h"
#include "host/runtime/hostapi.h"

#ifndef FX_FUZZ_PLUGIN_DIR
#define FX_FUZZ_PLUGIN_DIR "build-fuzz/plugins"
#endif
#ifndef FX_FUZZ_DIRECT_DIR
#define FX_FUZZ_DIRECT_DIR "build-fuzz/direct"
#endif

namespace {


struct Param {
    int32_t* value;
    int32_t initial;
};
struct Loaded {
    std::string name;
    OperatorActionFn action = nullptr;
    std::vector<Param> params;
};
std::vector<Loaded> plugins;

void check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "fuzz_render: %s\n", what);
        abort();
    }
}

// The input, read front to back; zeros once it runs out.
struct Reader {
    const uint8_t* p;
    size_t n;
    bool empty() const { return n == 0; }
    uint8_t u8() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    uint16_t u16() { return (uint16_t)(u8() | u8() << 8); }
    uint32_t u32() { return (uint32_t)u16() | (uint32_t)u16() << 16; }
};

// A picture buffer whose last byte sits just before a page nothing may
// touch, with canary bytes in front of it. The mapping is kept between
// renders and grows when a larger picture needs it.
enum { kCanary = 64 };
struct Guarded {
    uint8_t* map = nullptr;
    size_t body = 0;  // bytes before the guard page
    uint8_t* data = nullptr;
    size_t size = 0;
};

void guardedAlloc(Guarded* g, size_t size) {
    long page = sysconf(_SC_PAGESIZE);
    if (size + kCanary > g->body) {
        if (g->map) munmap(g->map, g->body + page);
        g->body = (size + kCanary + page - 1) / page * page;
        void* m = mmap(nullptr, g->body + page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        check(m != MAP_FAILED, "no memory for a picture");
        g->map = (uint8_t*)m;
        check(mprotect(g->map + g->body, page, PROT_NONE) == 0, "guard page");
    }
    g->data = g->map + g->body - size;
    g->size = size;
    memset(g->data - kCanary, 0xA5, kCanary);
}

bool canaryIntact(const Guarded& g) {
    for (const uint8_t* q = g.data - kCanary; q < g.data; ++q)
        if (*q != 0xA5) return false;
    return true;
}

// The host side of one render.
struct HostState {
    HostImage image[2];
    bool present[2];
    int sinkResult;
    bool delivered;
} host;

HostImage* source(void*, int input, int) {
    if (input < 0 || input > 1 || !host.present[input]) return nullptr;
    return &host.image[input];
}
int sink(void*, HostImage* picture) {
    check(picture == &host.image[0], "opPutField got a picture other than input 0");
    host.delivered = true;
    return host.sinkResult;
}

uint64_t hashBytes(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t w;
        memcpy(&w, p + i, 4);
        h = (h ^ w) * 1099511628211ull;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

void fill(Guarded* g, uint32_t seed) {
    size_t i = 0;
    for (; i + 4 <= g->size; i += 4) {
        seed = seed * 1103515245u + 12345u;
        memcpy(g->data + i, &seed, 4);
    }
    for (; i < g->size; ++i) g->data[i] = (uint8_t)(seed >> (8 * (i & 3)));
}

int32_t pickInt(Reader* r, int32_t near) {
    switch (r->u8() % 10) {
    case 0: return 0;
    case 1: return -1;
    case 2: return -2;
    case 3: return INT32_MAX;
    case 4: return INT32_MIN;
    case 5: return near;
    case 6: return (int32_t)((uint32_t)near - 1);
    case 7: return (int32_t)((uint32_t)near + 1);
    case 8: return (int32_t)r->u32();
    default: return (int32_t)(r->u8() % 101);
    }
}

// FX_FUZZ_TRACE set: every action and its result on standard error.
bool trace;

// Outcomes of the renders, shown at exit when FX_FUZZ_STATS is set.
long renderedOk, renderedFailed;
void showStats() {
    fprintf(stderr, "fuzz_render: %ld renders handed back, %ld failed\n", renderedOk, renderedFailed);
}

void render(const Loaded& pl, Reader* r) {
    // Picture size: mostly small multiples of 16, sometimes wide and flat,
    // sometimes any width at all (refused by the operator).
    int width, height;
    uint8_t shape = r->u8();
    switch (shape % 4) {
    case 0: width = 16 * (r->u8() % 9); height = r->u8() % 33; break;
    case 1: width = 16 * (1 + r->u16() % 512); height = 1 + r->u8() % 4; break;
    case 2: width = r->u8() % 80; height = r->u8() % 20; break;
    default: width = 16 * (1 + r->u8() % 24); height = 1 + r->u8() % 96; break;
    }
    int16_t ax, ay, aw, ah;
    switch (r->u8() % 5) {
    case 0: ax = ay = 0; aw = (int16_t)width; ah = (int16_t)height; break;
    case 1:
        ax = (int16_t)(r->u16() % (width + 1));
        ay = (int16_t)(r->u16() % (height + 1));
        aw = (int16_t)(r->u16() % (width - ax + 1));
        ah = (int16_t)(r->u16() % (height - ay + 1));
        break;
    case 2:  // one pixel
        ax = (int16_t)(width ? r->u16() % width : 0);
        ay = (int16_t)(height ? r->u16() % height : 0);
        aw = ah = 1;
        break;
    case 3:  // empty
        ax = (int16_t)(r->u16() % (width + 1));
        ay = (int16_t)(r->u16() % (height + 1));
        aw = (int16_t)(r->u8() & 1 ? 0 : width - ax);
        ah = (int16_t)(aw ? 0 : height - ay);
        break;
    default:  // raw
        ax = (int16_t)r->u16(); ay = (int16_t)r->u16();
        aw = (int16_t)r->u16(); ah = (int16_t)r->u16();
        break;
    }
    uint8_t inputs = r->u8();
    int width1 = width, height1 = height;
    if (inputs & 4) width1 = 16 * (r->u8() % 9);
    if (inputs & 8) height1 = r->u8() % 33;
    host.present[0] = !(inputs & 1);
    host.present[1] = !(inputs & 2);
    static const int kResults[] = {0, 1, -1, 12345};
    host.sinkResult = kResults[(inputs >> 4) & 3];
    host.delivered = false;

    static Guarded g0, g1;
    guardedAlloc(&g0, (size_t)2 * width * height);
    guardedAlloc(&g1, (size_t)2 * width1 * height1);
    uint32_t seed = r->u32();
    fill(&g0, seed);
    fill(&g1, seed ^ 0x5bd1e995u);
    host.image[0] = HostImage{g0.data, (int16_t)width, (int16_t)height, ax, ay, aw, ah};
    host.image[1] = HostImage{g1.data, (int16_t)width1, (int16_t)height1, ax, ay, aw, ah};
    if (r->u8() & 1) host.image[1] = host.image[0], host.image[1].data = g1.data,
                                     host.image[1].width = (int16_t)width1,
                                     host.image[1].height = (int16_t)height1;
    uint64_t before1 = hashBytes(g1.data, g1.size);

    ActionRequest req = {};
    req.code = OP_ACTION_RENDER;
    req.length = pickInt(r, 100);
    req.position = pickInt(r, req.length);
    hostClearEvents();
    if (trace)
        fprintf(stderr, "%s: render %dx%d (input 1 %dx%d%s%s) area %d,%d %dx%d length %d position %d\n",
                pl.name.c_str(), width, height, host.image[1].width, host.image[1].height,
                host.present[0] ? "" : ", no input 0", host.present[1] ? "" : ", no input 1",
                ax, ay, aw, ah, req.length, req.position);
    int result = pl.action(&req);
    if (trace) fprintf(stderr, "  -> %d\n", result);
    check(result == 0 || result == -1 || result == host.sinkResult,
          "render answered something other than 0, -1 or the host's result");
    if (result != -1) check(host.delivered, "a render succeeded without handing input 0 back");
    if (result == -1 && host.sinkResult != -1)
        check(!host.delivered, "a render failed after handing input 0 back");
    ++(result == -1 ? renderedFailed : renderedOk);
    check(hostEndRender() == 0, "a picture stayed lent after the render");
    check(hostRefusedCount() == 0, "a picture was returned twice or never lent");
    check(hashBytes(g1.data, g1.size) == before1, "input 1 was written");
    check(canaryIntact(g0) && canaryIntact(g1), "bytes in front of a picture were written");
}

bool endsWith(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    return s.size() > n && s.compare(s.size() - n, n, tail) == 0;
}

// The plug-in files of every folder in the list, each folder's sorted.
std::vector<std::string> pluginFiles(const std::string& list) {
    std::vector<std::string> paths;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string folder = list.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> names;
        DIR* d = folder.empty() ? nullptr : opendir(folder.c_str());
        if (!d) continue;
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (endsWith(n, "fx.so") || endsWith(n, "fx_direct.so")) names.push_back(n);
        }
        closedir(d);
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) paths.push_back(folder + "/" + n);
    }
    return paths;
}

void loadPlugins() {
    const char* dirs = getenv("FX_FUZZ_PLUGINS");
    std::string list = dirs && *dirs ? dirs : FX_FUZZ_PLUGIN_DIR ":" FX_FUZZ_DIRECT_DIR;
    for (const std::string& path : pluginFiles(list)) {
        std::string n = path.substr(path.rfind('/') + 1);
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        check(h != nullptr, dlerror());
        OperatorInfoFn info = (OperatorInfoFn)dlsym(h, "GetOperatorInfo");
        Loaded pl;
        pl.name = n;
        pl.action = (OperatorActionFn)dlsym(h, "OperatorAction");
        check(info != nullptr, "a plug-in lacks its exports");
        const DescriptorEntry* desc = info();
        check(desc != nullptr, "a plug-in gave no descriptor");
        // A direct-link build of an operator (for finding a fault in its
        // code) exports only the entry; its action is in the descriptor.
        for (const DescriptorEntry* e = desc; !pl.action && e->tag; ++e)
            if (e->tag == OPE_ACTION) pl.action = (OperatorActionFn)e->value;
        check(pl.action != nullptr, "a plug-in has no action entry");
        for (const DescriptorEntry* e = desc; e->tag; ++e) {
            if (e->tag < OPE_PARAM1 || e->tag > OPE_PARAM5 || !e->value) continue;
            ParamHeader* ph = (ParamHeader*)e->value;
            int32_t* v = ph->type == PARAM_CHOICE  ? &((ChoiceParam*)ph)->value
                         : ph->type == PARAM_RANGE ? &((RangeParam*)ph)->value
                         : ph->type == PARAM_WORD  ? &((WordParam*)ph)->value
                                                   : nullptr;
            if (v) pl.params.push_back({v, *v});
        }
        plugins.push_back(pl);
    }
    check(!plugins.empty(), "no plug-ins found (set FX_FUZZ_PLUGINS)");
    if (getenv("FX_FUZZ_STATS")) atexit(showStats);
    trace = getenv("FX_FUZZ_TRACE") != nullptr;
    hostSetSource(source, nullptr);
    hostSetSink(sink, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    loadPlugins();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (plugins.empty()) loadPlugins();
    Reader r = {data, size};
    const Loaded& pl = plugins[r.u8() % plugins.size()];
    // Every input starts from the parameters' initial values.
    for (const Param& p : pl.params) *p.value = p.initial;
    for (int step = 0; step < 6 && !r.empty(); ++step) {
        uint8_t op = r.u8();
        ActionRequest req = {};
        switch (op % 8) {
        case 0:  // raw values into every record
            for (const Param& p : pl.params) {
                *p.value = pickInt(&r, (int32_t)(r.u8() % 8));
                if (trace) fprintf(stderr, "%s: parameter value %d\n", pl.name.c_str(), *p.value);
            }
            continue;
        case 1: req.code = OP_ACTION_BEGIN; break;
        case 2: req.code = OP_ACTION_END; break;
        case 7: req.code = r.u16(); req.length = (int32_t)r.u32(); req.position = (int32_t)r.u32(); break;
        default: render(pl, &r); continue;
        }
        if (req.code == OP_ACTION_RENDER) {
            // A render request with no pictures to give.
            host.present[0] = host.present[1] = false;
        }
        if (trace) fprintf(stderr, "%s: action %u\n", pl.name.c_str(), req.code);
        int result = pl.action(&req);
        check(result == 0 || result == -1, "an action other than a render answered something else");
        check(hostEndRender() == 0, "a picture stayed lent");
    }
    // Every run ends, so state the effects keep between renders is given back.
    ActionRequest end = {};
    end.code = OP_ACTION_END;
    check(pl.action(&end) == 0, "end action failed");
    return 0;
}
