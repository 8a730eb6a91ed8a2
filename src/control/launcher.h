#pragma once
// Which disk quilvan plays, and the user's own copy of the demo disk.

#include <filesystem>
#include <string>
#include <vector>

#include "control/options.h"

namespace quilvan {

// The places a disk is looked up in, besides the one --data names.
struct DiskPlaces {
    std::filesystem::path currentDirectory = ".";
    std::filesystem::path installedDemo;  // the demo disk that came with quilvan
    std::filesystem::path userDemo;       // the user's copy of it, played in its place
    std::string demoSought;               // where the installed one was looked for
};

// The demo disk installed with the executable: share/quilvan/demo beside
// its bin/ (the relative way from one to the other was fixed by the build),
// or demo/ beside it in a build tree. Empty when neither holds a disk.
std::filesystem::path InstalledDemoFor(const std::filesystem::path& executable);
std::vector<std::filesystem::path> InstalledDemoPlaces(const std::filesystem::path& executable);

// $XDG_STATE_HOME/quilvan/demo, or ~/.local/state/quilvan/demo where that is
// unset or not an absolute path: never where an installation puts its files.
std::filesystem::path UserDemoCopy();

struct DiskChoice {
    bool ok = false;
    std::filesystem::path directory;
    std::string note;   // for standard output: which disk plays, how to choose another
    std::string error;  // for standard error: lines that start "quilvan: "
};

// --data, --demo, else the current directory when it holds a data file, else
// the user's copy of the demo disk. A window run refuses a --data directory
// without a data file at once; a headless one leaves that to the musicdisk,
// which reports the machine first and then stops at the missing file.
DiskChoice ChooseDisk(const CommandLine& cl, const DiskPlaces& places);

// Makes `copy` a whole copy of the disk in `installed` unless it already is
// one: built in a new directory beside it and renamed into place only once
// every file is written and read back equal, so a copy cut short (a full
// disk, a kill) is never found in its place. A damaged copy is swapped for a
// fresh one. `made` says what was done, if anything.
bool MakeWholeCopy(const std::filesystem::path& installed, const std::filesystem::path& copy,
                   std::string& made, std::string& error);

}  // namespace quilvan
