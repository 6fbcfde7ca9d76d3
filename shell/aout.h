// The object format of an embedded operator (a.out OMAGIC for the i386), as
// the packer (tools/fxpack.cpp) writes it and the shell's loader reads it.
//
// Image: a header of eight little-endian words (magic, text size, data size,
// bss size, symbol table size, entry, text relocation size, data relocation
// size), then text, data, the text and the data relocations, the symbols
// and the string table (its own size in its first word). A relocation is
// two words, the field's address in its segment and an info word; a symbol
// is three, its name's offset in the string table, a type byte with three
// padding bytes, and its value.
#ifndef FX_SHELL_AOUT_H
#define FX_SHELL_AOUT_H

#include <stdint.h>
#include <string.h>

enum : uint32_t { OBJECT_MAGIC = 0x00640107, OBJECT_HEADER_SIZE = 32 };
// Byte offsets of the header's words.
enum : uint32_t {
    OBJECT_TEXT_SIZE = 4,
    OBJECT_DATA_SIZE = 8,
    OBJECT_BSS_SIZE = 12,
    OBJECT_SYMBOLS_SIZE = 16,
    OBJECT_ENTRY = 20,
    OBJECT_TEXT_RELOCATIONS_SIZE = 24,
    OBJECT_DATA_RELOCATIONS_SIZE = 28,
};
enum : uint32_t { RELOCATION_SIZE = 8, SYMBOL_SIZE = 12 };
// Segment codes: of a local relocation, and of the packer's sections.
enum : uint32_t { SEGMENT_TEXT = 4, SEGMENT_DATA = 6, SEGMENT_BSS = 8 };
// Symbol types.
enum : uint8_t { SYMBOL_UNDEFINED = 1, SYMBOL_LOCAL_TEXT = 4, SYMBOL_EXTERN_TEXT = 5 };
// The name of the entry symbol.
#define OBJECT_ENTRY_SYMBOL "_GetOperatorInfo"

// A relocation's info word: the symbol index (external) or segment code
// (local) in bits 0-23, pc-relative in bit 24, the field's length code in
// bits 25-26 (2: four bytes, the only one that is written), external in
// bit 27.
static inline uint32_t relSymbol(uint32_t info) { return info & 0xFFFFFF; }
static inline bool relPcrel(uint32_t info) { return (info >> 24) & 1; }
static inline uint32_t relLength(uint32_t info) { return (info >> 25) & 3; }
static inline bool relExtern(uint32_t info) { return (info >> 27) & 1; }
// The info word of a four-byte field.
static inline uint32_t relInfo(uint32_t symbolOrSegment, bool pcrel, bool external) {
    return (symbolOrSegment & 0xFFFFFF) | (pcrel ? 1u << 24 : 0) | (2u << 25) |
           (external ? 1u << 27 : 0);
}

// Unaligned little-endian words.
static inline uint32_t get32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
static inline void put32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

#endif
