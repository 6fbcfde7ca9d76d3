// A plug-in's parameters: their values, ranges and settings by name.
#ifndef FX_HOST_KIT_PARAMS_H
#define FX_HOST_KIT_PARAMS_H

#include <string>

#include "host/kit/plugin.h"

int paramValue(const PluginParam& p);
int paramMin(const PluginParam& p);
int paramMax(const PluginParam& p);
// Describes the values a parameter accepts.
std::string paramValidValues(const PluginParam& p);
// Applies one NAME=VALUE setting by host name or label number.
bool pluginSet(Plugin* p, const std::string& setting, std::string* error);

#endif
