// The demo's gallery: index.html, its previews in previews/ (the animated
// GIFs that are also installed for the editors, fx.NAME.gif, nothing else)
// and the variants' in variants/.
#ifndef FX_HOST_FXHOST_GALLERY_H
#define FX_HOST_FXHOST_GALLERY_H

#include <string>
#include <vector>

#include "host/fxhost/options.h"

// Main previews are the renders reduced by this factor, variants by the
// second (720x576 pictures give 180x144 and 90x72).
enum { GALLERY_FACTOR = 4, GALLERY_VARIANT_FACTOR = 8 };

// Writes the previews of the plug-ins among names, in that order, and the
// page into dir (a staging folder), for the folder linked it will be moved
// to: NAME.png, NAME.y4m and melt/ID.mp4 are linked where they are in
// either. Every file written is passed to wrote. True when the page was
// written; a plug-in that failed is left out after one line and counted in
// *failed.
bool writeGallery(const Options& o, const std::string& dir, const std::string& linked,
                  const std::vector<std::string>& names, void (*wrote)(const std::string& path),
                  int* failed);

#endif
