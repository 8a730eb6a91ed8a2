#pragma once
// Frame wait, the saved palette and its fades, colour search, the ramp
// palette and the 320x200 set-up.

#include <cstdint>

#include "control/state.h"

namespace quilvan {

void WaitFrame(Program& p);
void SavePalette(Program& p, std::int16_t mode);
void FadePalette(Program& p, std::int16_t mode);
// The nearest colour of the saved palette (colours.h).
std::int16_t FindColour(Program& p, std::int16_t r, std::int16_t g, std::int16_t b);
// The five interface colours looked up in the saved palette.
void PickInterfaceColours(Program& p);
void SetRampPalette(Program& p);
void SetLowResMode(Program& p);

}  // namespace quilvan
