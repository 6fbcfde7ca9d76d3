// Damaged plug-ins in the host tool: a copy of a plug-in with one byte
// of its embedded operator flipped, cut short inside a segment, or crashing
// while it is read. Each is one line and exit code 1 from list, info and
// render, and list still shows the healthy plug-ins beside it.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/test_fxhost_util.h"

namespace {

const char kDamaged[] = "flyonfx";
const char* const kHealthy[] = {"crosszoomfx", "puzzlefx"};  // sorted around the damaged one

uint32_t le32(const std::string& b, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= b.size()) memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t le16(const std::string& b, size_t at) {
    uint16_t v = 0;
    if (at + 2 <= b.size()) memcpy(&v, b.data() + at, 2);
    return v;
}

// Where the parts of the plug-in's file are.
struct Layout {
    size_t image = 0;  // file offset of the embedded operator image
    uint32_t text = 0, data = 0, textRel = 0, dataRel = 0, symbols = 0;
    std::vector<std::pair<uint32_t, uint32_t>> segments;  // file offset, file size
};

Layout layoutOf(const std::string& f) {
    Layout l;
    uint32_t shoff = le32(f, 32), shstr = le16(f, 50), shent = le16(f, 46), shnum = le16(f, 48);
    uint32_t names = le32(f, shoff + shstr * shent + 16);
    for (uint32_t k = 0; k < shnum; ++k) {
        size_t sh = shoff + k * shent;
        if (f.compare(names + le32(f, sh), 10, std::string(".fxobject\0", 10)) == 0)
            l.image = le32(f, sh + 16);
    }
    l.text = le32(f, l.image + 4);
    l.data = le32(f, l.image + 8);
    l.symbols = le32(f, l.image + 16);
    l.textRel = le32(f, l.image + 24);
    l.dataRel = le32(f, l.image + 28);
    uint32_t phoff = le32(f, 28), phent = le16(f, 42), phnum = le16(f, 44);
    for (uint32_t k = 0; k < phnum; ++k) {
        size_t ph = phoff + k * phent;
        if (le32(f, ph) == 1 && le32(f, ph + 16) > 0)
            l.segments.push_back({le32(f, ph + 4), le32(f, ph + 16)});
    }
    return l;
}

// File offset and size of the section with this name, or {0, 0}.
std::pair<uint32_t, uint32_t> sectionOf(const std::string& f, const std::string& name) {
    uint32_t shoff = le32(f, 32), shstr = le16(f, 50), shent = le16(f, 46), shnum = le16(f, 48);
    uint32_t names = le32(f, shoff + shstr * shent + 16);
    for (uint32_t k = 0; k < shnum; ++k) {
        size_t sh = shoff + k * shent;
        if (f.compare(names + le32(f, sh), name.size() + 1, std::string(name.c_str(), name.size() + 1)) == 0)
            return {le32(f, sh + 16), le32(f, sh + 20)};
    }
    return {0, 0};
}

std::vector<std::string> linesWith(const std::string& text, const std::string& word) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (word.empty() || line.find(word) != std::string::npos) out.push_back(line);
    return out;
}

// A plug-in shown by list as loaded: a line starting with its name, and
// no line about it that reports a failure.
bool listedHealthy(const std::string& out, const std::string& name) {
    bool shown = false;
    for (const std::string& line : linesWith(out, name)) {
        if (line.find("damaged") != std::string::npos || line.find("cannot") != std::string::npos)
            return false;
        shown = shown || line.compare(0, name.size() + 1, name + " ") == 0;
    }
    return shown;
}

struct Damage {
    std::string what;
    std::string file;       // the damaged copy's bytes
    std::string expected;   // in the one line
    bool renderToo;         // render loads in-process: not for the crashing fixture
};

class DamagedPlugins : public ::testing::Test {
protected:
    std::string pristine;
    Layout layout;
    void SetUp() override {
        pristine = readBytes(std::string(FX_PLUGIN_DIR) + "/" + kDamaged + ".so");
        ASSERT_FALSE(pristine.empty());
        layout = layoutOf(pristine);
        ASSERT_NE(layout.image, 0u) << "no embedded operator section";
        ASSERT_GT(layout.text, 0u);
        ASSERT_GT(layout.data, 0u);
        ASSERT_GT(layout.textRel, 0u);
        ASSERT_GT(layout.symbols, 0u);
        ASSERT_GE(layout.segments.size(), 2u);
    }
    // A folder with the host libraries, the healthy plug-ins and the damaged one.
    std::string folderWith(const std::string& damaged) {
        std::string dir = scratchDir();
        for (const char* lib : {"libhostfield.so", "libhostimage.so"})
            writeBytes(dir + "/" + lib, readBytes(std::string(FX_PLUGIN_DIR) + "/" + lib));
        for (const char* name : kHealthy)
            writeBytes(dir + "/" + name + ".so",
                       readBytes(std::string(FX_PLUGIN_DIR) + "/" + name + ".so"));
        writeBytes(dir + "/" + kDamaged + ".so", damaged);
        return dir;
    }
    std::string flipped(size_t at, uint8_t mask) const {
        std::string f = pristine;
        f[at] = (char)(f[at] ^ mask);
        return f;
    }
};

TEST_F(DamagedPlugins, EachIsOneLineAndTheOthersAreStillListed) {
    const size_t img = layout.image, text = img + 32, data = text + layout.text;
    const size_t textRel = data + layout.data, symbols = textRel + layout.textRel + layout.dataRel;
    const size_t strings = symbols + layout.symbols;
    const char* integrity = "damaged plug-in (the embedded operator failed its integrity check";
    std::vector<Damage> rows = {
        {"a bit in the operator's text", flipped(text + layout.text / 2, 0x01), integrity, true},
        {"the operator's first byte of code", flipped(text, 0xFF), integrity, true},
        {"a byte in the operator's data", flipped(data + layout.data / 2, 0x10), integrity, true},
        {"a relocation's address", flipped(textRel + 8 * (layout.textRel / 16), 0x80), integrity,
         true},
        {"a relocation's kind", flipped(textRel + 8 * (layout.textRel / 16) + 7, 0x08), integrity,
         true},
        {"a symbol's type", flipped(symbols + 12 * (layout.symbols / 24) + 4, 0x01), integrity,
         true},
        {"a symbol's name", flipped(strings + 5, 0x20), integrity, true},
        {"the image's magic", flipped(img, 0x01), integrity, true},
        {"the ELF header only", pristine.substr(0, 40), "damaged plug-in (truncated", true},
        {"inside the program headers", pristine.substr(0, le32(pristine, 28) + 40),
         "damaged plug-in (truncated", true},
        {"crashing while read", readBytes(CRASH_PLUGIN),
         "damaged plug-in (crashed while loading: SIGSEGV)", false},
    };
    // Outside the embedded operator: the shell's own code and tables, the
    // notes and the seal itself are covered by the whole file's seal.
    const char* sealed = "damaged plug-in (the file failed its integrity check";
    struct Part {
        const char* section;
        size_t into;
        const char* expected;
    } parts[] = {
        {".text", 0, sealed},          {".text", 200, sealed},
        {".dynamic", 8, sealed},       {".dynsym", 20, sealed},
        {".rel.dyn", 4, sealed},       {".note.fxplugin.manifest", 24, sealed},
        {".note.fxplugin.manifest", 13, sealed},
        {".note.fxplugin.seal", 12, "damaged plug-in (its seal is missing or damaged"},
        {".note.fxplugin.seal", 30, "damaged plug-in ("},
    };
    for (const Part& p : parts) {
        std::pair<uint32_t, uint32_t> sec = sectionOf(pristine, p.section);
        ASSERT_GT(sec.second, p.into) << p.section;
        rows.push_back({std::string("a byte of ") + p.section + " at " + std::to_string(p.into),
                        flipped(sec.first + p.into, 0x04), p.expected, true});
    }
    for (size_t k = 0; k < layout.segments.size(); ++k) {
        const auto& s = layout.segments[k];
        rows.push_back({"cut inside loadable segment " + std::to_string(k),
                        pristine.substr(0, s.first + s.second / 2), "damaged plug-in (truncated",
                        true});
    }
    for (const Damage& d : rows) {
        SCOPED_TRACE(d.what);
        ASSERT_FALSE(d.file.empty());
        std::string dir = folderWith(d.file);

        RunResult list = runTool({"list", "--plugins", dir});
        EXPECT_EQ(list.status, 1);
        std::vector<std::string> bad = linesWith(list.out + list.err, kDamaged);
        ASSERT_EQ(bad.size(), 1u) << list.out << list.err;
        EXPECT_NE(bad[0].find(d.expected), std::string::npos) << bad[0];
        for (const char* name : kHealthy)
            EXPECT_TRUE(listedHealthy(list.out, name)) << name << " is not listed:\n" << list.out;

        RunResult info = runTool({"info", "--plugins", dir, kDamaged});
        EXPECT_EQ(info.status, 1);
        EXPECT_EQ(linesWith(info.out + info.err, "").size(), 1u) << info.out << info.err;
        EXPECT_NE(info.err.find(d.expected), std::string::npos) << info.err;

        if (!d.renderToo) continue;
        RunResult render = runTool({"render", "--plugins", dir, kDamaged, "--frames", "2", "-o",
                                    dir + "/out.y4m"});
        EXPECT_EQ(render.status, 1);
        EXPECT_EQ(linesWith(render.out + render.err, "").size(), 1u) << render.out << render.err;
        EXPECT_NE(render.err.find(d.expected), std::string::npos) << render.err;
        EXPECT_EQ(listDir(dir).size(), 5u) << "a render of a damaged plug-in left a file";
    }
}

// What the system's loader says reaches the terminal as one printable
// line, even about a file whose name holds control characters.
TEST_F(DamagedPlugins, LoaderMessagesAreOnePrintableLine) {
    std::string dir = folderWith(pristine);
    writeBytes(dir + "/evil\x1b[2J\x07\nfx.so", "not a plug-in at all, \x1b[31m red");
    RunResult list = runTool({"list", "--plugins", dir});
    EXPECT_EQ(list.status, 1);
    std::vector<std::string> bad = linesWith(list.out + list.err, "evil");
    ASSERT_EQ(bad.size(), 1u) << list.out << list.err;
    EXPECT_NE(bad[0].find("evil\\x1B[2J\\x07\\x0Afx.so"), std::string::npos) << bad[0];
    for (char c : list.out + list.err)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << (int)(unsigned char)c;
}

// The undamaged copy in the same folder works, so the rows above fail for
// their damage and not for the folder.
TEST_F(DamagedPlugins, AnIntactCopyLoadsAndRenders) {
    std::string dir = folderWith(pristine);
    RunResult list = runTool({"list", "--plugins", dir});
    EXPECT_EQ(list.status, 0) << list.out << list.err;
    EXPECT_TRUE(listedHealthy(list.out, kDamaged)) << list.out;
    RunResult render = runTool({"render", "--plugins", dir, kDamaged, "--frames", "2", "-o",
                                dir + "/out.y4m"});
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_TRUE(fileExists(dir + "/out.y4m"));
}

}  // namespace
