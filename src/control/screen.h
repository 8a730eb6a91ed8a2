#pragma once
// Frame wait, the saved palette and its fades, colour search, the ramp
// palette and the 320x200 set-up.

#include <cstdint>

#include "control/state.h"

namespace quilvan {

// SavePalette keeps the colour table and then shows, in the whole table:
constexpr std::int16_t kSaveToBlack = 0;  // black: the next screen is drawn unseen
constexpr std::int16_t kSaveToWhite = 1;  // white
constexpr std::int16_t kSaveOnly = 2;     // the same colours (any other mode does the same)
// FadePalette, 64 frames from or to the saved colours:
constexpr std::int16_t kFadeInFromBlack = 1;
constexpr std::int16_t kFadeOutToBlack = 2;
constexpr std::int16_t kFadeInFromWhite = 3;
constexpr std::int16_t kFadeOutToWhite = 4;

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
