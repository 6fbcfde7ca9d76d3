// fxseal: seals a plug-in once it is linked. Its seal note holds a
// placeholder "Seal=00000000:0000000000"; fxseal writes there the CRC-32 of
// the whole file (taken with the placeholder in place) and its size, so
// that a host can check every byte (code, tables, notes, the embedded
// operator) before it loads the file. Run again, it gives the same seal.
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

// Type 4 and the owner name as a note stores them, then the key.
static const char kMarker[] = "\x04\0\0\0FXPLUGIN\0\0\0\0Seal=";
static const size_t kMarkerLen = sizeof kMarker - 1;
static const char kPlaceholder[] = "00000000:0000000000";
static const size_t kValueLen = sizeof kPlaceholder - 1;

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: fxseal FILE.so\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "r+b");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    std::vector<unsigned char> b;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    size_t at = std::string::npos, found = 0;
    for (size_t k = 0; k + kMarkerLen + kValueLen <= b.size(); k++)
        if (memcmp(&b[k], kMarker, kMarkerLen) == 0) at = k + kMarkerLen, found++;
    if (found != 1) {
        fprintf(stderr, "fxseal: %s: %s seal note\n", argv[1], found ? "more than one" : "no");
        fclose(f);
        return 1;
    }
    memcpy(&b[at], kPlaceholder, kValueLen);
    unsigned long crc = crc32(0, b.data(), (uInt)b.size());
    char value[32];
    snprintf(value, sizeof value, "%08lX:%010lu", crc, (unsigned long)b.size());
    if (fseek(f, (long)at, SEEK_SET) != 0 || fwrite(value, 1, kValueLen, f) != kValueLen ||
        fclose(f) != 0) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
