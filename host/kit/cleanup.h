// The cleanup registry, for every command that writes files or starts child
// processes. A fixed table of paths and process ids that the signal handler
// reads without allocating: on SIGINT, SIGTERM or SIGHUP the handler kills
// (SIGKILL) and reaps every registered child, then removes every registered
// file and folder (a folder with what it holds) and exits with 128 plus the
// signal number. A SIGPIPE whose pipe is standard output does the same
// cleanup and exits quietly with 141; a SIGPIPE from any other pipe (a
// child's input) returns, and the write that caused it fails with EPIPE.
//
// To start a child safely: hold a SignalBlock across fork() and
// cleanupAddChild(), and in the child restore the signal mask before exec
// (posix_spawn: posix_spawnattr_setsigmask with an empty set). Drop the
// child with cleanupDropChild() after waitpid() has reaped it. Files that a
// child writes belong under a name from outTempName(), registered with
// cleanupAddPath() until they are renamed into place, the rename and the
// cleanupDropPath() under one SignalBlock.
#ifndef FX_HOST_KIT_CLEANUP_H
#define FX_HOST_KIT_CLEANUP_H

#include <signal.h>
#include <sys/types.h>

// Removes a folder and the files in it with system calls only, so that the
// signal handler may use it.
void removeFolder(const char* path);
// Installs the handlers; once, at the start of main. Standard input,
// output and error that are closed are first opened on /dev/null, so that
// no file of ours takes their numbers.
void cleanupInstall();
// SIGHUP was ignored at start-up (nohup): children inherit that.
bool cleanupHangupIgnored();
// The run's outputs are in place: from now on an interrupt no longer turns
// it into a failure: SIGINT, SIGTERM, SIGHUP and SIGPIPE are held until
// exit (a write to a closed pipe fails with EPIPE instead).
void cleanupCommitted();
bool cleanupIsCommitted();
// Registers a path to remove on an interrupt (a folder with its contents
// when folder is set). Returns the slot, or -1 when the table is full.
int cleanupAddPath(const char* path, bool folder);
void cleanupDropPath(int slot);
// A folder this run made: removed on an interrupt only when it is empty
// by then (after the registered files in it).
int cleanupAddEmptyFolder(const char* path);
int cleanupAddChild(pid_t pid);
void cleanupDropChild(int slot);
// What an interrupt does, without exiting: for error paths that cannot
// unwind (out of memory) before exiting.
void cleanupNow();
// Ends the run as a SIGPIPE on standard output would (cleanup, status 141)
// when err is EPIPE: a write from a thread that takes no signals sees the
// error instead of the signal. For errors of writes to standard output.
void exitIfStdoutBroken(int err);

// Defers SIGINT, SIGTERM, SIGHUP and SIGPIPE while alive, so that a step
// such as create-and-register or a sequence's commit is done as one.
struct SignalBlock {
    sigset_t saved;
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;
};

#endif
