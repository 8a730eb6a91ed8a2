#pragma once
// The musicdisk's own colour routines, run on a headless machine, for the
// tools that have to see colours as the program will: the ramp palette the
// Play Menu backdrop is drawn under, and the nearest-colour search that picks
// the 640x480 interface colours out of the main backdrop's palette.

#include <cstdint>

#include "archive/formats.h"

namespace quilvan::demo {

// The colour table after SetRampPalette on an all-black one (entries 192..255 stay black).
Palette ProgramRampPalette();

// FindColour(r, g, b) over this palette as the saved colours.
int ProgramFindColour(const Palette& palette, int r, int g, int b);

// The five interface colours of the 640x480 screens, in the order the
// program looks them up (box, text, title text, title back, highlight).
struct InterfaceColour {
    const char* name;
    int r, g, b;
};
extern const InterfaceColour kInterfaceColours[5];

}  // namespace quilvan::demo
