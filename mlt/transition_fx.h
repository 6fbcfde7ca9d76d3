// The transition service of the MLT module, one body for all the
// catalogue's operators: the MLT id chooses the operator.
#ifndef FX_MLT_TRANSITION_FX_H
#define FX_MLT_TRANSITION_FX_H

#include <framework/mlt.h>

// A new transition for id ("fx.flyon"); null for an id the catalogue does
// not have. arg is not used.
mlt_transition transition_fx_init(mlt_profile profile, mlt_service_type type, const char* id,
                                  const void* arg);

#endif
