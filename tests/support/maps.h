// The process's memory map as /proc/self/maps lists it, for the tests that
// check what a plug-in mapped, protected and gave back.
#ifndef FX_TESTS_SUPPORT_MAPS_H
#define FX_TESTS_SUPPORT_MAPS_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

inline std::vector<std::string> mapsLines() {
    std::vector<std::string> lines;
    FILE* f = fopen("/proc/self/maps", "r");
    char line[512];
    while (f && fgets(line, sizeof line, f)) lines.push_back(line);
    if (f) fclose(f);
    return lines;
}

// The permissions ("r-xp", ...) of the mapping that holds p; empty when
// none does.
inline std::string permsOf(const void* p) {
    for (const std::string& l : mapsLines()) {
        unsigned long lo, hi;
        char perms[8] = "";
        if (sscanf(l.c_str(), "%lx-%lx %7s", &lo, &hi, perms) == 3 && (uintptr_t)p >= lo &&
            (uintptr_t)p < hi)
            return perms;
    }
    return "";
}

inline bool mapped(const void* p) { return !permsOf(p).empty(); }

#endif
