/*
 * Passes each main-screen function's name to NotYet; main_screen.cpp defines the same three
 * functions.
 */
#include "control/not_yet.h"

namespace quilvan {
void StartHighResolution(Program& p) { NotYet(p, "StartHighResolution"); }
void ShowMainScreen(Program& p) { NotYet(p, "ShowMainScreen"); }
void PlayMenuHigh(Program& p) { NotYet(p, "PlayMenuHigh"); }
}  // namespace quilvan
