// Names as users type them (host/kit/names.h).
#include "host/kit/names.h"

#include <dirent.h>

#include <algorithm>

#include "catalog/catalog.h"

namespace {

// Changes ASCII letters only, whatever the locale; the bytes of UTF-8 letters beyond ASCII pass
// unchanged.
std::string lower(const std::string& s) {
    std::string o = s;
    for (char& c : o)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return o;
}

// Edits between a and b: insertions, deletions, changes and swaps of two
// neighbours (optimal string alignment).
size_t editDistance(const std::string& a, const std::string& b) {
    const size_t n = a.size(), m = b.size();
    // d[i][j] is the cost of turning the first i characters of a into the first j of b; against an
    // empty string that is i deletions or j insertions.
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; i++) d[i][0] = i;
    for (size_t j = 0; j <= m; j++) d[0][j] = j;
    for (size_t i = 1; i <= n; i++)
        for (size_t j = 1; j <= m; j++) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two crossed neighbours cost one edit on top of what precedes both: "wvaes" is 1 from
            // "waves", where two changes would make it 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

}  // namespace

std::string pluginCanonicalName(const std::string& typed) {
    std::string name = lower(typed);
    // Lowered already, so ".SO" goes too; a bare ".so" is kept.
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
        name.resize(name.size() - 3);
    const FxCatalogEntry* e = fxCatalogFind(name.c_str());
    return e ? e->name : "";
}

std::vector<std::string> pluginNamesIn(const std::vector<std::string>& dirs) {
    std::vector<std::string> names;
    for (const std::string& dir : dirs) {
        DIR* d = opendir(dir.c_str());
        // A folder that cannot be opened adds no names and is no error.
        if (!d) continue;
        while (struct dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 3 && n.compare(n.size() - 3, 3, ".so") == 0 &&
                n.compare(0, 7, "libhost") != 0)
                names.push_back(n.substr(0, n.size() - 3));
        }
        closedir(d);
    }
    // readdir gives no fixed order. A name found in two folders stays twice.
    std::sort(names.begin(), names.end());
    return names;
}

std::string closestName(const std::string& word, const std::vector<std::string>& candidates) {
    const std::string w = lower(word);
    if (w.empty()) return "";
    const size_t allowed = w.size() <= 4 ? 1 : w.size() <= 8 ? 2 : 3;
    std::string best;
    // One past the limit, so only a distance within it can win; of equal distances the first
    // candidate stays.
    size_t bestDistance = allowed + 1;
    for (const std::string& c : candidates) {
        const size_t d = editDistance(w, lower(c));
        // An exact match ends the search, even when a near one was found before.
        if (d == 0) return "";
        if (d < bestDistance) best = c, bestDistance = d;
    }
    return best;
}

std::string didYouMean(const std::string& word, const std::vector<std::string>& candidates) {
    std::string c = closestName(word, candidates);
    return c.empty() ? "" : " (did you mean '" + c + "'?)";
}

std::string pluginSuggestion(const std::string& typed, const std::vector<std::string>& extra) {
    // The extra names come first and so win ties against the catalogue's.
    std::vector<std::string> names = extra;
    for (const FxCatalogEntry& e : fxCatalog) {
        names.push_back(e.name);
        names.push_back(e.shortName);
        names.push_back(e.mltId);
    }
    // Without its suffix, the word's length alone sets how many edits are allowed.
    std::string name = typed;
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
        name.resize(name.size() - 3);
    std::string c = closestName(name, names);
    // The closest may be a short name or an MLT id: "fx.croszoom" finds "fx.crosszoom", which
    // becomes "crosszoomfx". A name the catalogue lacks is returned as found.
    std::string canonical = pluginCanonicalName(c);
    return canonical.empty() ? c : canonical;
}
