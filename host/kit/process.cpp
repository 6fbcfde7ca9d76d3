// Child processes: found on PATH, started with an argument list or as a
// copy of this process, their standard error kept, waited for and described.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/kit/process.h"
#include "host/kit/cleanup.h"

extern char** environ;

bool isExecutable(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string searchPath(const char* name) {
    const char* env = getenv("PATH");
    std::string list = env ? env : "";
    size_t start = 0;
    while (start <= list.size() && !list.empty()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string dir = end > start ? list.substr(start, end - start) : ".";
        std::string path = dir + "/" + name;
        if (isExecutable(path)) return path;
        start = end + 1;
    }
    return "";
}

std::string tempFolder() {
    const char* dir = getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

int tempFileUnlinked(const char* tag) {
    std::string tmpl = tempFolder() + "/fxhost-" + tag + "-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back(0);
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.data());
    return fd;
}

// The child's side between fork and exec: async-signal-safe calls only.
// fds[k] goes to descriptor k (-1: /dev/null); an exec that fails sends
// its errno through report.
[[noreturn]] static void childExec(const char* path, char* const* args, const int* fds,
                                   int count, pid_t parent, int report) {
    // A child never outlives fxhost, even one ended by SIGKILL; a parent
    // that went before this took effect is seen at once.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int err = 0;
    if (getppid() != parent) _exit(127);
    // Copies above every target first, so that sources and targets may
    // overlap; the copies themselves close at exec. Descriptors the caller
    // gave us without close-on-exec pass on, as they would to any program
    // (a "/dev/fd/5" named on the command line still works); our own are
    // all opened close-on-exec.
    int high[8];
    for (int k = 0; k < count && !err; k++) {
        high[k] = fds[k] >= 0 ? fcntl(fds[k], F_DUPFD_CLOEXEC, 10)
                              : open("/dev/null", (k == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        if (high[k] >= 0 && high[k] < 10) {
            int up = fcntl(high[k], F_DUPFD_CLOEXEC, 10);
            close(high[k]);
            high[k] = up;
        }
        if (high[k] < 0) err = errno;
    }
    for (int k = 0; k < count && !err; k++)
        if (dup2(high[k], k) < 0) err = errno;
    // The usual dispositions, except that a hang-up ignored on purpose
    // (nohup) stays ignored.
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP})
        signal(sig, sig == SIGHUP && cleanupHangupIgnored() ? SIG_IGN : SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!err) {
        execve(path, args, environ);
        err = errno;
    }
    ssize_t w = write(report, &err, sizeof err);
    (void)w;
    _exit(127);
}

bool childStart(const std::vector<std::string>& argv, int in, int out, ChildProcess* c,
                std::string* error, int extraFd) {
    c->tool = argv[0].substr(argv[0].rfind('/') + 1);
    std::string path = argv[0];
    if (path.find('/') == std::string::npos) {
        path = searchPath(argv[0].c_str());
        if (path.empty()) {
            *error = "cannot run " + argv[0] + ": " + strerror(ENOENT);
            return false;
        }
    }
    c->errFd = tempFileUnlinked("stderr");
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int fds[4] = {in, out, c->errFd, extraFd};
    int count = extraFd >= 0 ? 4 : 3;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        *error = "cannot run " + argv[0] + ": " + strerror(errno);
        if (c->errFd >= 0) close(c->errFd);
        c->errFd = -1;
        return false;
    }
    // Registered before a signal can come, so that an interrupt ends it too.
    pid_t parent = getpid(), pid;
    int rc = 0;
    {
        SignalBlock block;
        pid = fork();
        if (pid == 0) childExec(path.c_str(), args.data(), fds, count, parent, report[1]);
        if (pid > 0) c->slot = cleanupAddChild(pid);
        else rc = errno;
    }
    close(report[1]);
    if (pid > 0) {
        // Nothing to read means the exec went through.
        int err = 0;
        ssize_t n;
        while ((n = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {}
        if (n == (ssize_t)sizeof err) {
            rc = err;
            c->pid = pid;
            childWait(c);
        }
    }
    close(report[0]);
    if (rc != 0) {
        *error = "cannot run " + argv[0] + ": " + strerror(rc);
        if (c->errFd >= 0) close(c->errFd);
        c->errFd = -1;
        c->pid = -1;
        return false;
    }
    c->pid = pid;
    return true;
}

// The last line with anything on it that the child wrote to standard error.
static std::string lastLine(int fd) {
    if (fd < 0) return "";
    off_t size = lseek(fd, 0, SEEK_END);
    off_t from = size > 4096 ? size - 4096 : 0;
    std::string text(size - from, 0);
    ssize_t got = pread(fd, &text[0], text.size(), from);
    text.resize(got > 0 ? (size_t)got : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    size_t nl = text.find_last_of("\r\n");
    return nl == std::string::npos ? text : text.substr(nl + 1);
}

// The last few lines with anything on them (each whole, oldest first),
// each one quoted, for a failure's message: ffmpeg says what went wrong a
// line or two before its last words.
static std::string lastLines(int fd, int most) {
    if (fd < 0) return "";
    off_t size = lseek(fd, 0, SEEK_END);
    off_t from = size > 16384 ? size - 16384 : 0;
    std::string text(size - from, 0);
    ssize_t got = pread(fd, &text[0], text.size(), from);
    text.resize(got > 0 ? (size_t)got : 0);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find_first_of("\r\n", at);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(at, nl - at);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // ffmpeg's "Last message repeated N times" says nothing new.
        bool repeat = line.find("Last message repeated") != std::string::npos;
        if (!line.empty() && !repeat && (lines.empty() || lines.back() != line))
            lines.push_back(line);
        at = nl + 1;
    }
    // A line cut by the start of what was read is left out.
    size_t first = from > 0 && !lines.empty() ? 1 : 0;
    if (lines.size() > first + most) first = lines.size() - most;
    std::string s;
    for (size_t k = first; k < lines.size(); k++)
        s += (s.empty() ? "\"" : "; \"") + lines[k] + "\"";
    return s;
}

// Causes of a failure that ffmpeg's own words leave unclear, explained.
static std::string explain(const std::string& said) {
    bool mp4 = said.find("[mov,mp4") != std::string::npos;
    if (said.find("moov atom not found") != std::string::npos ||
        (mp4 && said.find("partial file") != std::string::npos))
        return " (an MP4 read from a pipe needs its index at the start: remux it with "
               "-movflags +faststart, or give the file's name; a file cut short has no index)";
    return "";
}

int childWait(ChildProcess* c, struct rusage* ru) {
    int status = 0;
    int rc;
    while ((rc = wait4(c->pid, &status, 0, ru)) < 0 && errno == EINTR) {}
    cleanupDropChild(c->slot);
    c->slot = -1;
    c->pid = -1;
    return rc < 0 ? -1 : status;
}

bool childFinish(ChildProcess* c, const std::string& what, std::string* error) {
    if (c->pid <= 0) return true;
    int status = childWait(c);
    bool ok = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) {
        std::string said = lastLines(c->errFd, 5);
        std::string how = status >= 0 && WIFSIGNALED(status)
                              ? "was killed by signal " + std::to_string(WTERMSIG(status)) +
                                    " (" + signalName(WTERMSIG(status)) + ")"
                              : "failed (exit status " +
                                    std::to_string(status >= 0 ? WEXITSTATUS(status) : -1) + ")";
        *error = what + c->tool + " " + how + (said.empty() ? "" : ": " + said) + explain(said);
    }
    if (c->errFd >= 0) close(c->errFd);
    c->errFd = -1;
    return ok;
}

void childStop(ChildProcess* c) {
    if (c->pid > 0) {
        kill(c->pid, SIGTERM);
        childWait(c);
    }
    c->pid = -1;
    if (c->errFd >= 0) close(c->errFd);
    c->errFd = -1;
}

std::string childLastLine(const ChildProcess& c) { return lastLine(c.errFd); }

bool childFork(ChildProcess* c, const std::string& tool, std::string* error) {
    pid_t pid;
    {
        SignalBlock block;
        pid = fork();
        if (pid == 0) {
            // The copy keeps none of the tool's handlers: the clean-up is
            // the parent's, which also ends this copy on an interrupt, and
            // it dies with the parent.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (int sig : {SIGINT, SIGTERM, SIGHUP})
                signal(sig, sig == SIGHUP && cleanupHangupIgnored() ? SIG_IGN : SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
        } else if (pid > 0) {
            c->slot = cleanupAddChild(pid);
        }
    }
    if (pid < 0) {
        *error = std::string("cannot start a process: ") + strerror(errno);
        return false;
    }
    c->pid = pid;
    c->tool = tool;
    c->errFd = -1;
    return true;
}

std::string signalName(int sig) {
    const char* abbrev = sigabbrev_np(sig);
    return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}
