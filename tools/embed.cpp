// embed: turns a binary file into a comma-separated list of byte values for
// an array initialiser, optionally packed first as one zlib stream at
// maximum compression.
//
//   embed [--zlib] <input> <output> <input size>
//
// The input must be exactly <input size> bytes, so a truncated data file
// stops the build instead of becoming a short table.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <vector>

int main(int argc, char** argv) {
    bool pack = argc == 5 && strcmp(argv[1], "--zlib") == 0;
    if (argc != 4 && !pack) {
        fprintf(stderr, "usage: embed [--zlib] <input> <output> <input size>\n");
        return 2;
    }
    const char* inPath = argv[argc - 3];
    const char* outPath = argv[argc - 2];
    long expected = strtol(argv[argc - 1], 0, 10);

    FILE* in = fopen(inPath, "rb");
    if (!in) {
        fprintf(stderr, "embed: cannot open %s\n", inPath);
        return 1;
    }
    std::vector<unsigned char> data;
    unsigned char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, in)) > 0) data.insert(data.end(), chunk, chunk + n);
    bool readError = ferror(in) != 0;
    fclose(in);
    if (readError || (long)data.size() != expected) {
        fprintf(stderr, "embed: %s holds %zu bytes, expected %ld\n", inPath, data.size(), expected);
        return 1;
    }

    if (pack) {
        uLongf packedLen = compressBound(data.size());
        std::vector<unsigned char> packed(packedLen);
        if (compress2(packed.data(), &packedLen, data.data(), data.size(), 9) != Z_OK) {
            fprintf(stderr, "embed: compress2 failed\n");
            return 1;
        }
        packed.resize(packedLen);
        data.swap(packed);
    }

    FILE* out = fopen(outPath, "w");
    if (!out) {
        fprintf(stderr, "embed: cannot write %s\n", outPath);
        return 1;
    }
    for (size_t i = 0; i < data.size(); ++i)
        fprintf(out, "%u,%s", data[i], (i % 20 == 19) ? "\n" : "");
    fprintf(out, "\n");
    if (fclose(out) != 0) {
        fprintf(stderr, "embed: write failed for %s\n", outPath);
        remove(outPath);
        return 1;
    }
    return 0;
}
