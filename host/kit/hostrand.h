// The C library's rand() and srand(), as the host serves them to plug-ins.
//
// A plug-in calls rand() through the dynamic linker, and the host program
// defines it (and exports it), so that every render thread can draw from a
// sequence of its own: instances rendering side by side then draw exactly
// what one instance rendering alone would have drawn. The sequence is the
// C library's own (its additive generator behind srand and rand), so a host
// on one thread draws the same numbers as before.
#ifndef FX_HOST_KIT_HOSTRAND_H
#define FX_HOST_KIT_HOSTRAND_H

#include "catalog/randseq.h"

// The process's sequence, as it stands.
void hostRandGet(RandSequence* s);
void hostRandSet(const RandSequence& s);
// The calling thread draws from a sequence of its own that starts at *s;
// null: it draws from the process's again. hostRandOwn gives the thread's
// own as it stands (false when it has none).
void hostRandThread(const RandSequence* s);
bool hostRandOwn(RandSequence* s);

#endif
