// A plug-in loaded the way a host loads it, and the list of built
// plug-ins the build hands to a test, for the tests that drive plug-ins
// through their exports.
#ifndef FX_TESTS_SUPPORT_PLUGINS_H
#define FX_TESTS_SUPPORT_PLUGINS_H

#include <dlfcn.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "api/fxplugin.h"


struct ExportedPlugin {
    void* handle = nullptr;
    OperatorInfoFn info = nullptr;
    OperatorActionFn action = nullptr;
};

// dlopen and the two exports; every field stays null when the file does not
// load.
inline ExportedPlugin loadPlugin(const std::string& path) {
    ExportedPlugin p;
    p.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (p.handle) {
        p.info = (OperatorInfoFn)dlsym(p.handle, "GetOperatorInfo");
        p.action = (OperatorActionFn)dlsym(p.handle, "OperatorAction");
    }
    return p;
}

// The descriptor entry of a tag, null when it has none.
inline const void* entryValue(const DescriptorEntry* d, uint32_t tag) {
    for (; d && d->tag; ++d)
        if (d->tag == tag) return d->value;
    return 0;
}

// One action request with its code, length and position, the rest zero.
inline int runAction(OperatorActionFn action, uint16_t code, int length, int position) {
    ActionRequest r;
    memset(&r, 0, sizeof r);
    r.code = code;
    r.length = length;
    r.position = position;
    return action(&r);
}

// Every parameter record of a descriptor to a test value picked by k: a
// choice index k modulo the choices, or one of the range's minimum, maximum
// and two values between. With spread set, each record after the first
// takes k / 5 of the one before, so the records vary independently.
inline void setParameters(const DescriptorEntry* d, uint32_t k, bool spread = false) {
    for (; d && d->tag; ++d) {
        if (d->tag < OPE_PARAM1 || d->tag > OPE_PARAM5 || !d->value) continue;
        const ParamHeader* hdr = (const ParamHeader*)d->value;
        if (hdr->type == PARAM_CHOICE) {
            ChoiceParam* c = (ChoiceParam*)d->value;
            int n = 0;
            while (c->choices && c->choices[n]) ++n;
            c->value = n ? (int)(k % (uint32_t)n) : 0;
        } else if (hdr->type == PARAM_RANGE) {
            RangeParam* r = (RangeParam*)d->value;
            r->value = r->minimum + (r->maximum - r->minimum) * (int)(k % 4) / 3;
        }
        if (spread) k /= 5;
    }
}

// The names of a comma-separated list such as "crosszoomfx,megazoomfx".
inline std::vector<std::string> pluginList(const char* list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    std::string name;
    while (std::getline(in, name, ','))
        if (!name.empty()) out.push_back(name);
    return out;
}

#endif
