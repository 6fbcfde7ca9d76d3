// Text inside XML and HTML, as every page and file we write puts it: the
// host tool's galleries and MLT documents, and the editors' descriptors.
#ifndef FX_CATALOG_MARKUP_H
#define FX_CATALOG_MARKUP_H

#include <string>

// s with & < > " and ' written as references, so it may stand in an
// element or in an attribute quoted either way.
std::string markupEscape(const std::string& s);

#endif
