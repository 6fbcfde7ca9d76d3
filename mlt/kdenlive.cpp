// fxkdenlive: writes Kdenlive's descriptor files, one per transition
// (OUTDIR/fx.NAME.xml), which give every parameter its proper control.
//
//   fxkdenlive OUTDIR [MODULE_DIR]
//
// The plug-in parameters come from the operators' own tables (choices as
// drop-down lists of their indexes, ranges as numbers with their bounds), so
// the files cannot drift from the plug-ins. The transition service's own
// properties (reverse, easing and the like) are written when the module's
// metadata, read through MLT from MODULE_DIR, declares them: a table below
// gives the known ones their control, the rest follow their metadata type.
// A plug-in parameter the metadata lacks stops the run: the two disagree.
#include <framework/mlt.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "catalog/markup.h"
#include "catalog/params.h"
#include "ease/ease.h"
#include "mlt/ops.h"

namespace {

// What Kdenlive shows for a parameter.
struct Control {
    std::string name, type, title, comment;
    std::string defaultValue;
    std::vector<std::string> values, texts;  // a list: paramlist and paramlistdisplay
    std::string minimum, maximum;            // a number
    std::string decimals;                    // a number with a fraction
};

bool fail(const std::string& message) {
    fprintf(stderr, "fxkdenlive: %s\n", message.c_str());
    return false;
}

std::string get(mlt_properties p, const char* key) {
    const char* v = p ? mlt_properties_get(p, key) : nullptr;
    return v ? v : "";
}

// A plug-in parameter, from the operator's table: choices by index (the
// module takes an index as well as a text), ranges with their bounds.
bool pluginControl(const FxParam& p, Control* c) {
    c->name = p.name;
    c->title = p.text;
    if (!p.choices.empty()) {
        c->type = "list";
        for (size_t k = 0; k < p.choices.size(); k++) {
            // Kdenlive splits the display texts at commas.
            if (p.choices[k].find(',') != std::string::npos)
                return fail(p.name + ": choice text '" + p.choices[k] + "' has a comma");
            c->values.push_back(std::to_string(k));
            c->texts.push_back(p.choices[k]);
        }
    } else {
        c->type = "constant";
        c->minimum = std::to_string(p.minimum);
        c->maximum = std::to_string(p.maximum);
        c->comment = p.rangeText;
    }
    c->defaultValue = std::to_string(p.initial);
    return true;
}

// The curves of ease/ that have a name of their own (the parameterised
// forms, cubic-bezier(...) and steps(...), need typed numbers).
void easeControl(mlt_properties meta, Control* c) {
    c->type = "list";
    for (int k = 0; k < easeCount(); k++) {
        std::string s = easeSyntax(k);
        if (s.find('(') != std::string::npos) continue;
        c->values.push_back(s);
        c->texts.push_back(s);
    }
    c->defaultValue = get(meta, "default").empty() ? "linear" : get(meta, "default");
}

void boolControl(mlt_properties meta, Control* c) {
    c->type = "bool";
    std::string d = get(meta, "default");
    c->defaultValue = d == "1" || d == "yes" || d == "true" ? "1" : "0";
}

// The service's own properties with a control of their own.
const struct {
    const char* name;
    void (*control)(mlt_properties meta, Control* c);
} serviceControls[] = {
    {"reverse", boolControl},
    {"ease", easeControl},
};

// Any other property, by its metadata type; false to leave it out (one
// without a default: Kdenlive would set it to an empty value).
bool metadataControl(mlt_properties meta, Control* c) {
    std::string type = get(meta, "type"), def = get(meta, "default");
    std::string lo = get(meta, "minimum"), hi = get(meta, "maximum");
    if (def.empty()) return false;
    if (type == "boolean" || (type == "integer" && lo == "0" && hi == "1")) {
        boolControl(meta, c);
    } else if (type == "integer" || type == "float") {
        if (lo.empty() || hi.empty()) return false;
        c->type = "constant";
        c->minimum = lo;
        c->maximum = hi;
        c->defaultValue = def;
        if (type == "float") c->decimals = "3";
    } else if (type == "string" && mlt_properties_get_data(meta, "values", nullptr)) {
        mlt_properties values = (mlt_properties)mlt_properties_get_data(meta, "values", nullptr);
        c->type = "list";
        for (int k = 0; k < mlt_properties_count(values); k++) {
            std::string v = mlt_properties_get_value(values, k);
            if (v.find(',') != std::string::npos || v.find(';') != std::string::npos)
                return false;
            c->values.push_back(v);
            c->texts.push_back(v);
        }
        c->defaultValue = def;
    } else {
        return false;
    }
    return true;
}

std::string join(const std::vector<std::string>& v, const char* sep) {
    std::string s;
    for (size_t k = 0; k < v.size(); k++) s += (k ? sep : "") + v[k];
    return s;
}

std::string descriptor(const FxOperator& op, const std::vector<Control>& controls,
                       const std::string& author) {
    std::string what = op.entry->description;
    if (!what.empty() && what[0] >= 'a' && what[0] <= 'z') what[0] = (char)(what[0] - 'a' + 'A');
    std::string x = "<?xml version=\"1.0\"?>\n<!DOCTYPE kpartgui>\n";
    x += "<!-- Written by fxkdenlive from the plug-in's parameter table. -->\n";
    x += "<transition tag=\"" + markupEscape(op.id) + "\" id=\"" + markupEscape(op.id) +
         "\" type=\"short\">\n";
    x += "    <name>" + markupEscape(op.title) + "</name>\n";
    x += "    <description>" + markupEscape(what) + ".</description>\n";
    x += "    <author>" + markupEscape(author) + "</author>\n";
    for (const Control& c : controls) {
        x += "    <parameter type=\"" + c.type + "\" name=\"" + markupEscape(c.name) + "\" default=\"" +
             markupEscape(c.defaultValue) + "\"";
        if (c.type == "list") x += " paramlist=\"" + markupEscape(join(c.values, ";")) + "\"";
        if (!c.minimum.empty()) x += " min=\"" + c.minimum + "\" max=\"" + c.maximum + "\"";
        if (!c.decimals.empty()) x += " decimals=\"" + c.decimals + "\"";
        x += ">\n";
        if (c.type == "list")
            x += "        <paramlistdisplay>" + markupEscape(join(c.texts, ",")) +
                 "</paramlistdisplay>\n";
        x += "        <name>" + markupEscape(c.title) + "</name>\n";
        if (!c.comment.empty()) x += "        <comment>" + markupEscape(c.comment) + "</comment>\n";
        x += "    </parameter>\n";
    }
    return x + "</transition>\n";
}

// The parameter list of a service's metadata, or null.
mlt_properties metadataParameters(mlt_properties meta) {
    return meta ? (mlt_properties)mlt_properties_get_data(meta, "parameters", nullptr) : nullptr;
}

bool controlsOf(const FxOperator& op, mlt_properties meta, std::vector<Control>* out) {
    mlt_properties list = metadataParameters(meta);
    for (const FxParam& p : op.params) {
        Control c;
        if (!pluginControl(p, &c)) return false;
        out->push_back(c);
    }
    if (!meta) return true;
    // Every plug-in parameter must be one the service declares.
    for (const Control& c : *out) {
        bool found = false;
        for (int k = 0; list && k < mlt_properties_count(list); k++) {
            mlt_properties q = (mlt_properties)mlt_properties_get_data_at(list, k, nullptr);
            found = found || get(q, "identifier") == c.name;
        }
        if (!found) return fail(op.id + ": the metadata has no parameter " + c.name);
    }
    for (int k = 0; list && k < mlt_properties_count(list); k++) {
        mlt_properties q = (mlt_properties)mlt_properties_get_data_at(list, k, nullptr);
        std::string name = get(q, "identifier");
        bool plugin = false;
        for (const FxParam& p : op.params) plugin = plugin || p.name == name;
        if (plugin || name.empty() || get(q, "readonly") == "yes") continue;
        Control c;
        c.name = name;
        c.title = get(q, "title").empty() ? name : get(q, "title");
        bool known = false, shown = false;
        for (const auto& s : serviceControls)
            if (name == s.name) known = true, shown = true, s.control(q, &c);
        if (!known) shown = metadataControl(q, &c);
        if (shown) out->push_back(c);
    }
    return true;
}

bool writeFile(const std::string& path, const std::string& text) {
    std::string tmp = path + ".new";
    FILE* f = fopen(tmp.c_str(), "w");
    if (!f) return fail("cannot write " + tmp + ": " + strerror(errno));
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = (fclose(f) == 0) && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0)
        return fail("cannot write " + path + ": " + strerror(errno));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || argv[1][0] == '-') {
        fprintf(stderr, "usage: fxkdenlive OUTDIR [MODULE_DIR]\n");
        return 2;
    }
    std::string out = argv[1];
    mlt_repository repo = nullptr;
    if (argc == 3) {
        repo = mlt_factory_init(argv[2]);
        if (!repo) return fail(std::string("MLT did not start with modules from ") + argv[2]), 1;
    }
    int status = 0;
    for (FxOperator* op : fxOperators()) {
        mlt_properties meta = nullptr;
        if (repo) {
            meta = mlt_repository_metadata(repo, mlt_service_transition_type, op->id.c_str());
            if (!meta) {
                fail(op->id + ": no metadata from the module in " + argv[2]);
                status = 1;
                continue;
            }
        }
        std::vector<Control> controls;
        std::string author = get(meta, "creator").empty() ? "fxteam" : get(meta, "creator");
        if (!controlsOf(*op, meta, &controls) ||
            !writeFile(out + "/" + op->id + ".xml", descriptor(*op, controls, author)))
            status = 1;
    }
    if (repo) mlt_factory_close();
    return status;
}
