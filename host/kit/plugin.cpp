// Plug-ins: finding and loading them, probing them in a child process, and
// the host's texts for their labels.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#ifndef FX_PLUGIN_INSTALL_RELDIR
#define FX_PLUGIN_INSTALL_RELDIR "lib/fxplugins"
#endif

#include "host/kit/plugin.h"
#include "host/kit/elfnotes.h"
#include "host/kit/names.h"
#include "host/kit/process.h"
#include "host/runtime/hostapi.h"

std::string hexText(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "0x%X", v);
    return b;
}

std::string printableLine(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += (char)c;
        } else {
            char b[8];
            snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        }
    }
    return out;
}

std::vector<std::string> pluginDirs(const std::string& option) {
    std::string list = option;
    const char* env = getenv("FXHOST_PLUGINS");
    if (list.empty() && env) list = env;
    std::vector<std::string> dirs;
    size_t start = 0;
    while (start <= list.size() && !list.empty()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) dirs.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    if (!dirs.empty()) return dirs;
    return pluginDirsBesideTool();
}

// The tool's real path (/proc/self/exe has symbolic links resolved), so a
// link to an installed tool looks where the tool itself does.
std::vector<std::string> pluginDirsBesideTool() {
    std::vector<std::string> tried;
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = 0;
        std::string dir(exe);
        dir = dir.substr(0, dir.rfind('/'));
        // The build tree's bin/ and plugins/, and an installed tree's bin/
        // and lib/fxplugins/.
        for (const char* rel : {"/plugins", "/../plugins", "/../" FX_PLUGIN_INSTALL_RELDIR})
            tried.push_back(dir + rel);
    }
    // A copy elsewhere still found libhostfield.so (through its run path or
    // the loader's path), and the plug-ins sit beside it.
    Dl_info info;
    if (dladdr((void*)&hostLentCount, &info) && info.dli_fname && strchr(info.dli_fname, '/')) {
        std::string d(info.dli_fname);
        tried.push_back(d.substr(0, d.rfind('/')));
    }
    // The plug-ins sit beside the host libraries: a folder holding
    // libhostfield.so first, so an unrelated plugins/ folder is passed
    // over; else the first folder there is.
    struct stat st;
    for (const char* must : {"/libhostfield.so", ""}) {
        for (const std::string& d : tried) {
            char real[PATH_MAX];
            if (stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                (!*must || access((d + must).c_str(), F_OK) == 0))
                return {realpath(d.c_str(), real) ? std::string(real) : d};
        }
    }
    // None there: every place looked at, so messages name them.
    return tried;
}

std::string pluginFind(const std::vector<std::string>& dirs, const std::string& name) {
    struct stat st;
    for (const std::string& d : dirs) {
        std::string path = d + "/" + name + ".so";
        if (stat(path.c_str(), &st) == 0) return path;
    }
    return "";
}

static std::string joinDirs(const std::vector<std::string>& dirs) {
    std::string s;
    for (const std::string& d : dirs) s += (s.empty() ? "" : ":") + d;
    return s;
}

// The file a plug-in name or path stands for.
static bool pluginResolve(const std::vector<std::string>& dirs, const std::string& nameOrPath,
                          std::string* path, std::string* error) {
    *path = nameOrPath;
    if (path->find('/') == std::string::npos) {
        std::string name = *path;
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
            name.resize(name.size() - 3);
        *path = pluginFind(dirs, name);
        // The catalogue's other names: "crosszoom", "fx.crosszoom".
        std::string canonical = pluginCanonicalName(name);
        if (path->empty() && !canonical.empty()) *path = pluginFind(dirs, canonical);
        if (path->empty()) {
            std::string guess = pluginSuggestion(name, pluginNamesIn(dirs));
            *error = "plug-in " + nameOrPath + " not found in " + joinDirs(dirs) +
                     (guess.empty() ? "" : " (did you mean '" + guess + "'?)") +
                     " (`fxhost list` shows what is there)";
            return false;
        }
    }
    struct stat st;
    if (stat(path->c_str(), &st) != 0) {
        *error = "plug-in " + *path + " not found";
        return false;
    }
    return true;
}

// Maps the plug-in from openPath (its file, or a copy of its bytes) and
// reads its descriptor; file is what it holds.
static bool pluginOpen(Plugin* p, const std::string& openPath,
                       const std::vector<unsigned char>& file, std::string* error) {
    const std::string& path = p->path;
    std::string why;
    if (!checkElfLayout(file.data(), file.size(), &why)) {
        *error = path + ": damaged plug-in (" + why + ")";
        return false;
    }
    // Every byte is checked before the system maps any of it: the embedded
    // operator first, whose own record says most, then the whole file.
    // Files that are not 32-bit ELF are left to the loader's own refusal.
    bool elf32 = file.size() >= 6 && memcmp(file.data(), "\x7f" "ELF", 4) == 0 && file[4] == 1;
    if (elf32 && (checkEmbeddedOperator(file.data(), file.size(), &why) < 0 ||
                  checkFileSeal(file.data(), file.size(), &why) < 0)) {
        *error = path + ": damaged plug-in (" + why + ")";
        return false;
    }
    p->handle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!p->handle) {
        const char* said = dlerror();
        *error = printableLine("cannot load " + path + ": " + (said ? said : "unknown error"));
        return false;
    }
    OperatorInfoFn info = (OperatorInfoFn)dlsym(p->handle, "GetOperatorInfo");
    if (!info) {
        *error = path + " does not export GetOperatorInfo";
        return false;
    }
    const DescriptorEntry* d = info();
    if (!d) {
        // The shell refuses to map an operator that fails its check; say so
        // when the file shows it.
        if (checkEmbeddedOperator(file.data(), file.size(), &why) < 0)
            *error = path + ": damaged plug-in (" + why + ")";
        else
            *error = path + ": GetOperatorInfo gave no descriptor";
        return false;
    }
    p->descriptor = d;
    p->params = fxParamsOf(d);
    for (int k = 0; k < 64 && d[k].tag != 0; k++) {
        uint32_t tag = d[k].tag;
        const void* v = d[k].value;
        if (tag == OPE_INFO0) p->info0 = (int)(intptr_t)v;
        else if (tag == OPE_INFO1) p->info1 = (int)(intptr_t)v;
        else if (tag == OPE_INFO13) p->info13 = (int)(intptr_t)v;
        else if (tag == OPE_ACTION) p->action = (OperatorActionFn)v;
        else if (tag == OPE_IDSTRING && v) p->idString = (const char*)v;
    }
    if (!p->action) {
        *error = path + ": the descriptor has no action entry";
        return false;
    }
    return true;
}

bool pluginLoad(const std::vector<std::string>& dirs, const std::string& nameOrPath, Plugin* p,
                std::string* error) {
    std::string path;
    if (!pluginResolve(dirs, nameOrPath, &path, error)) return false;
    std::string name = path.substr(path.rfind('/') + 1);
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
        name.resize(name.size() - 3);
    p->name = name;
    p->path = path;
    // The file is read first: a truncated one must be refused before the
    // system maps it, and a damaged operator can be told from the file.
    std::vector<unsigned char> file;
    if (!readFileBytes(path, &file)) {
        *error = path + ": cannot open: " + strerror(errno);
        return false;
    }
    std::string why;
    if (!checkElfLayout(file.data(), file.size(), &why)) {
        *error = path + ": damaged plug-in (" + why + ")";
        return false;
    }
    return pluginOpen(p, path, file, error);
}

void pluginSyncInstances(Plugin* p) {
    for (Plugin& c : p->copies)
        for (size_t k = 0; k < c.params.size() && k < p->params.size(); k++) {
            const int32_t* from = paramValueField(p->params[k].record);
            int32_t* to = paramValueField(c.params[k].record);
            if (from && to) *to = *from;
        }
}

bool pluginAddInstances(Plugin* p, int count, std::string* error) {
    std::vector<unsigned char> file;
    if (!readFileBytes(p->path, &file)) {
        *error = p->path + ": cannot open: " + strerror(errno);
        return false;
    }
    // Read again, so checked again.
    std::string why;
    if (!checkElfLayout(file.data(), file.size(), &why)) {
        *error = p->path + ": damaged plug-in (" + why + ")";
        return false;
    }
    for (int k = 0; k < count; k++) {
        Plugin c;
        c.name = p->name;
        c.path = p->path;
        c.copyFd = memfd_create(p->name.c_str(), MFD_CLOEXEC);
        if (c.copyFd < 0) {
            *error = p->path + ": cannot make an instance: " + strerror(errno);
            return false;
        }
        size_t done = 0;
        while (done < file.size()) {
            ssize_t n = write(c.copyFd, file.data() + done, file.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                *error = p->path + ": cannot make an instance: " + strerror(errno);
                close(c.copyFd);
                return false;
            }
            done += (size_t)n;
        }
        if (!pluginOpen(&c, "/proc/self/fd/" + std::to_string(c.copyFd), file, error)) {
            close(c.copyFd);
            return false;
        }
        p->copies.push_back(std::move(c));
    }
    pluginSyncInstances(p);
    return true;
}

bool pluginProbe(const std::vector<std::string>& dirs, const std::string& nameOrPath,
                 std::string* error) {
    std::string path;
    if (!pluginResolve(dirs, nameOrPath, &path, error)) return false;
    int fds[2];
    if (pipe(fds) != 0) {
        *error = std::string("cannot make a pipe: ") + strerror(errno);
        return false;
    }
    ChildProcess child;
    if (!childFork(&child, "plug-in probe", error)) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child.pid == 0) {
        // The child loads the plug-in and reads its whole descriptor, which
        // is all pluginLoad does; a refusal goes back through the pipe.
        // _exit, so nothing the parent buffered is written twice.
        // The fault signals get their default action, so a crash ends the
        // child with the signal even where a sanitizer has a handler.
        close(fds[0]);
        for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) signal(sig, SIG_DFL);
        // It also unloads the plug-in, so that damage in what runs then (its
        // destructors, the loader's tables) shows here too.
        Plugin p;
        std::string why;
        bool ok = pluginLoad(dirs, path, &p, &why);
        if (!ok && write(fds[1], why.data(), why.size()) < 0) ok = false;
        if (p.handle && dlclose(p.handle) != 0 && ok) {
            const char* said = dlerror();
            why = path + ": damaged plug-in (cannot unload: " +
                  printableLine(said ? said : "unknown error") + ")";
            if (write(fds[1], why.data(), why.size()) < 0) {}
            ok = false;
        }
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    std::string said;
    bool hung = false;
    // A healthy plug-in loads in milliseconds; a damaged one may spin.
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        struct timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        long left = 20000 - ((t.tv_sec - start.tv_sec) * 1000 + (t.tv_nsec - start.tv_nsec) / 1000000);
        struct pollfd pf = {fds[0], POLLIN, 0};
        int r = left > 0 ? poll(&pf, 1, (int)left) : 0;
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) {
            hung = true;
            kill(child.pid, SIGKILL);
            break;
        }
        char buf[512];
        ssize_t n = r > 0 ? read(fds[0], buf, sizeof buf) : -1;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        said.append(buf, (size_t)n);
    }
    close(fds[0]);
    int status = childWait(&child);
    if (hung) {
        *error = path + ": damaged plug-in (did not finish loading in 20 s)";
        return false;
    }
    if (status >= 0 && WIFSIGNALED(status)) {
        *error = path + ": damaged plug-in (crashed while loading: " +
                 signalName(WTERMSIG(status)) + ")";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = printableLine(said.empty() ? path + ": cannot load" : said);
        return false;
    }
    return true;
}

int pluginInputs(const Plugin& p) { return p.info1 == 1 ? 1 : 2; }
