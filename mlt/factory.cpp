// The MLT module's factory: registers the catalogue's operators as the
// video transitions fx.crosszoom ... fx.dreamland (mlt/transition_fx.cpp),
// with metadata made from the catalogue and the parameter model.
#include <framework/mlt.h>

#include <string>

#include "catalog/params.h"
#include "mlt/ops.h"
#include "mlt/transition_fx.h"

namespace {

// Hangs a child list under a key; the parent closes it. MLT's YAML writer
// shows such children as nested maps and sequences.
void setChild(mlt_properties parent, const std::string& key, mlt_properties child) {
    mlt_properties_set_data(parent, key.c_str(), child, 0, (mlt_destructor)mlt_properties_close,
                            nullptr);
}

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
        mlt_properties_set(q, "description",
                           (p.text + (p.rangeText.empty() ? "" : " (" + p.rangeText + ")") +
                            ", " + fxParamValidValues(p) +
                            ": whole numbers only; between keyframes the interpolated value "
                            "rounds to the nearest integer.")
                               .c_str());
    } else {
        mlt_properties_set(q, "type", "string");
        mlt_properties values = mlt_properties_new();
        for (size_t k = 0; k < p.choices.size(); k++)
            mlt_properties_set(values, std::to_string(k).c_str(), p.choices[k].c_str());
        setChild(q, "values", values);
        mlt_properties_set(q, "default", p.choices[(size_t)p.initial].c_str());
        mlt_properties_set_int(q, "minimum", 0);
        mlt_properties_set_int(q, "maximum", p.maximum);
        mlt_properties_set(q, "widget", "combo");
        mlt_properties_set(q, "description",
                           (p.text + ": a choice by its text or index, " + fxParamValidValues(p) +
                            "; keyframes hold (|=) or round to the nearest index.")
                               .c_str());
    }
    setChild(list, std::to_string(index), q);
}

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
    mlt_properties_set(m, "description",
                       (op->title + " video transition from A to B: " +
                        op->entry->description +
                        ". Rendered in packed 4:2:2 (yuv422); position and length are the "
                        "transition's.")
                           .c_str());
    mlt_properties_set(m, "notes",
                       "The operator keeps state between renders, so the renders of one "
                       "operator are serialised: one lock per operator, across every "
                       "instance and thread. Other transitions render in parallel. "
                       "Widths that are not a multiple of 16 are padded with black for the "
                       "operator; a failed render leaves the A frame as it is and logs one "
                       "line.");
    mlt_properties tags = mlt_properties_new();
    mlt_properties_set(tags, "0", "Video");
    setChild(m, "tags", tags);
    mlt_properties list = mlt_properties_new();
    for (size_t k = 0; k < op->params.size(); k++) setParam(list, (int)k, op->params[k]);
    setChild(m, "parameters", list);
    return m;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) MLT_REPOSITORY {
    for (FxOperator* op : fxOperators()) {
        MLT_REGISTER(mlt_service_transition_type, op->id.c_str(), transition_fx_init);
        MLT_REGISTER_METADATA(mlt_service_transition_type, op->id.c_str(), metadata, op);
    }
}
