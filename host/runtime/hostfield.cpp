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

// What the host program set and what the plug-ins were lent: the process's
// one channel, or a thread's own (hostThreadChannel).
struct Channel {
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
};

Channel shared;
__thread Channel* own;

Channel& ch() { return own ? *own : shared; }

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
    if (ch().reportFn) ch().reportFn(ch().reportCtx, message);
}

void record(int kind, int input, int position, HostImage* picture, int wasRefused) {
    HostEvent e;
    e.kind = kind;
    e.input = input;
    e.position = position;
    e.picture = picture;
    e.refused = wasRefused;
    if (wasRefused) ch().refused++;
    Channel& c = ch();
    if (grow((void**)&c.events, c.eventCount, &c.eventCap, sizeof(HostEvent)))
        c.events[c.eventCount++] = e;
}

// Takes a picture out of the tracker; false when it is not lent.
bool forget(HostImage* picture) {
    if (!picture) return false;
    Channel& c = ch();
    for (int k = 0; k < c.lentCount; k++) {
        if (c.lent[k].picture == picture) {
            memmove(c.lent + k, c.lent + k + 1, (size_t)(c.lentCount - k - 1) * sizeof(Lent));
            c.lentCount--;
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
    HostImage* picture = ch().sourceFn ? ch().sourceFn(ch().sourceCtx, input, position) : 0;
    if (picture) {
        // Without room to track it the picture cannot be lent safely.
        if (!grow((void**)&ch().lent, ch().lentCount, &ch().lentCap, sizeof(Lent))) {
            report("opGetField: out of memory tracking a picture");
            picture = 0;
        } else {
            ch().lent[ch().lentCount++] = Lent{picture, input, position};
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
    return ch().sinkFn ? ch().sinkFn(ch().sinkCtx, picture) : 0;
}

int hostTrackRelease(HostImage* picture) {
    if (!forget(picture)) {
        record(HOST_FREE, 0, 0, picture, 1);
        refuse("opFreeImage", picture);
        return -1;
    }
    record(HOST_FREE, 0, 0, picture, 0);
    if (ch().releaseFn) ch().releaseFn(ch().releaseCtx, picture);
    return 0;
}

void hostSetSource(HostSourceFn fn, void* ctx) {
    ch().sourceFn = fn;
    ch().sourceCtx = ctx;
}
void hostSetSink(HostSinkFn fn, void* ctx) {
    ch().sinkFn = fn;
    ch().sinkCtx = ctx;
}
void hostSetRelease(HostReleaseFn fn, void* ctx) {
    ch().releaseFn = fn;
    ch().releaseCtx = ctx;
}
void hostSetReport(HostReportFn fn, void* ctx) {
    ch().reportFn = fn;
    ch().reportCtx = ctx;
}

int hostLentCount(void) { return ch().lentCount; }

int hostEndRender(void) {
    int n = ch().lentCount;
    for (int k = 0; k < n; k++) {
        const Lent& l = ch().lent[k];
        char line[160];
        snprintf(line, sizeof line,
                 "render ended with picture %p (input %d, position %d) still lent",
                 (void*)l.picture, l.input, l.position);
        report(line);
    }
    ch().lentCount = 0;
    return n;
}

int hostEventCount(void) { return ch().eventCount; }

HostEvent hostEventAt(int k) {
    if (k < 0 || k >= ch().eventCount) return HostEvent{0, 0, 0, 0, 0};
    return ch().events[k];
}

void hostClearEvents(void) {
    ch().eventCount = 0;
    ch().refused = 0;
}

int hostRefusedCount(void) { return ch().refused; }

int hostThreadChannel(int on) {
    if (on && !own) {
        own = (Channel*)calloc(1, sizeof(Channel));
        if (!own) return -1;
    } else if (!on && own) {
        free(own->lent);
        free(own->events);
        free(own);
        own = 0;
    }
    return 0;
}
}
