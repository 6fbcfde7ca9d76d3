// The parameter model and the value syntax (catalog/params.h).
#include "catalog/params.h"

#include <stdio.h>

#include "catalog/labels.h"

namespace {

// Turns descriptor records into FxParam models, and user text into values those models accept.
// fxParamsOf copies names, choice texts and limits out of each record but keeps a pointer to it,
// so the record must outlive the model's use of it. Both parse functions try choice texts before
// numbers and check numbers against the same limits. They do not write to the record, so storing
// the result there is the caller's step. On failure *value stays untouched and *why holds the
// message.
std::string hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// Lower case with spaces, dashes and underscores dropped, for matching.
std::string squash(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == ' ' || c == '-' || c == '_') continue;
        o.push_back((char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    return o;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number: optional sign, digits, and with fraction true an
// optional '.' and more digits. The integer part into *whole (capped far
// beyond any int32, so a long run of digits stays out of range), and
// whether a fraction was there into *fraction, rounded half away from zero
// into *rounded. False for anything else.
struct Decimal {
    long long whole = 0;
    bool fraction = false;
    long long rounded = 0;
};
bool parseDecimal(const std::string& s, Decimal* d) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const size_t digits = i;
    long long v = 0;
    // Past the cap further digits are read but not added, so v stays below 10^12 and cannot
    // overflow: fourteen nines stop at twelve.
    for (; i < s.size() && isDigit(s[i]); i++)
        if (v < 100000000000LL) v = v * 10 + (s[i] - '0');
    bool up = false;
    if (i < s.size() && s[i] == '.') {
        const size_t point = i++;
        for (; i < s.size() && isDigit(s[i]); i++) {
        }
        // One digit on either side of the point is enough: "5." and ".5" both pass.
        if (i == point + 1 && point == digits) return false;  // "." or "-."
        d->fraction = true;
        // Only the first fraction digit decides, and the sign is applied after rounding: 2.49
        // gives 2, 2.5 gives 3 and -2.5 gives -3.
        up = point + 1 < i && s[point + 1] >= '5';
    } else if (i == digits) {
        return false;
    }
    if (i != s.size()) return false;
    d->whole = negative ? -v : v;
    d->rounded = negative ? -(v + up) : v + up;
    return true;
}

std::string problem(const FxParam& p, const std::string& text, const char* reason) {
    return "bad value '" + text + "' for " + p.name + reason + "; valid: " +
           fxParamValidValues(p);
}

bool inRange(const FxParam& p, long long v, const std::string& text, int* value,
             std::string* why) {
    if (v < p.minimum || v > p.maximum) {
        *why = "value " + text + " out of range for " + p.name + "; valid: " +
               fxParamValidValues(p);
        return false;
    }
    *value = (int)v;
    return true;
}

// A choice's text, or -1.
int choiceIndex(const FxParam& p, const std::string& text) {
    const std::string key = squash(text);
    // Text made only of spaces, dashes and underscores squashes to nothing and must not match a
    // choice whose text does the same.
    if (key.empty()) return -1;
    for (size_t k = 0; k < p.choices.size(); k++)
        if (key == squash(p.choices[k])) return (int)k;
    return -1;
}

}  // namespace

std::string fxLabelText(uint32_t label) {
    const LabelInfo* l = findLabel(label);
    return l ? l->text : "Label " + hex(label);
}

std::string fxChoiceText(uint32_t label, uint32_t id) {
    const LabelInfo* l = findLabel(label);
    // Unused slots of the five are zero-filled, so a null text ends a shorter list; an unknown
    // label skips the loop.
    for (int k = 0; l && k < 5 && l->choices[k].text; k++)
        if (l->choices[k].id == id) return l->choices[k].text;
    return "Choice " + hex(id);
}

std::vector<FxParam> fxParamsOf(const DescriptorEntry* d) {
    std::vector<FxParam> params;
    // A null descriptor gives an empty list, and a list without its zero tag is read for 64
    // entries at most.
    for (int k = 0; d && k < 64 && d[k].tag != 0; k++) {
        const uint32_t tag = d[k].tag;
        if (tag < OPE_PARAM1 || tag > OPE_PARAM5 || !d[k].value) continue;
        FxParam p;
        p.tag = tag;
        p.record = (ParamHeader*)d[k].value;
        const LabelInfo* l = findLabel(p.record->label);
        // Label 0x20A is known but has an empty name, so under OPE_PARAM2 it becomes "param2".
        p.name = l && *l->name ? l->name : "param" + std::to_string(tag - OPE_PARAM1 + 1);
        p.text = fxLabelText(p.record->label);
        if (p.record->type == PARAM_CHOICE) {
            const ChoiceParam* c = (const ChoiceParam*)p.record;
            for (int j = 0; c->choices && c->choices[j] && j < 64; j++) {
                p.choiceIds.push_back(c->choices[j]);
                p.choices.push_back(fxChoiceText(p.record->label, c->choices[j]));
            }
            p.minimum = 0;
            // Without choices the maximum is -1, below the minimum, so every index is refused.
            p.maximum = (int)p.choices.size() - 1;
        } else if (p.record->type == PARAM_RANGE) {
            const RangeParam* r = (const RangeParam*)p.record;
            p.rangeText = fxLabelText(r->label2);
            p.minimum = r->minimum;
            p.maximum = r->maximum;
        } else {
            p.minimum = INT32_MIN;
            p.maximum = INT32_MAX;
        }
        const int32_t* v = paramValueField(p.record);
        p.initial = v ? *v : 0;
        params.push_back(p);
    }
    return params;
}

std::string fxParamValidValues(const FxParam& p) {
    if (p.record && p.record->type == PARAM_CHOICE) {
        std::string s;
        for (size_t k = 0; k < p.choices.size(); k++)
            s += (k ? ", " : "") + std::to_string(k) + " (" + p.choices[k] + ")";
        return s.empty() ? "none (the choice has no choices)" : s;
    }
    if (p.record && p.record->type == PARAM_RANGE)
        return "integers " + std::to_string(p.minimum) + " to " + std::to_string(p.maximum);
    return "any integer";
}

bool fxParamParse(const FxParam& p, const std::string& text, int* value, std::string* why) {
    // Texts come before indexes: a choice whose text is itself a number wins over the index of
    // that number.
    const int k = choiceIndex(p, text);
    if (k >= 0) {
        *value = k;
        return true;
    }
    Decimal d;
    if (!parseDecimal(text, &d)) {
        *why = problem(p, text, "");
        return false;
    }
    if (d.fraction) {
        *why = problem(p, text, " (whole numbers only)");
        return false;
    }
    return inRange(p, d.whole, text, value, why);
}

bool fxParamParseInterpolated(const FxParam& p, const std::string& text, int* value,
                              std::string* why) {
    Decimal d;
    // Choice texts and whole numbers take the strict path, while "2.0" counts as a fraction and
    // gives 2. The limits apply after rounding: with a maximum of 20, 20.4 passes as 20 and 20.5
    // is refused as 21.
    if (choiceIndex(p, text) >= 0 || !parseDecimal(text, &d) || !d.fraction)
        return fxParamParse(p, text, value, why);
    return inRange(p, d.rounded, text, value, why);
}
