// fxpack on small objects: what it refuses, with which message, and that
// what it accepts maps and runs.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace {

// Runs the fxpack program as a child process on small prepared objects and judges it by exit
// status, printed text and the files it leaves. For accepted objects the tests read the raw image
// back, map it with mapObjectImage, call the entry it returns and follow the descriptor's pointers
// into the mapped blocks. Those pointers hold only until releaseObject, so the checks on them come
// before it.
struct PackResult {
    int status;
    std::string message;
};

// Sends stderr into the same pipe as stdout, so message holds both. The status is -1 when the
// shell cannot be started or does not exit normally, so such a run matches neither an expected 0
// nor an expected 1.
PackResult pack(const std::string& object, const std::string& out, const std::string& bin = "") {
    std::string cmd = std::string(FXPACK_PATH) + " " + PACKFIX_TABLE + " " + object + " " + out;
    if (!bin.empty()) cmd += " --bin " + bin;
    cmd += " 2>&1";
    PackResult r{-1, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) r.message += buf;
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string fixture(const char* name) { return std::string(PACKFIX_DIR) + "/" + name + ".o"; }
std::string scratch(const char* name) { return std::string(PACKFIX_DIR) + "/" + name; }

// A file that cannot be opened gives an empty vector, the same as an empty file; the refusal test
// counts on this to see that no output exists.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

TEST(Packer, RefusesWhatTheImageCannotCarry) {
    struct Case {
        const char* fixture;
        const char* message;
    } cases[] = {
        {"undefined", "undefined symbol mysteryFunction is not in the binding table"},
        {"ctor", "static constructors"},
        {"tls", "thread-local storage"},
        {"gotreloc", "unknown relocation type 43"},
        {"common", "common symbol sharedCounter cannot be placed"},
    };
    for (const Case& c : cases) {
        std::string out = scratch("refused.cpp");
        // An output left by an earlier case or run would look like output of this one.
        remove(out.c_str());
        PackResult r = pack(fixture(c.fixture), out);
        EXPECT_EQ(r.status, 1) << c.fixture << ": " << r.message;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << c.fixture << ": " << r.message;
        EXPECT_TRUE(readAll(out).empty()) << c.fixture << ": no output is written";
    }
}

TEST(Packer, RefusesDamagedInput) {
    std::vector<uint8_t> good = readAll(fixture("good"));
    // Stops here if the fixture was not read, since good.size() - 40 below would wrap around on a
    // very short file.
    ASSERT_GT(good.size(), 200u);
    struct Case {
        const char* what;
        size_t keep;   // bytes of the good object kept
        size_t flip;   // a byte changed, or 0
    } cases[] = {
        {"empty", 0, 0},
        {"ELF header cut", 30, 0},
        {"section headers cut off", good.size() - 40, 0},
        {"not ELF", good.size(), 1},
        {"64-bit class", good.size(), 4},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + c.keep);
        // Byte 1 is the E of the ELF magic, 0x45, and becomes 0x46. Byte 4 is the class, where 1
        // for 32-bit becomes 2 for 64-bit. Index 0 means no change, so the first byte cannot be
        // chosen.
        if (c.flip) bytes[c.flip] ^= 0x03;
        std::string path = scratch("damaged.o");
        std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), bytes.size());
        PackResult r = pack(path, scratch("damaged.cpp"));
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.message;
        EXPECT_NE(r.message.find("fxpack: "), std::string::npos) << c.what << ": " << r.message;
    }
}

// The accepted fixture: symbols follow the table, and the image maps with
// malloc and free bound and returns its descriptor with relocated pointers.
TEST(Packer, AcceptedObjectMapsAndRuns) {
    std::string bin = scratch("good.img");
    PackResult r = pack(fixture("good"), scratch("good.cpp"), bin);
    ASSERT_EQ(r.status, 0) << r.message;
    std::vector<uint8_t> image = readAll(bin);
    ASSERT_GE(image.size(), 32u);
    uint32_t h[8];
    memcpy(h, image.data(), sizeof h);
    EXPECT_EQ(h[0], OBJECT_MAGIC);
    EXPECT_EQ(h[5], 0u);
    // The image is a header of eight words, two blocks of h[1] and h[2] bytes, two relocation
    // lists of h[6] and h[7] bytes, h[4] bytes of 12-byte symbol records and then the strings.
    size_t symAt = 32 + (size_t)h[1] + h[2] + h[6] + h[7];
    const uint8_t* strings = image.data() + symAt + h[4];
    struct Expect {
        uint32_t index;
        const char* name;
        uint8_t type;
    } expect[] = {{0, "_GetOperatorInfo", SYMBOL_EXTERN_TEXT},
                  {1, "_malloc", SYMBOL_UNDEFINED},
                  {3, "_free", SYMBOL_UNDEFINED}};
    ASSERT_GE(h[4] / 12, 4u);
    for (const Expect& e : expect) {
        const uint8_t* rec = image.data() + symAt + 12 * e.index;
        uint32_t name;
        memcpy(&name, rec, 4);
        EXPECT_STREQ((const char*)strings + name, e.name) << e.index;
        EXPECT_EQ(rec[4], e.type) << e.index;
    }
    // Every relocation record has length code 2; external ones are calls.
    for (uint32_t i = 0; i < (h[6] + h[7]) / 8; ++i) {
        uint32_t info;
        memcpy(&info, image.data() + 32 + h[1] + h[2] + 8 * i + 4, 4);
        // Bits 25 and 26 hold the length code, bit 27 marks an external record and bit 24 a
        // pc-relative one: 0x0D in the top byte is external, length 2 and pc-relative.
        EXPECT_EQ((info >> 25) & 3, 2u);
        if (info >> 27 & 1) {
            EXPECT_TRUE(info >> 24 & 1);
        }
    }

    int calls = 0;
    // A member function of a local class cannot use the automatic variable calls, and the image
    // calls through a plain function pointer, so the count is reached through a static pointer.
    static int* counter;
    counter = &calls;
    struct Fn {
        static void* countingMalloc(size_t n) {
            ++*counter;
            return malloc(n);
        }
    };
    // The indexes are those of the symbol table checked above, 1 for _malloc and 3 for _free.
    const BindingEntry entries[] = {{1, (void*)&Fn::countingMalloc}, {3, (void*)&free}};
    const BindingTable bindings = {entries, 2};
    ObjectMapping m;
    memset(&m, 0, sizeof m);
    OperatorInfoFn entry = mapObjectImage(image.data(), image.size(), 0, &bindings, 0, &m);
    ASSERT_TRUE(entry);
    const DescriptorEntry* d = entry();
    EXPECT_EQ(calls, 1);
    entry();
    EXPECT_EQ(calls, 2) << "the counter in bss persists";
    ASSERT_TRUE(d);
    EXPECT_GE((const uint8_t*)d, m.dataBlock);
    EXPECT_LT((const uint8_t*)d, m.dataBlock + m.dataSize);
    EXPECT_EQ(d[0].tag, (uint32_t)OPE_INFO13);
    const int* table = (const int*)d[1].value;
    EXPECT_EQ(table[0], 1);
    EXPECT_EQ(table[3], 4);
    EXPECT_EQ(d[2].tag, 0u);
    releaseObject(&m);
}

// GOT-relative code: GOTPC and GOTOFF to text become constants, GOTOFF to
// data and bss pc-relative segment records; the code then finds its data.
TEST(Packer, PositionIndependentCodeFindsItsDataAndBss) {
    std::string bin = scratch("pic.img");
    PackResult r = pack(fixture("pic"), scratch("pic.cpp"), bin);
    ASSERT_EQ(r.status, 0) << r.message;
    std::vector<uint8_t> image = readAll(bin);
    ASSERT_GE(image.size(), 32u);
    ObjectMapping m;
    memset(&m, 0, sizeof m);
    const BindingTable none = {0, 0};
    OperatorInfoFn entry = mapObjectImage(image.data(), image.size(), 0, &none, 0, &m);
    ASSERT_TRUE(entry);
    const DescriptorEntry* d = entry();
    // The values checked below are those after the second call.
    d = entry();
    ASSERT_TRUE(d);
    const uint8_t* data = m.dataBlock;
    EXPECT_GE((const uint8_t*)d, data);
    EXPECT_LT((const uint8_t*)d, data + m.dataSize);
    const int* counter = (const int*)d[0].value;
    const int* zeroed = (const int*)d[1].value;
    EXPECT_GE((const uint8_t*)counter, data);
    EXPECT_LT((const uint8_t*)counter, data + m.dataSize);
    EXPECT_GE((const uint8_t*)zeroed, m.bssStart);
    EXPECT_LT((const uint8_t*)zeroed, m.bssStart + m.bssSize);
    EXPECT_EQ(*counter, 7);
    EXPECT_EQ(*zeroed, 4);
    releaseObject(&m);
}
