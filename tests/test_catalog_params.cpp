// The catalogue and the shared parameter model: lookups by every name, the
// lists CMake reads from the same definition, the parameters read from a
// descriptor, and the one value syntax (a table of cases) with its
// messages.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/params.h"

namespace {

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string item; std::getline(in, item, ',');) v.push_back(item);
    return v;
}

TEST(Catalog, EveryNameFindsItsEntryAndCMakeReadsTheSameList) {
    ASSERT_EQ(FX_CATALOG_SIZE, 10);
    const std::vector<std::string> names = split(FX_CATALOG_CMAKE_NAMES);
    const std::vector<std::string> ids = split(FX_CATALOG_CMAKE_IDS);
    ASSERT_EQ(names.size(), (size_t)FX_CATALOG_SIZE);
    ASSERT_EQ(ids.size(), (size_t)FX_CATALOG_SIZE);
    std::set<std::string> seen;
    for (int k = 0; k < FX_CATALOG_SIZE; k++) {
        const FxCatalogEntry& e = fxCatalog[k];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(names[(size_t)k], e.name);
        EXPECT_EQ(ids[(size_t)k], e.mltId);
        EXPECT_EQ(std::string(e.shortName) + "fx", e.name);
        EXPECT_EQ("fx." + std::string(e.shortName), e.mltId);
        EXPECT_NE(std::string(e.title), "");
        EXPECT_GT(std::string(e.description).size(), 20u);
        for (const char* n : {e.name, e.shortName, e.mltId}) {
            EXPECT_EQ(fxCatalogFind(n), &e) << n;
            EXPECT_TRUE(seen.insert(n).second) << n << " names two entries";
        }
    }
    EXPECT_STREQ(fxCatalogFind("fx.flyon")->title, "Fly on");
    for (const char* n : {"", "fx.", "fx", "flyonf", "FLYONFX", "fx.flyonfx", "flyon "})
        EXPECT_EQ(fxCatalogFind(n), nullptr) << "'" << n << "'";
    EXPECT_EQ(fxCatalogFind(nullptr), nullptr);
}

// A descriptor with one record of each type: two known labels, a word
// with a label nothing names, and a choice with an identifier its label
// does not list.
struct Fixture {
    uint32_t modeIds[3] = {0x85, 0x86, 0};
    uint32_t oddIds[3] = {0x7A, 0x99, 0};
    ChoiceParam mode = {PARAM_CHOICE, 0x84, 0, modeIds, 1};
    RangeParam columns = {PARAM_RANGE, 0x209, 0, 0x20A, 0, 2, 20, 4};
    WordParam word = {PARAM_WORD, 0x1F, 0, -7};
    ChoiceParam odd = {PARAM_CHOICE, 0x79, 0, oddIds, 0};
    DescriptorEntry d[8] = {
        {OPE_INFO1, (const void*)2},  {OPE_PARAM1, &mode}, {OPE_PARAM2, &columns},
        {OPE_PARAM3, &word},          {OPE_PARAM4, nullptr}, {OPE_PARAM5, &odd},
        {OPE_IDSTRING, "x"},          {0, nullptr},
    };
    std::vector<FxParam> params = fxParamsOf(d);
};

TEST(Params, ReadFromTheDescriptorRecords) {
    Fixture f;
    ASSERT_EQ(f.params.size(), 4u);  // the null record is not a parameter
    const FxParam& mode = f.params[0];
    EXPECT_EQ(mode.tag, (uint32_t)OPE_PARAM1);
    EXPECT_EQ(mode.record, (ParamHeader*)&f.mode);
    EXPECT_EQ(mode.name, "mode");
    EXPECT_EQ(mode.text, "Mode");
    EXPECT_EQ(mode.choices, (std::vector<std::string>{"Fly on", "Fly off"}));
    EXPECT_EQ(mode.choiceIds, (std::vector<uint32_t>{0x85, 0x86}));
    EXPECT_EQ(mode.minimum, 0);
    EXPECT_EQ(mode.maximum, 1);
    EXPECT_EQ(mode.initial, 1);

    const FxParam& columns = f.params[1];
    EXPECT_EQ(columns.name, "columns");
    EXPECT_EQ(columns.text, "Columns");
    EXPECT_EQ(columns.rangeText, "Pieces across");
    EXPECT_TRUE(columns.choices.empty());
    EXPECT_EQ(columns.minimum, 2);
    EXPECT_EQ(columns.maximum, 20);
    EXPECT_EQ(columns.initial, 4);

    const FxParam& word = f.params[2];
    EXPECT_EQ(word.name, "param3");
    EXPECT_EQ(word.text, "Label 0x1F");
    EXPECT_EQ(word.minimum, INT32_MIN);
    EXPECT_EQ(word.maximum, INT32_MAX);
    EXPECT_EQ(word.initial, -7);

    const FxParam& odd = f.params[3];
    EXPECT_EQ(odd.tag, (uint32_t)OPE_PARAM5);
    EXPECT_EQ(odd.choices, (std::vector<std::string>{"Backwards", "Choice 0x99"}));

    EXPECT_EQ(fxParamValidValues(mode), "0 (Fly on), 1 (Fly off)");
    EXPECT_EQ(fxParamValidValues(columns), "integers 2 to 20");
    EXPECT_EQ(fxParamValidValues(word), "any integer");
    EXPECT_TRUE(fxParamsOf(nullptr).empty());
}

// The value syntax, the same for every host; a refused value comes with a
// message that says why.
TEST(Params, OneValueSyntax) {
    Fixture f;
    const FxParam& mode = f.params[0];
    const FxParam& columns = f.params[1];
    const FxParam& word = f.params[2];
    struct Case {
        const FxParam* p;
        const char* text;
        bool ok;
        int want;
        const char* why;  // refused: part of the message ("%s": the value)
    };
    const char* badMode = "bad value '%s' for mode; valid: 0 (Fly on), 1 (Fly off)";
    const Case cases[] = {
        // Choices by text: case, spaces, dashes and underscores do not count.
        {&mode, "Fly off", true, 1, ""},
        {&mode, "FLY_OFF", true, 1, ""},
        {&mode, "-fly- -on_", true, 0, ""},
        {&mode, "flyof", false, 0, badMode},
        // ... or by index, in range.
        {&mode, "0", true, 0, ""},
        {&mode, "+1", true, 1, ""},
        {&mode, "2", false, 0, "value 2 out of range for mode; valid: 0 (Fly on), 1 (Fly off)"},
        {&mode, "-1", false, 0, "out of range"},
        {&mode, "", false, 0, badMode},
        {&mode, "   ", false, 0, badMode},
        // Numbers: plain decimal only.
        {&columns, "2", true, 2, ""},
        {&columns, "20", true, 20, ""},
        {&columns, "010", true, 10, ""},  // decimal, not octal
        {&columns, "08", true, 8, ""},
        {&columns, "0x10", false, 0, "bad value '0x10' for columns; valid: integers 2 to 20"},
        {&columns, "1e1", false, 0, "bad value"},
        {&columns, " 5", false, 0, "bad value"},
        {&columns, "5 ", false, 0, "bad value"},
        {&columns, "7x", false, 0, "bad value"},
        {&columns, "+", false, 0, "bad value"},
        {&columns, "--5", false, 0, "bad value"},
        {&columns, "1", false, 0, "value 1 out of range for columns; valid: integers 2 to 20"},
        {&columns, "21", false, 0, "out of range"},
        {&columns, "99999999999999999999", false, 0, "out of range"},
        // Fractions are refused, saying why, even when whole.
        {&columns, "2.5", false, 0,
         "bad value '2.5' for columns (whole numbers only); valid: integers 2 to 20"},
        {&columns, "3.0", false, 0, "(whole numbers only)"},
        {&columns, ".5", false, 0, "(whole numbers only)"},
        {&columns, "5.", false, 0, "(whole numbers only)"},
        {&columns, ".", false, 0, "bad value '.' for columns; valid"},
        // Any integer: the whole int32 range and no more.
        {&word, "-2147483648", true, INT32_MIN, ""},
        {&word, "2147483647", true, INT32_MAX, ""},
        {&word, "2147483648", false, 0,
         "value 2147483648 out of range for param3; valid: any integer"},
        {&word, "-0", true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.p->name) + " '" + c.text + "'");
        int v = 12345;
        std::string why;
        EXPECT_EQ(fxParamParse(*c.p, c.text, &v, &why), c.ok) << why;
        if (c.ok) {
            EXPECT_EQ(v, c.want);
            continue;
        }
        EXPECT_EQ(v, 12345) << "a refused value is not written";
        std::string expect = c.why;
        const size_t at = expect.find("%s");
        if (at != std::string::npos) expect.replace(at, 2, c.text);
        EXPECT_NE(why.find(expect), std::string::npos) << why;
    }
}

// Between keyframes MLT interpolates: those numbers round to the nearest
// integer, halves away from zero, and are then checked like any value.
TEST(Params, InterpolatedValuesRoundToTheNearest) {
    Fixture f;
    const FxParam& mode = f.params[0];
    const FxParam& columns = f.params[1];
    const FxParam& word = f.params[2];
    struct Case {
        const FxParam* p;
        const char* text;
        bool ok;
        int want;
    };
    const Case cases[] = {
        {&columns, "3.233", true, 3}, {&columns, "12.5", true, 13}, {&columns, "12.49", true, 12},
        {&columns, "19.6", true, 20}, {&columns, "20.5", false, 0}, {&columns, "1.4", false, 0},
        {&columns, "1.5", true, 2},   {&columns, "7", true, 7},     {&columns, "7.x", false, 0},
        {&columns, "0x10", false, 0}, {&mode, "0.4", true, 0},      {&mode, "0.5", true, 1},
        {&mode, "Fly off", true, 1},  {&word, "-2.5", true, -3},    {&word, "-2.4", true, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.p->name) + " '" + c.text + "'");
        int v = -99;
        std::string why;
        EXPECT_EQ(fxParamParseInterpolated(*c.p, c.text, &v, &why), c.ok) << why;
        if (c.ok) EXPECT_EQ(v, c.want);
        else EXPECT_FALSE(why.empty());
    }
}

}  // namespace
