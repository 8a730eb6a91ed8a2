#pragma once
// The command line of quilvan.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/video_options.h"
#include "platform/machine.h"

namespace quilvan {

struct CommandLine {
    MachineOptions machine;
    bool headless = false;
    bool fullscreen = false;
    bool stats = false;
    bool mediaKeys = true;  // the window on the desktop's media controls
    int scale = 0;  // 0: as large as the desktop comfortably allows, up to 2
    std::string scriptPath;
    bool fastScript = false;  // --fast-script: a window plays the script unpaced
    int audioLatencyMs = -1;  // --audio-latency: -1 for the host's own
    std::string frameLogPath;  // --frame-log: a line for every frame the host is given
    std::string videoPath;  // --video: what the display shows and the kit mixes, as a video
    VideoOptions video;     // --video-size, --video-rate, ...
    bool dataGiven = false;  // --data was on the command line
    bool demo = false;       // --demo: the user's own copy of the demo disk
    bool help = false, version = false;
};

// Parses argv; on a mistake returns false with the message in error (one
// line, with a "did you mean" for a near miss of an option's name).
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error);

// The full --help text, and the one line that follows a command-line mistake.
extern const char* const kHelp;
extern const char* const kUsageLine;

// The closest option to a misspelt one ("--headles" -> "--headless"), or empty
// when nothing is near enough to be a likely meaning.
std::string NearestOption(const std::string& given);

}  // namespace quilvan
