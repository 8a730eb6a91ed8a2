#pragma once
// The 640x480 mouse interface: menu boxes, the main screen, the entry table,
// the information window, the state icon and the pictures.

#include <cstdint>
#include <string>

#include "control/shared_screens.h"
#include "control/state.h"

namespace quilvan {

// Menu boxes.
void DrawMenuBox(Program& p, const std::string& title, std::int16_t count, std::int16_t bottom,
                 const std::string* labels, std::int16_t x);
std::int16_t ChooseMenuItem(Program& p, int& mouseX, int& mouseY, std::string& key,
                            std::int16_t count, const std::string* labels, std::int16_t x);

// The main screen.
void StartHighResolution(Program& p);  // title pictures and the main loop; returns on Esc
void ShowMainScreen(Program& p);
void PlayMenuHigh(Program& p);

// Entry table, information window, state icon.
void LoadEntryTable(Program& p);
void DrawInfoWindow(Program& p, std::int16_t entry, std::int16_t withFrame);
void DrawFramedWindow(Program& p, const std::string& title, int x1, int y1, int x2, int y2);
void PlotLowRes(Program& p, int x, int y, int colour);

// Pictures.
void ShowMainBackdrop(Program& p, const std::string& itemName, std::int16_t paletteMode);
void PlayIntroZoom(Program& p);

}  // namespace quilvan
