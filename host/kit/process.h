// Child processes run with an argument list, never through a shell.
#ifndef FX_HOST_KIT_PROCESS_H
#define FX_HOST_KIT_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildProcess {
    pid_t pid = -1;
    int errFd = -1;  // its standard error, kept in an unlinked file
    int slot = -1;   // cleanup registry entry
    std::string tool;
};
// Starts argv[0] (a path) with standard input and output on the given
// descriptors (-1: /dev/null) and standard error captured.
bool childStart(const std::vector<std::string>& argv, int in, int out, ChildProcess* c,
                std::string* error);
// Waits for the child; unless it exited with 0, the error is what (text
// that leads up to the tool's name), how it ended and its last line on
// standard error, quoted.
bool childFinish(ChildProcess* c, const std::string& what, std::string* error);
// Ends a child that is no longer wanted.
void childStop(ChildProcess* c);

// True for a regular file we may execute.
bool isExecutable(const std::string& path);
// The first executable name in a folder of PATH, or "".
std::string searchPath(const char* name);

#endif
