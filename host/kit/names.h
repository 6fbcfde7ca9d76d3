// Names as users type them: plug-ins by any of the catalogue's names, and
// "did you mean" for a mistyped plug-in, command or option.
#ifndef FX_HOST_KIT_NAMES_H
#define FX_HOST_KIT_NAMES_H

#include <string>
#include <vector>

// The plug-in's file name ("crosszoomfx") for any of its names in the
// catalogue: "crosszoomfx", "crosszoom" or MLT's "fx.crosszoom", in any
// case, with or without ".so". Empty when the catalogue has none of them.
std::string pluginCanonicalName(const std::string& typed);

// The candidate closest to a mistyped word (case ignored, a swap of two
// neighbours counts as one edit), when it is close enough to be meant:
// one edit for words up to four letters, two up to eight, three beyond.
// Empty when none is, or when the word is one of them.
std::string closestName(const std::string& word, const std::vector<std::string>& candidates);

// " (did you mean 'X'?)" for closestName's answer, empty without one.
std::string didYouMean(const std::string& word, const std::vector<std::string>& candidates);

// The plug-in names (file names less ".so") in the folders, for
// suggestions; the host's own libraries are left out.
std::vector<std::string> pluginNamesIn(const std::vector<std::string>& dirs);

// closestName among every name of the catalogue's plug-ins and the extra
// names (plug-ins found in the folders), answered as a plug-in's file name
// when the closest is one of the catalogue's.
std::string pluginSuggestion(const std::string& typed, const std::vector<std::string>& extra);

#endif
