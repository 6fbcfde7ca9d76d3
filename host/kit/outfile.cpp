// Output files written under temporary names and renamed into place, and
// PNG sequences moved in as one.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "host/kit/outfile.h"
#include "host/kit/cleanup.h"
#include "host/kit/png.h"

std::string pathFolder(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

static std::string randomName(const std::string& folder) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[10];
    if (getrandom(bytes, sizeof bytes, 0) != (ssize_t)sizeof bytes) {
        // No entropy source: the exclusive create still keeps this safe.
        struct timespec t;
        clock_gettime(CLOCK_REALTIME, &t);
        uint64_t x = (uint64_t)t.tv_nsec * 0x9E3779B97F4A7C15ull ^ (uint64_t)getpid() << 20 ^
                     (uint64_t)t.tv_sec;
        for (unsigned char& b : bytes) {
            x ^= x >> 29;
            x *= 0xBF58476D1CE4E5B9ull;
            b = (unsigned char)(x >> 56);
        }
    }
    std::string name = folder + "/.fx";
    for (unsigned char b : bytes) name += alphabet[b % 36];
    return name;
}

std::string (*outNameSource)(const std::string& folder) = randomName;

std::string outTempName(const std::string& folder) { return outNameSource(folder); }

// ---- output files ----------------------------------------------------------
bool outOpen(const std::string& path, OutFile* out, std::string* error) {
    out->path = path;
    out->file = nullptr;
    out->slot = -1;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        *error = path + ": is a folder";
        return false;
    }
    std::string folder = pathFolder(path);
    for (int tries = 0; tries < 100; tries++) {
        out->temp = outTempName(folder);
        SignalBlock block;
        int fd = open(out->temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            *error = path + ": cannot write: " + strerror(errno);
            return false;
        }
        out->slot = cleanupAddPath(out->temp.c_str(), false);
        out->file = out->slot < 0 ? nullptr : fdopen(fd, "wb");
        if (!out->file) {
            *error = path + (out->slot < 0 ? ": too many outputs at once"
                                           : ": cannot write: " + std::string(strerror(errno)));
            close(fd);
            unlink(out->temp.c_str());
            cleanupDropPath(out->slot);
            out->slot = -1;
            return false;
        }
        return true;
    }
    *error = path + ": cannot find a free temporary name in " + folder;
    return false;
}

bool outCommit(OutFile* out, std::string* error) {
    errno = 0;
    bool ok = fflush(out->file) == 0 && !ferror(out->file);
    int why = errno;
    if (fclose(out->file) != 0 && ok) ok = false, why = errno;
    out->file = nullptr;
    SignalBlock block;
    if (ok && rename(out->temp.c_str(), out->path.c_str()) != 0) ok = false, why = errno;
    if (!ok) {
        *error = out->path + ": writing failed: " + strerror(why ? why : EIO);
        unlink(out->temp.c_str());
    }
    cleanupDropPath(out->slot);
    out->slot = -1;
    return ok;
}

void outAbandon(OutFile* out) {
    SignalBlock block;
    if (out->file) fclose(out->file);
    out->file = nullptr;
    if (out->slot >= 0) {
        unlink(out->temp.c_str());
        cleanupDropPath(out->slot);
    }
    out->slot = -1;
}

bool writePngFile(const std::string& path, const uint8_t* rgb, int width, int height,
                  std::string* error) {
    OutFile o;
    if (!outOpen(path, &o, error)) return false;
    std::string why;
    errno = 0;
    if (!pngWriteRgb(o.file, rgb, width, height, &why)) {
        // libpng's own text ("Write Error") lacks the cause.
        int e = errno;
        *error = path + ": " + why + (ferror(o.file) && e ? ": " + std::string(strerror(e)) : "");
        outAbandon(&o);
        return false;
    }
    return outCommit(&o, error);
}

bool outCheckNotInput(const std::string& output, const std::vector<std::string>& inputs,
                      std::string* error) {
    struct stat so;
    bool have = output == "-" ? fstat(1, &so) == 0 && S_ISREG(so.st_mode)
                              : !output.empty() && stat(output.c_str(), &so) == 0;
    if (!have) return true;
    for (const std::string& in : inputs) {
        if (in.empty()) continue;
        struct stat si;
        if ((in == "-" ? fstat(0, &si) : stat(in.c_str(), &si)) != 0) continue;
        if (si.st_dev == so.st_dev && si.st_ino == so.st_ino) {
            *error = (output == "-" ? std::string("standard output") : output) +
                     " is the same file as the input " +
                     (in == "-" ? std::string("standard input") : in) +
                     "; write to another file";
            return false;
        }
    }
    return true;
}

// ---- PNG sequences ---------------------------------------------------------
bool patternParse(const std::string& pattern, PngPattern* p, std::string* error) {
    std::string text;
    size_t convAt = std::string::npos;
    std::string conv;
    for (size_t k = 0; k < pattern.size(); k++) {
        char c = pattern[k];
        if (c != '%') {
            text += c;
            continue;
        }
        if (k + 1 < pattern.size() && pattern[k + 1] == '%') {
            text += '%';
            k++;
            continue;
        }
        size_t j = k + 1;
        while (j < pattern.size() && j < k + 4 && pattern[j] >= '0' && pattern[j] <= '9') j++;
        if (j >= pattern.size() || pattern[j] != 'd') {
            *error = "output pattern '" + pattern + "' may hold only one %d (like %04d)";
            return false;
        }
        if (convAt != std::string::npos) {
            *error = "output pattern '" + pattern + "' holds more than one %d";
            return false;
        }
        convAt = text.size();
        conv = pattern.substr(k, j + 1 - k);
        k = j;
    }
    if (convAt == std::string::npos) {
        *error = "output pattern '" + pattern + "' holds no %d";
        return false;
    }
    size_t slash = text.rfind('/');
    if (slash != std::string::npos && slash >= convAt) {
        *error = "output pattern '" + pattern + "' numbers folders; the %d must be in the file name";
        return false;
    }
    p->folder = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
    size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    p->prefix = text.substr(nameAt, convAt - nameAt);
    p->suffix = text.substr(convAt);
    // Only zero padding keeps the digits together; "%4d" pads with spaces.
    p->width = conv.size() > 2 && conv[1] == '0' ? atoi(conv.c_str() + 1) : 0;
    p->spaces = conv.size() > 2 && conv[1] != '0' ? atoi(conv.c_str() + 1) : 0;
    return true;
}

std::string patternFile(const PngPattern& p, long k) {
    char digits[32];
    if (p.spaces) snprintf(digits, sizeof digits, "%*ld", p.spaces, k);
    else snprintf(digits, sizeof digits, "%0*ld", p.width, k);
    return p.prefix + digits + p.suffix;
}

std::vector<std::string> patternExisting(const PngPattern& p) {
    std::vector<std::pair<long, std::string>> found;
    DIR* d = opendir(p.folder.c_str());
    if (d) {
        while (struct dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() <= p.prefix.size() + p.suffix.size() ||
                n.compare(0, p.prefix.size(), p.prefix) != 0 ||
                n.compare(n.size() - p.suffix.size(), p.suffix.size(), p.suffix) != 0)
                continue;
            std::string mid = n.substr(p.prefix.size(), n.size() - p.prefix.size() - p.suffix.size());
            size_t s = mid.find_first_not_of(' ');
            if (s == std::string::npos || mid.find_first_not_of("0123456789", s) != std::string::npos)
                continue;
            found.push_back({atol(mid.c_str() + s), n});
        }
        closedir(d);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& f : found) names.push_back(f.second);
    return names;
}

static std::string inFolder(const std::string& folder, const std::string& name) {
    return folder == "." ? name : folder == "/" ? "/" + name : folder + "/" + name;
}

static std::string earlierRun(const PngPattern& p, const std::string& first) {
    return inFolder(p.folder, first) + ": frames of an earlier run use this pattern "
           "(--overwrite or -y replaces them)";
}

bool outRefuseExisting(const std::string& output, bool overwrite, std::string* error) {
    if (overwrite || output == "-" || output.empty()) return true;
    if (output.find('%') != std::string::npos) {
        PngPattern p;
        if (!patternParse(output, &p, error)) return false;
        std::vector<std::string> earlier = patternExisting(p);
        if (earlier.empty()) return true;
        *error = earlierRun(p, earlier[0]);
        return false;
    }
    struct stat st;
    if (lstat(output.c_str(), &st) != 0) return true;
    *error = output + " exists (--overwrite or -y replaces it)";
    return false;
}

bool seqOpen(const std::string& pattern, bool overwrite, const std::vector<std::string>& inputs,
             PngSequence* s, std::string* error) {
    if (!patternParse(pattern, &s->pattern, error)) return false;
    s->overwrite = overwrite;
    s->names.clear();
    std::vector<std::string> earlier = patternExisting(s->pattern);
    for (const std::string& f : earlier)
        if (!outCheckNotInput(inFolder(s->pattern.folder, f), inputs, error)) return false;
    if (!earlier.empty() && !overwrite) {
        *error = earlierRun(s->pattern, earlier[0]);
        return false;
    }
    for (int tries = 0; tries < 100; tries++) {
        s->temp = outTempName(s->pattern.folder);
        SignalBlock block;
        if (mkdir(s->temp.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            *error = pattern + ": cannot write in " + s->pattern.folder + ": " + strerror(errno);
            return false;
        }
        s->slot = cleanupAddPath(s->temp.c_str(), true);
        if (s->slot < 0) {
            rmdir(s->temp.c_str());
            *error = pattern + ": too many outputs at once";
            return false;
        }
        return true;
    }
    *error = pattern + ": cannot find a free temporary name in " + s->pattern.folder;
    return false;
}

bool seqWrite(PngSequence* s, long k, const uint8_t* rgb, int width, int height,
              std::string* error) {
    std::string name = patternFile(s->pattern, k);
    if (!writePngFile(s->temp + "/" + name, rgb, width, height, error)) {
        // Name the frame where the user will look for it.
        size_t at = error->find(s->temp + "/");
        if (at != std::string::npos)
            error->replace(at, s->temp.size() + 1 + name.size(), inFolder(s->pattern.folder, name));
        return false;
    }
    s->names.push_back(name);
    return true;
}

bool seqCommit(PngSequence* s, std::string* error) {
    SignalBlock block;
    // One commit at a time per folder, so two runs never interleave frames.
    int lock = open(s->pattern.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock >= 0) flock(lock, LOCK_EX);
    std::vector<std::string> earlier = patternExisting(s->pattern);
    bool ok = true;
    if (!earlier.empty() && !s->overwrite) {
        *error = earlierRun(s->pattern, earlier[0]) + "; they appeared while rendering";
        ok = false;
    }
    for (size_t k = 0; ok && k < s->names.size(); k++) {
        std::string to = inFolder(s->pattern.folder, s->names[k]);
        if (rename((s->temp + "/" + s->names[k]).c_str(), to.c_str()) != 0) {
            *error = to + ": cannot move into place: " + strerror(errno);
            ok = false;
        }
    }
    if (ok) {
        std::vector<std::string> mine = s->names;
        std::sort(mine.begin(), mine.end());
        for (const std::string& f : earlier)
            if (!std::binary_search(mine.begin(), mine.end(), f))
                unlink(inFolder(s->pattern.folder, f).c_str());
    }
    if (lock >= 0) close(lock);
    removeFolder(s->temp.c_str());
    cleanupDropPath(s->slot);
    s->slot = -1;
    return ok;
}

void seqAbandon(PngSequence* s) {
    if (s->slot < 0) return;
    SignalBlock block;
    removeFolder(s->temp.c_str());
    cleanupDropPath(s->slot);
    s->slot = -1;
}
