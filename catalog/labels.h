// The host's names and texts for the labels of the plug-ins' parameters: the
// name a setting takes (`--set direction=2`, the MLT property), the label's
// text and its choices' texts. A choice identifier means something only
// under its label, so choices are listed with the label they belong to.
// Shared by the host tool and the native MLT module (through
// catalog/params.h).
#ifndef FX_CATALOG_LABELS_H
#define FX_CATALOG_LABELS_H

#include <stdint.h>

struct ChoiceText {
    uint32_t id;
    const char* text;
};
struct LabelInfo {
    uint16_t label;
    const char* name;  // for --set; empty for a label that names no parameter
    const char* text;
    ChoiceText choices[5];
};
static const LabelInfo labels[] = {
    {0x79, "direction", "Direction", {{0x7A, "Backwards"}, {0x7B, "Forwards"}}},
    {0xA1, "curve", "Threshold curve",
     {{0xA2, "Rise and fall"}, {0xA3, "Hold then fall"}, {0xA4, "Rise then hold"}}},
    {0x83, "direction", "Direction",
     {{2, "Up and right"}, {4, "Down and right"}, {6, "Down and left"}, {8, "Up and left"}}},
    {0x84, "mode", "Mode", {{0x85, "Fly on"}, {0x86, "Fly off"}}},
    {0x8D, "direction", "Direction",
     {{1, "Bottom up"}, {3, "Left to right"}, {5, "Top down"}, {7, "Right to left"}}},
    {0x227, "order", "Order", {{0x228, "Normal"}, {0x229, "Reversed"}}},
    {0x209, "columns", "Columns", {}},
    {0x20A, "", "Pieces across", {}},
    {0x20B, "rows", "Rows", {}},
    {0x20C, "", "Pieces down", {}},
};

static inline const LabelInfo* findLabel(uint32_t label) {
    for (const LabelInfo& l : labels)
        if (l.label == label) return &l;
    return nullptr;
}

#endif
