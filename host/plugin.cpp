// Plug-ins: finding and loading them, their parameters and the host's texts
// for them, the inputs of a run and the run itself through the host
// picture libraries.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>


#include "host/elfnotes.h"
#include "host/fxhost.h"
#include "host/hostapi.h"
#include "catalog/labels.h"

static std::string hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "0x%X", v);
    return b;
}

std::string labelText(uint16_t label) {
    const LabelInfo* l = findLabel(label);
    return l ? l->text : "Label " + hex(label);
}

static std::string choiceText(uint16_t label, uint32_t id) {
    const LabelInfo* l = findLabel(label);
    for (int k = 0; l && k < 5 && l->choices[k].text; k++)
        if (l->choices[k].id == id) return l->choices[k].text;
    return "Choice " + hex(id);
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
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = 0;
        std::string dir(exe);
        dir = dir.substr(0, dir.rfind('/'));
        struct stat st;
        for (const char* rel : {"/plugins", "/../plugins"}) {
            std::string d = dir + rel;
            char real[PATH_MAX];
            if (stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                return {realpath(d.c_str(), real) ? std::string(real) : d};
        }
    }
    return {"build/plugins"};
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
        if (path->empty()) {
            *error = "plug-in " + nameOrPath + " not found in " + joinDirs(dirs) +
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
    p->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!p->handle) {
        *error = "cannot load " + path + ": " + dlerror();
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
    p->params.clear();
    for (int k = 0; k < 64 && d[k].tag != 0; k++) {
        uint32_t tag = d[k].tag;
        const void* v = d[k].value;
        if (tag == OPE_INFO0) p->info0 = (int)(intptr_t)v;
        else if (tag == OPE_INFO1) p->info1 = (int)(intptr_t)v;
        else if (tag == OPE_INFO13) p->info13 = (int)(intptr_t)v;
        else if (tag == OPE_ACTION) p->action = (OperatorActionFn)v;
        else if (tag == OPE_IDSTRING && v) p->idString = (const char*)v;
        else if (tag >= OPE_PARAM1 && tag <= OPE_PARAM5 && v) {
            PluginParam q;
            q.record = (ParamHeader*)v;
            q.tag = tag;
            const LabelInfo* l = findLabel(q.record->label);
            q.name = l && *l->name ? l->name : "param" + std::to_string(tag - OPE_PARAM1 + 1);
            q.text = labelText(q.record->label);
            if (q.record->type == PARAM_CHOICE) {
                const ChoiceParam* c = (const ChoiceParam*)q.record;
                for (int j = 0; c->choices && c->choices[j] && j < 64; j++) {
                    q.choices.push_back(c->choices[j]);
                    q.choiceTexts.push_back(choiceText(q.record->label, c->choices[j]));
                }
            } else if (q.record->type == PARAM_RANGE) {
                q.rangeText = labelText((uint16_t)((const RangeParam*)q.record)->label2);
            }
            q.initial = paramValue(q);
            p->params.push_back(q);
        }
    }
    if (!p->action) {
        *error = path + ": the descriptor has no action entry";
        return false;
    }
    return true;
}

// The name of a signal as written in C, "SIGSEGV".
static std::string signalName(int sig) {
    const char* abbrev = sigabbrev_np(sig);
    return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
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
    pid_t pid = fork();
    if (pid < 0) {
        *error = std::string("cannot start a process: ") + strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // The child loads the plug-in and reads its whole descriptor, which
        // is all pluginLoad does; a refusal goes back through the pipe.
        // _exit, so nothing the parent buffered is written twice.
        // The fault signals get their default action, so a crash ends the
        // child with the signal even where a sanitizer has a handler.
        close(fds[0]);
        for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) signal(sig, SIG_DFL);
        Plugin p;
        std::string why;
        bool ok = pluginLoad(dirs, path, &p, &why);
        if (!ok && write(fds[1], why.data(), why.size()) < 0) ok = false;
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
            kill(pid, SIGKILL);
            break;
        }
        char buf[512];
        ssize_t n = r > 0 ? read(fds[0], buf, sizeof buf) : -1;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        said.append(buf, (size_t)n);
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (hung) {
        *error = path + ": damaged plug-in (did not finish loading in 20 s)";
        return false;
    }
    if (WIFSIGNALED(status)) {
        *error = path + ": damaged plug-in (crashed while loading: " +
                 signalName(WTERMSIG(status)) + ")";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = said.empty() ? path + ": cannot load" : said;
        return false;
    }
    return true;
}

int pluginInputs(const Plugin& p) { return p.info1 == 1 ? 1 : 2; }

int paramValue(const PluginParam& p) {
    const int32_t* v = paramValueField(p.record);
    return v ? *v : 0;
}

int paramMin(const PluginParam& p) {
    if (p.record->type == PARAM_RANGE) return ((RangeParam*)p.record)->minimum;
    return p.record->type == PARAM_CHOICE ? 0 : INT_MIN;
}

int paramMax(const PluginParam& p) {
    if (p.record->type == PARAM_RANGE) return ((RangeParam*)p.record)->maximum;
    return p.record->type == PARAM_CHOICE ? (int)p.choices.size() - 1 : INT_MAX;
}

std::string paramValidValues(const PluginParam& p) {
    if (p.record->type == PARAM_CHOICE) {
        std::string s;
        for (size_t k = 0; k < p.choices.size(); k++)
            s += (k ? ", " : "") + std::to_string(k) + " (" + p.choiceTexts[k] + ")";
        return s;
    }
    if (p.record->type == PARAM_RANGE)
        return "integers " + std::to_string(paramMin(p)) + " to " + std::to_string(paramMax(p));
    return "any integer";
}

// Lower case with spaces, dashes and underscores dropped, for matching.
static std::string squash(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == ' ' || c == '-' || c == '_') continue;
        o.push_back((char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    return o;
}

static bool parseNumber(const std::string& s, long long* v) {
    if (s.empty() || s.size() > 12) return false;
    char* end;
    errno = 0;
    *v = strtoll(s.c_str(), &end, 0);
    return *end == 0 && errno == 0;
}

bool pluginSet(Plugin* p, const std::string& setting, std::string* error) {
    size_t eq = setting.find('=');
    if (eq == std::string::npos || eq == 0) {
        *error = "--set needs NAME=VALUE, got '" + setting + "'";
        return false;
    }
    std::string key = setting.substr(0, eq), value = setting.substr(eq + 1);
    std::string names;
    PluginParam* q = nullptr;
    long long num;
    for (PluginParam& c : p->params) {
        names += (names.empty() ? "" : ", ") + c.name + " (" + hex(c.record->label) + ")";
        bool byNumber = parseNumber(key, &num) && num == c.record->label;
        if (squash(key) == squash(c.name) || squash(key) == squash(c.text) || byNumber) q = &c;
    }
    if (!q) {
        *error = p->name + " has no parameter '" + key + "'" +
                 (names.empty() ? " (it has none)" : "; its parameters: " + names);
        return false;
    }
    bool found = false;
    if (q->record->type == PARAM_CHOICE) {
        for (size_t k = 0; k < q->choiceTexts.size(); k++)
            if (squash(value) == squash(q->choiceTexts[k])) num = (long long)k, found = true;
    }
    if (!found && !parseNumber(value, &num)) {
        *error = "bad value '" + value + "' for " + q->name + "; valid: " + paramValidValues(*q);
        return false;
    }
    if (num < paramMin(*q) || num > paramMax(*q)) {
        *error = "value " + value + " out of range for " + q->name + "; valid: " +
                 paramValidValues(*q);
        return false;
    }
    *paramValueField(q->record) = (int32_t)num;
    return true;
}

// Inputs.
// Reads until buf holds want bytes or the stream ends.
static bool readUpTo(int fd, std::string* buf, size_t want) {
    char tmp[64];
    while (buf->size() < want) {
        size_t n = want - buf->size() < sizeof tmp ? want - buf->size() : sizeof tmp;
        ssize_t got = read(fd, tmp, n);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        buf->append(tmp, (size_t)got);
    }
    return true;
}

// The first frame is read at once, so an empty clip is refused at open. Of
// a file only the frame's header line is read: its data goes straight into
// the first picture, as every later frame's does.
static bool firstFrame(InputSource* s, std::string* error) {
    s->isClip = true;
    int got = s->regular && !s->decoded ? y4mPeekFrame(&s->clip, error)
                                        : y4mReadFrame(&s->clip, &s->last, error);
    if (got < 0 && s->decoded) childFinish(&s->decoder, decodeContext(s->name, s->why), error);
    if (got == 0 && s->decoded && !childFinish(&s->decoder, decodeContext(s->name, s->why), error))
        got = -1;
    if (got == 1) return true;
    if (got == 0) *error = s->name + ": the clip holds no frames";
    if (got == 0 && !s->why.empty())
        *error = decodeContext(s->name, s->why) + "ffmpeg gave no frames";
    sourceClose(s);
    return false;
}

bool sourceOpen(const std::string& path, int which, InputSource* s, std::string* error) {
    s->name = path.empty() ? (which ? "built-in picture B" : "built-in picture A") : path;
    s->isClip = false;
    s->ended = false;
    s->decoded = false;
    s->regular = false;
    s->frameCount = -1;
    s->countError.clear();
    s->hasAudio = false;
    s->why.clear();
    if (path.empty()) {
        builtinPicture(which, &s->still);
        return true;
    }
    DecodeRequest req;
    req.name = path;
    req.filter = s->filter;
    req.matrix = s->matrix < 0 ? MATRIX_601 : (ColorMatrix)s->matrix;
    req.byHeight = s->matrix < 0;
    bool own = path != "-";
    int fd = own ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : 0;
    if (fd < 0) {
        // A numbered picture sequence (pics-%03d.png) is ffmpeg's to read.
        if (errno == ENOENT && path.find('%') != std::string::npos) {
            req.path = path;
            s->regular = true;
            return mediaDecode(req, s, error) && firstFrame(s, error);
        }
        *error = path + ": cannot open: " + strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        *error = path + ": is a folder, not a picture";
        if (own) close(fd);
        return false;
    }
    s->regular = own && S_ISREG(st.st_mode);
    // Decide by content, from bytes read once: a pipe cannot be read again.
    std::string head;
    if (!readUpTo(fd, &head, 9)) {
        *error = path + ": cannot read: " + strerror(errno);
        if (own) close(fd);
        return false;
    }
    if (head.empty()) {
        *error = path + ": empty file";
        if (own) close(fd);
        return false;
    }
    static const char pngSig[] = "\x89PNG\r\n\x1a\n";
    if (head.compare(0, 9, "YUV4MPEG2") == 0) {
        // The rest of the header line: from a file at once, then the file
        // is put back where the line ends; from a stream a byte at a time,
        // so that nothing past it is taken (the magic has no newline in it).
        size_t nl = std::string::npos;
        if (s->regular && readUpTo(fd, &head, 97) && (nl = head.find('\n')) != std::string::npos &&
            lseek(fd, (off_t)(nl + 1), SEEK_SET) < 0) {
            *error = path + ": cannot read: " + strerror(errno);
            close(fd);
            return false;
        }
        while (!s->regular && (nl = head.find('\n')) == std::string::npos && head.size() <= 96) {
            size_t before = head.size();
            if (!readUpTo(fd, &head, before + 1) || head.size() == before) break;
        }
        std::string why;
        Y4mInfo info;
        if (nl == std::string::npos)
            why = head.size() > 96 ? "header line longer than 96 bytes" : "header line cut off";
        else if (y4mParseHeader(head.substr(0, nl), &info, &why)) {
            FILE* f = own ? fdopen(fd, "rb") : stdin;
            if (!f) {
                *error = path + ": cannot read: " + strerror(errno);
                close(fd);
                return false;
            }
            y4mAttach(f, own, path, info, &s->clip);
            if (s->regular) s->frameCount = y4mCount(&s->clip, &s->countError);
            return firstFrame(s, error);
        } else if (why.compare(0, 24, "unsupported colour space") == 0) {
            // Other pixel formats are ffmpeg's to convert.
            req.why = why;
            why.clear();
        }
        if (!why.empty()) {
            *error = path + ": " + why;
            if (own) close(fd);
            return false;
        }
    } else if (head.size() >= 8 && head.compare(0, 8, pngSig, 8) == 0) {
        FILE* f = own ? fdopen(fd, "rb") : stdin;
        if (!f) {
            *error = path + ": cannot read: " + strerror(errno);
            close(fd);
            return false;
        }
        if (head.size() > 8) ungetc((unsigned char)head[8], f);
        std::vector<uint8_t> rgb;
        int w, h;
        bool ok = pngReadStream(f, path, &rgb, &w, &h, error);
        if (own) fclose(f);
        if (!ok) return false;
        rgbToPlanar(rgb.data(), w, h, &s->still,
                    s->matrix < 0 ? matrixForHeight(h) : (ColorMatrix)s->matrix);
        return true;
    } else {
        req.why = head[0] == 'Y' ? "not a YUV4MPEG2 stream (bad magic)"
                  : head[0] == '\x89' ? "not a PNG file (bad signature)"
                                      : "neither PNG nor YUV4MPEG2";
    }
    // Anything else is ffmpeg's: a file by its name, a stream with the bytes
    // read so far put back in front of the rest.
    if (s->regular) {
        close(fd);
        req.path = path;
    } else {
        req.fd = fd;
        req.prefix = head;
    }
    s->why = req.why;
    bool ok = mediaDecode(req, s, error);
    if (own && !s->regular) close(fd);
    return ok && firstFrame(s, error);
}

int sourceWidth(const InputSource& s) { return s.isClip ? s.clip.info.width : s.still.width; }
int sourceHeight(const InputSource& s) {
    return s.isClip ? s.clip.info.height : s.still.height;
}

// The still, or the clip frame kept in last, converted (and scaled).
static void convertSource(const InputSource& s, int width, int height, HostPicture* out) {
    if (s.isClip) {
        clipFramePicture(s.clip.info, s.last, width, height, out);
        return;
    }
    if (s.still.width == width && s.still.height == height) {
        planarToPicture(s.still, out);
        return;
    }
    Planar scaled;
    planarScale(s.still, width, height, &scaled);
    planarToPicture(scaled, out);
}

bool sourceFetch(InputSource* s, long k, int width, int height, HostPicture* out,
                 std::string* error) {
    if (!s->isClip) {
        if (!s->holding) convertSource(*s, width, height, &s->held);
        s->holding = true;
        pictureCopy(s->held, out);
        return true;
    }
    // Frame 0 is read at open; a clip that runs out repeats its last frame.
    // Frames of the right size go straight into out, and one that turns out
    // to be the last is kept for the repeats.
    const bool direct = s->clip.info.width == width && s->clip.info.height == height &&
                        !clipFieldChroma(s->clip.info);
    bool read = false;
    while (!s->ended && s->clip.frames - 1 < k) {
        int got = direct ? y4mReadPicture(&s->clip, out, &s->scratch, error)
                         : y4mReadFrame(&s->clip, &s->last, error);
        if (got < 0) {
            // A decoder that failed says why the stream broke off.
            if (s->decoded) childFinish(&s->decoder, decodeContext(s->name, ""), error);
            return false;
        }
        if (got == 0) {
            s->ended = true;
            break;
        }
        read = true;
        s->inLast = !direct;
        if (direct && y4mAtEnd(&s->clip)) s->ended = true;
    }
    if (read && !s->inLast) {
        if (s->ended && k < s->lastPosition) {
            pictureCopy(*out, &s->held);
            s->holding = true;
        }
        return true;
    }
    if (s->holding) {
        pictureCopy(s->held, out);
        return true;
    }
    convertSource(*s, width, height, out);
    // Frame 0 of a clip whose frames go straight into pictures is not
    // needed again unless it is also the last.
    if (direct && !s->ended) {
        if (y4mAtEnd(&s->clip)) s->ended = true;
        else PictureBytes().swap(s->last.data);
    }
    return true;
}

int sourceFetchFrame(InputSource* s, long k, int width, int height, HostPicture* out,
                     std::string* error) {
    if (!sourceFetch(s, k, width, height, out, error)) return -1;
    return s->isClip && s->clip.frames - 1 < k ? 0 : 1;
}

int sourceFetchStored(InputSource* s, long k, int width, int height, const Y4mFrame** frame,
                      std::string* error) {
    if (!s->isClip || s->holding) return 0;
    const Y4mInfo& in = s->clip.info;
    if (in.chroma != "422" || in.fullRange || in.width != width || in.height != height) return 0;
    // The frame read at open, or the next one, read into last as every
    // frame that does not go straight into a picture is: a clip that ends
    // repeats it from there.
    if (s->inLast && !s->last.data.empty() && s->clip.frames - 1 == k) {
        *frame = &s->last;
        return 1;
    }
    if (s->ended || s->clip.frames != k) return 0;
    int got = y4mReadFrame(&s->clip, &s->last, error);
    if (got < 0) {
        if (s->decoded) childFinish(&s->decoder, decodeContext(s->name, ""), error);
        return -1;
    }
    if (got == 0) {
        s->ended = true;
        return 0;
    }
    s->inLast = true;
    *frame = &s->last;
    return 1;
}

// A stream's frames after the first, copied into an unlinked temporary
// file that the clip is then read from: its length becomes known, and the
// stream has been read to its end.
static long spoolStream(InputSource* s, std::string* error) {
    const char* dir = getenv("TMPDIR");
    std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/fxhost-spool-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back(0);
    int fd = mkostemp(name.data(), O_CLOEXEC);
    FILE* f = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
    if (fd >= 0) unlink(name.data());
    if (!f) {
        *error = s->name + ": cannot hold the stream in " + tmpl.substr(0, tmpl.rfind('/')) +
                 ": " + strerror(errno);
        if (fd >= 0) close(fd);
        return -2;
    }
    Y4mFrame frame;
    long count = s->clip.frames;
    int got;
    while ((got = y4mReadFrame(&s->clip, &frame, error)) == 1) {
        if (!y4mWriteRaw(f, frame)) {
            *error = s->name + ": cannot hold the stream in a temporary file: " + strerror(errno);
            got = -1;
            break;
        }
        count++;
    }
    if (got == 0 && s->decoded && !childFinish(&s->decoder, decodeContext(s->name, ""), error))
        got = -1;
    if (got < 0 || fflush(f) != 0 || fseeko(f, 0, SEEK_SET) != 0) {
        if (got >= 0) *error = s->name + ": cannot hold the stream: " + strerror(errno);
        fclose(f);
        return -2;
    }
    // Frame 0 stays where it was read at open; the rest follow from the file.
    if (s->clip.ownsFile) fclose(s->clip.file);
    s->clip.file = f;
    s->clip.ownsFile = true;
    s->clip.frames = 1;
    return count;
}

long sourceLength(InputSource* s, std::string* error) {
    if (!s->isClip) return -1;
    if (s->frameCount == -2) {
        // A file whose frames could not be counted, say a cut-off one.
        *error = s->countError;
        return -2;
    }
    if (s->frameCount >= 0 || s->ended) return s->frameCount;
    std::string ffmpeg;
    if (s->decoded && s->regular && s->filter.empty() && ffmpegFind(&ffmpeg, error))
        s->frameCount = mediaCountFrames(ffmpeg, s->name);
    else if (!s->regular && s->clip.frames == 1)
        s->frameCount = spoolStream(s, error);
    return s->frameCount;
}

bool sourceFinish(InputSource* s, std::string* error) {
    if (!s->isClip) return true;
    bool ok = true;
    if (s->decoded) {
        // Closing the pipe first unblocks a decoder that is writing into
        // it. Nothing waits for the rest of a decode: its input copy, if
        // any, reads the producer's pipe to the end on its own.
        y4mClose(&s->clip);
        if (s->ended) ok = childFinish(&s->decoder, decodeContext(s->name, ""), error);
        else childStop(&s->decoder);
        if (s->feeder.pid > 0) ok = childFinish(&s->feeder, s->name + ": ", error) && ok;
    } else {
        if (!s->ended) y4mDrain(&s->clip);
        y4mClose(&s->clip);
    }
    s->isClip = false;
    return ok;
}

void sourceClose(InputSource* s) {
    if (s->isClip) y4mClose(&s->clip);
    s->isClip = false;
    if (s->decoded) {
        childStop(&s->decoder);
        childStop(&s->feeder);
    }
}

// The run. The host libraries call back into these with the run as context.
static HostImage* runSource(void* ctx, int input, int position) {
    RenderRun* run = (RenderRun*)ctx;
    if (position != run->position) return nullptr;
    if (input == 0) return &run->in0.image;
    if (input == 1 && pluginInputs(*run->plugin) == 2) return &run->in1.image;
    return nullptr;
}

static int runSink(void* ctx, HostImage* picture) {
    RenderRun* run = (RenderRun*)ctx;
    if (picture != &run->in0.image) return -1;
    run->delivered = true;
    return 0;
}

static void runReport(void* ctx, const char* message) {
    RenderRun* run = (RenderRun*)ctx;
    run->problems++;
    run->lastReport = message;
}

static int sendAction(RenderRun* run, uint16_t code, int position) {
    ActionRequest r;
    memset(&r, 0, sizeof r);
    r.code = code;
    r.length = run->length;
    r.position = position;
    return run->plugin->action(&r);
}

void runBegin(RenderRun* run, Plugin* p, int length) {
    run->plugin = p;
    run->length = length;
    run->problems = 0;
    hostSetSource(runSource, run);
    hostSetSink(runSink, run);
    hostSetRelease(nullptr, nullptr);
    hostSetReport(runReport, run);
    hostClearEvents();
    sendAction(run, OP_ACTION_BEGIN, 0);
}

bool runRender(RenderRun* run, int k, const HostPicture& a, const HostPicture* b,
               std::string* error) {
    // A fresh copy of A each time: the render writes its result into it.
    // B is lent as a copy too, so a stray write cannot reach the source.
    // Pictures the caller fetched straight into in0 and in1 are fresh.
    if (&a != &run->in0) pictureCopy(a, &run->in0);
    if (pluginInputs(*run->plugin) == 2 && b != &run->in1) pictureCopy(*b, &run->in1);
    run->position = k;
    run->delivered = false;
    int before = run->problems;
    int result = sendAction(run, OP_ACTION_RENDER, k);
    hostEndRender();
    hostClearEvents();
    // The message is only made for a render that went wrong.
    if (result == 0 && run->delivered && run->problems == before) return true;
    std::string at = run->plugin->name + ": position " + std::to_string(k) + " of " +
                     std::to_string(run->length) + ": ";
    if (result != 0 || !run->delivered) {
        *error = at + (result == -1 ? "the render failed" : "the render gave result " +
                                                                std::to_string(result));
        if (result == 0) *error = at + "the render did not hand back its picture";
        return false;
    }
    *error = at + "misused the host's pictures: " + run->lastReport;
    return false;
}

void runEnd(RenderRun* run) {
    sendAction(run, OP_ACTION_END, 0);
    hostSetSource(nullptr, nullptr);
    hostSetSink(nullptr, nullptr);
    hostSetReport(nullptr, nullptr);
}
