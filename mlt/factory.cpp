// The MLT module's factory: registers the catalogue's operators as the
// video transitions fx.crosszoom ... fx.dreamland (mlt/transition_fx.cpp),
// with metadata made from the catalogue and the parameter model.
#include <framework/mlt.h>

#include <ctype.h>

#include <string>

#include "catalog/params.h"
#include "ease/ease.h"
#include "mlt/ops.h"
#include "mlt/transition_fx.h"

namespace {

// Hangs a child list under a key; the parent closes it. MLT's YAML writer
// shows such children as nested maps and sequences.
void setChild(mlt_properties parent, const std::string& key, mlt_properties child) {
    // The destructor passes the child's only reference to the parent, so a caller must not close
    // the child itself. It may still add keys to the child afterwards, as long as the parent is
    // open.
    mlt_properties_set_data(parent, key.c_str(), child, 0, (mlt_destructor)mlt_properties_close,
                            nullptr);
}

// Describes one operator parameter as a map and hangs it in the list under its number. An empty
// choices list marks a whole-number parameter; otherwise the parameter is a choice among texts.
void setParam(mlt_properties list, int index, const FxParam& p) {
    mlt_properties q = mlt_properties_new();
    mlt_properties_set(q, "identifier", p.name.c_str());
    mlt_properties_set(q, "title", p.text.c_str());
    mlt_properties_set(q, "mutable", "yes");
    mlt_properties_set(q, "animation", "yes");
    if (p.choices.empty()) {
        mlt_properties_set(q, "type", "integer");
        mlt_properties_set_int(q, "minimum", p.minimum);
        mlt_properties_set_int(q, "maximum", p.maximum);
        mlt_properties_set_int(q, "default", p.initial);
        mlt_properties_set(q, "widget", "spinner");
        // The joined text is a temporary that lives until this call ends, which is enough because
        // MLT keeps its own copy of a string value.
        mlt_properties_set(q, "description",
                           (p.text + (p.rangeText.empty() ? "" : " (" + p.rangeText + ")") +
                            ", " + fxParamValidValues(p) +
                            ": whole numbers only; between keyframes the interpolated value "
                            "rounds to the nearest integer.")
                               .c_str());
    } else {
        // A choice is typed as a string and its default is given as text, while minimum and
        // maximum count in indices, since either form is accepted as a value.
        mlt_properties_set(q, "type", "string");
        mlt_properties values = mlt_properties_new();
        // The key of each text is its index in choices, the same number a user may give instead of
        // the text.
        for (size_t k = 0; k < p.choices.size(); k++)
            mlt_properties_set(values, std::to_string(k).c_str(), p.choices[k].c_str());
        setChild(q, "values", values);
        // The initial value serves as an index here and is not checked, so it must lie from 0 to
        // choices.size() - 1.
        mlt_properties_set(q, "default", p.choices[(size_t)p.initial].c_str());
        mlt_properties_set_int(q, "minimum", 0);
        mlt_properties_set_int(q, "maximum", p.maximum);
        mlt_properties_set(q, "widget", "combo");
        mlt_properties_set(q, "description",
                           (p.text + ": a choice by its text or index, " + fxParamValidValues(p) +
                            "; keyframes hold (|=) or round to the nearest index.")
                               .c_str());
    }
    // Numbered keys are what make MLT write the list as a sequence rather than a map.
    setChild(list, std::to_string(index), q);
}

// The properties every transition takes beside its operator's parameters.
mlt_properties newParam(mlt_properties list, int index, const char* name, const char* title,
                        const char* type, const std::string& description) {
    mlt_properties q = mlt_properties_new();
    mlt_properties_set(q, "identifier", name);
    mlt_properties_set(q, "title", title);
    mlt_properties_set(q, "type", type);
    mlt_properties_set(q, "mutable", "yes");
    mlt_properties_set(q, "description", description.c_str());
    // From here the list owns the map. The pointer returned below is borrowed, for the caller to
    // add a default, a widget or limits while the list is open.
    setChild(list, std::to_string(index), q);
    return q;
}

// Joins the curves as "syntax: help" with "; " between them; the separator is left out before
// curve 0, so the text has none at either end.
std::string easeNames() {
    std::string s;
    for (int k = 0; k < easeCount(); k++)
        s += std::string(k ? "; " : "") + easeSyntax(k) + ": " + easeHelp(k);
    return s;
}

// Appends the shared parameters from the first free number. After three operator parameters (0 to
// 2), reverse becomes 3, fields 4, ease 5 and progress 6.
void commonParams(mlt_properties list, int index) {
    mlt_properties q = newParam(list, index++, "reverse", "Reverse", "boolean",
                                "1: from B to A (B is the first picture, A the second), for a "
                                "composition whose outgoing clip is on the upper track.");
    mlt_properties_set(q, "default", "0");
    mlt_properties_set(q, "widget", "checkbox");
    q = newParam(list, index++, "fields", "Render by fields", "boolean",
                 "1: interlaced frames (neither the profile nor the frame progressive) are "
                 "rendered field by field, fields of frame k being pictures 2k and 2k + 1 of "
                 "twice the length in the order they are shown, as fxhost renders them; 0: "
                 "whole frames.");
    mlt_properties_set(q, "default", "1");
    mlt_properties_set(q, "widget", "checkbox");
    q = newParam(list, index++, "ease", "Easing", "string",
                 "The curve the transition's progress follows; picture i of n renders at its "
                 "eased position of 16 (n - 1) + 1. Curves that overshoot are held within 0 to "
                 "1. The curves: " +
                     easeNames() + ".");
    mlt_properties_set(q, "default", "linear");
    // The list an editor offers: the curves that take no numbers.
    mlt_properties values = mlt_properties_new();
    // Only there to receive the parse result; what counts below is whether the parse succeeds.
    EaseCurve curve;
    // A curve whose syntax text does not parse as it stands is left out. The counter n moves only
    // for accepted curves, so the keys have no gaps: if curve 1 is left out, curve 2 gets key 1.
    for (int k = 0, n = 0; k < easeCount(); k++)
        if (easeParse(easeSyntax(k), &curve, nullptr))
            mlt_properties_set(values, std::to_string(n++).c_str(), easeSyntax(k));
    setChild(q, "values", values);
    mlt_properties_set(q, "widget", "combo");
    // No default is set for this one, because unset has a meaning of its own. For a length of 25,
    // m is 16 * 24 + 1 = 385, and a progress of 0.5 gives position round(0.5 * 384) = 192.
    q = newParam(list, index++, "progress", "Progress", "float",
                 "Unset: the frame's place in the transition. Set (0 to 1, keyframable): the "
                 "frame renders at position round(progress (m - 1)) of m = 16 (n - 1) + 1, n "
                 "the transition's length, after the easing curve.");
    mlt_properties_set_double(q, "minimum", 0);
    mlt_properties_set_double(q, "maximum", 1);
    mlt_properties_set(q, "animation", "yes");
}

// Builds the metadata of one operator afresh and leaves the result to the caller to close. The
// data pointer must be the FxOperator given at registration, since the cast cannot check it;
// identifier and title come from it, not from the id argument.
mlt_properties metadata(mlt_service_type type, const char* id, void* data) {
    FxOperator* op = (FxOperator*)data;
    mlt_properties m = mlt_properties_new();
    mlt_properties_set_double(m, "schema_version", 7.0);
    mlt_properties_set(m, "type", "transition");
    mlt_properties_set(m, "identifier", op->id.c_str());
    mlt_properties_set(m, "title", op->title.c_str());
    mlt_properties_set(m, "version", "1");
    mlt_properties_set(m, "language", "en");
    mlt_properties_set(m, "creator", "fxteam");
    std::string text = op->entry->description;
    // The text is a copy, so the catalogue's description stays as it is. The cast matters because
    // toupper is undefined for negative char values.
    if (!text.empty()) text[0] = (char)toupper((unsigned char)text[0]);
    mlt_properties_set(m, "description", (text + ".").c_str());
    mlt_properties formats = mlt_properties_new();
    mlt_properties_set(formats, "0", "yuv422");
    setChild(m, "image_formats", formats);
    mlt_properties_set(m, "notes",
                       "Position and length are the transition's; with no out point (a "
                       "one-frame or always-active transition) they come from the A frame's "
                       "producer: its in to its out. Interlaced frames render by fields "
                       "(fields=0: whole frames). A bad value is logged once and replaced: a "
                       "whole number outside the range by the nearest end, anything else by "
                       "the default. The operator keeps state between renders, so the "
                       "renders of one operator are serialised: one lock per operator, across "
                       "every instance and thread. Other transitions render in parallel. "
                       "Widths that are not a multiple of 16 are padded with black for the "
                       "operator.");
    mlt_properties tags = mlt_properties_new();
    mlt_properties_set(tags, "0", "Video");
    setChild(m, "tags", tags);
    mlt_properties list = mlt_properties_new();
    for (size_t k = 0; k < op->params.size(); k++) setParam(list, (int)k, op->params[k]);
    // The operator's parameters took 0 to size - 1, so the shared ones start at size.
    commonParams(list, (int)op->params.size());
    setChild(m, "parameters", list);
    return m;
}

}  // namespace

// MLT finds a module's entry point by its symbol name after loading the library, so it needs C
// linkage and default visibility.
extern "C" __attribute__((visibility("default"))) MLT_REPOSITORY {
    for (FxOperator* op : fxOperators()) {
        // All operators share one init function; MLT passes it the id registered here, which tells
        // them apart.
        MLT_REGISTER(mlt_service_transition_type, op->id.c_str(), transition_fx_init);
        // MLT keeps the op pointer and calls metadata only when the description is asked for, so
        // the operators must outlive this function.
        MLT_REGISTER_METADATA(mlt_service_transition_type, op->id.c_str(), metadata, op);
    }
}
