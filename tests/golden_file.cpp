/*
 * Joins the header and one line per picture into the full text of a checksum file, then either
 * replaces the stored file with it or compares the two byte for byte. When they differ, a second
 * comparison by line serves the messages; the exit code is settled already.
 */
#include "tests/golden_file.h"

#include <stdio.h>

#include <fstream>
#include <sstream>

int goldenFinish(const char* tool, const std::string& mode, const std::string& path,
                 const std::string& header, const std::vector<std::string>& lines, bool ok) {
    std::string text = header;
    for (const std::string& l : lines) text += l + "\n";
    if (mode == "--write") {
        if (!ok) {
            fprintf(stderr, "%s: not all plug-ins rendered; not writing\n", tool);
            return 1;
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        return out ? 0 : 1;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream stored;
    stored << in.rdbuf();
    if (stored.str() == text && ok) {
        printf("%s: %zu pictures match\n", tool, lines.size());
        return 0;
    }
    // Show the lines that differ, both ways.
    std::vector<std::string> old;
    std::string l;
    while (std::getline(stored, l))
        if (!l.empty() && l[0] != '#') old.push_back(l);
    size_t shown = 0;
    // Runs to the end of the longer list and pairs lines by position, so a line with no partner is
    // shown against "(none)".
    for (size_t k = 0; k < lines.size() || k < old.size(); k++) {
        std::string a = k < old.size() ? old[k] : "(none)";
        std::string b = k < lines.size() ? lines[k] : "(none)";
        if (a == b) continue;
        if (shown++ < 20) fprintf(stderr, "expected: %s\n     got: %s\n", a.c_str(), b.c_str());
    }
    fprintf(stderr, "%s: %zu of %zu pictures differ\n", tool, shown, lines.size());
    return 1;
}
