// Stand-ins for the effect modules, so each plug-in's core table can be
// linked with the core alone. Every call is written to stubLog with the
// frames named by whose buffer they show and the parameter values given.
#include <string>

#include "effects/effects.h"

// The effects draw nothing: each appends one entry, closed by a space, to a shared log and returns
// 0, so the log's text shows which calls were made, in what order and with what values. Frames are
// recognised by comparing their buffers with the two input pointers, which therefore have to be
// set before the first call. Nothing here empties the log, so entries pile up until the code that
// reads it clears it.
std::string stubLog;
const uint8_t* stubIn0;   // buffers of the pictures the host lends
const uint8_t* stubIn1;

// Compares buffers, not frame addresses, so a copied frame struct is still recognised. An output
// that shares input 0's buffer is logged as in0, and any unknown buffer as out.
static std::string frameName(const Yuv8Frame* f) {
    if (!f) return "null";
    if (f->data == stubIn0) return "in0";
    if (f->data == stubIn1) return "in1";
    return "out";
}

// A null a or b is logged as null, but a null c is left out entirely. With count 0, params is
// never read and may be null.
static void logCall(const char* name, int start, int end, int position,
                    const Yuv8Frame* a, const Yuv8Frame* b, const Yuv8Frame* c,
                    const int* params, int count) {
    std::string s = std::string(name) + "(" + std::to_string(start) + "," +
                    std::to_string(end) + "," + std::to_string(position) + "," + frameName(a) +
                    "," + frameName(b);
    if (c) s += "," + frameName(c);
    for (int k = 0; k < count; k++) s += "," + std::to_string(params[k]);
    stubLog += s + ") ";
}

int crosszoomEffect(int s, int e, int p, const Yuv8Frame* a, const Yuv8Frame* b, Yuv8Frame* o,
                    const Yuv8Region*, Yuv8Level) {
    logCall("crosszoom", s, e, p, a, b, o, 0, 0);
    return 0;
}
// The in-place queries answer 0 for any arguments and leave no log entry.
int wavesDrawsInPlace(int, int, int) { return 0; }
int megazoomDrawsInPlace(int, int, int, int) { return 0; }
int megazoomEffect(int s, int e, int p, const Yuv8Frame* a, const Yuv8Frame* b, Yuv8Frame* o,
                   const Yuv8Region*, int v, Yuv8Level) {
    logCall("megazoom", s, e, p, a, b, o, &v, 1);
    return 0;
}
int flyonEffect(int s, int e, int p, const Yuv8Frame* a, const Yuv8Frame* b, Yuv8Frame* o,
                const Yuv8Region*, int v1, int v2, Yuv8Level) {
    int v[2] = {v1, v2};
    logCall("flyon", s, e, p, a, b, o, v, 2);
    return 0;
}
int puzzleEffect(int s, int e, int p, const Yuv8Frame* a, const Yuv8Frame* b, Yuv8Frame* o,
                 const Yuv8Region*, int v1, int v2, Yuv8Level) {
    int v[2] = {v1, v2};
    logCall("puzzle", s, e, p, a, b, o, v, 2);
    return 0;
}
void puzzleRelease(void) { stubLog += "puzzleRelease "; }
// The two trailing ints are dropped, so a wrong value there would not show in the log.
int wavesEffect(int s, int e, int p, const Yuv8Frame* a, const Yuv8Frame* b, Yuv8Frame* o,
                const Yuv8Region*, Yuv8Level, int, int) {
    logCall("waves", s, e, p, a, b, o, 0, 0);
    return 0;
}
int wavesWide(void) { return 0; }
int xtcEffect(int s, int e, int p, const Yuv8Frame* a, const Yuv8Frame* b, Yuv8Frame* o,
              const Yuv8Region*, int v, Yuv8Level) {
    logCall("xtc", s, e, p, a, b, o, &v, 1);
    return 0;
}
// With a single input, the output takes the second frame slot and the third stays null:
// strange(0,10,5,in0,out,3).
int strangeEffect(int s, int e, int p, const Yuv8Frame* a, Yuv8Frame* o, const Yuv8Region*, int v,
                  Yuv8Level) {
    logCall("strange", s, e, p, a, o, 0, &v, 1);
    return 0;
}
int alphaEffect(int s, int e, int p, const Yuv8Frame* a, const Yuv8Frame* b, Yuv8Frame* o,
                const Yuv8Region*, int v, Yuv8Level) {
    logCall("alpha", s, e, p, a, b, o, &v, 1);
    return 0;
}
void alphaRelease(void) { stubLog += "alphaRelease "; }

uint8_t* netMask;
// Returns null and leaves netMask as it was; only the request is recorded.
uint8_t* netMaskLoad(void) {
    stubLog += "netMaskLoad ";
    return 0;
}
void netMaskFree(void) { stubLog += "netMaskFree "; }
// Only the first sample is set, 1 or 2, which tells the two masks apart; the rest are zero.
const uint8_t zebraMask[ALPHA_MASK_SIZE] = {1};
const uint8_t dreamlandMask[ALPHA_MASK_SIZE] = {2};

// Const arrays have internal linkage in C++ unless an earlier declaration says extern, so other
// files can link to these only with such a declaration in view.
const char crosszoomId[] = "crosszoom";
const char megazoomId[] = "megazoom";
const char flyonId[] = "flyon";
const char puzzleId[] = "Puzzle";
const char wavesId[] = "waves";
const char xtcId[] = "xtc";
const char strangeId[] = "strange";
const char netId[] = "Net";
const char zebraId[] = "zebra";
const char dreamlandId[] = "dreamland";
