// A small strict JSON reader: objects, arrays, strings with escapes,
// numbers, true, false and null; errors name the line and column.
#ifndef FX_HOST_KIT_JSON_H
#define FX_HOST_KIT_JSON_H

#include <map>
#include <string>
#include <utility>
#include <vector>

struct JsonValue {
    enum Kind { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } kind = NUL;
    bool boolean = false;
    double number = 0;
    std::string text;  // STRING, and a NUMBER as written
    std::vector<JsonValue> items;                          // ARRAY
    std::vector<std::pair<std::string, JsonValue>> members;  // OBJECT, in order
    int line = 1, column = 1;  // where the value starts
};
// Parses a whole document; false with "LINE:COLUMN: what" in error.
bool jsonParse(const std::string& text, JsonValue* out, std::string* error);
// The member of an object with that key, or null.
const JsonValue* jsonMember(const JsonValue& object, const std::string& key);
// "string", "number", ... for messages.
const char* jsonKindName(JsonValue::Kind k);

#endif
