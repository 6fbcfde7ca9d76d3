// fxpack: turns the combined ELF32 relocatable of an operator into the a.out
// object image that a plug-in's shell carries and maps at run time.
//
//   fxpack TABLE INPUT.o OUTPUT.cpp [--bin OUTPUT.bin]
//
// TABLE is the plug-in's table source; its FX_BINDINGS(X) list gives the
// symbol index of every run-time function the object may call. Anything the
// image format or the table cannot express is refused with a message and a
// non-zero exit, so a bad operator never makes it into a plug-in.
#include <elf.h>
#include <stdint.h>
#include <zlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "shell/aout.h"

namespace {


const char* gInput = "";

// A refusal: the whole message, ready for standard error.
struct PackError {
    std::string message;
};

[[noreturn]] void fail(const char* fmt, const std::string& a = "", const std::string& b = "") {
    std::string m = std::string("fxpack: ") + gInput + ": ";
    int n = snprintf(nullptr, 0, fmt, a.c_str(), b.c_str());
    if (n > 0) {
        std::vector<char> buf((size_t)n + 1);
        snprintf(buf.data(), buf.size(), fmt, a.c_str(), b.c_str());
        m += buf.data();
    }
    throw PackError{m};
}

std::string num(uint64_t v) { return std::to_string(v); }

#ifndef FXPACK_NO_MAIN
bool readFile(const char* path, std::vector<uint8_t>* out) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}
#endif

void append32(std::vector<uint8_t>* out, uint32_t v) {
    uint8_t b[4];
    put32(b, v);
    out->insert(out->end(), b, b + 4);
}

// ---- the table: X(index, name) entries of the FX_BINDINGS(X) macro ----

struct Binding {
    uint32_t index;
    std::string name;
};

// Used by the command only; the fuzz target hands its table over directly.
#ifndef FXPACK_NO_MAIN
std::vector<Binding> readTable(const char* path) {
    std::vector<uint8_t> raw;
    if (!readFile(path, &raw)) {
        gInput = path;
        fail("cannot read the table%s%s");
    }
    std::string text(raw.begin(), raw.end());
    size_t at = text.find("#define FX_BINDINGS(X)");
    if (at == std::string::npos) {
        gInput = path;
        fail("no '#define FX_BINDINGS(X)' list%s%s");
    }
    at += strlen("#define FX_BINDINGS(X)");
    // The macro body runs to the first newline not escaped by a backslash.
    size_t end = at;
    while (end < text.size()) {
        if (text[end] == '\n' && !(end > 0 && text[end - 1] == '\\')) break;
        ++end;
    }
    std::string body = text.substr(at, end - at);
    std::vector<Binding> out;
    size_t p = 0;
    while ((p = body.find("X(", p)) != std::string::npos) {
        p += 2;
        size_t close = body.find(')', p);
        size_t comma = body.find(',', p);
        if (close == std::string::npos || comma == std::string::npos || comma > close) {
            gInput = path;
            fail("malformed binding entry%s%s");
        }
        std::string idx = body.substr(p, comma - p);
        std::string name = body.substr(comma + 1, close - comma - 1);
        auto trim = [](std::string s) {
            size_t a = s.find_first_not_of(" \t");
            size_t b = s.find_last_not_of(" \t");
            return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
        };
        idx = trim(idx);
        name = trim(name);
        char* stop = 0;
        unsigned long v = strtoul(idx.c_str(), &stop, 10);
        bool identOk = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
        for (char c : name)
            identOk = identOk && (c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                                  (c >= 'A' && c <= 'Z'));
        if (idx.empty() || *stop != 0 || v > 4095 || !identOk) {
            gInput = path;
            fail("malformed binding entry 'X(%s, %s)'", idx, name);
        }
        for (const Binding& b : out)
            if (b.index == v || b.name == name) {
                gInput = path;
                fail("binding '%s' repeats an index or a name (%s)", name, idx);
            }
        out.push_back({(uint32_t)v, name});
        p = close + 1;
    }
    return out;
}
#endif

// ---- the ELF input ----

struct Placed {
    int seg = 0;           // 0: not placed; SEGMENT_TEXT, SEGMENT_DATA, SEGMENT_BSS
    uint32_t offset = 0;   // offset inside its segment
};

struct Elf {
    std::vector<uint8_t> bytes;
    const Elf32_Ehdr* eh = 0;
    std::vector<Elf32_Shdr> sh;
    const char* shstr = 0;
    uint32_t shstrSize = 0;

    const uint8_t* at(uint32_t off, uint32_t len, const char* what) const {
        if ((uint64_t)off + len > bytes.size()) fail("%s lies outside the file%s", what);
        return bytes.data() + off;
    }
    std::string secName(uint32_t i) const {
        uint32_t n = sh[i].sh_name;
        if (!shstr || n >= shstrSize) return "#" + num(i);
        return std::string(shstr + n, strnlen(shstr + n, shstrSize - n));
    }
};

void loadElf(Elf* e) {
    if (e->bytes.size() < sizeof(Elf32_Ehdr)) fail("not an ELF file%s%s");
    e->eh = (const Elf32_Ehdr*)e->bytes.data();
    const Elf32_Ehdr* h = e->eh;
    if (memcmp(h->e_ident, ELFMAG, SELFMAG) != 0) fail("not an ELF file%s%s");
    if (h->e_ident[EI_CLASS] != ELFCLASS32 || h->e_ident[EI_DATA] != ELFDATA2LSB ||
        h->e_machine != EM_386)
        fail("not a 32-bit little-endian i386 object%s%s");
    if (h->e_type != ET_REL) fail("not a relocatable object%s%s");
    if (h->e_shentsize != sizeof(Elf32_Shdr)) fail("unexpected section header size%s%s");
    const uint8_t* shp = e->at(h->e_shoff, (uint32_t)h->e_shnum * sizeof(Elf32_Shdr),
                               "the section header table");
    e->sh.resize(h->e_shnum);
    if (!e->sh.empty()) memcpy(e->sh.data(), shp, e->sh.size() * sizeof(Elf32_Shdr));
    if (h->e_shstrndx < e->sh.size()) {
        const Elf32_Shdr& s = e->sh[h->e_shstrndx];
        e->shstr = (const char*)e->at(s.sh_offset, s.sh_size, "the section name table");
        e->shstrSize = s.sh_size;
    }
    for (const Elf32_Shdr& s : e->sh)
        if (s.sh_type != SHT_NOBITS && s.sh_type != SHT_NULL)
            e->at(s.sh_offset, s.sh_size, "a section");
}

bool startsWith(const std::string& s, const char* p) { return s.compare(0, strlen(p), p) == 0; }

uint32_t alignUp(uint32_t v, uint32_t a) {
    if (a < 1) a = 1;
    return (v + a - 1) / a * a;
}

struct Reloc {
    uint32_t address;
    uint32_t info;
};


}  // namespace

namespace {

// Packs the bytes of an ELF relocatable into an object image; throws
// PackError for anything the image or the table cannot express.
std::vector<uint8_t> packImage(const std::vector<Binding>& table, const std::vector<uint8_t>& elf) {
    Elf e;
    e.bytes = elf;
    loadElf(&e);

    // Place every allocated section in text (code and read-only data), data
    // or bss. Everything else allocated is refused.
    std::vector<Placed> place(e.sh.size());
    uint32_t segSize[9] = {0};
    uint32_t bssAlign = 16;
    for (int pass = 0; pass < 3; ++pass) {
        for (size_t i = 0; i < e.sh.size(); ++i) {
            const Elf32_Shdr& s = e.sh[i];
            std::string name = e.secName(i);
            if (!(s.sh_flags & SHF_ALLOC)) continue;
            if (pass == 0) {
                if (s.sh_flags & SHF_TLS) fail("thread-local storage is not supported (section %s)", name);
                if (s.sh_type == SHT_INIT_ARRAY || s.sh_type == SHT_FINI_ARRAY ||
                    s.sh_type == SHT_PREINIT_ARRAY || startsWith(name, ".ctors") ||
                    startsWith(name, ".dtors") || startsWith(name, ".init_array") ||
                    startsWith(name, ".fini_array"))
                    fail("static constructors or destructors are not supported (section %s)", name);
                if (s.sh_type == SHT_NOTE) continue;  // nothing at run time needs them
                if (s.sh_type != SHT_PROGBITS && s.sh_type != SHT_NOBITS)
                    fail("cannot place section %s (type %s)", name, num(s.sh_type));
                if (name == ".init" || name == ".fini")
                    fail("static constructors or destructors are not supported (section %s)", name);
            }
            // Its bytes are not in the file, and code must be.
            if (s.sh_type == SHT_NOBITS && (s.sh_flags & SHF_EXECINSTR))
                fail("zero-filled section %s is marked as code%s", name);
            // Code first: a folded text section that took in relocated
            // read-only data is marked writable, but it is code.
            int seg = (s.sh_flags & SHF_EXECINSTR) ? SEGMENT_TEXT
                      : s.sh_type == SHT_NOBITS    ? SEGMENT_BSS
                      : (s.sh_flags & SHF_WRITE)   ? SEGMENT_DATA
                                                   : SEGMENT_TEXT;
            if (s.sh_type == SHT_NOTE) continue;
            const uint32_t wanted = pass == 0 ? SEGMENT_TEXT : pass == 1 ? SEGMENT_DATA : SEGMENT_BSS;
            if ((uint32_t)seg != wanted) continue;
            uint32_t a = s.sh_addralign ? s.sh_addralign : 1;
            if (a > 4096) fail("section %s asks for alignment %s", name, num(a));
            if (seg == SEGMENT_BSS) bssAlign = std::max(bssAlign, a);
            uint32_t off = alignUp(segSize[seg], a);
            if ((uint64_t)off + s.sh_size > 0x10000000) fail("section %s is too large%s", name);
            place[i].seg = seg;
            place[i].offset = off;
            segSize[seg] = off + s.sh_size;
        }
    }
    // Data starts at text size and bss at text + data size; keep both aligned.
    uint32_t textSize = alignUp(segSize[SEGMENT_TEXT], 16);
    uint32_t dataSize = alignUp(segSize[SEGMENT_DATA], bssAlign);
    uint32_t bssSize = alignUp(segSize[SEGMENT_BSS], 4);
    uint32_t segBase[9] = {0};
    segBase[SEGMENT_TEXT] = 0;
    segBase[SEGMENT_DATA] = textSize;
    segBase[SEGMENT_BSS] = textSize + dataSize;

    std::vector<uint8_t> text(textSize, 0), data(dataSize, 0);
    for (size_t i = 0; i < e.sh.size(); ++i) {
        if (place[i].seg != SEGMENT_TEXT && place[i].seg != SEGMENT_DATA) continue;
        std::vector<uint8_t>& dst = place[i].seg == SEGMENT_TEXT ? text : data;
        if (e.sh[i].sh_size == 0) continue;
        memcpy(dst.data() + place[i].offset, e.bytes.data() + e.sh[i].sh_offset, e.sh[i].sh_size);
    }

    // The symbol table and its names.
    int symtab = -1;
    for (size_t i = 0; i < e.sh.size(); ++i)
        if (e.sh[i].sh_type == SHT_SYMTAB) {
            if (symtab >= 0) fail("more than one symbol table%s%s");
            symtab = (int)i;
        }
    if (symtab < 0) fail("no symbol table%s%s");
    const Elf32_Shdr& st = e.sh[symtab];
    if (st.sh_entsize != sizeof(Elf32_Sym) || st.sh_link >= e.sh.size())
        fail("malformed symbol table%s%s");
    uint32_t nsyms = st.sh_size / sizeof(Elf32_Sym);
    std::vector<Elf32_Sym> syms(nsyms);
    if (nsyms) memcpy(syms.data(), e.bytes.data() + st.sh_offset, nsyms * sizeof(Elf32_Sym));
    const Elf32_Shdr& strs = e.sh[st.sh_link];
    if (strs.sh_type == SHT_NOBITS) fail("malformed symbol table%s%s");
    e.at(strs.sh_offset, strs.sh_size, "the symbol name table");
    const char* strBase = (const char*)e.bytes.data() + strs.sh_offset;
    auto symName = [&](uint32_t k) -> std::string {
        uint32_t n = syms[k].st_name;
        if (n >= strs.sh_size) fail("symbol %s has a bad name offset%s", num(k));
        return std::string(strBase + n, strnlen(strBase + n, strs.sh_size - n));
    };

    std::map<std::string, uint32_t> bindIndex;
    for (const Binding& b : table) bindIndex[b.name] = b.index;

    int entrySym = -1;
    std::vector<std::pair<uint32_t, std::string>> globalsByAddress;
    for (uint32_t k = 1; k < nsyms; ++k) {
        const Elf32_Sym& s = syms[k];
        std::string name = symName(k);
        int type = ELF32_ST_TYPE(s.st_info);
        int bind = ELF32_ST_BIND(s.st_info);
        if (type == STT_TLS) fail("thread-local storage is not supported (symbol %s)", name);
        if (s.st_shndx == SHN_COMMON)
            fail("common symbol %s cannot be placed (compile with -fno-common)", name);
        if (s.st_shndx == SHN_UNDEF) {
            if (name.empty()) continue;
            if (name == "_GLOBAL_OFFSET_TABLE_") continue;
            if (!bindIndex.count(name))
                fail("undefined symbol %s is not in the binding table%s", name);
            continue;
        }
        if (s.st_shndx >= SHN_LORESERVE) continue;
        if (s.st_shndx >= e.sh.size()) fail("symbol %s lies in no section%s", name);
        if (bind != STB_LOCAL && type == STT_FUNC && place[s.st_shndx].seg == SEGMENT_TEXT) {
            uint32_t addr = segBase[SEGMENT_TEXT] + place[s.st_shndx].offset + s.st_value;
            if (name == "GetOperatorInfo") {
                if (entrySym >= 0) fail("GetOperatorInfo is defined twice%s%s");
                entrySym = (int)k;
            } else {
                globalsByAddress.push_back({addr, name});
            }
        }
    }
    if (entrySym < 0) fail("the object defines no GetOperatorInfo in its code%s%s");
    const Elf32_Sym& es = syms[entrySym];
    if (es.st_value >= e.sh[es.st_shndx].sh_size)
        fail("GetOperatorInfo lies outside its section%s%s");
    uint32_t entryAddr = place[es.st_shndx].offset + es.st_value;
    std::sort(globalsByAddress.begin(), globalsByAddress.end());

    // Relocations.
    std::vector<Reloc> textRel, dataRel;
    for (size_t i = 0; i < e.sh.size(); ++i) {
        const Elf32_Shdr& rs = e.sh[i];
        if (rs.sh_type != SHT_REL && rs.sh_type != SHT_RELA) continue;
        if (rs.sh_info >= e.sh.size()) fail("relocation section %s targets no section%s", e.secName(i));
        const Placed& target = place[rs.sh_info];
        std::string tname = e.secName(rs.sh_info);
        if (target.seg == 0) {
            if (e.sh[rs.sh_info].sh_flags & SHF_ALLOC) continue;  // notes
            continue;  // debugging information is not carried
        }
        if (rs.sh_type == SHT_RELA) fail("RELA relocations are not supported (%s)", e.secName(i));
        if (target.seg == SEGMENT_BSS) fail("relocations against zero-filled section %s%s", tname);
        if (rs.sh_link != (uint32_t)symtab) fail("relocation section %s uses another symbol table%s", e.secName(i));
        if (rs.sh_entsize != sizeof(Elf32_Rel)) fail("malformed relocation section %s%s", e.secName(i));
        bool inText = target.seg == SEGMENT_TEXT;
        std::vector<uint8_t>& seg = inText ? text : data;
        uint32_t fieldBase = segBase[target.seg];
        uint32_t n = rs.sh_size / sizeof(Elf32_Rel);
        for (uint32_t r = 0; r < n; ++r) {
            Elf32_Rel rel;
            memcpy(&rel, e.bytes.data() + rs.sh_offset + r * sizeof(Elf32_Rel), sizeof rel);
            uint32_t type = ELF32_R_TYPE(rel.r_info);
            uint32_t symk = ELF32_R_SYM(rel.r_info);
            std::string where = tname + "+0x" + [&] {
                char b[16];
                snprintf(b, sizeof b, "%x", rel.r_offset);
                return std::string(b);
            }();
            if (type == R_386_NONE) continue;
            if ((uint64_t)rel.r_offset + 4 > e.sh[rs.sh_info].sh_size)
                fail("relocation at %s lies outside its section%s", where);
            if (symk == 0 || symk >= nsyms) fail("relocation at %s has a bad symbol%s", where);
            uint32_t address = target.offset + rel.r_offset;  // inside the segment
            uint32_t fieldAddr = fieldBase + address;         // object address
            uint8_t* field = seg.data() + address;
            uint32_t addend = get32(field);
            const Elf32_Sym& s = syms[symk];
            std::string sname = symName(symk);
            bool undefined = s.st_shndx == SHN_UNDEF;
            bool got = undefined && sname == "_GLOBAL_OFFSET_TABLE_";
            int symSeg = 0;
            uint32_t symAddr = 0;
            if (!undefined) {
                if (s.st_shndx >= e.sh.size() || place[s.st_shndx].seg == 0)
                    fail("relocation at %s refers to %s, which lies in no placed section", where,
                         sname.empty() ? e.secName(s.st_shndx < e.sh.size() ? s.st_shndx : 0) : sname);
                symSeg = place[s.st_shndx].seg;
                symAddr = segBase[symSeg] + place[s.st_shndx].offset + s.st_value;
            }
            std::vector<Reloc>& out = inText ? textRel : dataRel;
            switch (type) {
            case R_386_32:
                if (got) fail("absolute reference to the GOT at %s%s", where);
                if (undefined) {
                    if (!inText) fail("data at %s refers to external %s; only code may", where, sname);
                    if (addend != 0) fail("external reference at %s to %s has an offset", where, sname);
                    put32(field, 0);
                    out.push_back({address, relInfo(bindIndex[sname], false, true)});
                } else {
                    put32(field, symAddr + addend);
                    out.push_back({address, relInfo(symSeg, false, false)});
                }
                break;
            case R_386_PC32:
            case R_386_PLT32:
                if (!inText) fail("pc-relative reference in data at %s%s", where);
                if (got) fail("pc-relative reference to the GOT at %s%s", where);
                if (undefined) {
                    if (addend != (uint32_t)-4) fail("external call at %s to %s has an unusual offset", where, sname);
                    put32(field, (uint32_t)-(int32_t)(address + 4));
                    out.push_back({address, relInfo(bindIndex[sname], true, true)});
                } else {
                    put32(field, symAddr + addend - fieldAddr);
                    out.push_back({address, relInfo(symSeg, true, false)});
                }
                break;
            case R_386_GOTPC:
                // The GOT base is the text start: the field is a constant.
                if (!got) fail("GOTPC at %s refers to %s, not the GOT", where, sname);
                if (!inText) fail("GOTPC in data at %s%s", where);
                put32(field, addend - fieldAddr);
                break;
            case R_386_GOTOFF:
                if (undefined) fail("GOTOFF at %s refers to undefined %s", where, sname);
                if (!inText) fail("GOTOFF in data at %s%s", where);
                put32(field, symAddr + addend);
                // Text is at a constant distance from the GOT base; data and
                // bss are not, which a pc-relative segment record expresses.
                if (symSeg != SEGMENT_TEXT) out.push_back({address, relInfo(symSeg, true, false)});
                break;
            default:
                fail("unknown relocation type %s at %s", num(type), where);
            }
        }
    }

    // Symbol records: the table's functions at their indices, the entry and
    // module markers in the free slots.
    struct SymRec {
        std::string name;
        uint8_t type;
        uint32_t value;
        bool used = false;
    };
    uint32_t count = 0;
    for (const Binding& b : table) count = std::max(count, b.index + 1);
    std::vector<SymRec> recs(count);
    for (const Binding& b : table) recs[b.index] = {"_" + b.name, SYMBOL_UNDEFINED, 0, true};
    bool entryPlaced = false;
    size_t nextGlobal = 0;
    for (SymRec& r : recs) {
        if (r.used) continue;
        if (!entryPlaced) {
            r = {OBJECT_ENTRY_SYMBOL, SYMBOL_EXTERN_TEXT, entryAddr, true};
            entryPlaced = true;
        } else if (nextGlobal < globalsByAddress.size()) {
            r = {"_" + globalsByAddress[nextGlobal].second, SYMBOL_LOCAL_TEXT,
                 globalsByAddress[nextGlobal].first, true};
            ++nextGlobal;
        } else {
            r = {"_text", SYMBOL_LOCAL_TEXT, 0, true};
        }
    }
    if (!entryPlaced) recs.push_back({OBJECT_ENTRY_SYMBOL, SYMBOL_EXTERN_TEXT, entryAddr, true});

    std::vector<uint8_t> strtab(4, 0), symbols;
    for (const SymRec& r : recs) {
        uint32_t off = (uint32_t)strtab.size();
        strtab.insert(strtab.end(), r.name.begin(), r.name.end());
        strtab.push_back(0);
        append32(&symbols, off);
        symbols.push_back(r.type);
        symbols.push_back(0);
        symbols.push_back(0);
        symbols.push_back(0);
        append32(&symbols, r.value);
    }
    put32(strtab.data(), (uint32_t)strtab.size());

    std::vector<uint8_t> image;
    append32(&image, OBJECT_MAGIC);
    append32(&image, textSize);
    append32(&image, dataSize);
    append32(&image, bssSize);
    append32(&image, (uint32_t)symbols.size());
    append32(&image, 0);
    append32(&image, (uint32_t)textRel.size() * RELOCATION_SIZE);
    append32(&image, (uint32_t)dataRel.size() * RELOCATION_SIZE);
    image.insert(image.end(), text.begin(), text.end());
    image.insert(image.end(), data.begin(), data.end());
    for (const Reloc& r : textRel) append32(&image, r.address), append32(&image, r.info);
    for (const Reloc& r : dataRel) append32(&image, r.address), append32(&image, r.info);
    image.insert(image.end(), symbols.begin(), symbols.end());
    image.insert(image.end(), strtab.begin(), strtab.end());
    return image;
}

#ifndef FXPACK_NO_MAIN
void writeOutputs(const std::vector<uint8_t>& image, const char* outPath, const char* binPath) {
    if (binPath) {
        FILE* b = fopen(binPath, "wb");
        if (!b || fwrite(image.data(), 1, image.size(), b) != image.size() || fclose(b) != 0)
            fail("cannot write %s%s", binPath);
    }
    // The image goes into a section of its own and its CRC-32 into a note,
    // so a host can check the copy in the file without loading it.
    uint32_t digest = (uint32_t)crc32(0, image.data(), (uInt)image.size());
    char hexDigest[16];
    snprintf(hexDigest, sizeof hexDigest, "0x%08X", digest);
    std::string payload = "Size=" + num(image.size()) + "\\0CRC32=" + hexDigest;
    std::string src;
    src += "// Generated by fxpack from the operator object; do not edit.\n";
    src += "#include \"shell/shell.h\"\n\n";
    src += "const uint32_t embeddedObjectDigest = " + std::string(hexDigest) + "u;\n";
    src += "__attribute__((section(\".note.fxplugin.image\"), used, aligned(4))) static const struct {\n"
           "    uint32_t namesz, descsz, ntype;\n    char name[12];\n"
           "    char desc[(sizeof(\"" + payload + "\") + 3) & ~3u];\n"
           "} embeddedObjectNote = {9, sizeof(\"" + payload + "\"), 3, \"FXPLUGIN\", \"" +
           payload + "\"};\n";
    src += "__attribute__((section(\".fxobject\"))) alignas(16) uint8_t embeddedObject[] = {";
    char buf[16];
    for (size_t i = 0; i < image.size(); ++i) {
        snprintf(buf, sizeof buf, "%s%u,", i % 20 == 0 ? "\n    " : "", image[i]);
        src += buf;
    }
    src += "\n};\nconst uint32_t embeddedObjectSize = " + num(image.size()) + ";\n";
    FILE* o = fopen(outPath, "wb");
    if (!o || fwrite(src.data(), 1, src.size(), o) != src.size() || fclose(o) != 0) {
        remove(outPath);
        fail("cannot write %s%s", outPath);
    }
}
#endif

}  // namespace

#ifndef FXPACK_NO_MAIN
int main(int argc, char** argv) {
    const char* tablePath = 0;
    const char* inPath = 0;
    const char* outPath = 0;
    const char* binPath = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--bin") == 0 && i + 1 < argc) binPath = argv[++i];
        else if (!tablePath) tablePath = argv[i];
        else if (!inPath) inPath = argv[i];
        else if (!outPath) outPath = argv[i];
        else outPath = 0, i = argc;
    }
    if (!tablePath || !inPath || !outPath) {
        fprintf(stderr, "usage: fxpack TABLE INPUT.o OUTPUT.cpp [--bin OUTPUT.bin]\n");
        return 2;
    }
    try {
        std::vector<Binding> table = readTable(tablePath);
        gInput = inPath;
        std::vector<uint8_t> bytes;
        if (!readFile(inPath, &bytes)) fail("cannot read the input%s%s");
        writeOutputs(packImage(table, bytes), outPath, binPath);
    } catch (const PackError& e) {
        fprintf(stderr, "%s\n", e.message.c_str());
        return 1;
    }
    return 0;
}
#endif
