// A deliverable loaded the way a host loads it, and the list of built
// deliverables the build hands to a test, for the tests that drive plug-ins
// through their exports.
#ifndef FX_TESTS_SUPPORT_PLUGINS_H
#define FX_TESTS_SUPPORT_PLUGINS_H

#include <dlfcn.h>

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

// The names of a comma-separated list such as "crosszoomfx,megazoomfx".
inline std::vector<std::string> deliverableList(const char* list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    std::string name;
    while (std::getline(in, name, ','))
        if (!name.empty()) out.push_back(name);
    return out;
}

#endif
