// Running a program for a test: an argument vector through posix_spawnp (no
// shell), standard input from /dev/null, standard output and error to files
// or a pipe.
#ifndef FX_TESTS_MLT_SPAWN_H
#define FX_TESTS_MLT_SPAWN_H

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace fxtest {

// Starts argv with standard output into *readEnd (a pipe) when readEnd is
// given, else into outPath ("" = inherited); standard error into errPath
// ("" = inherited). Returns the child's id, or -1.
inline pid_t spawnArgs(const std::vector<std::string>& argv, int* readEnd,
                       const std::string& outPath, const std::string& errPath) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    int fds[2] = {-1, -1};
    if (readEnd) {
        if (pipe(fds) != 0) return -1;
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        posix_spawn_file_actions_addclose(&fa, fds[1]);
    } else if (!outPath.empty()) {
        posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    if (!errPath.empty())
        posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (readEnd) {
        close(fds[1]);
        if (rc != 0) close(fds[0]);
        else *readEnd = fds[0];
    }
    return rc == 0 ? pid : -1;
}

// The exit status of a finished child: its code, or 128 + signal.
inline int waitChild(pid_t pid) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// The number of threads of a running process, 0 when it cannot be read.
inline int threadCount(pid_t pid) {
    DIR* d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (!d) return 0;
    int n = 0;
    while (struct dirent* e = readdir(d))
        if (e->d_name[0] != '.') n++;
    closedir(d);
    return n;
}

// Waits for a child at most `seconds`, or, when lone > 0, until it has run
// with a single thread for `lone` seconds on end; past either it is killed
// and the result is -2. A guard against hangs, not a measure of speed.
inline int waitChildFor(pid_t pid, int seconds, int lone = 0) {
    long single = 0;
    for (long waited = 0;; waited += 20) {
        int status = 0;
        pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
        }
        if (got < 0) return -1;
        single = lone > 0 && threadCount(pid) == 1 ? single + 20 : 0;
        if (waited >= 1000L * seconds || (lone > 0 && single >= 1000L * lone)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -2;
        }
        usleep(20000);
    }
}

// Runs argv to the end; the exit status, or -1 when it could not start.
inline int run(const std::vector<std::string>& argv, const std::string& outPath = "",
               const std::string& errPath = "") {
    pid_t pid = spawnArgs(argv, nullptr, outPath, errPath);
    return pid < 0 ? -1 : waitChild(pid);
}

// Whether a program is on the PATH.
inline bool onPath(const std::string& name) {
    const char* path = getenv("PATH");
    std::string list = path ? path : "";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string file = list.substr(start, end - start) + "/" + name;
        if (access(file.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace fxtest

#endif
