#pragma once
// The command line of quilvan.

#include <filesystem>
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
    std::string videoPath;  // --video: what the display shows and the kit mixes, as a video
    int videoScale = 2;     // the video's picture is N x 640x480
    bool videoLossless = false;
    bool dataGiven = false;  // --data was on the command line
    bool help = false, version = false;
};

// Parses argv; on a mistake returns false with the message in error.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error);
extern const char* const kUsage;

// Started in a window without a disk: when the data directory has no
// QUILVAN.DAT, where a demo disk is (next to the executable in a build tree,
// else the installed one) and the command that plays it; empty when the disk is there.
std::string MissingDiskAdvice(const std::filesystem::path& dataDirectory,
                              const std::filesystem::path& executable,
                              const std::filesystem::path& installedDemo);

}  // namespace quilvan
