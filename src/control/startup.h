#pragma once
// The musicdisk from the environment checks to its end, and the start-up
// steps and tables it runs before either interface.

#include <cstdint>
#include <string>

#include "control/state.h"

namespace quilvan {

// The whole musicdisk, from the environment checks to its end. Never returns:
// every end unwinds through Machine::Exit.
[[noreturn]] void RunMusicdisk(Program& p);
// RunMusicdisk, then on every end the display back in text mode and the sound
// driver released; gives the exit code.
int RunMusicdiskAndRestore(Program& p);
// What a run that ended with exit code 1 or 2 said about its end, for those
// who saw no terminal: the musicdisk's fatal message followed by the lines
// the machine reported on the way to it (the file a module was looked for
// in), or the machine's own last line. Empty for any other end.
std::string EndMessage(const Machine& machine, int code);

void CheckEnvironment(Program& p);
void PrintReport(Program& p);
void DecideMode(Program& p);
bool VgaForced(const std::string& commandTail);
std::string FormatNumber(long value);  // leading blank for the sign, one trailing blank
void BuildWaveTable(Program& p);
void BuildIconPatterns(Program& p);

}  // namespace quilvan
