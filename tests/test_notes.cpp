// The notes each plug-in carries, read from the file as a host would,
// and the reader's behaviour on damaged files.
#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/kit/elfnotes.h"
#include "tests/support/plugins.h"

namespace {

// Checks the notes of built plug-ins against readelf's view of the same files, then feeds altered
// images to the in-memory parser. Each name from FX_PLUGIN_LIST gives a path, which is read once
// for its notes and once for its linked libraries, and the two library lists are compared. The
// damage test loads only the first plug-in and alters a fresh copy of its bytes for each case. The
// tests share no state, but two of them need a non-empty list and built files in FX_PLUGIN_DIR.
std::vector<std::string> goldenPlugins() { return pluginList(FX_PLUGIN_LIST); }

std::string pluginPath(const std::string& name) {
    return std::string(FX_PLUGIN_DIR) + "/" + name + ".so";
}

// The libraries the dynamic linker will load for the file, in order.
std::vector<std::string> neededLibraries(const std::string& path) {
    std::vector<std::string> out;
    std::string cmd = "readelf -d '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char line[512];
    while (fgets(line, sizeof line, p)) {
        std::string l = line;
        size_t a = l.find("(NEEDED)");
        size_t b = l.find('[');
        size_t c = l.find(']');
        // Other dynamic entries, such as SONAME, also print a name in brackets, so the tag has to
        // match too. A line ending in "(NEEDED) Shared library: [libm.so.6]" yields "libm.so.6".
        if (a == std::string::npos || b == std::string::npos || c < b) continue;
        std::string lib = l.substr(b + 1, c - b - 1);
        out.push_back(lib);
    }
    pclose(p);
    return out;
}

// Values of every "key=value" entry, in order and with repeats kept. The "=" is part of the match,
// so key "Needs" does not pick up an entry "NeedsMore=x".
std::vector<std::string> entries(const std::vector<std::string>& all, const std::string& key) {
    std::vector<std::string> out;
    for (const std::string& e : all)
        if (e.compare(0, key.size() + 1, key + "=") == 0) out.push_back(e.substr(key.size() + 1));
    return out;
}

TEST(Notes, EveryPluginCarriesItsManifestAndOnlyTheZoomsAVersion) {
    const std::set<std::string> versioned = {"crosszoomfx", "megazoomfx", "flyonfx"};
    // Without this an empty list would skip the loop and the test would pass having checked
    // nothing.
    ASSERT_FALSE(goldenPlugins().empty());
    for (const std::string& name : goldenPlugins()) {
        SCOPED_TRACE(name);
        PluginNotes notes;
        std::string error;
        ASSERT_TRUE(readPluginNotes(pluginPath(name), &notes, &error)) << error;
        ASSERT_TRUE(notes.hasManifest);
        EXPECT_EQ(noteValue(notes.manifest, "Name"), name);
        EXPECT_EQ(noteValue(notes.manifest, "Architecture"), "i386");
        std::vector<std::string> needs = entries(notes.manifest, "Needs");
        std::vector<std::string> linked = neededLibraries(pluginPath(name));
        std::set<std::string> needSet(needs.begin(), needs.end());
        std::set<std::string> linkedSet(linked.begin(), linked.end());
        // A library listed twice would vanish in the set comparison below, so repeats are caught
        // here by size.
        EXPECT_EQ(needSet.size(), needs.size());
#ifdef FX_SANITIZED
        // A sanitized build adds its run-time libraries and what they need.
        for (const std::string& lib : needSet) EXPECT_TRUE(linkedSet.count(lib)) << lib;
#else
        // Equality works both ways: a library linked but not noted fails, as does one noted but
        // not linked. Order is not compared.
        EXPECT_EQ(needSet, linkedSet);
#endif
        if (versioned.count(name)) {
            ASSERT_TRUE(notes.hasVersion);
            EXPECT_EQ(notes.version, (std::vector<std::string>{
                                         "FileDescription=Operator/FX module",
                                         "FileVersion=0.2.0.0"}));
        } else {
            EXPECT_FALSE(notes.hasVersion);
        }
    }
}

std::vector<unsigned char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
}

// Damaged files give an error or no notes; they never read outside the image.
TEST(Notes, DamagedFilesAreRefusedOrYieldNothing) {
    ASSERT_FALSE(goldenPlugins().empty());
    const std::vector<unsigned char> good = fileBytes(pluginPath(goldenPlugins()[0]));
    // 52 bytes is the size of a 32-bit ELF header, so the fixed offsets used below exist and the
    // "header only" case really shortens the file.
    ASSERT_GT(good.size(), 52u);
    struct Case {
        const char* name;
        size_t keep;                 // bytes kept from the start (0 = all)
        size_t at;                   // byte to overwrite (0 = none)
        std::vector<unsigned char> with;
        bool parses;
    };
    // Section table offset from the ELF header, little-endian: bytes 34 12 00 00 give 0x1234. The
    // top byte is widened to unsigned first, so that the shift by 24 cannot overflow an int.
    const uint32_t shoff = good[32] | good[33] << 8 | good[34] << 16 | (uint32_t)good[35] << 24;
    const Case cases[] = {
        {"empty", 1, 0, {}, false},
        {"header only", 52, 0, {}, false},
        {"not ELF", 0, 1, {'X'}, false},
        {"64-bit class", 0, 4, {2}, false},
        {"section table past the end", 0, 32, {0xff, 0xff, 0xff, 0x7f}, false},
        {"truncated before the sections", shoff, 0, {}, false},
        {"no sections", 0, 48, {0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> img = good;
        // A keep of 0 already means the whole file, so 1 stands for an empty image.
        if (c.keep) img.resize(c.keep == 1 ? 0 : c.keep);
        // An empty replacement list leaves the image alone, whatever the offset says.
        for (size_t k = 0; k < c.with.size(); k++) img[c.at + k] = c.with[k];
        PluginNotes notes;
        std::string error;
        bool ok = parsePluginNotes(img.data(), img.size(), &notes, &error);
        EXPECT_EQ(ok, c.parses) << error;
        if (!ok) {
            EXPECT_FALSE(error.empty());
        }
        if (!ok || c.keep) {
            EXPECT_FALSE(notes.hasManifest);
        }
    }
}

TEST(Notes, MissingFileIsAnError) {
    PluginNotes notes;
    std::string error;
    EXPECT_FALSE(readPluginNotes("/nonexistent/plugin.so", &notes, &error));
    EXPECT_NE(error.find("/nonexistent/plugin.so"), std::string::npos);
}

}  // namespace
