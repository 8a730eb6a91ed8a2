#pragma once
// The musicdisk's own colour rules, for the tools that have to see colours
// as the program will: the ramp palette the Play Menu backdrop is drawn
// under, and the nearest-colour search that picks the 640x480 interface
// colours out of the main backdrop's palette.

#include <cstdint>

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

}  // namespace quilvan::demo
