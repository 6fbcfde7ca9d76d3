// The host tool's outputs and the cleanup that runs when it is interrupted.
//
// Output files. Every file is first created under a short random name in
// its target's folder (O_CREAT | O_EXCL | O_NOFOLLOW, mode 0666 less the
// umask, so a planted file, link or folder is never opened) and renamed
// over the target when complete. A PNG sequence is written into a fresh
// private folder beside its target and its frames are moved in only when
// all of them are written; earlier frames stay as they were until then.
//
// Cleanup registry, for every command that writes files or starts child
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
#ifndef FX_HOST_OUTPUT_H
#define FX_HOST_OUTPUT_H

#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include <string>
#include <vector>

// Installs the handlers; once, at the start of main.
void cleanupInstall();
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

// The tool's quiet and progress settings.
enum ProgressMode { PROGRESS_AUTO, PROGRESS_OFF, PROGRESS_ON };
extern ProgressMode progressMode;  // --quiet: off, --progress: on
extern bool quietMode;             // --quiet: no notes either
// A "fxhost: note: ..." line on standard error unless quiet.
void note(const std::string& text);

// The folder part of a path ("." when it has none).
std::string pathFolder(const std::string& path);
// A short random name for a new file or folder in the folder, not yet
// created; the caller creates it exclusively and tries again on EEXIST.
std::string outTempName(const std::string& folder);
// Where outTempName's names come from; tests plant files at known names.
extern std::string (*outNameSource)(const std::string& folder);

// One output file, written under its temporary name.
struct OutFile {
    std::string path;  // the target
    std::string temp;
    FILE* file = nullptr;
    int slot = -1;     // cleanup registry entry of temp
};
bool outOpen(const std::string& path, OutFile* out, std::string* error);
// Flushes, closes and renames the file over its target.
bool outCommit(OutFile* out, std::string* error);
void outAbandon(OutFile* out);
bool writePngFile(const std::string& path, const uint8_t* rgb, int width, int height,
                  std::string* error);

// Refuses (false, one line naming both) when the output file exists and is
// the same file as one of the inputs after following links. "-" as an
// input is standard input, "-" as the output standard output; empty names
// are skipped.
bool outCheckNotInput(const std::string& output, const std::vector<std::string>& inputs,
                      std::string* error);

// A PNG pattern: text before and after one %d conversion (with %% undone).
struct PngPattern {
    std::string folder;  // where the frames go
    std::string prefix;  // file name up to the number
    std::string suffix;  // after it
    int width = 0;       // zero-padded digits
    int spaces = 0;      // or space-padded ("%4d")
};
// Parses "dir/name-%04d.png"; the conversion must lie in the file name.
bool patternParse(const std::string& pattern, PngPattern* p, std::string* error);
std::string patternFile(const PngPattern& p, long k);  // the name without folder
// The files in the folder that match the pattern, ordered by number.
std::vector<std::string> patternExisting(const PngPattern& p);

// A PNG sequence written into a private folder and moved in as one.
struct PngSequence {
    PngPattern pattern;
    std::string temp;                // the private folder
    int slot = -1;
    bool overwrite = false;          // remove frames of an earlier run
    std::vector<std::string> names;  // frames written so far
};
// Refuses, naming the first one, when frames of an earlier run are there
// and overwrite is not set; also when one of them is an input.
bool seqOpen(const std::string& pattern, bool overwrite, const std::vector<std::string>& inputs,
             PngSequence* s, std::string* error);
bool seqWrite(PngSequence* s, long k, const uint8_t* rgb, int width, int height,
              std::string* error);
// Moves the frames in and, with overwrite, removes the earlier run's other
// frames; the signals wait until that is done.
bool seqCommit(PngSequence* s, std::string* error);
void seqAbandon(PngSequence* s);

// The progress bar on standard error: on a terminal after half a second
// (PROGRESS_AUTO, and not while standard output carries the data), always
// with --progress, never with --quiet.
struct Progress {
    bool enabled = false;
    bool terminal = false;
    bool shown = false;
    int lastTenth = -1;
    double start = 0;
    long total = 0;
    std::string label;
};
// dataOnStdout: the output goes to standard output (likely a pipe into
// another tool that reports on the same terminal).
void progressStart(Progress* p, const std::string& label, long total, bool dataOnStdout = false);
void progressStep(Progress* p, long done);
void progressEnd(Progress* p);

#endif
