// Output files and PNG sequences. Every file is first created under a short random name in
// its target's folder (O_CREAT | O_EXCL | O_NOFOLLOW, mode 0666 less the
// umask, so a planted file, link or folder is never opened) and renamed
// over the target when complete. A PNG sequence is written into a fresh
// private folder beside its target and its frames are moved in only when
// all of them are written; earlier frames stay as they were until then.
//
#ifndef FX_HOST_KIT_OUTFILE_H
#define FX_HOST_KIT_OUTFILE_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

// The folder part of a path ("." when it has none).
std::string pathFolder(const std::string& path);
// A short random name for a new file or folder in the folder, not yet
// created; the caller creates it exclusively and tries again on EEXIST.
std::string outTempName(const std::string& folder);
// Where outTempName's names come from; tests plant files at known names.
extern std::string (*outNameSource)(const std::string& folder);
// Called during a sequence's commit, after the journal is written and
// after the first frame is moved in; tests end the process there.
extern void (*commitHook)();

// One output file, written under its temporary name.
struct OutFile {
    std::string path;  // the target
    std::string temp;
    FILE* file = nullptr;
    int slot = -1;     // cleanup registry entry of temp
};
// A named pipe (FIFO) at path is written into directly (temp stays empty).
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

// One rule for every output: refuses (false, one line) when something is
// at the output's name already, or for a PNG pattern (a name with a %d)
// when frames of an earlier run use it, unless overwrite is set. "-", a
// named pipe and a device are never refused (they are written into), and
// an output that is one of the inputs is left to the input checks
// (outCheckNotInput, seqOpen), which name it as such.
bool outRefuseExisting(const std::string& output, bool overwrite,
                       const std::vector<std::string>& inputs, std::string* error);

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
// When the pattern's folder holds nothing but the earlier run's frames, the
// private folder is made beside it and the two are exchanged in one step;
// otherwise the frames are moved in one by one under a journal that the
// next run with --overwrite finishes should a crash cut the moves off.
struct PngSequence {
    PngPattern pattern;
    std::string temp;                // the private folder
    int slot = -1;
    bool overwrite = false;          // remove frames of an earlier run
    bool swap = false;               // temp lies beside the pattern's folder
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

#endif
