// The parameter model shared by the host tool and the MLT module: from an
// operator's descriptor records to the parameters as hosts show them, and
// the one syntax of the values a user gives them.
//
// A value is one of:
//  - a choice by its text, with case, spaces, dashes and underscores
//    ignored ("Fly off", "fly_off", "FLY-OFF"), or by its index;
//  - a number: a plain decimal integer with an optional sign ("12", "-3",
//    "+7", "010" is ten). No hexadecimal or octal, no spaces or other
//    characters before or after it, and no fraction: "2.5" and "2.0" are
//    refused, saying that whole numbers only are taken.
// A number must lie in the parameter's range (a choice's index in 0 to the
// number of choices less one).
//
// One exception, for values no user typed: between two keyframes MLT
// interpolates, and its numbers carry fractions. Such a value (and only
// such a value, fxParamParseInterpolated) is rounded to the nearest
// integer, halves away from zero, then checked like any other. The
// keyframes' own values follow the syntax above.
#ifndef FX_CATALOG_PARAMS_H
#define FX_CATALOG_PARAMS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "api/fxplugin.h"

struct FxParam {
    uint32_t tag = 0;                  // OPE_PARAM1..5
    ParamHeader* record = nullptr;     // the operator's record, where the value goes
    std::string name;                  // host name ("direction"), "paramN" without one
    std::string text;                  // label text ("Direction")
    std::vector<uint32_t> choiceIds;   // a choice's identifiers, in index order
    std::vector<std::string> choices;  // their texts; empty for every other type
    std::string rangeText;             // a range's second label ("Pieces across")
    int minimum = 0, maximum = 0;      // the values taken (a choice: its indexes)
    int initial = 0;                   // the value the operator starts with
};

// The parameter records of a descriptor (OPE_PARAM1..5), in its order.
std::vector<FxParam> fxParamsOf(const DescriptorEntry* descriptor);

// A label's text, "Label 0x1F" when no text is known; a choice's text
// under its label, "Choice 0x7A" when none is known.
std::string fxLabelText(uint32_t label);
std::string fxChoiceText(uint32_t label, uint32_t id);

// The values a parameter takes, for messages: "0 (Fly on), 1 (Fly off)",
// "integers 2 to 20", "any integer".
std::string fxParamValidValues(const FxParam& p);

// A value in the syntax above into *value. On failure *why says so in one
// line naming the parameter and its valid values, for example "bad value
// 'sideways' for mode; valid: 0 (Fly on), 1 (Fly off)".
bool fxParamParse(const FxParam& p, const std::string& text, int* value, std::string* why);

// The same for a value MLT interpolated between keyframes: a decimal number
// with a fraction is rounded to the nearest integer.
bool fxParamParseInterpolated(const FxParam& p, const std::string& text, int* value,
                              std::string* why);

#endif
