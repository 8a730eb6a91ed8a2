/*
 * Sends both card screens to NotYet; links instead of cards.cpp, never beside it.
 */
#include "control/not_yet.h"

namespace quilvan {
void SelectSoundCardHigh(Program& p) { NotYet(p, "SelectSoundCardHigh"); }
void SelectSoundCardLow(Program& p) { NotYet(p, "SelectSoundCardLow"); }
}  // namespace quilvan
