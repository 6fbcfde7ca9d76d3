// The loader on object images built here byte by byte: relocation rules,
// binding, entry lookup, patches, and a table of malformed images.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "shell/platform.h"
#include "shell/shell.h"
#include "tests/support/maps.h"

namespace {

// A symbol as a test writes it; build() moves the name to the string table and stores its offset
// in the record instead.
struct Sym {
    std::string name;
    uint8_t type;
    uint32_t value;
};

// An image in the stored format; sizes in the header follow the parts
// unless a test overrides them afterwards.
struct Image {
    // Stored addresses run on from 0: text first, data at text.size(), bss at text.size() +
    // data.size(). The values tests put into relocated fields are written against these addresses.
    std::vector<uint8_t> text, data;
    uint32_t bss = 0;
    std::vector<uint32_t> textRel, dataRel;  // address, info pairs
    std::vector<Sym> syms;

    // Serialises the parts in the order the header's sizes imply: eight header words, text, data,
    // text relocations, data relocations, symbols, strings. stringsAt() repeats this arithmetic,
    // so the two must change together.
    std::vector<uint8_t> build() const {
        std::vector<uint8_t> out;
        auto word = [&](uint32_t v) {
            uint8_t b[4];
            memcpy(b, &v, 4);
            out.insert(out.end(), b, b + 4);
        };
        // The table starts with its own size word and name offsets count from that word, so the
        // first name is at offset 4. After "_malloc" and its null the next one is at 12.
        std::vector<uint8_t> strings(4, 0);
        std::vector<uint32_t> nameAt;
        for (const Sym& s : syms) {
            nameAt.push_back((uint32_t)strings.size());
            strings.insert(strings.end(), s.name.begin(), s.name.end());
            strings.push_back(0);
        }
        // Known only once the names are in; the size counts its own four bytes.
        uint32_t strSize = (uint32_t)strings.size();
        memcpy(strings.data(), &strSize, 4);
        word(OBJECT_MAGIC);
        word((uint32_t)text.size());
        word((uint32_t)data.size());
        word(bss);
        // Each symbol takes 12 bytes: name offset (4), type (1), three zero bytes, value (4).
        word((uint32_t)syms.size() * 12);
        word(0);
        word((uint32_t)textRel.size() * 4);
        word((uint32_t)dataRel.size() * 4);
        out.insert(out.end(), text.begin(), text.end());
        out.insert(out.end(), data.begin(), data.end());
        for (uint32_t v : textRel) word(v);
        for (uint32_t v : dataRel) word(v);
        for (size_t i = 0; i < syms.size(); ++i) {
            word(nameAt[i]);
            out.push_back(syms[i].type);
            out.push_back(0);
            out.push_back(0);
            out.push_back(0);
            word(syms[i].value);
        }
        out.insert(out.end(), strings.begin(), strings.end());
        return out;
    }
};

// Builds a relocation's info word: segment code in the low 24 bits, pc-relative flag in bit 24,
// length code in bits 25-26. Code 2 is a 4-byte field and code 1 a 2-byte one, so segRel(5) is
// 0x04000005.
uint32_t segRel(uint32_t seg, bool pcrel = false, uint32_t len = 2) {
    return seg | (pcrel ? 1u << 24 : 0) | (len << 25);
}
// With bit 27 set, the low 24 bits are a symbol index instead of a segment code: extRel(2, true)
// is 0x0D000002.
uint32_t extRel(uint32_t index, bool pcrel) {
    return index | (pcrel ? 1u << 24 : 0) | (2u << 25) | (1u << 27);
}

// memcpy, because fields may be unaligned. There is no bounds check: the segment must already hold
// at + 4 bytes.
void put(std::vector<uint8_t>& seg, size_t at, uint32_t v) { memcpy(seg.data() + at, &v, 4); }
uint32_t get(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
// Narrowed to 32 bits, the width of a relocated field, so that the two can be compared.
uint32_t addr(const void* p) { return (uint32_t)(uintptr_t)p; }

// mov eax, imm32; ret -- the entry returns its field at offset 1.
std::vector<uint8_t> returnImmediate(uint32_t imm) {
    // The two nops pad the function to 8 bytes, so text built from it ends at 8 and a second copy
    // appended to it starts at offset 8.
    std::vector<uint8_t> t = {0xB8, 0, 0, 0, 0, 0xC3, 0x90, 0x90};
    put(t, 1, imm);
    return t;
}

// 42 tells a call that reached the bound function from one that reached the stub, which gives 0.
int returns42(void) { return 42; }
// Binding goes by symbol index, not by name: whatever symbol stands at index 2 gets returns42.
// Tests that use it must keep their symbols in that order.
const BindingEntry kBindEntries[] = {{2, (void*)&returns42}};
const BindingTable kBindings = {kBindEntries, 1};

// Maps an image for the length of a scope. It keeps its own copy of the bytes because patches are
// written into them, and a test may inspect or map them again.
struct Mapped {
    std::vector<uint8_t> bytes;
    ObjectMapping m;
    OperatorInfoFn entry = 0;
    Mapped(const Image& img, uint32_t flags = 0, const PatchTable* patches = 0) {
        bytes = img.build();
        // Must be zero before the call: a refused image leaves it so, which mappingIsZero()
        // checks, and the destructor passes it to releaseObject in either case.
        memset(&m, 0, sizeof m);
        entry = mapObjectImage(bytes.data(), bytes.size(), patches, &kBindings, flags, &m);
    }
    ~Mapped() { releaseObject(&m); }
    // Runs the mapped code, so check entry for null first.
    uint32_t result() const { return addr(entry()); }
};

// The smallest image that maps: no data, no bss, no relocations, and the entry at text offset 0. A
// test that replaces syms has to list the entry again.
Image entryImage(std::vector<uint8_t> text) {
    Image img;
    img.text = text;
    img.syms = {{"_GetOperatorInfo", SYMBOL_EXTERN_TEXT, 0}};
    return img;
}

// Compares raw bytes, padding included, so it is meaningful only for a mapping that was memset
// before use.
bool mappingIsZero(const ObjectMapping& m) {
    ObjectMapping zero;
    memset(&zero, 0, sizeof zero);
    return memcmp(&m, &zero, sizeof m) == 0;
}

}  // namespace

// Text fields by record kind; the stored value is 0x100 unless noted.
TEST(LoaderRelocation, TextRules) {
    Image img = entryImage(returnImmediate(0));
    img.data = std::vector<uint8_t>(16, 0);
    img.bss = 32;
    img.text.resize(64, 0x90);
    // Stored addresses here: text 0 to 63, data 64 to 79, bss 80 to 111. A stored 68 therefore
    // means data + 4.
    uint32_t S = 64;
    put(img.text, 1, S + 4);            // data + 4: the entry returns it
    put(img.text, 16, 0x20);            // text 0x20, absolute
    // Both ends of the distance lie in the text and move together, so it needs no correction.
    put(img.text, 20, 0x1234);          // text, pc-relative: kept
    put(img.text, 24, S + 16 + 8);      // bss offset 8, absolute
    // The stored 88 is a distance from a text at 0. The target moves to D + 24 and the text to T,
    // which leaves D + 24 - T.
    put(img.text, 28, S + 16 + 8);      // bss offset 8, pc-relative (GOT-relative form)
    put(img.text, 32, 0xAABBCCDD);      // length code 0: skipped
    put(img.text, 36, 0x11223344);      // length code 1: skipped
    // The junk value shows that an absolute external field is overwritten, not added to.
    put(img.text, 40, 0xDEADBEEF);      // external absolute: the bound function
    img.textRel = {1,  segRel(SEGMENT_DATA), 16, segRel(SEGMENT_TEXT),
                   20, segRel(SEGMENT_TEXT, true), 24, segRel(SEGMENT_BSS),
                   28, segRel(SEGMENT_BSS, true), 32, segRel(SEGMENT_TEXT, false, 0),
                   36, segRel(SEGMENT_DATA, false, 1), 40, extRel(2, false)};
    // _bound has to be third, since kBindings binds index 2.
    img.syms = {{"_text", SYMBOL_LOCAL_TEXT, 0}, {"_GetOperatorInfo", SYMBOL_EXTERN_TEXT, 0},
                {"_bound", SYMBOL_UNDEFINED, 0}};
    Mapped mp(img);
    ASSERT_TRUE(mp.entry);
    const uint8_t* T = mp.m.textBlock;
    uint32_t D = addr(mp.m.dataBlock);
    EXPECT_EQ(mp.result(), D + 4);
    EXPECT_EQ(get(T + 16), addr(T) + 0x20);
    EXPECT_EQ(get(T + 20), 0x1234u);
    EXPECT_EQ(get(T + 24), D + 16 + 8);
    // The bss shares the data's block and starts right behind its 16 bytes.
    EXPECT_EQ(mp.m.bssStart, mp.m.dataBlock + 16);
    EXPECT_EQ(get(T + 28), D + 16 + 8 - addr(T));
    EXPECT_EQ(get(T + 32), 0xAABBCCDDu);
    EXPECT_EQ(get(T + 36), 0x11223344u);
    EXPECT_EQ(get(T + 40), addr((void*)&returns42));
}

TEST(LoaderRelocation, DataRulesBssZeroAndPristineCopy) {
    Image img = entryImage(returnImmediate(0));
    // S is 8, so data is stored at 8 to 31 and bss at 32 to 43. The value 28 means data 20, and 36
    // means bss 4.
    uint32_t S = (uint32_t)img.text.size();
    img.data = std::vector<uint8_t>(24, 0x5A);
    img.bss = 12;
    put(img.data, 0, 3);             // text 3
    put(img.data, 8, S + 20);        // data 20
    put(img.data, 13, S + 24 + 4);   // bss 4, unaligned field
    put(img.data, 18, 0x01020304);   // length code 1: left alone
    img.dataRel = {0, segRel(SEGMENT_TEXT), 8, segRel(SEGMENT_DATA), 13, segRel(SEGMENT_BSS),
                   18, segRel(SEGMENT_DATA, false, 1)};
    Mapped mp(img, MAP_PRISTINE);
    ASSERT_TRUE(mp.entry);
    const uint8_t* D = mp.m.dataBlock;
    EXPECT_EQ(get(D + 0), addr(mp.m.textBlock) + 3);
    EXPECT_EQ(get(D + 8), addr(D) + 20);
    EXPECT_EQ(get(D + 13), addr(D) + 24 + 4);
    EXPECT_EQ(get(D + 18), 0x01020304u);
    for (uint32_t k = 0; k < img.bss; ++k) EXPECT_EQ(D[24 + k], 0) << k;
    // The copy lies behind the bss, at 24 + 12 = 36. It can be compared with the live data because
    // no operator code has run yet to change it.
    EXPECT_EQ(memcmp(D + 24 + 12, D, 24), 0) << "pristine copy holds the relocated data";

    // Without MAP_PRISTINE the same 24 bytes read as zero, so the match above comes from the flag.
    Mapped plain(img, 0);
    ASSERT_TRUE(plain.entry);
    for (uint32_t k = 0; k < 24; ++k) EXPECT_EQ(plain.m.dataBlock[24 + 12 + k], 0) << k;
}

// call rel32 to symbol k; ret. The call's result is the entry's result.
TEST(LoaderBinding, ExternalCallsReachTheTableOrTheStub) {
    struct Case {
        uint32_t index;
        uint32_t expected;
    } cases[] = {{2, 42}, {0, 0}, {1, 0}, {3, 0}};
    // Only index 2 has a binding. The others reach the stub and give 0 whatever their type, even
    // index 3, which is defined in the text: a call to it would re-enter the entry without end.
    for (const Case& c : cases) {
        Image img = entryImage({0xE8, 0, 0, 0, 0, 0xC3, 0x90, 0x90});
        // A call counts from the instruction after it, at text offset 5. The loader adds target -
        // T, so the field becomes target - T - 5 and the call lands at T + 5 + that, the target.
        put(img.text, 1, (uint32_t)-5);
        img.textRel = {1, extRel(c.index, true)};
        img.syms = {{"_x0", SYMBOL_LOCAL_TEXT, 0}, {"_x1", SYMBOL_UNDEFINED, 0},
                    {"_x2", SYMBOL_UNDEFINED, 0}, {"_GetOperatorInfo", SYMBOL_EXTERN_TEXT, 0}};
        Mapped mp(img);
        ASSERT_TRUE(mp.entry) << c.index;
        EXPECT_EQ(mp.result(), c.expected) << "symbol " << c.index;
    }
}

TEST(LoaderEntry, LastTypeFiveRecordWithTheExactNameWins) {
    struct Case {
        const char* what;
        std::vector<Sym> syms;
        int expected;  // text offset of the entry, -1 for none
    } cases[] = {
        {"single", {{"_GetOperatorInfo", 5, 8}}, 8},
        {"duplicate", {{"_GetOperatorInfo", 5, 0}, {"_GetOperatorInfo", 5, 8}}, 8},
        {"type 4 after", {{"_GetOperatorInfo", 5, 0}, {"_GetOperatorInfo", 4, 8}}, 0},
        {"type 4 only", {{"_GetOperatorInfo", 4, 0}}, -1},
        {"no underscore", {{"GetOperatorInfo", 5, 0}}, -1},
        {"other case", {{"_getoperatorinfo", 5, 0}}, -1},
        {"longer name", {{"_GetOperatorInfoX", 5, 0}}, -1},
    };
    for (const Case& c : cases) {
        Image img;
        img.text = returnImmediate(1);
        std::vector<uint8_t> second = returnImmediate(2);
        // Two 8-byte functions back to back, so symbol values 0 and 8 both name a real entry and
        // the address shows which record won.
        img.text.insert(img.text.end(), second.begin(), second.end());
        img.syms = c.syms;
        Mapped mp(img);
        if (c.expected < 0) {
            EXPECT_FALSE(mp.entry) << c.what;
            // Without an entry the blocks were already mapped in vain; the zeroed mapping shows
            // that no pointer to them is handed out.
            EXPECT_TRUE(mappingIsZero(mp.m)) << c.what << ": blocks given back";
        } else {
            ASSERT_TRUE(mp.entry) << c.what;
            EXPECT_EQ((const uint8_t*)(void*)mp.entry, mp.m.textBlock + c.expected) << c.what;
        }
    }
}

// The shell's digest must agree with the packer's, which is zlib's crc32,
// at every length (the table walk has no word-sized fast path to get wrong,
// but the empty and one-byte ends are where a start or final xor slips).
TEST(LoaderDigest, MatchesZlibCrc32) {
    const uint8_t check[] = "123456789";
    // The standard check value of CRC-32. Length 9 leaves out the string's terminating null.
    EXPECT_EQ(objectDigest(check, 9), 0xCBF43926u);
    std::vector<uint8_t> bytes(4099);
    // The shift term keeps the pattern from repeating every 256 bytes: byte 0 is 0, byte 256 is 2.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (uint8_t)(i * 131 + (i >> 7));
    for (size_t n : {0, 1, 2, 3, 4, 5, 63, 64, 65, 4096, 4099})
        EXPECT_EQ(objectDigest(bytes.data(), n), (uint32_t)crc32(0, bytes.data(), (uInt)n)) << n;
}

TEST(LoaderMagic, WrongMagicTouchesNothing) {
    Image img = entryImage(returnImmediate(0));
    std::vector<uint8_t> bytes = img.build();
    bytes[0] ^= 1;
    std::vector<uint8_t> before = bytes;
    // Offset 8 is the low byte of the data size, 0 in this image. A patch applied before the magic
    // check would turn it into 0x77 and show in the comparison below.
    const PatchEntry patch[] = {{8, 0x77}};
    const PatchTable patches = {patch, 1};
    for (int attempt = 0; attempt < 2; ++attempt) {
        ObjectMapping m;
        memset(&m, 0, sizeof m);
        EXPECT_FALSE(mapObjectImage(bytes.data(), bytes.size(), &patches, &kBindings, 0, &m));
        EXPECT_TRUE(mappingIsZero(m));
        EXPECT_EQ(bytes, before) << "not patched";
    }
}

// A patch that grows the bss and moves a reference by 0x20 in bits 8-15,
// as the scaler's patches do; the relocation reads the patched value.
TEST(LoaderPatch, PatchesApplyBeforeEverythingElse) {
    Image img = entryImage(returnImmediate(0));
    uint32_t S = (uint32_t)img.text.size();
    img.data = std::vector<uint8_t>(16, 0);
    img.bss = 0x4000;
    // bss starts at stored address 8 + 16 = 24, so the field holds 0x1018, offset 0x1000 into the
    // bss.
    put(img.text, 1, S + 16 + 0x1000);
    img.textRel = {1, segRel(SEGMENT_BSS)};
    // An unpatched build, used to read the byte to be patched and the image's size.
    std::vector<uint8_t> probe = img.build();
    uint32_t textAt = OBJECT_HEADER_SIZE;
    // Entries hold replacement bytes, not increments, which is why applying them twice is
    // harmless. Byte 13 is the second byte of the bss size: 0x40 becomes 0x80, so 0x4000 becomes
    // 0x8000. In the field's second byte 0x10 becomes 0x30, so 0x1018 becomes 0x3018.
    const PatchEntry entries[] = {{13, 0x80}, {textAt + 2, (uint8_t)(probe[textAt + 2] + 0x20)}};
    const PatchTable patches = {entries, 2};
    for (int attempt = 0; attempt < 2; ++attempt) {
        Mapped mp(img, 0, &patches);
        if (attempt == 1) {
            // Applying the table again to an image already patched.
            memset(&mp.m, 0, sizeof mp.m);
            mp.entry = mapObjectImage(mp.bytes.data(), mp.bytes.size(), &patches, &kBindings, 0,
                                      &mp.m);
        }
        ASSERT_TRUE(mp.entry);
        EXPECT_EQ(mp.m.bssSize, 0x8000u);
        EXPECT_EQ(get(mp.bytes.data() + 12), 0x8000u) << "the stored image stays patched";
        EXPECT_EQ(mp.result(), addr(mp.m.dataBlock) + 16 + 0x1000 + 0x2000);
        mp.m.bssStart[0x8000 - 1] = 1;  // the whole patched bss is there
    }
    // The first offset past the image. One such entry refuses the whole mapping instead of being
    // skipped.
    const PatchEntry outside[] = {{(uint32_t)probe.size(), 1}};
    const PatchTable bad = {outside, 1};
    std::vector<uint8_t> bytes = img.build();
    ObjectMapping m;
    memset(&m, 0, sizeof m);
    EXPECT_FALSE(mapObjectImage(bytes.data(), bytes.size(), &bad, &kBindings, 0, &m));
}

TEST(LoaderProtection, NoBlockIsWritableAndExecutable) {
    Image img = entryImage(returnImmediate(0));
    img.data = std::vector<uint8_t>(8, 0);
    Mapped mp(img);
    ASSERT_TRUE(mp.entry);
    // The first three characters are the access rights; the fourth tells private from shared and
    // does not matter here.
    EXPECT_EQ(permsOf(mp.m.textBlock).substr(0, 3), "r-x");
    EXPECT_EQ(permsOf(mp.m.dataBlock).substr(0, 3), "rw-");
    // Under valgrind the process holds the tool's own code buffers.
    const char* preload = getenv("LD_PRELOAD");
    if (preload && strstr(preload, "vgpreload")) return;
    // Looks at every mapping of the process, so a writable and executable block is found even if
    // the ObjectMapping does not point to it.
    for (const std::string& l : mapsLines()) {
        unsigned long lo, hi;
        char perms[8] = "";
        sscanf(l.c_str(), "%lx-%lx %7s", &lo, &hi, perms);
        EXPECT_FALSE(perms[1] == 'w' && perms[2] == 'x') << l;
    }
}

// Every malformed image is refused cleanly: null, nothing left allocated,
// no write anywhere.
namespace {

// A valid image with something for every row to break: 8 bytes each of text, data and bss, one
// relocation per segment and two symbols. Built, it has its symbols at 64 and its strings at 88.
Image malformedBase() {
    Image img = entryImage(returnImmediate(0));
    img.data = std::vector<uint8_t>(8, 0);
    img.bss = 8;
    put(img.text, 1, 8 + 4);
    img.textRel = {1, segRel(SEGMENT_DATA)};
    img.dataRel = {0, segRel(SEGMENT_TEXT)};
    // Goes in front, so _malloc is symbol 0 and the entry symbol 1. The table relies on it:
    // syms[1] is the entry, and index 2 is the first bad one.
    img.syms.insert(img.syms.begin(), {"_malloc", SYMBOL_UNDEFINED, 0});
    return img;
}
void setWord(std::vector<uint8_t>& b, size_t at, uint32_t v) { memcpy(&b[at], &v, 4); }
// Adds up the stored parts: 32 + 8 + 8 + 24 + 8 + 8 = 88 for malformedBase(). The bss size at
// offset 12 is left out because bss takes no bytes in the image. Call it before damaging the
// header sizes it reads.
size_t stringsAt(const std::vector<uint8_t>& b) {
    const uint8_t* h = b.data();
    return 32 + (size_t)get(h + 4) + get(h + 8) + get(h + 16) + get(h + 24) + get(h + 28);
}

// Two places to do damage: image edits the parts before build(), so header sizes still agree, and
// bytes edits the finished image. These are plain function pointers, so the lambdas cannot
// capture.
struct MalformedCase {
    const char* what;
    void (*image)(Image&);
    void (*bytes)(std::vector<uint8_t>&);
};

void none(Image&) {}
void keep(std::vector<uint8_t>&) {}

// Many rows sit right on a limit: a 4-byte field at 5 ends at 9 in an 8-byte text, and entry value
// 8 is one past it. Others would wrap in 32-bit sums: 0xFFFFFFFE + 4 is 2, which a plain end check
// would accept. The 2-byte row shows that bounds hold even for lengths the relocation skips.
// stringsAt(b) - 24 is the name offset of the first symbol.
const MalformedCase kMalformed[] = {
    {"truncated header", none, [](std::vector<uint8_t>& b) { b.resize(31); }},
    {"magic only", none, [](std::vector<uint8_t>& b) { b.resize(4); }},
    {"no string table", none, [](std::vector<uint8_t>& b) { b.resize(stringsAt(b) + 3); }},
    {"text size past the image", none, [](std::vector<uint8_t>& b) { setWord(b, 4, 0xFFFFFF00); }},
    {"data size past the image", none, [](std::vector<uint8_t>& b) { setWord(b, 8, 0x7FFFFFF0); }},
    {"symbol table past the image", none, [](std::vector<uint8_t>& b) { setWord(b, 16, 0x10000); }},
    {"text relocations past the image", none,
     [](std::vector<uint8_t>& b) { setWord(b, 24, 0xFFFFFFF8); }},
    {"data relocations past the image", none, [](std::vector<uint8_t>& b) { setWord(b, 28, 0x800); }},
    {"string table size past the image", none,
     [](std::vector<uint8_t>& b) { setWord(b, stringsAt(b), 0x1000); }},
    {"string table size below its own word", none,
     [](std::vector<uint8_t>& b) { setWord(b, stringsAt(b), 2); }},
    {"bss too large for any block", none, [](std::vector<uint8_t>& b) { setWord(b, 12, 0xFFFFFFF0); }},
    {"text field past the text", [](Image& i) { i.textRel[0] = 5; }, keep},
    {"text field far past the text", [](Image& i) { i.textRel[0] = 0xFFFFFFFE; }, keep},
    {"2-byte text field past the text",
     [](Image& i) { i.textRel = {7, segRel(SEGMENT_TEXT, false, 1)}; }, keep},
    {"data field past the data", [](Image& i) { i.dataRel[0] = 6; }, keep},
    {"bad symbol index", [](Image& i) { i.textRel = {1, extRel(2, true)}; }, keep},
    {"huge symbol index", [](Image& i) { i.textRel = {1, extRel(0xFFFFFF, true)}; }, keep},
    {"bad segment code", [](Image& i) { i.textRel[1] = segRel(5); }, keep},
    {"segment code 0 in data", [](Image& i) { i.dataRel[1] = segRel(0); }, keep},
    {"external record in data", [](Image& i) { i.dataRel[1] = extRel(0, false); }, keep},
    {"string offset past the table", none,
     [](std::vector<uint8_t>& b) { setWord(b, stringsAt(b) - 24, 0x400); }},
    {"string offset inside the size word", none,
     [](std::vector<uint8_t>& b) { setWord(b, stringsAt(b) - 24, 1); }},
    {"name not ended in the table", none, [](std::vector<uint8_t>& b) { b.back() = 'x'; }},
    {"entry past the text", [](Image& i) { i.syms[1].value = 8; }, keep},
};

}  // namespace

TEST(LoaderMalformed, RefusedCleanly) {
    for (const MalformedCase& c : kMalformed) {
        Image img = malformedBase();
        c.image(img);
        std::vector<uint8_t> bytes = img.build();
        c.bytes(bytes);
        // Taken anew for each row, so blocks held from elsewhere do not count against it.
        const int before = platformLiveBlocks;
        ObjectMapping m;
        memset(&m, 0, sizeof m);
        EXPECT_FALSE(mapObjectImage(bytes.data(), bytes.size(), 0, &kBindings, 0, &m)) << c.what;
        EXPECT_TRUE(mappingIsZero(m)) << c.what;
        EXPECT_EQ(platformLiveBlocks, before) << c.what << ": a block stayed mapped";
    }
    // Were the base itself refused, every row above would pass without testing its own damage.
    Image img = malformedBase();
    Mapped ok(img);
    EXPECT_TRUE(ok.entry) << "the unedited image maps";
}
