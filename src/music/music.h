#pragma once
// The sound-card choice, the driver, the songs and their playback.

#include <cstdint>
#include <string>

#include "control/state.h"

namespace quilvan {

// Sound-card choice and the driver.
void SelectSoundCardHigh(Program& p);
void SelectSoundCardLow(Program& p);
void LoadDriverForCard(Program& p);
void LeaveGraphics(Program& p);
std::string DriverErrorMessage(std::int16_t code);  // the line for a LoadSoundDriver code

// Songs and playback.
void LoadSong(Program& p, const std::string& fileName, std::int16_t amplification);
void FadeOutSong(Program& p);
void PauseMusic(Program& p);
void ResumeMusic(Program& p);
void StopAllMusic(Program& p);
std::string LoadErrorMessage(std::int16_t code);  // the line for a LoadModule result
std::int16_t CountChannelsInUse(const ModuleHeaderBytes& header);
// Why LoadSong refuses a module name (a directory part, "." or "..", a control
// character, nothing at all); empty for a plain file name of the disk's directory.
std::string ModuleNameProblem(const std::string& name);

}  // namespace quilvan
