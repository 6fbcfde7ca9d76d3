// The host program's side of libhostfield.so and libhostimage.so.
//
// A plug-in sees only opGetField, opPutField and opFreeImage. The host
// program feeds pictures in through a source, receives handed-back pictures
// through a sink, and is told about every misuse through a report callback.
// The libraries track each picture they lend, so a picture handed back or
// released twice, or one they never lent, is refused and reported instead of
// reaching the host program.
//
// A plug-in takes one action at a time. Any thread may call its
// OperatorAction, but while one action runs a call from another thread is
// refused with -1; the host waits for the result before it asks again.
// These libraries keep one source, sink and tracker for the process, so the
// host program drives one render at a time through them; a thread that
// renders on a plug-in instance of its own takes a channel of its own
// (hostThreadChannel), and its plug-in's calls are then served from it.
#ifndef FX_HOST_RUNTIME_HOSTAPI_H
#define FX_HOST_RUNTIME_HOSTAPI_H

#include "api/fxplugin.h"

extern "C" {

// Lends the picture for an input number and position, or null when there is
// none. The picture stays the host program's; the library only tracks it.
typedef HostImage* (*HostSourceFn)(void* ctx, int input, int position);
// Receives the picture an operator hands back; the result is what
// opPutField returns to the operator.
typedef int (*HostSinkFn)(void* ctx, HostImage* picture);
// Told when a lent picture is released with opFreeImage.
typedef void (*HostReleaseFn)(void* ctx, HostImage* picture);
// Told about every refused call and every picture still lent at the end of
// a render, as one line of text.
typedef void (*HostReportFn)(void* ctx, const char* message);

void hostSetSource(HostSourceFn fn, void* ctx);
void hostSetSink(HostSinkFn fn, void* ctx);
void hostSetRelease(HostReleaseFn fn, void* ctx);
void hostSetReport(HostReportFn fn, void* ctx);

// Pictures lent and neither handed back nor released yet.
int hostLentCount(void);
// Closes a render: reports every picture still lent, forgets it, and
// returns how many there were.
int hostEndRender(void);

// Every call the plug-ins made, in order, for tests and diagnostics.
enum HostEventKind { HOST_GET = 1, HOST_PUT = 2, HOST_FREE = 3 };
struct HostEvent {
    int kind;          // HostEventKind
    int input;         // HOST_GET: input number asked for
    int position;      // HOST_GET: position asked for
    HostImage* picture;  // the picture lent, handed back or released (null for a failed get)
    int refused;       // 1 when the call was refused (not lent, or twice)
};
int hostEventCount(void);
HostEvent hostEventAt(int k);
void hostClearEvents(void);
// Calls refused since the last hostClearEvents.
int hostRefusedCount(void);

// on: the calling thread gets a source, sink, release, report, tracker and
// event list of its own, all unset and empty, and every function here and
// every opGetField, opPutField and opFreeImage made on this thread uses
// them. off: they are dropped and the thread shares the process's again.
// 0, or -1 when memory runs out.
int hostThreadChannel(int on);
}

#endif
