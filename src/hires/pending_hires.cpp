/*
 * Gives the menu, information window, icon and picture functions bodies that only hand their own
 * name to NotYet. The definitions in menu.cpp, info.cpp and pictures.cpp have the same signatures,
 * so one program can link either those or these, not both. A changed declaration in hires.h must
 * be followed here too.
 */
#include "control/not_yet.h"

namespace quilvan {
void DrawMenuBox(Program& p, const std::string&, std::int16_t, std::int16_t, const std::string*, std::int16_t) { NotYet(p, "DrawMenuBox"); }
std::int16_t ChooseMenuItem(Program& p, int&, int&, std::string&, std::int16_t, const std::string*, std::int16_t) { NotYet(p, "ChooseMenuItem"); }
void DrawInfoWindow(Program& p, std::int16_t, std::int16_t) { NotYet(p, "DrawInfoWindow"); }
void DrawFramedWindow(Program& p, const std::string&, int, int, int, int) { NotYet(p, "DrawFramedWindow"); }
void DrawStateIcon(Program& p) { NotYet(p, "DrawStateIcon"); }
void PlotLowRes(Program& p, int, int, int) { NotYet(p, "PlotLowRes"); }
void LoadPcxPalette(Program& p, const std::string&) { NotYet(p, "LoadPcxPalette"); }
void ShowPcxFile(Program& p, const std::string&, int, int, int) { NotYet(p, "ShowPcxFile"); }
void ShowMainBackdrop(Program& p, const std::string&, std::int16_t) { NotYet(p, "ShowMainBackdrop"); }
void PlayIntroZoom(Program& p) { NotYet(p, "PlayIntroZoom"); }
}  // namespace quilvan
