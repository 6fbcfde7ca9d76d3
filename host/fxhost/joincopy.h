// fxhost join --copy: the join made of A's packets, a window around the
// transition encoded again, and B's packets.
#ifndef FX_HOST_FXHOST_JOINCOPY_H
#define FX_HOST_FXHOST_JOINCOPY_H

#include "host/fxhost/join.h"

// Runs the join by copy (o.copy is COPY_ON or COPY_AUTO): 0, 1 for a
// failure or 2 for a usage error, after one line. With COPY_AUTO, sources
// that break a rule are joined by a full encode after a one-line note.
int joinCopyRun(const JoinOptions& o);
// join on the command line: by copy with --copy or --dry-run, else the
// full encode of join.cpp.
int cmdJoinCopy(const Options& o);

#endif
