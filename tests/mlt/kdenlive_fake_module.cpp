// A stand-in MLT module for the descriptor generator's test: the ten ids
// with their plug-in parameters plus service properties of every kind the
// generator handles (reverse, ease, a 0..1 integer, a float without a
// default, a plain string, a read-only one), so its table is exercised
// whatever the real module declares.
#include <framework/mlt.h>
#include <stdlib.h>

#include <string>

#include "mlt/ops.h"

namespace {

void setChild(mlt_properties parent, const std::string& key, mlt_properties child) {
    mlt_properties_set_data(parent, key.c_str(), child, 0, (mlt_destructor)mlt_properties_close,
                            nullptr);
}

void add(mlt_properties list, const char* id, const char* title, const char* type,
         const char* def, const char* lo = nullptr, const char* hi = nullptr,
         bool readonly = false) {
    mlt_properties q = mlt_properties_new();
    mlt_properties_set(q, "identifier", id);
    if (title) mlt_properties_set(q, "title", title);
    mlt_properties_set(q, "type", type);
    if (def) mlt_properties_set(q, "default", def);
    if (lo) mlt_properties_set(q, "minimum", lo);
    if (hi) mlt_properties_set(q, "maximum", hi);
    if (readonly) mlt_properties_set(q, "readonly", "yes");
    setChild(list, std::to_string(mlt_properties_count(list)), q);
}

mlt_properties metadata(mlt_service_type, const char*, void* data) {
    FxOperator* op = (FxOperator*)data;
    mlt_properties m = mlt_properties_new();
    mlt_properties_set(m, "identifier", op->id.c_str());
    mlt_properties_set(m, "title", op->title.c_str());
    mlt_properties_set(m, "creator", "fake");
    mlt_properties list = mlt_properties_new();
    // FX_FAKE_DROP leaves one plug-in parameter out: metadata and table
    // disagree.
    const char* drop = getenv("FX_FAKE_DROP");
    for (const FxParam& p : op->params)
        if (!drop || p.name != drop) add(list, p.name.c_str(), p.text.c_str(), p.choices.empty() ? "integer" : "string",
            "0");
    add(list, "reverse", "Reverse", "boolean", "0");
    add(list, "ease", "Easing", "string", "quad-in");
    add(list, "fields", "Field by field", "integer", "1", "0", "1");
    add(list, "progress", "Progress", "float", nullptr, "0", "1");
    add(list, "label", "Label", "string", "x");
    add(list, "lag", "Lag", "integer", "0", "0", "9", true);
    setChild(m, "parameters", list);
    return m;
}

mlt_transition none(mlt_profile, mlt_service_type, const char*, const void*) { return nullptr; }

}  // namespace

extern "C" __attribute__((visibility("default"))) MLT_REPOSITORY {
    for (FxOperator* op : fxOperators()) {
        MLT_REGISTER(mlt_service_transition_type, op->id.c_str(), none);
        MLT_REGISTER_METADATA(mlt_service_transition_type, op->id.c_str(), metadata, op);
    }
}
