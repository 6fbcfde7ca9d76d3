// A plug-in's parameters as fxhost sets and shows them (host/kit/params.h).
#include "host/kit/params.h"

#include <stdlib.h>

#include <vector>

#include "host/kit/names.h"

// Reads and writes parameter values directly in the operator's record, through the pointer
// paramValueField gives. pluginSet splits a setting, finds the parameter by squashed name,
// squashed text or label number, and stores the parsed value where paramValue reads it. Without a
// field paramValue gives 0, just as for a stored zero.
int paramValue(const PluginParam& p) {
    const int32_t* v = paramValueField(p.record);
    return v ? *v : 0;
}

// Lower case with spaces, dashes and underscores dropped, for matching.
static std::string squash(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == ' ' || c == '-' || c == '_') continue;
        o.push_back((char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    return o;
}

// A label number as info writes it ("0x79") or in decimal; -1 otherwise.
static long labelNumber(const std::string& s) {
    // A bare "0x" is too short to count as hex, so its x fails the digit check.
    bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const std::string digits = hex ? s.substr(2) : s;
    // Six digits keep strtol well in range: at most 0xffffff, or 16777215.
    if (digits.empty() || digits.size() > 6) return -1;
    for (char c : digits)
        if (!(c >= '0' && c <= '9') && !(hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))))
            return -1;
    return strtol(digits.c_str(), nullptr, hex ? 16 : 10);
}

bool pluginSet(Plugin* p, const std::string& setting, std::string* error) {
    size_t eq = setting.find('=');
    if (eq == std::string::npos || eq == 0) {
        *error = "--set needs NAME=VALUE, got '" + setting + "'";
        return false;
    }
    // Only the first = splits: "a=b=c" gives key "a", value "b=c".
    std::string key = setting.substr(0, eq), value = setting.substr(eq + 1);
    std::string names;
    std::vector<std::string> known;
    PluginParam* q = nullptr;
    const long label = labelNumber(key);
    // No early exit: if several parameters match, the last is set.
    for (PluginParam& c : p->params) {
        names += (names.empty() ? "" : ", ") + c.name + " (" + hexText(c.record->label) + ")";
        known.push_back(c.name);
        if (squash(key) == squash(c.name) || squash(key) == squash(c.text) ||
            (label >= 0 && label == (long)c.record->label))
            q = &c;
    }
    if (!q) {
        *error = p->name + " has no parameter '" + key + "'" + didYouMean(key, known) +
                 (names.empty() ? " (it has none)" : "; its parameters: " + names);
        return false;
    }
    // Parsed into a local, so the record is written only after parsing succeeds.
    int v;
    if (!fxParamParse(*q, value, &v, error)) return false;
    *paramValueField(q->record) = (int32_t)v;
    return true;
}
