// Text inside XML and HTML (catalog/markup.h).
#include "catalog/markup.h"

// Escapes in one pass over the input, so the ampersand of a reference just written is not escaped
// again; other bytes pass unchanged.
std::string markupEscape(const std::string& s) {
    std::string o;
    o.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': o += "&amp;"; break;
        case '<': o += "&lt;"; break;
        case '>': o += "&gt;"; break;
        case '"': o += "&quot;"; break;
        case '\'': o += "&#39;"; break;
        default: o += c;
        }
    }
    return o;
}
