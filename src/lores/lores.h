#pragma once
// The 320x200 keyboard interface and the ending.

#include <cstdint>
#include <string>

#include "control/shared_screens.h"
#include "control/state.h"

namespace quilvan {

void StartLowResolution(Program& p);  // title pictures and the Play Menu; never returns
[[noreturn]] void PlayMenuLow(Program& p);
void LoadScreenImage(Program& p, const std::string& file, int offset, int item = 0);  // offset < 0: the header's
void ShowPictureLow(Program& p, const std::string& imageName, const std::string& paletteName);
void BuildPlayMenuScreen(Program& p);
void RebuildPlayMenuScreen(Program& p);
void DrawInfoLow(Program& p);
void DrawTextLow(Program& p, const std::string& text, int& x, int& y, int base);
// Where Up (direction -1) or Down (+1) moves the Play Menu's highlight from selected.
std::int16_t StepSelection(const State& s, std::int16_t selected, int direction);

}  // namespace quilvan
