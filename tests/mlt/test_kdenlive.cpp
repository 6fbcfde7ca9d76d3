// The Kdenlive descriptors (build/mlt/kdenlive/fx.NAME.xml) against the
// rules Kdenlive applies when it reads one, and against the plug-ins' own
// parameter tables. Kdenlive reads the file as XML (a file that does not
// parse is dropped), takes the <transition> elements, drops one whose tag is
// not an MLT transition or whose version is above the service's, and shows
// each <parameter> by its type: a list splits paramlist at ';' and
// paramlistdisplay at ',' and pairs them, a number takes min, max and
// default, a check box 0 or 1. It sets every parameter's default on the
// service when the transition is made, so each name must be one the service
// takes and each default one it accepts.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/params.h"
#include "ease/ease.h"
#include "mlt/ops.h"

namespace {

// What the service's metadata says about one parameter.
struct ServiceParam {
    // Kept as text; an empty string means the metadata gave no such line for the parameter.
    std::string type, minimum, maximum, defaultValue;
    std::vector<std::string> values;
};
struct Service {
    // Stays 0 when the metadata has no version line; a descriptor that asks for version 0.01 or
    // more then counts as above it.
    double version = 0;
    std::string title;
    std::map<std::string, ServiceParam> params;
};
using ServiceLookup = std::function<const Service*(const std::string& id)>;

// melt's answer to a query, through the build's module folder (the
// system's modules and this one). melt runs as a child so that the test
// sees the metadata exactly as a user's query shows it.
std::string meltQuery(const std::string& what) {
    // The two parts of the build's path are string literals joined at compile time. The query sits
    // in single quotes for the shell, so it must not contain one itself. Error output is dropped
    // so that only the YAML is parsed.
    std::string cmd = "MLT_REPOSITORY='" FX_MLT_REPOSITORY "' melt -query '" + what +
                      "' 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    // A melt that cannot be started looks the same as one that answers nothing: callers get an
    // empty text.
    if (!f) return "";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
    return out;
}

// A YAML scalar as melt writes it: plain, or in double quotes with
// backslash escapes.
std::string scalar(std::string v) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
        std::string o;
        for (size_t k = 1; k + 1 < v.size(); k++) {
            // Drops the backslash and takes the next character as it stands, so "a\"b" in quotes
            // becomes a"b. The bound keeps the closing quote out: a backslash right before it is
            // copied like any other character.
            if (v[k] == '\\' && k + 2 < v.size()) k++;
            o += v[k];
        }
        return o;
    }
    return v;
}

// The parts of melt's metadata the rules need: its version and title, and
// each parameter's type, bounds, default and values.
Service parseService(const std::string& yaml) {
    // Reads by line and indentation instead of with a YAML library: top-level keys start at column
    // 0, a parameter starts with "  - identifier: ", its fields are indented by four spaces and
    // its values by "      - ". A change in melt's indentation would leave the parameter map
    // empty.
    Service s;
    std::istringstream in(yaml);
    std::string line, current;
    bool inParameters = false, inValues = false;
    while (std::getline(in, line)) {
        // Matches a line at exactly this indentation: a further space after it means a deeper
        // level and is refused. With an indent of four spaces, "    minimum: 0" gives the key
        // minimum and the value 0. The first ": " splits the line, so a value may contain colons
        // itself, and a key with nothing after its colon does not match.
        auto keyValue = [&](const std::string& indent, std::string* key, std::string* value) {
            if (line.compare(0, indent.size(), indent) || line.size() <= indent.size() ||
                line[indent.size()] == ' ')
                return false;
            size_t colon = line.find(": ", indent.size());
            if (colon == std::string::npos) return false;
            *key = line.substr(indent.size(), colon - indent.size());
            *value = scalar(line.substr(colon + 2));
            return true;
        };
        std::string key, value;
        if (line == "parameters:") {
            inParameters = true;
        } else if (!inParameters && keyValue("", &key, &value)) {
            if (key == "version") s.version = atof(value.c_str());
            if (key == "title") s.title = value;
        } else if (inParameters && keyValue("  - ", &key, &value) && key == "identifier") {
            current = value;
            // Creates the entry at once, so that a parameter with no further fields still counts
            // as known to the service.
            s.params[current];
            inValues = false;
        } else if (inParameters && line == "    values:") {
            inValues = true;
        } else if (inValues && line.compare(0, 8, "      - ") == 0) {
            s.params[current].values.push_back(scalar(line.substr(8)));
        } else if (inParameters && keyValue("    ", &key, &value)) {
            // The next field of the same parameter ends its list of values.
            inValues = false;
            ServiceParam& p = s.params[current];
            if (key == "type") p.type = value;
            if (key == "minimum") p.minimum = value;
            if (key == "maximum") p.maximum = value;
            if (key == "default") p.defaultValue = value;
        } else if (!line.empty() && line[0] != ' ') {
            // Any other line at column 0 closes the parameter section, so indented lines of a
            // later section are not taken for fields of the last parameter.
            inParameters = inValues = false;
        }
    }
    return s;
}

// Asks melt once for the list of transitions and once for each service, then answers from the
// static maps. The returned pointer stays good while further services are added, because a
// std::map does not move its elements. An id that melt does not list gives null.
const Service* realService(const std::string& id) {
    static std::map<std::string, Service> services;
    static std::set<std::string> transitions = [] {
        std::set<std::string> names;
        std::istringstream in(meltQuery("transitions"));
        std::string line;
        while (std::getline(in, line))
            if (line.compare(0, 4, "  - ") == 0) names.insert(line.substr(4));
        return names;
    }();
    // Checked before the query, so only names that melt itself listed are put into a command line.
    if (!transitions.count(id)) return nullptr;
    auto it = services.find(id);
    if (it != services.end()) return &it->second;
    return &(services[id] = parseService(meltQuery("transition=" + id)));
}

// Keeps empty parts, which check must be able to see. getline yields nothing after a final
// separator, so that part is added by hand: "Fly on," gives "Fly on" and "", two parts. An empty
// string gives no parts at all.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) parts.push_back(part);
    if (!s.empty() && s.back() == sep) parts.push_back("");
    return parts;
}

bool isNumber(const std::string& s, double* v) {
    // Without this test an empty string would pass as a number, since strtod stops at once on the
    // terminating zero that the last line looks for.
    if (s.empty()) return false;
    char* end;
    *v = strtod(s.c_str(), &end);
    // The whole string has to be used up: "20" passes, "20px" does not.
    return *end == 0;
}

// A missing attribute and an empty one both come back as ""; hasAttr tells them apart. xmlGetProp
// hands out a copy, which has to be freed here.
std::string attr(xmlNode* n, const char* name) {
    xmlChar* v = xmlGetProp(n, (const xmlChar*)name);
    std::string s = v ? (const char*)v : "";
    xmlFree(v);
    return s;
}
bool hasAttr(xmlNode* n, const char* name) { return xmlHasProp(n, (const xmlChar*)name); }

std::vector<xmlNode*> children(xmlNode* n, const char* name) {
    std::vector<xmlNode*> out;
    for (xmlNode* c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && !strcmp((const char*)c->name, name)) out.push_back(c);
    return out;
}
// Takes the first child of that name; a missing element and an empty one both give "".
std::string childText(xmlNode* n, const char* name) {
    std::vector<xmlNode*> c = children(n, name);
    if (c.empty()) return "";
    xmlChar* t = xmlNodeGetContent(c[0]);
    std::string s = t ? (const char*)t : "";
    xmlFree(t);
    return s;
}

// Replaces libxml2's printing of errors, since the tests parse broken documents on purpose.
void quietXml(void*, const char*, ...) {}

// The parsed controls of a descriptor, by parameter name.
struct Parsed {
    // Filled in only when check gets through the whole document, so an empty tag tells a caller
    // that it stopped early.
    std::string tag;
    // The nodes belong to the parsed document and are valid only until it is freed, so a caller
    // that reads them must also ask check for the document through keep.
    std::map<std::string, xmlNode*> params;
};

// Every rule the descriptor breaks, one line each; none for a good one.
std::vector<std::string> check(const std::string& text, const ServiceLookup& lookup,
                               Parsed* parsed = nullptr, xmlDocPtr* keep = nullptr) {
    // Findings are collected rather than stopping at the first, so one run shows them all. Only a
    // text that does not parse or has the wrong root ends the check early; then neither parsed nor
    // keep is written.
    std::vector<std::string> bad;
    xmlSetGenericErrorFunc(nullptr, quietXml);
    xmlDocPtr doc = xmlReadMemory(text.data(), (int)text.size(), "descriptor.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    if (!doc) return {"not well-formed XML"};
    xmlNode* root = xmlDocGetRootElement(doc);
    // libxml2 stores the DOCTYPE as the document's internal subset, which is null when there is
    // none.
    if (!doc->intSubset || strcmp((const char*)doc->intSubset->name, "kpartgui"))
        bad.push_back("no <!DOCTYPE kpartgui>");
    if (!root || strcmp((const char*)root->name, "transition")) {
        xmlFreeDoc(doc);
        return {"the root is not <transition>"};
    }
    std::string tag = attr(root, "tag"), id = attr(root, "id");
    // May be null. The rules that need the service then fall away, while those on the descriptor
    // alone are still checked.
    const Service* s = lookup(tag);
    if (!s) bad.push_back("tag '" + tag + "' is not an MLT transition");
    if (id != tag) bad.push_back("id '" + id + "' differs from the tag (the bare entry stays)");
    double version;
    // The attribute is optional. Both versions are compared in whole hundredths: "2" against a
    // service at 1 is 200 against 100 and is reported, while 1.001 against 1 is 100 against 100
    // and passes. Text that is not a number gives the same finding.
    if (s && hasAttr(root, "version") &&
        (!isNumber(attr(root, "version"), &version) ||
         (int)(100 * version) > (int)(100 * s->version)))
        bad.push_back("version " + attr(root, "version") + " is above the service's");
    if (attr(root, "type") != "short") bad.push_back("type is not 'short'");
    if (childText(root, "name").empty()) bad.push_back("no <name>");
    if (childText(root, "description").empty()) bad.push_back("no <description>");
    std::set<std::string> seen;
    for (xmlNode* p : children(root, "parameter")) {
        std::string name = attr(p, "name"), type = attr(p, "type"), def = attr(p, "default");
        std::string where = "parameter '" + name + "': ";
        if (!seen.insert(name).second) bad.push_back(where + "given twice");
        if (s && !s->params.count(name)) bad.push_back(where + "not in the service's metadata");
        if (childText(p, "name").empty()) bad.push_back(where + "no <name>");
        // Of two parameters with the same name the later one is kept here; the repetition itself
        // is already reported.
        if (parsed) parsed->params[name] = p;
        double lo, hi, d;
        if (type == "list") {
            std::vector<std::string> values = split(attr(p, "paramlist"), ';');
            std::vector<std::string> texts = split(childText(p, "paramlistdisplay"), ',');
            // Values and texts are paired by position, so a differing count would leave an entry
            // without its partner.
            if (values.size() != texts.size())
                bad.push_back(where + "paramlist and paramlistdisplay counts differ");
            if (std::count(values.begin(), values.end(), "") ||
                std::count(texts.begin(), texts.end(), ""))
                bad.push_back(where + "an empty list entry");
            if (std::find(values.begin(), values.end(), def) == values.end())
                bad.push_back(where + "default '" + def + "' not in the list");
        } else if (type == "constant") {
            // The range test below runs only once all three texts have parsed, so lo, hi and d are
            // set by then. Swapped bounds such as 20..2 are reported with the same words as a
            // default outside them.
            if (!isNumber(attr(p, "min"), &lo) || !isNumber(attr(p, "max"), &hi) ||
                !isNumber(def, &d))
                bad.push_back(where + "min, max or default is not a number");
            else if (lo > hi || d < lo || d > hi)
                bad.push_back(where + "default outside min..max");
        } else if (type == "bool") {
            // Compared as text, so "true" or "1.0" is a finding too.
            if (def != "0" && def != "1") bad.push_back(where + "a check box's default is not 0 or 1");
        } else {
            bad.push_back(where + "type '" + type + "' is not list, constant or bool");
        }
    }
    if (parsed) parsed->tag = tag;
    // With keep given, the document passes to the caller, who frees it with xmlFreeDoc; otherwise
    // it ends here, and with it the nodes stored in parsed.
    if (keep) *keep = doc;
    else xmlFreeDoc(doc);
    return bad;
}

// A file that cannot be opened reads as empty text, which check then reports as not well-formed.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string descriptorPath(const std::string& id) {
    return std::string(FX_KDENLIVE_DIR) + "/" + id + ".xml";
}

TEST(KdenliveDescriptors, OneFilePerTransitionAndNoOther) {
    // Comparing whole sets catches both a transition without its file and a stray file that no
    // operator owns.
    std::set<std::string> want, have;
    for (FxOperator* op : fxOperators()) want.insert(op->id + ".xml");
    DIR* d = opendir(FX_KDENLIVE_DIR);
    ASSERT_NE(d, nullptr) << FX_KDENLIVE_DIR;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') have.insert(e->d_name);
    closedir(d);
    EXPECT_EQ(have, want);
}

class Descriptor : public ::testing::TestWithParam<int> {};

// Kdenlive's rules, and the plug-in's table: every parameter present with
// its own control, its values the module takes and its texts the plug-in's.
TEST_P(Descriptor, FollowsKdenlivesRulesAndThePluginsTable) {
    // The test parameter is an index into the list of operators.
    FxOperator* op = fxOperators()[(size_t)GetParam()];
    Parsed parsed;
    xmlDocPtr doc = nullptr;
    std::vector<std::string> bad = check(readFile(descriptorPath(op->id)), realService, &parsed,
                                         &doc);
    for (const std::string& b : bad) ADD_FAILURE() << op->id << ": " << b;
    // Also guards the use of doc below: when check stops early, the tag is still empty and doc is
    // null, and the test ends here.
    ASSERT_EQ(parsed.tag, op->id);
    const Service* s = realService(op->id);
    ASSERT_NE(s, nullptr);
    // An empty parameter map for an operator that has parameters means melt's answer could not be
    // read; stopping here gives one clear message instead of one for each parameter.
    ASSERT_FALSE(s->params.empty() && !op->params.empty())
        << "melt's metadata for " << op->id << " was not read";
    EXPECT_EQ(s->title, op->title);
    xmlNode* root = xmlDocGetRootElement(doc);
    EXPECT_EQ(childText(root, "name"), op->title);
    for (const FxParam& p : op->params) {
        SCOPED_TRACE(op->id + " " + p.name);
        ASSERT_TRUE(parsed.params.count(p.name)) << "no control";
        xmlNode* n = parsed.params[p.name];
        // Compared as text, so an initial value of 2 must be written "2", not "2.0".
        EXPECT_EQ(attr(n, "default"), std::to_string(p.initial));
        if (!p.choices.empty()) {
            ASSERT_EQ(attr(n, "type"), "list");
            std::vector<std::string> values = split(attr(n, "paramlist"), ';');
            std::vector<std::string> texts = split(childText(n, "paramlistdisplay"), ',');
            ASSERT_EQ(texts, p.choices);
            ASSERT_EQ(values.size(), p.choices.size());
            for (size_t k = 0; k < values.size(); k++) {
                // Starts at a number that is no position in the list, so a value the parser
                // refuses without setting v fails the comparison too.
                int v = -1;
                std::string why;
                EXPECT_TRUE(fxParamParse(p, values[k], &v, &why)) << why;
                // The text at position k was matched to choice k above, so the value at position k
                // must parse to k; otherwise the user would pick one choice and get another.
                EXPECT_EQ(v, (int)k) << values[k] << " is not " << p.choices[k];
            }
        } else {
            ASSERT_EQ(attr(n, "type"), "constant");
            EXPECT_EQ(attr(n, "min"), std::to_string(p.minimum));
            EXPECT_EQ(attr(n, "max"), std::to_string(p.maximum));
        }
    }
    // The service's own properties: every one with a default has a control
    // (one without would be set to an empty value), reverse is a check box
    // and the easing list holds curves the parser takes.
    for (const auto& [name, meta] : s->params) {
        // The kinds that need a control. A plain string without a list of values does not, apart
        // from reverse and ease, which are recognised by name whatever their type.
        bool control = meta.type == "boolean" || meta.type == "integer" ||
                       meta.type == "float" || !meta.values.empty() || name == "reverse" ||
                       name == "ease";
        if (meta.defaultValue.empty() || !control) continue;
        EXPECT_TRUE(parsed.params.count(name)) << op->id << ": no control for " << name;
    }
    if (parsed.params.count("reverse")) {
        EXPECT_EQ(attr(parsed.params["reverse"], "type"), "bool");
    }
    if (parsed.params.count("ease")) {
        xmlNode* n = parsed.params["ease"];
        // Each value is what Kdenlive would set on the service, so the curve parser has to take
        // every one of them, not just the default.
        for (const std::string& curve : split(attr(n, "paramlist"), ';')) {
            EaseCurve c;
            std::string why;
            EXPECT_TRUE(easeParse(curve.c_str(), &c, &why)) << curve << ": " << why;
        }
    }
    xmlFreeDoc(doc);
}

INSTANTIATE_TEST_SUITE_P(Transitions, Descriptor,
                         ::testing::Range(0, (int)FX_CATALOG_SIZE),
                         [](const ::testing::TestParamInfo<int>& i) {
                             // Names the case after the catalog entry, while the test body uses
                             // the same number on fxOperators(); the name in a report is right
                             // only as long as both lists keep the same order.
                             return std::string(fxCatalog[i.param].name);
                         });

// The generator's table for the service's own properties, on a stand-in
// module that declares one of each kind: reverse a check box, ease the
// named curves, a 0..1 integer a check box; left out a float without a
// default (Kdenlive would set it empty), a plain string and a read-only one.
TEST(KdenliveDescriptors, ServicePropertiesGetTheirControls) {
    const std::string out = FX_TEST_WORK;
    // Starts from an empty folder, so that a descriptor left by an earlier run cannot stand in for
    // one the generator failed to write.
    ASSERT_EQ(system(("rm -rf '" + out + "' && mkdir -p '" + out + "'").c_str()), 0);
    ASSERT_EQ(system(("'" FX_KDENLIVE_TOOL "' '" + out + "' '" FX_FAKE_MODULE_DIR "'").c_str()),
              0);
    FxOperator* op = fxOperatorFind("fx.flyon");
    ASSERT_NE(op, nullptr);
    // check asks this service only for its version and whether a parameter name exists, so entries
    // without type or bounds are enough.
    Service fake;
    for (const FxParam& p : op->params) fake.params[p.name] = {"integer", "", "", "0", {}};
    for (const char* name : {"reverse", "ease", "fields", "progress", "label", "lag"})
        fake.params[name] = {};
    // Holds a reference to fake, which therefore has to live as long as the lookup is used.
    auto lookup = [&](const std::string& id) { return id == op->id ? &fake : nullptr; };
    Parsed parsed;
    xmlDocPtr doc = nullptr;
    std::vector<std::string> bad = check(readFile(out + "/fx.flyon.xml"), lookup, &parsed, &doc);
    for (const std::string& b : bad) ADD_FAILURE() << b;
    // doc is still null if check stopped early, and the lines below read from it.
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(attr(xmlDocGetRootElement(doc), "tag"), "fx.flyon");
    EXPECT_EQ(childText(xmlDocGetRootElement(doc), "author"), "fake");
    for (const FxParam& p : op->params) EXPECT_TRUE(parsed.params.count(p.name)) << p.name;
    ASSERT_TRUE(parsed.params.count("reverse"));
    EXPECT_EQ(attr(parsed.params["reverse"], "type"), "bool");
    EXPECT_EQ(attr(parsed.params["reverse"], "default"), "0");
    EXPECT_EQ(childText(parsed.params["reverse"], "name"), "Reverse");
    ASSERT_TRUE(parsed.params.count("ease"));
    xmlNode* ease = parsed.params["ease"];
    EXPECT_EQ(attr(ease, "type"), "list");
    EXPECT_EQ(attr(ease, "default"), "quad-in");
    // The expected list is built from the curve table itself, so a new curve needs no change here.
    // Entries whose syntax contains a parenthesis are left out; the rest must appear in the
    // table's order.
    std::vector<std::string> curves;
    for (int k = 0; k < easeCount(); k++)
        if (!strchr(easeSyntax(k), '(')) curves.push_back(easeSyntax(k));
    // Keeps the next comparison from passing with two empty lists.
    EXPECT_GT(curves.size(), 1u);
    EXPECT_EQ(split(attr(ease, "paramlist"), ';'), curves);
    ASSERT_TRUE(parsed.params.count("fields"));
    EXPECT_EQ(attr(parsed.params["fields"], "type"), "bool");
    EXPECT_EQ(attr(parsed.params["fields"], "default"), "1");
    for (const char* hidden : {"progress", "label", "lag"})
        EXPECT_FALSE(parsed.params.count(hidden)) << hidden;
    xmlFreeDoc(doc);
}

// A plug-in parameter the module's metadata lacks stops the generator,
// naming it: the descriptor would set a property the service ignores.
TEST(KdenliveDescriptors, GeneratorRefusesMetadataWithoutAPluginParameter) {
    // A folder apart from the previous test's, so neither deletes the other's output if they run
    // at the same time.
    const std::string out = std::string(FX_TEST_WORK) + "-drift";
    ASSERT_EQ(system(("rm -rf '" + out + "' && mkdir -p '" + out + "'").c_str()), 0);
    // The shell sets FX_FAKE_DROP for this one command and leaves the test's own environment
    // alone. Error output is joined to standard output because popen reads only the latter.
    std::string cmd = "FX_FAKE_DROP=direction '" FX_KDENLIVE_TOOL "' '" + out +
                      "' '" FX_FAKE_MODULE_DIR "' 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string err;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) err.append(buf, n);
    int status = pclose(f);
    // pclose returns a wait status, not the exit code itself. Asking for exactly 1 keeps a crash
    // from counting as a refusal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(err.find("fx.flyon: the metadata has no parameter direction"), std::string::npos)
        << err;
}

// The checker itself finds each fault Kdenlive trips over: Fly on's file
// with one thing broken at a time.
TEST(KdenliveDescriptors, CheckerFindsEachFault) {
    const std::string good = readFile(descriptorPath("fx.flyon"));
    // The unchanged file must be free of findings, or a finding below might come from the file and
    // not from the change made to it.
    ASSERT_TRUE(check(good, realService).empty());
    // Each case replaces the first occurrence of from and looks for finding inside the reported
    // lines. Further findings are allowed, as one change can break two rules: the tag fx.nosuch is
    // unknown to MLT and also differs from the id.
    const struct {
        const char* from;
        const char* to;
        const char* finding;
    } cases[] = {
        {"</transition>", "</transitio>", "not well-formed"},
        {"<!DOCTYPE kpartgui>", "", "DOCTYPE"},
        {"tag=\"fx.flyon\"", "tag=\"fx.nosuch\"", "not an MLT transition"},
        {"id=\"fx.flyon\"", "id=\"flyon2\"", "differs from the tag"},
        {"type=\"short\"", "type=\"long\"", "type is not"},
        {"type=\"short\"", "type=\"short\" version=\"2\"", "above the service's"},
        {"name=\"mode\"", "name=\"moda\"", "not in the service's metadata"},
        {"name=\"mode\"", "name=\"direction\"", "given twice"},
        {"paramlist=\"0;1\"", "paramlist=\"0;1;2\"", "counts differ"},
        {"Fly on,Fly off", "Fly on,", "empty list entry"},
        {"default=\"0\" paramlist=\"0;1\"", "default=\"5\" paramlist=\"0;1\"", "not in the list"},
        {"<name>Mode</name>", "", "no <name>"},
        {"type=\"list\" name=\"mode\"", "type=\"combo\" name=\"mode\"", "is not list"},
    };
    for (const auto& c : cases) {
        std::string text = good;
        size_t at = text.find(c.from);
        // If the generator changes its wording or the order of attributes, the text to replace is
        // gone and the case would test nothing; it fails here instead.
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, strlen(c.from), c.to);
        std::vector<std::string> bad = check(text, realService);
        bool found = false;
        for (const std::string& b : bad) found = found || b.find(c.finding) != std::string::npos;
        EXPECT_TRUE(found) << c.from << " -> " << c.to << ": wanted '" << c.finding << "'";
    }
    // Ranges and check boxes, on a hand-made service.
    Service fake;
    // The fields are type, minimum, maximum, default and values. The bounds here do not decide the
    // cases below, because check takes them from the descriptor's own min and max.
    fake.params["columns"] = {"integer", "2", "20", "2", {}};
    fake.params["reverse"] = {"boolean", "", "", "0", {}};
    auto lookup = [&](const std::string& id) { return id == "fx.fake" ? &fake : nullptr; };
    // Satisfies every rule outside the parameters, so whatever is reported comes from the one
    // parameter added to it.
    const std::string head =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE kpartgui>\n<transition tag=\"fx.fake\" "
        "id=\"fx.fake\" type=\"short\"><name>F</name><description>D</description>";
    const struct {
        const char* param;
        const char* finding;  // null: no finding
    } ranges[] = {
        {"type=\"constant\" name=\"columns\" default=\"2\" min=\"2\" max=\"20\"", nullptr},
        {"type=\"constant\" name=\"columns\" default=\"21\" min=\"2\" max=\"20\"", "outside"},
        {"type=\"constant\" name=\"columns\" default=\"2\" min=\"20\" max=\"2\"", "outside"},
        {"type=\"constant\" name=\"columns\" default=\"x\" min=\"2\" max=\"20\"", "not a number"},
        {"type=\"bool\" name=\"reverse\" default=\"1\"", nullptr},
        {"type=\"bool\" name=\"reverse\" default=\"2\"", "not 0 or 1"},
    };
    for (const auto& r : ranges) {
        std::string text = head + "<parameter " + r.param + "><name>N</name></parameter>" +
                           "</transition>\n";
        std::vector<std::string> bad = check(text, lookup);
        // Null asks for no finding at all, which is stricter than the search below: it shows that
        // a correct parameter is not reported by mistake.
        if (!r.finding) {
            EXPECT_TRUE(bad.empty()) << r.param << ": " << (bad.empty() ? "" : bad[0]);
            continue;
        }
        // For example, a default of 21 with bounds 2 to 20 is above hi and gives "default outside
        // min..max", which contains the wanted "outside".
        bool found = false;
        for (const std::string& b : bad) found = found || b.find(r.finding) != std::string::npos;
        EXPECT_TRUE(found) << r.param << ": wanted '" << r.finding << "'";
    }
}

}  // namespace
