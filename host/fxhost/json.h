// JSON texts for the commands' --json results.
#ifndef FX_HOST_FXHOST_JSON_H
#define FX_HOST_FXHOST_JSON_H

#include <string>

// A JSON string: quotes, backslashes and control characters escaped,
// other bytes as they are.
std::string jsonString(const std::string& s);

#endif
