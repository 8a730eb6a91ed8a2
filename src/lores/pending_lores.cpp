/*
 * Answers calls to the 320x200 interface by passing the function's name to NotYet; play_menu.cpp,
 * screens.cpp and quit.cpp define the same functions, so a program links one set only.
 */
#include "control/not_yet.h"

namespace quilvan {
void StartLowResolution(Program& p) { NotYet(p, "StartLowResolution"); }
// Declared [[noreturn]], so NotYet must not return here.
void PlayMenuLow(Program& p) { NotYet(p, "PlayMenuLow"); }
void LoadScreenImage(Program& p, const std::string&, int) { NotYet(p, "LoadScreenImage"); }
void ShowPictureLow(Program& p, const std::string&, const std::string&) { NotYet(p, "ShowPictureLow"); }
void BuildPlayMenuScreen(Program& p) { NotYet(p, "BuildPlayMenuScreen"); }
void RebuildPlayMenuScreen(Program& p) { NotYet(p, "RebuildPlayMenuScreen"); }
void DrawInfoLow(Program& p) { NotYet(p, "DrawInfoLow"); }
void DrawTextLow(Program& p, const std::string&, int&, int&, int) { NotYet(p, "DrawTextLow"); }
void QuitProgram(Program& p) { NotYet(p, "QuitProgram"); }
// Without a Program to give NotYet it answers 0, which names no item.
std::int16_t ItemOfName(const std::string&) { return 0; }
}  // namespace quilvan
