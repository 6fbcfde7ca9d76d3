/*
 * Gives the tests their common tools: files and scratch folders, a PNG fixture writer, clip
 * reading, and running programs through the shell. Scratch folders go into one shared list that an
 * exit handler walks to remove them. The host tool's output comes back through two files in such a
 * folder, while that of other commands is read from a pipe. The 10-bit luma counters and the
 * ffprobe check judge encoded video, the latter by comparing text that ffprobe prints.
 */
#include "tests/test_fxhost_util.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "catalog/catalog.h"

static std::vector<std::string> madeDirs;

static void removeDirs() {
    for (const std::string& d : madeDirs) {
        std::string cmd = "rm -rf '" + d + "'";
        if (system(cmd.c_str()) != 0) {}
    }
}

std::string scratchDir() {
    // mkdtemp writes the folder's name over the Xs, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/fxhost-test-XXXXXX";
    char* d = mkdtemp(tmpl);
    if (!d) abort();
    // The list is empty only on the first call, so the handler is registered once and must be
    // tested for before push_back. It reads the list at exit and so covers folders added later.
    if (madeDirs.empty()) atexit(removeDirs);
    madeDirs.push_back(d);
    return d;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

std::string readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    // readdir promises no order, hence the sort below. A folder that cannot be opened gives the
    // same empty list as one without entries.
    while (struct dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

void writeTestPng(const std::string& path, int width, int height, int colorType, int bitDepth,
                  const std::vector<uint8_t>& rows, bool interlace,
                  const std::vector<uint8_t>& palette, const std::vector<uint8_t>& trns) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a non-zero value, so a failure in the
    // calls below ends the test program.
    if (setjmp(png_jmpbuf(png))) abort();
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, bitDepth, colorType,
                 interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, (png_const_colorp)palette.data(), (int)palette.size() / 3);
    if (!trns.empty()) png_set_tRNS(png, info, trns.data(), (int)trns.size(), nullptr);
    png_write_info(png, info);
    // The row length comes from the data, so rows must hold height rows of equal length and height
    // must not be 0. For 24 bytes and 2 rows it is 12.
    size_t stride = rows.size() / height;
    std::vector<png_bytep> ptrs(height);
    for (int y = 0; y < height; y++) ptrs[y] = (png_bytep)rows.data() + stride * y;
    png_write_image(png, ptrs.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

static std::string quote(const std::string& s) {
    std::string q = "'";
    // Inside single quotes the shell takes everything literally but the quote itself, so each one
    // closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

RunResult runTool(const std::vector<std::string>& args, const std::string& stdinFile) {
    // One folder serves every call. Each run overwrites the two output files, so they are read
    // into the result before returning.
    static std::string dir = scratchDir();
    std::string out = dir + "/stdout", err = dir + "/stderr";
    std::string cmd = quote(FXHOST_BIN);
    for (const std::string& a : args) cmd += " " + quote(a);
    cmd += " <" + (stdinFile.empty() ? std::string("/dev/null") : quote(stdinFile));
    cmd += " >" + out + " 2>" + err;
    int st = system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = readBytes(out);
    r.err = readBytes(err);
    return r;
}

int runShell(const std::string& command) {
    int st = system(command.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::vector<std::string> builtPlugins() {
    std::vector<std::string> v;
    for (const FxCatalogEntry& e : fxCatalog)
        if (fileExists(std::string(FXHOST_PLUGINS) + "/" + e.name + ".so")) v.push_back(e.name);
    return v;
}

std::vector<Planar> readClip(const std::string& path, Y4mInfo* info) {
    std::vector<Planar> frames;
    Y4mReader r;
    std::string error;
    if (!y4mOpen(path, &r, &error)) {
        // FAIL() would return from the function without a value, which only a void function may
        // do.
        ADD_FAILURE() << error;
        return frames;
    }
    if (info) *info = r.info;
    Planar p;
    int got;
    while ((got = y4mRead(&r, &p, &error)) == 1) frames.push_back(p);
    // A result of 1 brings a frame and anything else ends the loop; only 0 counts as a proper end
    // of the clip.
    EXPECT_EQ(got, 0) << error;
    y4mClose(&r);
    return frames;
}

std::string shellOutput(const std::string& command) {
    std::string text;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return text;
    // Appending by length keeps zero bytes, so raw video can be read this way as well as text.
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    pclose(p);
    return text;
}

// Luma sample i of frame k of raw 10-bit frames.
static unsigned luma10(const std::string& raw, size_t frameBytes, size_t k, size_t i) {
    const size_t at = k * frameBytes + 2 * i;
    // The casts to uint8_t stop a signed char from spreading its sign bit. Bytes 0x40 0x01 give
    // 0x140, which is 320.
    return (unsigned)(uint8_t)raw[at] | (unsigned)(uint8_t)raw[at + 1] << 8;
}

size_t lumaLevels10(const std::string& raw, size_t frameBytes, size_t lumaSamples,
                    const std::function<bool(size_t)>& which) {
    std::vector<bool> seen(1024);
    size_t levels = 0;
    // An incomplete frame at the end is not looked at. A frame that which(k) turns down ends the
    // inner loop at its first test.
    for (size_t k = 0; k < raw.size() / frameBytes; k++)
        for (size_t i = 0; which(k) && i < lumaSamples; i++) {
            unsigned v = luma10(raw, frameBytes, k, i);
            if (v < 1024 && !seen[v]) seen[v] = true, levels++;
        }
    return levels;
}

size_t lumaOffGrid10(const std::string& raw, size_t frameBytes, size_t lumaSamples,
                     const std::function<bool(size_t)>& which) {
    size_t off = 0;
    for (size_t k = 0; k < raw.size() / frameBytes; k++)
        for (size_t i = 0; which(k) && i < lumaSamples; i++)
            off += luma10(raw, frameBytes, k, i) % 4 != 0;
    return off;
}

void expectVideoTags(const std::string& file, const VideoTags& want, long frames) {
    const std::string q = "'" + file + "'";
    std::string got = shellOutput(
        "ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt,profile,"
        "field_order,color_space,color_primaries,color_transfer -of default=nw=1 " + q);
    // What ffprobe does not know it calls unknown.
    auto known = [](const std::string& v) { return v.empty() ? std::string("unknown") : v; };
    // The expected lines follow the order in which ffprobe prints the fields, not the order in
    // which the command asks for them.
    EXPECT_EQ(got, "profile=" + want.profile + "\npix_fmt=" + want.pixFmt + "\ncolor_space=" +
                       want.space + "\ncolor_transfer=" + known(want.transfer) +
                       "\ncolor_primaries=" + known(want.primaries) +
                       "\nfield_order=" + want.fieldOrder + "\n");
    // Every picture is coded as fields, or none is.
    std::string flags = shellOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                    "frame=interlaced_frame -of default=nw=1:nk=1 " + q);
    // The output is one digit a line for each frame, so the wrong digit must not occur and the
    // newlines count the frames.
    EXPECT_EQ(std::count(flags.begin(), flags.end(), want.interlaced ? '0' : '1'), 0) << flags;
    EXPECT_EQ(std::count(flags.begin(), flags.end(), '\n'), frames);
}

bool ffmpegAvailable() {
    // Holds -1 until the first call has tried both programs, then 0 or 1, so the shell runs once
    // per process.
    static int known = -1;
    if (known < 0)
        known = runShell("ffmpeg -version >/dev/null 2>&1 && "
                         "ffprobe -version >/dev/null 2>&1") == 0;
    return known == 1;
}
