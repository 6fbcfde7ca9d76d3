// fxhost sequence --copy: the programme made of the items' own packets
// between the cuts and a window encoded again around each cut.
#ifndef FX_HOST_FXHOST_SEQUENCECOPY_H
#define FX_HOST_FXHOST_SEQUENCECOPY_H

#include "host/fxhost/sequence.h"

// Runs the sequence by copy (o.copy is COPY_ON or COPY_AUTO): 0, 1 for a
// failure or 2 for a usage error, after one line. With COPY_AUTO, items
// that do not allow it give a note and the whole programme encoded.
int sequenceCopyRun(const SequenceOptions& o);
// fxhost sequence: by copy when asked, else as sequenceRun.
int cmdSequenceCopy(const Options& o);

#endif
