// A plug-in's parameters: values, ranges and settings by host name or
// label number.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host/kit/params.h"
#include "host/kit/plugin.h"

int paramValue(const PluginParam& p) {
    const int32_t* v = paramValueField(p.record);
    return v ? *v : 0;
}

int paramMin(const PluginParam& p) {
    if (p.record->type == PARAM_RANGE) return ((RangeParam*)p.record)->minimum;
    return p.record->type == PARAM_CHOICE ? 0 : INT_MIN;
}

int paramMax(const PluginParam& p) {
    if (p.record->type == PARAM_RANGE) return ((RangeParam*)p.record)->maximum;
    return p.record->type == PARAM_CHOICE ? (int)p.choices.size() - 1 : INT_MAX;
}

std::string paramValidValues(const PluginParam& p) {
    if (p.record->type == PARAM_CHOICE) {
        std::string s;
        for (size_t k = 0; k < p.choices.size(); k++)
            s += (k ? ", " : "") + std::to_string(k) + " (" + p.choiceTexts[k] + ")";
        return s;
    }
    if (p.record->type == PARAM_RANGE)
        return "integers " + std::to_string(paramMin(p)) + " to " + std::to_string(paramMax(p));
    return "any integer";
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

static bool parseNumber(const std::string& s, long long* v) {
    if (s.empty() || s.size() > 12) return false;
    char* end;
    errno = 0;
    *v = strtoll(s.c_str(), &end, 0);
    return *end == 0 && errno == 0;
}

bool pluginSet(Plugin* p, const std::string& setting, std::string* error) {
    size_t eq = setting.find('=');
    if (eq == std::string::npos || eq == 0) {
        *error = "--set needs NAME=VALUE, got '" + setting + "'";
        return false;
    }
    std::string key = setting.substr(0, eq), value = setting.substr(eq + 1);
    std::string names;
    PluginParam* q = nullptr;
    long long num;
    for (PluginParam& c : p->params) {
        names += (names.empty() ? "" : ", ") + c.name + " (" + hexText(c.record->label) + ")";
        bool byNumber = parseNumber(key, &num) && num == c.record->label;
        if (squash(key) == squash(c.name) || squash(key) == squash(c.text) || byNumber) q = &c;
    }
    if (!q) {
        *error = p->name + " has no parameter '" + key + "'" +
                 (names.empty() ? " (it has none)" : "; its parameters: " + names);
        return false;
    }
    bool found = false;
    if (q->record->type == PARAM_CHOICE) {
        for (size_t k = 0; k < q->choiceTexts.size(); k++)
            if (squash(value) == squash(q->choiceTexts[k])) num = (long long)k, found = true;
    }
    if (!found && !parseNumber(value, &num)) {
        *error = "bad value '" + value + "' for " + q->name + "; valid: " + paramValidValues(*q);
        return false;
    }
    if (num < paramMin(*q) || num > paramMax(*q)) {
        *error = "value " + value + " out of range for " + q->name + "; valid: " +
                 paramValidValues(*q);
        return false;
    }
    *paramValueField(q->record) = (int32_t)num;
    return true;
}
