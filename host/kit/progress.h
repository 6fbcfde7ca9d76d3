// What the tool says on standard error besides its errors: notes and the
// progress bar.
#ifndef FX_HOST_KIT_PROGRESS_H
#define FX_HOST_KIT_PROGRESS_H

#include <string>

// The tool's quiet and progress settings.
enum ProgressMode { PROGRESS_AUTO, PROGRESS_OFF, PROGRESS_ON };
extern ProgressMode progressMode;  // --quiet: off, --progress: on
extern bool quietMode;             // --quiet: no notes either
// A "fxhost: note: ..." line on standard error unless quiet.
void note(const std::string& text);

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
