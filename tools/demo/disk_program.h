#pragma once
// The musicdisk's own colour rules, for the tools that have to see colours
// as the program will: the ramp palette the Play Menu backdrop is drawn
// under, and the nearest-colour search that picks the 640x480 interface
// colours out of the main backdrop's palette.

#include <cstdint>
#include <utility>
#include <vector>

#include "archive/formats.h"
#include "control/colours.h"

namespace quilvan::demo {

// The colour table after SetRampPalette on an all-black one (entries 192..255 stay black).
Palette ProgramRampPalette();

// FindColour(r, g, b) over this palette as the saved colours.
int ProgramFindColour(const Palette& palette, int r, int g, int b);

// The five interface colours of the 640x480 screens, as the program has them.
using quilvan::InterfaceColour;
using quilvan::kInterfaceColours;

// A colour that a screen drawn under a picture's palette takes from that
// palette. Either a fixed entry (the screen is cleared to it before the
// menus are drawn on it) or a colour the program finds by FindColour.
struct PaletteNeed {
    const char* what;     // "the box colour"
    const char* screens;  // the screens that look wrong without it
    int entry;            // the fixed entry, or -1 when it is found by FindColour
    int r, g, b;          // six-bit
};

// What the screens drawn under the palette of this item need of it; empty
// for a picture that is shown alone. The main-screen backdrop's palette also
// serves the 640x480 sound-card menu, which is drawn on the empty (colour 0)
// screen, and the main screen's menus, information window and state icon.
std::vector<PaletteNeed> PaletteNeeds(int item);

// Pairs of the needs above (indices into PaletteNeeds) that one screen draws
// on each other: found as one entry, the one cannot be seen on the other.
std::vector<std::pair<int, int>> PaletteContrasts(int item);

}  // namespace quilvan::demo
