// The embedded object loader: checks, patches, maps, relocates and binds an
// a.out object image and finds its entry.
//
// The whole image is checked before anything is taken from the system:
// sizes against the image, every relocation field against its segment,
// every symbol index and name offset against its table, every segment code.
// So a malformed image is refused before the first write to a block, and
// the blocks are only ever written inside their bounds.
#include <string.h>

#include "shell/platform.h"
#include "shell/shell.h"

extern "C" int unboundSymbolStub(void) { return 0; }

// The CRC-32 table, built by the compiler. The shell computes the digest
// itself rather than linking zlib: the plug-in is a 32-bit shared library,
// and a static libz is not built position-independent, while the shared one
// would become one more library every plug-in needs at run time.
struct CrcTable {
    uint32_t entry[256];
    constexpr CrcTable() : entry() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[n] = c;
        }
    }
};
static constexpr CrcTable crcTable;

uint32_t objectDigest(const uint8_t* image, size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = crcTable.entry[(c ^ image[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

static size_t pageRound(uint64_t n) {
    if (n == 0) n = 1;
    return (size_t)((n + 4095) & ~(uint64_t)4095);
}

// The located parts of an image.
struct ObjectLayout {
    uint32_t textSize, dataSize, bssSize;
    uint32_t symbolCount;
    const uint8_t* text;
    const uint8_t* data;
    const uint8_t* textRel;
    uint32_t textRelCount;
    const uint8_t* dataRel;
    uint32_t dataRelCount;
    const uint8_t* symbols;
    const uint8_t* strings;
    uint32_t stringsSize;
};

static bool locate(const uint8_t* image, size_t size, ObjectLayout* o) {
    if (size < OBJECT_HEADER_SIZE) return false;
    o->textSize = get32(image + OBJECT_TEXT_SIZE);
    o->dataSize = get32(image + OBJECT_DATA_SIZE);
    o->bssSize = get32(image + OBJECT_BSS_SIZE);
    uint32_t symSize = get32(image + OBJECT_SYMBOLS_SIZE);
    uint32_t trelSize = get32(image + OBJECT_TEXT_RELOCATIONS_SIZE);
    uint32_t drelSize = get32(image + OBJECT_DATA_RELOCATIONS_SIZE);
    o->symbolCount = symSize / SYMBOL_SIZE;
    o->textRelCount = trelSize / RELOCATION_SIZE;
    o->dataRelCount = drelSize / RELOCATION_SIZE;
    uint64_t at = OBJECT_HEADER_SIZE;
    o->text = image + at;
    at += o->textSize;
    o->data = image + (at <= size ? at : 0);
    at += o->dataSize;
    o->textRel = image + (at <= size ? at : 0);
    at += trelSize;
    o->dataRel = image + (at <= size ? at : 0);
    at += drelSize;
    o->symbols = image + (at <= size ? at : 0);
    at += symSize;
    if (at + 4 > size) return false;        // the string table's size word
    o->strings = image + at;
    o->stringsSize = get32(o->strings);
    if (o->stringsSize < 4 || at + o->stringsSize > size) return false;
    // Blocks of that size must be describable; 1 GiB is far beyond any operator.
    uint64_t dataBlock = 2 * (uint64_t)o->dataSize + o->bssSize;
    return dataBlock < 0x40000000 && o->textSize < 0x40000000;
}

static bool relocationsValid(const uint8_t* rel, uint32_t count, uint32_t segSize,
                             uint32_t symbolCount, bool textTable) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t address = get32(rel + RELOCATION_SIZE * i);
        uint32_t info = get32(rel + RELOCATION_SIZE * i + 4);
        uint32_t len = relLength(info);
        if (len == 3) continue;  // skipped, never written
        if ((uint64_t)address + (1u << len) > segSize) return false;
        if (relExtern(info)) {
            if (!textTable || relSymbol(info) >= symbolCount) return false;
        } else {
            uint32_t seg = relSymbol(info);
            if (seg != SEGMENT_TEXT && seg != SEGMENT_DATA && seg != SEGMENT_BSS) return false;
        }
    }
    return true;
}

static bool symbolsValid(const ObjectLayout* o) {
    for (uint32_t i = 0; i < o->symbolCount; ++i) {
        uint32_t name = get32(o->symbols + SYMBOL_SIZE * i);
        if (name < 4 || name >= o->stringsSize) return false;
        if (!memchr(o->strings + name, 0, o->stringsSize - name)) return false;
    }
    return true;
}

static void* boundFunction(const BindingTable* bindings, uint32_t index) {
    void* f = (void*)&unboundSymbolStub;
    for (int i = 0; bindings && i < bindings->count; ++i)
        if (bindings->entries[i].index == index && bindings->entries[i].function)
            f = bindings->entries[i].function;
    return f;
}

// New value of a text field; v is the stored value.
static uint32_t relocateText(uint32_t info, uint32_t v, uint32_t fieldAddress,
                             const ObjectMapping* m, const BindingTable* bindings) {
    uint32_t T = (uint32_t)(uintptr_t)m->textBlock;
    uint32_t D = (uint32_t)(uintptr_t)m->dataBlock;
    uint32_t S = m->textSize;
    uint32_t pc = relPcrel(info) ? T : 0;
    if (relExtern(info)) {
        uint32_t F = (uint32_t)(uintptr_t)boundFunction(bindings, relSymbol(info));
        return relPcrel(info) ? F - (T + fieldAddress + 4) : F;
    }
    if (relSymbol(info) == SEGMENT_TEXT) return v + T - pc;
    return v - S + D - pc;  // data or bss
}

static uint32_t relocateData(uint32_t info, uint32_t v, const ObjectMapping* m) {
    uint32_t T = (uint32_t)(uintptr_t)m->textBlock;
    uint32_t D = (uint32_t)(uintptr_t)m->dataBlock;
    if (relSymbol(info) == SEGMENT_TEXT) return v + T;
    return v - m->textSize + D;
}

void releaseObject(ObjectMapping* m) {
    platformFreeBlock(m->textBlock, m->textBlockSize);
    platformFreeBlock(m->dataBlock, m->dataBlockSize);
    memset(m, 0, sizeof *m);
}

// Takes the blocks, copies, relocates and binds the located image into
// them and finds the entry. False when a block cannot be had or the image
// has no usable entry; what was taken is then still in `m`.
static bool fillBlocks(const ObjectLayout& o, const BindingTable* bindings, uint32_t flags,
                       ObjectMapping* m) {
    m->textSize = o.textSize;
    m->dataSize = o.dataSize;
    m->bssSize = o.bssSize;
    m->textBlockSize = pageRound(o.textSize);
    m->dataBlockSize = pageRound(2 * (uint64_t)o.dataSize + o.bssSize);
    m->textBlock = (uint8_t*)platformAllocBlock(m->textBlockSize);
    m->dataBlock = (uint8_t*)platformAllocBlock(m->dataBlockSize);
    if (!m->textBlock || !m->dataBlock) return false;
    memcpy(m->textBlock, o.text, o.textSize);
    memcpy(m->dataBlock, o.data, o.dataSize);
    if (o.bssSize) {
        m->bssStart = m->dataBlock + o.dataSize;
        memset(m->bssStart, 0, o.bssSize);
    }

    // Fields are unaligned; stored values come from the image, new values
    // go to the block. Length codes other than 2 leave the field as stored.
    for (uint32_t i = 0; i < o.textRelCount; ++i) {
        uint32_t address = get32(o.textRel + RELOCATION_SIZE * i);
        uint32_t info = get32(o.textRel + RELOCATION_SIZE * i + 4);
        if (relLength(info) != 2) continue;
        put32(m->textBlock + address,
              relocateText(info, get32(o.text + address), address, m, bindings));
    }
    platformProtectExecutable(m->textBlock, m->textBlockSize);
    for (uint32_t i = 0; i < o.dataRelCount; ++i) {
        uint32_t address = get32(o.dataRel + RELOCATION_SIZE * i);
        uint32_t info = get32(o.dataRel + RELOCATION_SIZE * i + 4);
        if (relLength(info) != 2) continue;
        put32(m->dataBlock + address, relocateData(info, get32(o.data + address), m));
    }
    if (flags & MAP_PRISTINE)
        memcpy(m->dataBlock + o.dataSize + o.bssSize, m->dataBlock, o.dataSize);

    // The last matching record wins.
    for (uint32_t i = 0; i < o.symbolCount; ++i) {
        const uint8_t* rec = o.symbols + SYMBOL_SIZE * i;
        uint32_t value = get32(rec + 8);
        if (rec[4] != SYMBOL_EXTERN_TEXT) continue;
        if (strcmp((const char*)o.strings + get32(rec), OBJECT_ENTRY_SYMBOL) != 0) continue;
        if (value >= o.textSize) return false;
        m->objectEntry = (OperatorInfoFn)(void*)(m->textBlock + value);
    }
    // Without an entry nothing would ever call into the blocks.
    return m->objectEntry != 0;
}

OperatorInfoFn mapObjectImage(uint8_t* image, size_t size, const PatchTable* patches,
                              const BindingTable* bindings, uint32_t flags, ObjectMapping* m) {
    ObjectLayout o;
    if (!image || size < 4 || get32(image) != OBJECT_MAGIC) return 0;
    for (int i = 0; patches && i < patches->count; ++i)
        if (patches->entries[i].position >= size) return 0;
    for (int i = 0; patches && i < patches->count; ++i)
        image[patches->entries[i].position] = patches->entries[i].value;

    if (!locate(image, size, &o) ||
        !relocationsValid(o.textRel, o.textRelCount, o.textSize, o.symbolCount, true) ||
        !relocationsValid(o.dataRel, o.dataRelCount, o.dataSize, o.symbolCount, false) ||
        !symbolsValid(&o))
        return 0;

    memset(m, 0, sizeof *m);
    if (!fillBlocks(o, bindings, flags, m)) {
        // The one way out after blocks were taken: all of them go back.
        releaseObject(m);
        return 0;
    }
    platformLock(m->textBlock, o.textSize ? o.textSize : 1);
    platformLock(m->dataBlock, o.dataSize + o.bssSize ? o.dataSize + o.bssSize : 1);
    platformFlushCode(m->textBlock, o.textSize);
    return m->objectEntry;
}
