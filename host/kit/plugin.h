// Plug-ins: finding, probing and loading them and reading their descriptors.
#ifndef FX_HOST_KIT_PLUGIN_H
#define FX_HOST_KIT_PLUGIN_H

#include <stdint.h>

#include <string>
#include <vector>

#include "api/fxplugin.h"
#include "catalog/params.h"

// A plug-in's parameters are those of the shared parameter model.
typedef FxParam PluginParam;
struct Plugin {
    std::string name;
    std::string path;
    void* handle = nullptr;
    const DescriptorEntry* descriptor = nullptr;
    OperatorActionFn action = nullptr;
    std::string idString;
    int info0 = 0, info1 = 0, info13 = 0;
    std::vector<PluginParam> params;
    // More instances of the same file (pluginAddInstances), each its own
    // mapping with its own shell state; their memory files stay open, as
    // their names must stay theirs.
    std::vector<Plugin> copies;
    int copyFd = -1;
};
// The plug-in folders, searched in order: --plugins, else FXHOST_PLUGINS
// (either may list several, separated by ':'), else beside the tool.
std::vector<std::string> pluginDirs(const std::string& option);
// Beside the tool: of plugins/ and ../plugins/ (the build tree) and
// ../lib/fxplugins/ (an installed tree) from the tool's real path, then the
// folder libhostfield.so was loaded from, the first that holds
// libhostfield.so, else the first that exists. When none exists, all of
// them, in that order.
std::vector<std::string> pluginDirsBesideTool();
// The file of a plug-in name in the first folder that has it, or "".
std::string pluginFind(const std::vector<std::string>& dirs, const std::string& name);
// Resolves a name (through the folders) or a path, loads the plug-in and
// reads its descriptor.
bool pluginLoad(const std::vector<std::string>& dirs, const std::string& nameOrPath, Plugin* p,
                std::string* error);
// Loads count more instances of a loaded plug-in into p->copies, each from
// a memory file of its own holding the plug-in's bytes: the system maps each
// one apart, so each has its own operator, state and action, and they may
// render side by side. Each takes p's current parameter values.
bool pluginAddInstances(Plugin* p, int count, std::string* error);
// Writes p's current parameter values into every copy.
void pluginSyncInstances(Plugin* p);
// Loads the plug-in once in a child process first, so one that crashes or
// hangs while loading becomes one line ("PATH: damaged plug-in (crashed
// while loading: SIGSEGV)") instead of ending the host. True when the child
// loaded it; the caller then loads it itself.
bool pluginProbe(const std::vector<std::string>& dirs, const std::string& nameOrPath,
                 std::string* error);
// Text from elsewhere (the system loader's messages, file names) as one
// printable line: bytes outside printable ASCII as \xNN. Applied twice, it
// changes nothing more.
std::string printableLine(const std::string& text);
// A label or choice number as the host writes it, "0x1A2B".
std::string hexText(uint32_t v);
// Inputs a plug-in renders from: 1 or 2.
int pluginInputs(const Plugin& p);

#endif
