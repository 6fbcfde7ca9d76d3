// Child processes: started with an argument list (never through a shell)
// or as a copy of this process, registered for the clean-up, their standard
// error kept, waited for and how they ended described. Every host program
// starts its children here.
#ifndef FX_HOST_KIT_PROCESS_H
#define FX_HOST_KIT_PROCESS_H

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

struct ChildProcess {
    pid_t pid = -1;
    int errFd = -1;  // its standard error, kept in an unlinked file
    int slot = -1;   // cleanup registry entry
    std::string tool;
};
// Starts argv[0] (a path, or a name looked up on PATH) with standard input
// and output on the given descriptors (-1: /dev/null), standard error
// captured and, when extraFd is given, that descriptor as 3 (ours are all
// close-on-exec; a caller's that are not pass on). The child has the usual signal dispositions (SIGHUP stays ignored
// when it was at start-up) and an empty mask, and is killed when this
// process ends.
bool childStart(const std::vector<std::string>& argv, int in, int out, ChildProcess* c,
                std::string* error, int extraFd = -1);
// Waits for the child; unless it exited with 0, the error is what (text
// that leads up to the tool's name), how it ended and its last few lines
// on standard error, each whole and quoted, with the cause explained where
// it is known (an MP4 read from a pipe with its index at the end).
bool childFinish(ChildProcess* c, const std::string& what, std::string* error);
// Ends a child that is no longer wanted (or, once waited for, lets go of
// its standard error).
void childStop(ChildProcess* c);
// A copy of this process (fork without exec), registered like a started
// child; true in both, with c->pid 0 in the copy. The copy has the default
// action for SIGINT, SIGTERM and SIGHUP (SIGHUP ignored when it was at
// start-up) and no signal blocked, dies with its parent and ends with _exit. Standard error is not captured.
bool childFork(ChildProcess* c, const std::string& tool, std::string* error);
// Waits for the child: its wait status, or -1 when it cannot be had; its
// resource use into ru when given.
int childWait(ChildProcess* c, struct rusage* ru = nullptr);
// The last line with anything on it that the child wrote to standard error.
std::string childLastLine(const ChildProcess& c);
// The name of a signal as written in C, "SIGSEGV".
std::string signalName(int sig);

// The folder for temporary files: $TMPDIR, else /tmp.
std::string tempFolder();
// A temporary file there, named fxhost-TAG-XXXXXX and unlinked at once,
// open for reading and writing; -1 (errno set) when none can be made.
int tempFileUnlinked(const char* tag);

// True for a regular file we may execute.
bool isExecutable(const std::string& path);
// The first executable name in a folder of PATH, or "".
std::string searchPath(const char* name);

#endif
