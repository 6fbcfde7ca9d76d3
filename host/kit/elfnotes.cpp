// ELF32 note reader. Every offset and size from the file is checked against
// the image before it is used, so a damaged file gives an error, not a crash.
#include "host/kit/elfnotes.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pulls the FXPLUGIN notes out of a 32-bit little-endian ELF image and checks such an image
// against sizes and CRC-32 values recorded inside it. parsePluginNotes walks the section table and
// hands each note section to scanNotes, which stores the payloads as strings for noteValue to look
// up. checkEmbeddedOperator builds on that parse, while checkElfLayout and checkFileSeal work on
// the raw bytes alone. No state is kept between calls.
const char kOwner[] = "FXPLUGIN";
enum { NOTE_VERSION = 1, NOTE_MANIFEST = 2, NOTE_IMAGE = 3, SHT_NOTE_TYPE = 7 };
const char kImageSection[] = ".fxobject";

// The top byte is widened before its shift: as a plain int, 0x80 or more shifted by 24 would not
// fit.
uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}
uint16_t le16(const unsigned char* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

// True when [off, off + len) lies inside an image of size bytes.
bool inside(uint64_t off, uint64_t len, size_t size) { return off <= size && len <= size - off; }

// Cuts at zero bytes and drops empty runs, so A=1, two zero bytes and B=2 give two entries, and
// trailing padding adds none.
std::vector<std::string> splitPayload(const unsigned char* p, uint32_t n) {
    std::vector<std::string> out;
    uint32_t start = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (p[i] != 0) continue;
        if (i > start) out.emplace_back((const char*)p + start, i - start);
        start = i + 1;
    }
    if (start < n) out.emplace_back((const char*)p + start, n - start);
    return out;
}

// Walks the notes of one SHT_NOTE section.
void scanNotes(const unsigned char* p, uint32_t n, PluginNotes* notes) {
    uint32_t at = 0;
    while (n - at >= 12) {
        uint32_t namesz = le32(p + at), descsz = le32(p + at + 4), type = le32(p + at + 8);
        uint64_t name = at + 12;
        // Name and payload are each padded to 4 bytes: our 9-byte name takes 12, so its payload
        // starts 24 bytes into the note. The sums are 64-bit, as a namesz near 2^32 would wrap in
        // 32 bits and pass the check below.
        uint64_t desc = name + ((namesz + 3ull) & ~3ull);
        uint64_t next = desc + ((descsz + 3ull) & ~3ull);
        // This also puts the whole name inside the section, which the memcmp relies on. A note
        // that overruns ends the walk without an error, and those already stored stay.
        if (desc > n || descsz > n - desc) return;
        bool ours = namesz == sizeof(kOwner) && memcmp(p + name, kOwner, sizeof(kOwner)) == 0;
        if (ours && type == NOTE_VERSION) {
            notes->hasVersion = true;
            // A second note of the same type, here or in a later section, replaces the first.
            notes->version = splitPayload(p + desc, descsz);
        } else if (ours && type == NOTE_MANIFEST) {
            notes->hasManifest = true;
            notes->manifest = splitPayload(p + desc, descsz);
        } else if (ours && type == NOTE_IMAGE) {
            notes->hasImage = true;
            notes->image = splitPayload(p + desc, descsz);
        }
        if (next >= n) return;
        at = (uint32_t)next;
    }
}

}  // namespace

bool parsePluginNotes(const unsigned char* image, size_t size, PluginNotes* notes,
                      std::string* error) {
    *notes = PluginNotes();
    // 52 bytes is the ELF32 header, so the fixed offsets read below lie inside the image.
    if (size < 52 || memcmp(image, "\x7f" "ELF", 4) != 0) {
        *error = "not an ELF file";
        return false;
    }
    if (image[4] != 1 || image[5] != 1) {
        *error = "not a 32-bit little-endian ELF file";
        return false;
    }
    uint32_t shoff = le32(image + 32);
    uint16_t shentsize = le16(image + 46), shnum = le16(image + 48);
    if (shnum == 0) return true;
    // Entries may be larger than the 40 bytes an ELF32 section header needs, hence the steps of
    // shentsize. Without the cast the two 16-bit values would multiply as int and could overflow.
    if (shentsize < 40 || !inside(shoff, (uint64_t)shentsize * shnum, size)) {
        *error = "damaged ELF section table";
        return false;
    }
    for (uint16_t k = 0; k < shnum; k++) {
        const unsigned char* sh = image + shoff + (size_t)k * shentsize;
        if (le32(sh + 4) != SHT_NOTE_TYPE) continue;
        uint32_t off = le32(sh + 16), len = le32(sh + 20);
        if (!inside(off, len, size)) {
            *error = "damaged ELF note section";
            return false;
        }
        scanNotes(image + off, len, notes);
    }
    return true;
}

bool checkElfLayout(const unsigned char* image, size_t size, std::string* error) {
    if (size < 6 || memcmp(image, "\x7f" "ELF", 4) != 0 || image[4] != 1 || image[5] != 1)
        return true;
    if (size < 52) {
        *error = "truncated: shorter than an ELF header";
        return false;
    }
    uint32_t phoff = le32(image + 28);
    uint16_t phentsize = le16(image + 42), phnum = le16(image + 44);
    if (phnum == 0 || phentsize < 32) {
        *error = "damaged ELF program headers";
        return false;
    }
    if (!inside(phoff, (uint64_t)phentsize * phnum, size)) {
        *error = "truncated: the program headers end past the end of the file";
        return false;
    }
    for (uint16_t k = 0; k < phnum; k++) {
        const unsigned char* ph = image + phoff + (size_t)k * phentsize;
        uint32_t off = le32(ph + 4), filesz = le32(ph + 16);
        // A segment with no file bytes, such as purely zero-filled memory, has nothing to be cut
        // off, so its offset is not judged.
        if (filesz != 0 && !inside(off, filesz, size)) {
            *error = "truncated: segment " + std::to_string(k) + " ends at byte " +
                     std::to_string((uint64_t)off + filesz) + " of a " + std::to_string(size) +
                     "-byte file";
            return false;
        }
    }
    return true;
}

int checkEmbeddedOperator(const unsigned char* image, size_t size, std::string* error) {
    PluginNotes notes;
    if (!parsePluginNotes(image, size, &notes, error)) return -1;
    if (!notes.hasImage) return 0;
    std::string sizeText = noteValue(notes.image, "Size"), crcText = noteValue(notes.image, "CRC32");
    char* end = nullptr;
    unsigned long long wantSize = strtoull(sizeText.c_str(), &end, 10);
    // Settled before the CRC is parsed, because that call reuses end.
    bool sizeOk = !sizeText.empty() && *end == 0;
    unsigned long long wantCrc = strtoull(crcText.c_str(), &end, 16);
    if (!sizeOk || crcText.empty() || *end != 0) {
        *error = "damaged operator record";
        return -1;
    }
    // The section holding the image, by name. parsePluginNotes has checked
    // the section table lies inside the image.
    uint32_t shoff = le32(image + 32);
    uint16_t shentsize = le16(image + 46), shnum = le16(image + 48), shstrndx = le16(image + 50);
    if (shstrndx >= shnum) {
        *error = "damaged ELF section table";
        return -1;
    }
    const unsigned char* names = image + shoff + (size_t)shstrndx * shentsize;
    uint32_t namesOff = le32(names + 16), namesLen = le32(names + 20);
    if (!inside(namesOff, namesLen, size)) {
        *error = "damaged ELF section names";
        return -1;
    }
    for (uint16_t k = 0; k < shnum; k++) {
        const unsigned char* sh = image + shoff + (size_t)k * shentsize;
        uint32_t name = le32(sh);
        // The compare takes in the closing zero, 10 bytes in all, so a longer name that begins the
        // same is passed over.
        if (name >= namesLen || namesLen - name < sizeof kImageSection ||
            memcmp(image + namesOff + name, kImageSection, sizeof kImageSection) != 0)
            continue;
        uint32_t off = le32(sh + 16), len = le32(sh + 20);
        // The section may be longer than the recorded size; only the first wantSize bytes go into
        // the CRC. As len is 32-bit, passing here also means the cast to uInt loses nothing.
        if (len < wantSize || !inside(off, wantSize, size)) {
            *error = "the embedded operator is cut short";
            return -1;
        }
        uLong crc = crc32(0, image + off, (uInt)wantSize);
        if (crc != wantCrc) {
            char b[128];
            snprintf(b, sizeof b, "the embedded operator failed its integrity check: CRC-32 %08lX, "
                     "recorded %08llX", (unsigned long)crc, wantCrc);
            *error = b;
            return -1;
        }
        return 1;
    }
    *error = "the embedded operator is missing";
    return -1;
}

int checkFileSeal(const unsigned char* image, size_t size, std::string* error) {
    // Found by its bytes, not through the section table, which may be the
    // damaged part.
    static const char marker[] = "\x04\0\0\0FXPLUGIN\0\0\0\0Seal=";
    static const char placeholder[] = "00000000:0000000000";
    // The marker is 21 bytes: note type 4, the owner name padded from 9 to 12 bytes, and the key.
    // The value is 19: eight hex digits, a colon and ten decimal digits.
    const size_t markerLen = sizeof marker - 1, valueLen = sizeof placeholder - 1;
    size_t at = 0, found = 0;
    bool ours = false;
    for (size_t k = 0; k + 8 <= size; k++) {
        if (image[k] != 'F' || memcmp(image + k, "FXPLUGIN", 8) != 0) continue;
        // The bare name is enough to mark the file as ours, so a broken seal is reported as damage
        // and not as a file without one.
        ours = true;
        // k is at the F, 4 bytes into the marker, so the value starts at k + 17 and has to fit
        // before the end.
        if (k >= 4 && k + 17 + valueLen <= size &&
            memcmp(image + k - 4, marker, markerLen) == 0)
            at = k - 4 + markerLen, found++;
    }
    if (found == 0) {
        if (!ours) return 0;
        *error = "its seal is missing or damaged";
        return -1;
    }
    if (found > 1) {
        *error = "it holds more than one seal";
        return -1;
    }
    char value[20];
    memcpy(value, image + at, valueLen);
    value[valueLen] = 0;
    unsigned long wantCrc = 0, wantSize = 0;
    char colon = 0;
    if (sscanf(value, "%8lx%c%10lu", &wantCrc, &colon, &wantSize) != 3 || colon != ':') {
        *error = "its seal is damaged";
        return -1;
    }
    // Compared before the CRC, so a shortened or extended file is reported by its byte count.
    if (wantSize != size) {
        char b[128];
        snprintf(b, sizeof b, "the file has %zu bytes, its seal says %lu", size, wantSize);
        *error = b;
        return -1;
    }
    // The seal cannot cover its own value, so the CRC runs over the bytes before it, the
    // placeholder instead of it, and the bytes after. Changing the placeholder text would make
    // files already sealed with it fail.
    uLong crc = crc32(0, image, (uInt)at);
    crc = crc32(crc, (const Bytef*)placeholder, (uInt)valueLen);
    crc = crc32(crc, image + at + valueLen, (uInt)(size - at - valueLen));
    if (crc != wantCrc) {
        char b[128];
        snprintf(b, sizeof b, "the file failed its integrity check: CRC-32 %08lX, sealed %08lX",
                 (unsigned long)crc, wantCrc);
        *error = b;
        return -1;
    }
    return 1;
}

bool readFileBytes(const std::string& path, std::vector<unsigned char>* out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    out->clear();
    // The size is a hint only: the file is read to its end either way.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out->reserve((size_t)st.st_size + 1);
    size_t have = 0;
    for (;;) {
        // Keeps at least 4096 bytes free for each read: a read of length zero would return 0 and
        // look like the end of the file.
        if (out->capacity() - have < 4096) out->reserve(2 * out->capacity() + 65536);
        out->resize(out->capacity());
        ssize_t got = read(fd, out->data() + have, out->size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // close may change errno, which the caller reads after a false return.
            int err = errno;
            out->resize(have);
            close(fd);
            errno = err;
            return got == 0;
        }
        have += (size_t)got;
    }
}

bool readPluginNotes(const std::string& path, PluginNotes* notes, std::string* error) {
    std::vector<unsigned char> image;
    if (!readFileBytes(path, &image)) {
        *error = "cannot open " + path + ": " + strerror(errno);
        return false;
    }
    if (!parsePluginNotes(image.data(), image.size(), notes, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

// The key must be followed directly by '=', so "Size" does not match "SizeX=1". An entry with an
// empty value gives the same result as a missing key.
std::string noteValue(const std::vector<std::string>& entries, const std::string& key) {
    for (const std::string& e : entries)
        if (e.size() > key.size() && e.compare(0, key.size(), key) == 0 && e[key.size()] == '=')
            return e.substr(key.size() + 1);
    return "";
}
