// Edit lists: a sequence's items and cuts read from a JSON document.
// Times stay text ("1.5" seconds, "40f" frames) until the programme's
// rate is known; empty means "not given".
#ifndef FX_HOST_KIT_EDITLIST_H
#define FX_HOST_KIT_EDITLIST_H

#include <string>
#include <vector>

struct EditCut {
    std::string transition;  // a plug-in, "cut" or "" (the list's default)
    std::string duration, curve;
    std::string ease;               // the transition's easing curve; empty: not given
    std::vector<std::string> sets;  // NAME=VALUE
};
struct EditItem {
    std::string source;
    bool still = false;
    std::string in, out, duration;
    bool hasCut = false;
    EditCut cut;  // the cut to the next item
    std::string where;  // "edit.json:4:5" for messages
};
struct EditList {
    std::vector<EditItem> items;
    EditCut defaults;           // transition, duration, curve, ease, set for every cut
    std::string stillDuration;  // "still"
    std::string audio;
    bool audioMix = false;
};
// Reads the file (paths in it are taken from the file's folder); false
// with one line, "edit.json:3:9: unknown key "inn" in item 2 (...)".
bool editListRead(const std::string& path, EditList* list, std::string* error);
// As editListRead, from text, paths as they are.
bool editListParse(const std::string& text, const std::string& name, const std::string& folder,
                   EditList* list, std::string* error);
// The curve names the audio cross-fade takes.
bool editCurveKnown(const std::string& curve);
// "4", "1.5" seconds, "100f" frames or a timecode "00:00:04.5", at rate
// num/den (host/kit/timetext.h): false when it is none.
bool editParseTime(const std::string& text, long num, long den, long* frames);

#endif
