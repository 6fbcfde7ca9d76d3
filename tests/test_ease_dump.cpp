// Every position of every named curve (and a few parameterised forms) for
// transitions of 1 to 600 pictures, as checksum lines: one line per curve
// and length with a hash of the positions and a hash of the values' bits.
// The tests compute it in the 32-bit build and compare it with the same
// file compiled natively (x86-64), which prints it (FX_EASE_DUMP_MAIN).
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "ease/ease.h"

std::vector<std::string> easeDumpCurves() {
    std::vector<std::string> curves;
    for (int k = 0; k < easeCount(); k++) {
        const std::string s = easeSyntax(k);
        if (s.find('(') == std::string::npos)
            curves.push_back(s);
    }
    for (const char* s : {"cubic-bezier(0.68,-0.55,0.265,1.55)", "cubic-bezier(1,0,0,1)",
                          "cubic-bezier(0.1,0.7,1,0.1)", "steps(4)", "steps(3,start)", "steps(7)"})
        curves.push_back(s);
    return curves;
}

std::string easeDumpAll() {
    std::string out;
    uint64_t all = 1469598103934665603ull;
    auto mix = [](uint64_t h, uint64_t v) {
        for (int b = 0; b < 8; b++)
            h = (h ^ ((v >> (8 * b)) & 0xff)) * 1099511628211ull;
        return h;
    };
    for (const std::string& s : easeDumpCurves()) {
        EaseCurve c;
        if (!easeParse(s.c_str(), &c, nullptr))
            return "cannot parse " + s + "\n";
        for (int n = 1; n <= 600; n++) {
            uint64_t pos = 1469598103934665603ull, bits = pos;
            for (int i = 0; i < n; i++) {
                EasePosition p;
                easePicture(c, n, i, &p);
                pos = mix(pos, (uint64_t)(uint32_t)p.position << 32 | (uint32_t)p.length);
                const double v = easeValue(c, n == 1 ? 0.0 : (double)i / (double)(n - 1));
                uint64_t b;
                memcpy(&b, &v, 8);
                bits = mix(bits, b);
            }
            all = mix(mix(all, pos), bits);
            char line[160];
            snprintf(line, sizeof line, "%s %d %016llx %016llx\n", s.c_str(), n,
                     (unsigned long long)pos, (unsigned long long)bits);
            out += line;
        }
    }
    char line[64];
    snprintf(line, sizeof line, "all %016llx\n", (unsigned long long)all);
    return out + line;
}

#ifdef FX_EASE_DUMP_MAIN
int main() {
    const std::string s = easeDumpAll();
    fwrite(s.data(), 1, s.size(), stdout);
    return 0;
}
#endif
