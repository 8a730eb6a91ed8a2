#pragma once
// The command line of quilvan.

#include <string>
#include <vector>

#include "platform/machine.h"

namespace quilvan {

struct CommandLine {
    MachineOptions machine;
    bool headless = false;
    bool fullscreen = false;
    bool stats = false;
    int scale = 0;  // 0: as large as the desktop comfortably allows, up to 2
    std::string scriptPath;
    bool help = false, version = false;
};

// Parses argv; on a mistake returns false with the message in error.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error);
extern const char* const kUsage;

}  // namespace quilvan
