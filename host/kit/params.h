// A plug-in's parameters as fxhost sets and shows them, on the shared
// parameter model and value syntax (catalog/params.h).
#ifndef FX_HOST_KIT_PARAMS_H
#define FX_HOST_KIT_PARAMS_H

#include <string>

#include "host/kit/plugin.h"

// The value in the operator's record now.
int paramValue(const PluginParam& p);
// Applies one NAME=VALUE setting. NAME is the host name or the label's
// text (case, spaces, dashes and underscores ignored) or the label number
// as info shows it (0x79) or in decimal; VALUE is in the shared syntax.
bool pluginSet(Plugin* p, const std::string& setting, std::string* error);

#endif
