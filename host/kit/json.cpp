// A strict JSON reader (RFC 8259): no comments, no trailing commas, no
// duplicate keys, nothing after the document.
#include "host/kit/json.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Recursive descent over the text: value looks at the next character and hands over to string,
// number, literal, array or object, and the last two call value again. A false result is passed
// straight up by the callers, so *error keeps the message of the place that failed.
struct Reader {
    const std::string& s;
    size_t at = 0;
    int line = 1, column = 1;
    std::string* error;
    int depth = 0;

    // Reports the current position; a caller that wants another place sets line and column first,
    // as object does for a duplicate key.
    bool fail(const std::string& what) {
        *error = std::to_string(line) + ":" + std::to_string(column) + ": " + what;
        return false;
    }
    // The cast keeps bytes from 0x80 up positive, so that they can't be mistaken for the -1 that
    // marks the end.
    int peek() const { return at < s.size() ? (unsigned char)s[at] : -1; }
    // Columns count bytes, so a two-byte UTF-8 character moves the column by 2. The caller must
    // know that a character is left.
    void step() {
        if (s[at] == '\n') line++, column = 1;
        else column++;
        at++;
    }
    void space() {
        while (at < s.size() && strchr(" \t\r\n", s[at])) step();
    }
    bool literal(const char* word) {
        size_t n = strlen(word);
        if (s.compare(at, n, word) != 0) return fail("unexpected text");
        for (size_t k = 0; k < n; k++) step();
        return true;
    }
    static void utf8(unsigned cp, std::string* out) {
        if (cp < 0x80) {
            *out += (char)cp;
        } else if (cp < 0x800) {
            *out += (char)(0xC0 | cp >> 6);
            *out += (char)(0x80 | (cp & 63));
        } else if (cp < 0x10000) {
            *out += (char)(0xE0 | cp >> 12);
            *out += (char)(0x80 | (cp >> 6 & 63));
            *out += (char)(0x80 | (cp & 63));
        } else {
            *out += (char)(0xF0 | cp >> 18);
            *out += (char)(0x80 | (cp >> 12 & 63));
            *out += (char)(0x80 | (cp >> 6 & 63));
            *out += (char)(0x80 | (cp & 63));
        }
    }
    // Digits build up from the left: 00e9 gives 0, 0, 14 and then 14 * 16 + 9 = 233.
    bool hex4(unsigned* v) {
        *v = 0;
        for (int k = 0; k < 4; k++) {
            int c = peek();
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) return fail("bad \\u escape");
            *v = *v * 16 + (unsigned)d;
            step();
        }
        return true;
    }
    // Entered with the position on the opening quote and left just after the closing one. Text is
    // appended to out, so the caller passes an empty string.
    bool string(std::string* out) {
        step();  // the quote
        for (;;) {
            int c = peek();
            if (c < 0) return fail("unterminated string");
            if (c == '"') {
                step();
                return true;
            }
            if (c < 0x20) return fail("control character in a string");
            if (c != '\\') {
                *out += (char)c;
                step();
                continue;
            }
            step();
            c = peek();
            const char* from = "\"\\/bfnrt";
            const char* to = "\"\\/\b\f\n\r\t";
            // from and to run in parallel: a letter's index in one picks its character in the
            // other. strchr would also match the terminating zero, hence the test for c > 0.
            const char* p = c > 0 ? strchr(from, c) : nullptr;
            if (p && c) {
                *out += to[p - from];
                step();
            } else if (c == 'u') {
                step();
                unsigned v;
                if (!hex4(&v)) return false;
                if (v >= 0xD800 && v < 0xDC00) {
                    unsigned lo;
                    if (peek() != '\\') return fail("lone surrogate in \\u escape");
                    step();
                    if (peek() != 'u') return fail("lone surrogate in \\u escape");
                    step();
                    if (!hex4(&lo)) return false;
                    if (lo < 0xDC00 || lo >= 0xE000) return fail("lone surrogate in \\u escape");
                    // A surrogate pair carries ten bits in each half: D83D DE00 gives 0x10000 +
                    // (0x3D << 10) + 0x200 = 0x1F600, which utf8 writes as four bytes.
                    v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
                } else if (v >= 0xDC00 && v < 0xE000) {
                    return fail("lone surrogate in \\u escape");
                }
                utf8(v, out);
            } else {
                return fail("bad escape in a string");
            }
        }
    }
    bool number(JsonValue* v) {
        size_t start = at;
        auto digits = [&] {
            size_t n = 0;
            while (peek() >= '0' && peek() <= '9') step(), n++;
            return n;
        };
        if (peek() == '-') step();
        // A leading zero stands alone: in 01 the number ends after the 0, and the 1 is then
        // refused by whatever reads on.
        if (peek() == '0') step();
        else if (!digits()) return fail("bad number");
        if (peek() == '.') {
            step();
            if (!digits()) return fail("bad number");
        }
        if (peek() == 'e' || peek() == 'E') {
            step();
            if (peek() == '+' || peek() == '-') step();
            if (!digits()) return fail("bad number");
        }
        v->kind = JsonValue::NUMBER;
        v->text = s.substr(start, at - start);
        v->number = strtod(v->text.c_str(), nullptr);
        return true;
    }
    bool value(JsonValue* v) {
        space();
        v->line = line;
        v->column = column;
        int c = peek();
        if (c < 0) return fail("unexpected end of the document");
        if (c == '{' || c == '[') {
            // Nested containers recurse and use up stack, so the depth is limited: 200 levels pass
            // and the 201st fails.
            if (++depth > 200) return fail("nested too deeply");
            bool ok = c == '{' ? object(v) : array(v);
            depth--;
            return ok;
        }
        if (c == '"') {
            v->kind = JsonValue::STRING;
            return string(&v->text);
        }
        if (c == 't' || c == 'f') {
            v->kind = JsonValue::BOOL;
            v->boolean = c == 't';
            return literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') return literal("null");
        if (c == '-' || (c >= '0' && c <= '9')) return number(v);
        return fail(std::string("unexpected '") + (char)c + "'");
    }
    bool array(JsonValue* v) {
        v->kind = JsonValue::ARRAY;
        step();
        space();
        if (peek() == ']') return step(), true;
        // After a comma the loop demands another value, so a trailing comma fails in value, which
        // finds ']' where a value should start.
        for (;;) {
            v->items.emplace_back();
            // The pointer into items stays valid during the call: the nested value fills its own
            // vectors, and this one grows again after it has returned.
            if (!value(&v->items.back())) return false;
            space();
            if (peek() == ',') {
                step();
                continue;
            }
            if (peek() == ']') return step(), true;
            return fail("expected ',' or ']'");
        }
    }
    bool object(JsonValue* v) {
        v->kind = JsonValue::OBJECT;
        step();
        space();
        if (peek() == '}') return step(), true;
        for (;;) {
            space();
            if (peek() != '"') return fail("expected a key in quotes");
            int kl = line, kc = column;
            std::string key;
            if (!string(&key)) return false;
            for (const auto& m : v->members)
                if (m.first == key) {
                    // Moves back to the key's start so that the message points there and not past
                    // its closing quote.
                    line = kl, column = kc;
                    return fail("duplicate key \"" + key + "\"");
                }
            space();
            if (peek() != ':') return fail("expected ':'");
            step();
            v->members.emplace_back(key, JsonValue());
            if (!value(&v->members.back().second)) return false;
            space();
            if (peek() == ',') {
                step();
                continue;
            }
            if (peek() == '}') return step(), true;
            return fail("expected ',' or '}'");
        }
    }
};

}  // namespace

bool jsonParse(const std::string& text, JsonValue* out, std::string* error) {
    *out = JsonValue();
    Reader r{text, 0, 1, 1, error, 0};
    if (!r.value(out)) return false;
    r.space();
    if (r.at != text.size()) return r.fail("text after the document");
    return true;
}

// For anything the parser made that is not an object, members is empty and the result is null. The
// pointer leads into object and lasts as long as object is unchanged.
const JsonValue* jsonMember(const JsonValue& object, const std::string& key) {
    for (const auto& m : object.members)
        if (m.first == key) return &m.second;
    return nullptr;
}

const char* jsonKindName(JsonValue::Kind k) {
    // In the order of JsonValue::Kind, which indexes it; a new kind needs its name at the same
    // place.
    static const char* const names[] = {"null", "true or false", "number", "string", "array",
                                        "object"};
    return names[k];
}
