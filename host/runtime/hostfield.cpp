// libhostfield.so: opGetField and opPutField for the plug-ins, the host
// program's API of hostapi.h, and the tracker of every lent picture.
//
// A picture is lent by opGetField and leaves the tracker exactly once, by
// opPutField or by opFreeImage (libhostimage.so). Anything else is refused,
// reported and recorded, never passed on to the host program.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Only the API gets default visibility; everything else stays hidden.
#pragma GCC visibility push(default)
#include "host/runtime/hostapi.h"
#include "host/runtime/hosttrack.h"
#pragma GCC visibility pop

namespace {

struct Lent {
    HostImage* picture;
    int input;
    int position;
};

HostSourceFn sourceFn;
void* sourceCtx;
HostSinkFn sinkFn;
void* sinkCtx;
HostReleaseFn releaseFn;
void* releaseCtx;
HostReportFn reportFn;
void* reportCtx;

// Growable arrays kept in plain C so no template code gets exported.
Lent* lent;
int lentCount, lentCap;
HostEvent* events;
int eventCount, eventCap;
int refused;

// Makes room for one more element; false when memory runs out.
bool grow(void** items, int count, int* cap, size_t size) {
    if (count < *cap) return true;
    int next = *cap ? *cap * 2 : 64;
    void* p = realloc(*items, (size_t)next * size);
    if (!p) return false;
    *items = p;
    *cap = next;
    return true;
}

void report(const char* message) {
    if (reportFn) reportFn(reportCtx, message);
}

void record(int kind, int input, int position, HostImage* picture, int wasRefused) {
    HostEvent e;
    e.kind = kind;
    e.input = input;
    e.position = position;
    e.picture = picture;
    e.refused = wasRefused;
    if (wasRefused) refused++;
    if (grow((void**)&events, eventCount, &eventCap, sizeof(HostEvent))) events[eventCount++] = e;
}

// Takes a picture out of the tracker; false when it is not lent.
bool forget(HostImage* picture) {
    if (!picture) return false;
    for (int k = 0; k < lentCount; k++) {
        if (lent[k].picture == picture) {
            memmove(lent + k, lent + k + 1, (size_t)(lentCount - k - 1) * sizeof(Lent));
            lentCount--;
            return true;
        }
    }
    return false;
}

void refuse(const char* call, HostImage* picture) {
    char line[160];
    snprintf(line, sizeof line, "%s: picture %p is not lent (never lent, or already returned)",
             call, (void*)picture);
    report(line);
}

}  // namespace

extern "C" {

HostImage* opGetField(int input, int position) {
    HostImage* picture = sourceFn ? sourceFn(sourceCtx, input, position) : 0;
    if (picture) {
        // Without room to track it the picture cannot be lent safely.
        if (!grow((void**)&lent, lentCount, &lentCap, sizeof(Lent))) {
            report("opGetField: out of memory tracking a picture");
            picture = 0;
        } else {
            lent[lentCount++] = Lent{picture, input, position};
        }
    }
    record(HOST_GET, input, position, picture, 0);
    return picture;
}

int opPutField(HostImage* picture) {
    if (!forget(picture)) {
        record(HOST_PUT, 0, 0, picture, 1);
        refuse("opPutField", picture);
        return -1;
    }
    record(HOST_PUT, 0, 0, picture, 0);
    return sinkFn ? sinkFn(sinkCtx, picture) : 0;
}

int hostTrackRelease(HostImage* picture) {
    if (!forget(picture)) {
        record(HOST_FREE, 0, 0, picture, 1);
        refuse("opFreeImage", picture);
        return -1;
    }
    record(HOST_FREE, 0, 0, picture, 0);
    if (releaseFn) releaseFn(releaseCtx, picture);
    return 0;
}

void hostSetSource(HostSourceFn fn, void* ctx) {
    sourceFn = fn;
    sourceCtx = ctx;
}
void hostSetSink(HostSinkFn fn, void* ctx) {
    sinkFn = fn;
    sinkCtx = ctx;
}
void hostSetRelease(HostReleaseFn fn, void* ctx) {
    releaseFn = fn;
    releaseCtx = ctx;
}
void hostSetReport(HostReportFn fn, void* ctx) {
    reportFn = fn;
    reportCtx = ctx;
}

int hostLentCount(void) { return lentCount; }

int hostEndRender(void) {
    int n = lentCount;
    for (int k = 0; k < n; k++) {
        const Lent& l = lent[k];
        char line[160];
        snprintf(line, sizeof line, "render ended with picture %p (input %d, position %d) still lent",
                 (void*)l.picture, l.input, l.position);
        report(line);
    }
    lentCount = 0;
    return n;
}

int hostEventCount(void) { return eventCount; }

HostEvent hostEventAt(int k) {
    if (k < 0 || k >= eventCount) return HostEvent{0, 0, 0, 0, 0};
    return events[k];
}

void hostClearEvents(void) {
    eventCount = 0;
    refused = 0;
}

int hostRefusedCount(void) { return refused; }
}
