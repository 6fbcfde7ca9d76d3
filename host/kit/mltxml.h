// A programme as an MLT XML document: a tractor over two tracks that take
// the items in turn, a producer per item with its in and out, and a
// transition per cut between the two tracks.
#ifndef FX_HOST_KIT_MLTXML_H
#define FX_HOST_KIT_MLTXML_H

#include <string>
#include <utility>
#include <vector>

struct MltItem {
    std::string source;
    bool still = false;
    long in = 0, length = 0, start = 0;  // frames: in the source, lasting, in the programme
};
struct MltCut {
    std::string service;  // "fx.waves"; empty: a plain cut
    long duration = 0;
    std::vector<std::pair<std::string, std::string>> properties;
};
struct MltProgramme {
    int width = 0, height = 0;
    long rateNum = 25, rateDen = 1;
    bool progressive = true;
    std::vector<MltItem> items;
    std::vector<MltCut> cuts;  // cuts[k] between items k and k+1
};
std::string mltXml(const MltProgramme& m);

#endif
