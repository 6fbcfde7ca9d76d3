// Output files written under temporary names and renamed into place, and
// PNG sequences moved in as one.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "host/kit/outfile.h"
#include "host/kit/cleanup.h"
#include "host/kit/png.h"
#include "host/kit/progress.h"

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
void (*commitHook)() = nullptr;

std::string outTempName(const std::string& folder) { return outNameSource(folder); }

// ---- output files ----------------------------------------------------------
bool outOpen(const std::string& path, OutFile* out, std::string* error) {
    out->path = path;
    out->file = nullptr;
    out->slot = -1;
    out->temp.clear();
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        *error = path + ": is a folder";
        return false;
    }
    if (lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
        // A named pipe is written into, as standard output is, never
        // replaced by a file.
        int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        out->file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        if (!out->file) {
            *error = path + ": cannot write: " + strerror(errno);
            if (fd >= 0) close(fd);
            return false;
        }
        return true;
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

// Whether the temporary name still names the file we created: 1 yes, 0
// something else is there now, -1 nothing is (errno says why).
static int stillOurs(int fd, const std::string& temp) {
    struct stat mine, there;
    if (lstat(temp.c_str(), &there) != 0) return -1;
    return fstat(fd, &mine) == 0 && mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

bool outCommit(OutFile* out, std::string* error) {
    if (out->temp.empty()) {  // a named pipe
        errno = 0;
        bool ok = fflush(out->file) == 0 && !ferror(out->file);
        int why = errno;
        if (fclose(out->file) != 0 && ok) ok = false, why = errno;
        out->file = nullptr;
        if (!ok) *error = out->path + ": writing failed: " + strerror(why ? why : EIO);
        return ok;
    }
    errno = 0;
    bool ok = fflush(out->file) == 0 && !ferror(out->file);
    int why = errno;
    int ours = stillOurs(fileno(out->file), out->temp);
    if (ours < 0 && ok) ok = false, why = errno;
    if (fclose(out->file) != 0 && ok) ok = false, why = errno;
    out->file = nullptr;
    SignalBlock block;
    if (ours == 0) {
        // Whatever is at the name now is not ours to move or remove.
        *error = out->path + ": the temporary file " + out->temp +
                 " was replaced while writing; nothing was moved into place";
        cleanupDropPath(out->slot);
        out->slot = -1;
        return false;
    }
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

namespace {
// What an output must not be: the inputs' files, and for an input that is
// a numbered picture sequence (pics-%03d.png) every frame of it.
struct InputFile {
    dev_t dev;
    ino_t ino;
    std::string name;     // as given
    bool frame;           // one frame of a pattern
};

std::vector<InputFile> inputFiles(const std::vector<std::string>& inputs) {
    std::vector<InputFile> files;
    for (const std::string& in : inputs) {
        if (in.empty()) continue;
        struct stat si;
        if ((in == "-" ? fstat(0, &si) : stat(in.c_str(), &si)) == 0) {
            files.push_back({si.st_dev, si.st_ino, in, false});
            continue;
        }
        PngPattern p;
        std::string ignored;
        if (in.find('%') == std::string::npos || !patternParse(in, &p, &ignored)) continue;
        for (const std::string& f : patternExisting(p)) {
            std::string path = p.folder == "." ? f : p.folder == "/" ? "/" + f : p.folder + "/" + f;
            if (stat(path.c_str(), &si) == 0) files.push_back({si.st_dev, si.st_ino, in, true});
        }
    }
    return files;
}

// Refuses when the file at output (st) is one of the inputs.
bool notAnInput(const std::string& output, const struct stat& so,
                const std::vector<InputFile>& files, std::string* error) {
    for (const InputFile& f : files) {
        if (f.dev != so.st_dev || f.ino != so.st_ino) continue;
        std::string out = output == "-" ? std::string("standard output") : output;
        *error = f.frame ? out + " is one of your input frames (" + f.name +
                               "); write to other names"
                         : out + " is the same file as the input " +
                               (f.name == "-" ? std::string("standard input") : f.name) +
                               "; write to another file";
        return false;
    }
    return true;
}
}  // namespace

bool outCheckNotInput(const std::string& output, const std::vector<std::string>& inputs,
                      std::string* error) {
    struct stat so;
    bool have = output == "-" ? fstat(1, &so) == 0 && S_ISREG(so.st_mode)
                              : !output.empty() && stat(output.c_str(), &so) == 0;
    return !have || notAnInput(output, so, inputFiles(inputs), error);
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
            if (s == std::string::npos || mid.size() > 18 ||
                mid.find_first_not_of("0123456789", s) != std::string::npos)
                continue;
            // Only the names the pattern itself formats: shot-%04d.png has
            // shot-0007.png, never shot-7.png or shot-20240101.png.
            long k = atol(mid.c_str() + s);
            if (patternFile(p, k) != n) continue;
            found.push_back({k, n});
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

// What an earlier run left: the pattern's frames 0, 1, 2, ... (or from 1,
// as other tools number them) as far as they go, and any of the names this
// run writes. Other names, even ones the pattern could format
// (shot-20240101.png), are not ours to replace or remove.
static std::vector<std::string> earlierFrames(const PngPattern& p,
                                              const std::vector<std::string>& writes) {
    std::vector<std::string> all = patternExisting(p);
    std::set<std::string> have(all.begin(), all.end()), taken;
    for (long start : {0L, 1L}) {
        if (start == 1 && have.count(patternFile(p, 0))) break;
        for (long k = start; have.count(patternFile(p, k)); k++) taken.insert(patternFile(p, k));
    }
    for (const std::string& w : writes)
        if (have.count(w)) taken.insert(w);
    std::vector<std::string> names;
    for (const std::string& f : all)  // in the order of their numbers
        if (taken.count(f)) names.push_back(f);
    return names;
}

static std::string earlierRun(const PngPattern& p, const std::string& first) {
    return inFolder(p.folder, first) + ": frames of an earlier run use this pattern "
           "(--overwrite or -y replaces them)";
}

static std::string journalPath(const PngPattern& p);

bool outRefuseExisting(const std::string& output, bool overwrite,
                       const std::vector<std::string>& inputs, std::string* error) {
    if (overwrite || output == "-" || output.empty()) return true;
    if (output.find('%') != std::string::npos) {
        PngPattern p;
        if (!patternParse(output, &p, error)) return false;
        std::vector<std::string> earlier = earlierFrames(p, {});
        struct stat js;
        if (earlier.empty() || lstat(journalPath(p).c_str(), &js) == 0) return true;
        // The user's own input frames, and a cut-off commit, are seqOpen's
        // to name; they are refused with or without --overwrite.
        std::vector<InputFile> files = inputFiles(inputs);
        for (const std::string& f : patternExisting(p)) {
            struct stat st;
            std::string path = inFolder(p.folder, f);
            std::string ignored;
            if (stat(path.c_str(), &st) == 0 && !notAnInput(path, st, files, &ignored)) return true;
        }
        *error = earlierRun(p, earlier[0]);
        return false;
    }
    struct stat st;
    if (lstat(output.c_str(), &st) != 0) return true;
    // A named pipe or a device is written into, as standard output is.
    if (stat(output.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)))
        return true;
    // Nor is a file that is one of the inputs ours to call merely existing.
    std::string ignored;
    if (!outCheckNotInput(output, inputs, &ignored)) return true;
    *error = output + " exists (--overwrite or -y replaces it)";
    return false;
}

// ---- the commit journal ----------------------------------------------------
// A sequence's commit moves many frames, so a crash (SIGKILL, power) can
// cut it off. Before the first move, a journal is put at a name of its own
// in the pattern's folder: the private folder's name, the frames it moves
// in and the earlier frames it then removes. It goes once all is done. A
// journal left behind means a cut-off commit: the folder may hold new and
// earlier frames mixed, the rest of the new ones wait in the private folder.
// The next run with that pattern refuses, or with --overwrite finishes the
// commit first (every new frame in, the earlier ones gone).
static std::string journalPath(const PngPattern& p) {
    // FNV-1a of the pattern's name parts: one journal per pattern.
    uint64_t h = 1469598103934665603ull;
    std::string key = p.prefix + '\x01' + p.suffix + '\x01' + std::to_string(p.width) + '\x01' +
                      std::to_string(p.spaces);
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    char hex[17];
    snprintf(hex, sizeof hex, "%016llx", (unsigned long long)h);
    return inFolder(p.folder, std::string(".fxcommit-") + hex);
}

static bool writeJournal(const PngSequence& s, const std::vector<std::string>& remove,
                         std::string* error) {
    std::string text = std::string("fxhost commit 1\n") + (s.swap ? "beside " : "folder ") +
                       s.temp.substr(s.temp.rfind('/') + 1) + "\n";
    for (const std::string& n : s.names) text += "move " + n + "\n";
    for (const std::string& n : remove) text += "remove " + n + "\n";
    std::string path = journalPath(s.pattern), temp = path + ".new";
    unlink(temp.c_str());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && write(fd, text.data(), text.size()) == (ssize_t)text.size() &&
              fsync(fd) == 0;
    int why = errno;
    if (fd >= 0) close(fd);
    if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false, why = errno;
    if (!ok) {
        unlink(temp.c_str());
        *error = path + ": cannot write the commit journal: " + strerror(why);
    }
    return ok;
}

static void syncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) fsync(fd), close(fd);
}

// Frame names as a journal holds them: plain names, no folders.
static bool plainName(const std::string& n) {
    return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos;
}

// Finishes the commit a journal describes; false when it cannot be read.
static bool finishJournal(const PngPattern& p, std::string* error) {
    std::string path = journalPath(p), text;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": cannot read the commit journal: " + strerror(errno);
        return false;
    }
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, (size_t)n);
    close(fd);
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) break;  // a line cut off is not used
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    bool beside = lines.size() >= 2 && lines[1].compare(0, 7, "beside ") == 0;
    if (lines.size() < 2 || lines[0] != "fxhost commit 1" ||
        (lines[1].compare(0, 7, "folder ") && !beside) || !plainName(lines[1].substr(7)) ||
        lines[1].compare(7, 3, ".fx")) {
        *error = path + ": the commit journal is damaged; remove it and the frames by hand";
        return false;
    }
    std::string folder = inFolder(beside ? pathFolder(p.folder) : p.folder, lines[1].substr(7));
    for (size_t k = 2; k < lines.size(); k++) {
        const std::string& l = lines[k];
        bool move = l.compare(0, 5, "move ") == 0, remove = l.compare(0, 7, "remove ") == 0;
        std::string name = l.substr(move ? 5 : remove ? 7 : l.size());
        // Only frames of this pattern are touched, whatever the file says.
        if (!plainName(name) || name.compare(0, p.prefix.size(), p.prefix) != 0) continue;
        if (move) rename((folder + "/" + name).c_str(), inFolder(p.folder, name).c_str());
        if (remove) unlink(inFolder(p.folder, name).c_str());
    }
    removeFolder(folder.c_str());
    syncFolder(p.folder);
    unlink(path.c_str());
    return true;
}

// Whether the pattern's folder is the sequence's own: a real folder other
// than the current one (or one holding it) with nothing in it but frames
// an earlier run left, and these may go.
static bool ownFolder(const PngPattern& p, const std::vector<std::string>& writes) {
    if (p.folder == "." || p.folder == "/" || p.folder.empty()) return false;
    struct stat st;
    if (lstat(p.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    char real[PATH_MAX], cwd[PATH_MAX];
    if (!realpath(p.folder.c_str(), real) || !getcwd(cwd, sizeof cwd)) return false;
    size_t n = strlen(real);
    if (strncmp(cwd, real, n) == 0 && (cwd[n] == 0 || cwd[n] == '/')) return false;
    std::vector<std::string> earlier = earlierFrames(p, writes);
    std::set<std::string> frames(earlier.begin(), earlier.end());
    DIR* d = opendir(p.folder.c_str());
    if (!d) return false;
    bool own = true;
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != ".." && !frames.count(name)) own = false;
    }
    closedir(d);
    return own;
}

bool seqOpen(const std::string& pattern, bool overwrite, const std::vector<std::string>& inputs,
             PngSequence* s, std::string* error) {
    if (!patternParse(pattern, &s->pattern, error)) return false;
    s->overwrite = overwrite;
    s->names.clear();
    std::vector<std::string> existing = patternExisting(s->pattern);
    std::vector<InputFile> files = inputFiles(inputs);
    for (const std::string& f : existing) {
        struct stat st;
        std::string path = inFolder(s->pattern.folder, f);
        if (stat(path.c_str(), &st) == 0 && !notAnInput(path, st, files, error)) return false;
    }
    struct stat js;
    if (lstat(journalPath(s->pattern).c_str(), &js) == 0) {
        if (!overwrite) {
            *error = pattern + ": an earlier run's commit was cut off (" +
                     journalPath(s->pattern) + "); --overwrite finishes it and replaces its frames";
            return false;
        }
        SignalBlock block;
        if (!finishJournal(s->pattern, error)) return false;
        note("finished the cut-off commit of an earlier run into " + pattern);
    }
    std::vector<std::string> earlier = earlierFrames(s->pattern, {});
    if (!earlier.empty() && !overwrite) {
        *error = earlierRun(s->pattern, earlier[0]);
        return false;
    }
    s->swap = ownFolder(s->pattern, {});
    for (int tries = 0; tries < 100; tries++) {
        s->temp = outTempName(s->swap ? pathFolder(s->pattern.folder) : s->pattern.folder);
        SignalBlock block;
        if (mkdir(s->temp.c_str(), 0700) != 0) {
            // A parent we may not write in: the frames go in one by one.
            if (s->swap && errno != EEXIST) {
                s->swap = false;
                continue;
            }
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

// "a.png, b.png and 3 more"
static std::string someNames(const std::vector<std::string>& names) {
    std::string text;
    size_t shown = names.size() <= 12 ? names.size() : 10;
    for (size_t k = 0; k < shown; k++) text += (k ? ", " : "") + names[k];
    if (shown < names.size()) text += " and " + std::to_string(names.size() - shown) + " more";
    return text;
}

bool seqCommit(PngSequence* s, std::string* error) {
    SignalBlock block;
    // One commit at a time per folder, so two runs never interleave frames.
    int lock = open(s->pattern.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock >= 0) flock(lock, LOCK_EX);
    std::vector<std::string> earlier = earlierFrames(s->pattern, s->names);
    bool ok = true;
    struct stat js;
    if (lstat(journalPath(s->pattern).c_str(), &js) == 0) {
        *error = s->pattern.folder + ": another run's commit of this pattern was cut off while "
                 "rendering; nothing was moved in (--overwrite finishes it)";
        ok = false;
    }
    if (ok && !earlier.empty() && !s->overwrite) {
        *error = earlierRun(s->pattern, earlier[0]) + "; they appeared while rendering";
        ok = false;
    }
    std::vector<std::string> mine = s->names, remove;
    std::sort(mine.begin(), mine.end());
    for (const std::string& f : earlier)
        if (!std::binary_search(mine.begin(), mine.end(), f)) remove.push_back(f);
    // The frames are on disk before the folder or the journal that points
    // at them.
    if (ok) syncFolder(s->temp);
    if (ok && s->swap && ownFolder(s->pattern, s->names)) {
        struct stat st;
        if (stat(s->pattern.folder.c_str(), &st) == 0) chmod(s->temp.c_str(), st.st_mode & 07777);
        if (commitHook) commitHook();
        if (renameat2(AT_FDCWD, s->temp.c_str(), AT_FDCWD, s->pattern.folder.c_str(),
                      RENAME_EXCHANGE) == 0) {
            // The earlier frames are now in the private folder, which goes.
            if (!remove.empty())
                note("removed " + std::to_string(remove.size()) + " frame" +
                     (remove.size() == 1 ? "" : "s") + " of an earlier run: " + someNames(remove));
            syncFolder(pathFolder(s->pattern.folder));
            if (lock >= 0) close(lock);
            removeFolder(s->temp.c_str());
            cleanupDropPath(s->slot);
            s->slot = -1;
            return true;
        }
        // No exchange on this file system: the moves below, from beside.
    }
    ok = ok && writeJournal(*s, remove, error);
    bool journalled = ok;
    if (ok && commitHook) commitHook();
    for (size_t k = 0; ok && k < s->names.size(); k++) {
        std::string to = inFolder(s->pattern.folder, s->names[k]);
        if (rename((s->temp + "/" + s->names[k]).c_str(), to.c_str()) != 0) {
            *error = to + ": cannot move into place: " + strerror(errno);
            ok = false;
        }
        if (ok && commitHook && k == 0) commitHook();
    }
    if (ok) {
        for (const std::string& f : remove) unlink(inFolder(s->pattern.folder, f).c_str());
        if (!remove.empty())
            note("removed " + std::to_string(remove.size()) + " frame" +
                 (remove.size() == 1 ? "" : "s") + " of an earlier run: " + someNames(remove));
        syncFolder(s->pattern.folder);
        unlink(journalPath(s->pattern).c_str());
    }
    // A move that failed halfway leaves the journal: the next run with
    // --overwrite finishes what is in the private folder, kept for it.
    bool half = !ok && journalled;
    if (lock >= 0) close(lock);
    if (!half) removeFolder(s->temp.c_str());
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
