/*
 * Passes the name of the driver, song or playback call to NotYet. PauseMusic, ResumeMusic and
 * StopAllMusic are also defined in playback.cpp, so the two cannot be linked together.
 */
#include "control/not_yet.h"

namespace quilvan {
void LoadDriverForCard(Program& p) { NotYet(p, "LoadDriverForCard"); }
void LeaveGraphics(Program& p) { NotYet(p, "LeaveGraphics"); }
void LoadSong(Program& p, const std::string&, std::int16_t) { NotYet(p, "LoadSong"); }
void FadeOutSong(Program& p) { NotYet(p, "FadeOutSong"); }
void PauseMusic(Program& p) { NotYet(p, "PauseMusic"); }
void ResumeMusic(Program& p) { NotYet(p, "ResumeMusic"); }
void StopAllMusic(Program& p) { NotYet(p, "StopAllMusic"); }
}  // namespace quilvan
