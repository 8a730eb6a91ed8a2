#pragma once
// The screen routines both interfaces call: the PCX pictures, the state icon,
// the archive item of a picture's name and the quit sequence. Each lives with
// the interface that draws it first; neither interface includes the other.

#include <cstdint>
#include <string>

#include "control/state.h"

namespace quilvan {

// Pictures (drawn by the 640x480 interface; the card menu and the farewell use them too).
void LoadPcxPalette(Program& p, const std::string& fileName);
void ShowPcxFile(Program& p, const std::string& fileName, int x, int y, int mode);

// The play/pause icon in the corner of both interfaces.
void DrawStateIcon(Program& p);

std::int16_t ItemOfName(const std::string& itemName);  // "QUILVAN.013" -> 13

// The ending of both interfaces and of the card menu.
[[noreturn]] void QuitProgram(Program& p);

}  // namespace quilvan
