// Notes and the progress bar on standard error.
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "host/kit/progress.h"

ProgressMode progressMode = PROGRESS_AUTO;
bool quietMode = false;

void note(const std::string& text) {
    if (!quietMode) fprintf(stderr, "fxhost: note: %s\n", text.c_str());
}

static double now() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

void progressStart(Progress* p, const std::string& label, long total, bool dataOnStdout) {
    p->terminal = isatty(2);
    p->enabled = total != 1 && (progressMode == PROGRESS_ON ||
                               (progressMode == PROGRESS_AUTO && p->terminal && !dataOnStdout));
    p->shown = false;
    p->lastTenth = -1;
    p->start = now();
    p->total = total;
    p->label = label;
}

void progressStep(Progress* p, long done) {
    if (!p->enabled) return;
    if (!p->shown && progressMode == PROGRESS_AUTO && now() - p->start < 0.5) return;
    p->shown = true;
    // The rate so far and the time left at that rate; a total of 0 is not
    // known (a stream), and only what is done is shown.
    double t = now() - p->start;
    double rate = t > 0 ? done / t : 0;
    char speed[64] = "";
    if (p->total > 0 && rate > 0)
        snprintf(speed, sizeof speed, "  %.1f/s  %.0f s left", rate,
                 done < p->total ? (p->total - done) / rate : 0.0);
    else if (rate > 0)
        snprintf(speed, sizeof speed, "  %.1f/s", rate);
    if (!p->terminal) {
        // A log file gets a line at every tenth (or every 100 frames of an
        // unknown total, with the rate) rather than a redrawn bar.
        int tenth = p->total > 0 ? (int)(10 * done / p->total) : (int)(done / 100);
        if (tenth == p->lastTenth) return;
        p->lastTenth = tenth;
        if (p->total > 0)
            fprintf(stderr, "fxhost: %s: %ld/%ld\n", p->label.c_str(), done, p->total);
        else
            fprintf(stderr, "fxhost: %s: %ld%s\n", p->label.c_str(), done, speed);
        return;
    }
    if (p->total > 0) {
        int bar = (int)(30 * (done < p->total ? done : p->total) / p->total);
        fprintf(stderr, "\r%s [%.*s%*s] %ld/%ld%s", p->label.c_str(), bar,
                "##############################", 30 - bar, "", done, p->total, speed);
    } else {
        fprintf(stderr, "\r%s %ld%s", p->label.c_str(), done, speed);
    }
    fflush(stderr);
}

void progressEnd(Progress* p) {
    if (p->enabled && p->shown && p->terminal) {
        // Without escape sequences where they are unwanted or unknown.
        const char* term = getenv("TERM");
        if (getenv("NO_COLOR") || !term || strcmp(term, "dumb") == 0) {
            int n = (int)p->label.size() + 80;
            fprintf(stderr, "\r%*s\r", n, "");
        } else {
            fprintf(stderr, "\r\033[K");
        }
    }
    p->shown = false;
}
