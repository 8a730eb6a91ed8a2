#pragma once
// For the tests of damaged and hostile disks and of faults: what a directory
// holds, byte for byte, and runs of the executable under limits that a shell
// would set (a file-size limit, no rights to write, a time limit).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/rig.h"

namespace quilvan::test {

// Every file under dir by its path relative to dir; directories and other
// things as an empty entry of their own kind, so that one appearing or going
// is seen too.
using Tree = std::map<std::string, std::vector<std::uint8_t>>;
Tree ReadTree(const std::filesystem::path& dir);

// What differs between two readings of a directory, one line per path; the
// temporary file (of any directory in the tree) is left out of the comparison
// unless keepTemp is set.
std::string TreeChanges(const Tree& before, const Tree& after, bool keepTemp = false);

struct Limits {
    // RLIMIT_FSIZE in bytes, -1 for none. SIGXFSZ keeps its default action,
    // as under a shell's ulimit -f: the programs must ignore it themselves.
    std::int64_t fileSize = -1;
    bool unprivileged = false;  // run as nobody when the tests run as root
    int seconds = 60;           // killed by SIGALRM after this long
    const char* binary = nullptr;  // the quilvan executable unless given
};

// Runs the quilvan executable (or limits.binary) directly (no shell) under
// the limits. A run that was killed has exitCode 128 + the signal.
RunResult RunQuilvanLimited(const std::vector<std::string>& args, const std::string& script,
                            const Limits& limits);

// The whole musicdisk in-process on the headless host, ended as main ends it
// (RunMusicdiskAndRestore), with what a user would be left with.
struct Outcome {
    int code = -1;
    std::string err;  // standard error; standard output (the report) is dropped
    VideoMode mode = VideoMode::Text80x25;
    bool driverLoaded = false;
    std::string lastLine;  // the last line on the text screen, without trailing blanks
};
struct WholeRun {
    std::string script = {};
    bool lowResolution = true;          // "vga" on the command line
    bool audioFails = false;            // the host has no sound device to give
    std::function<void()> onShot = {};  // runs when the script takes a screenshot
};
Outcome RunWhole(const std::filesystem::path& disk, const WholeRun& run);

// The demo disk written into dir (made if missing); the same every time.
void WriteDemo(const std::filesystem::path& dir);

// Scripts of whole sessions on the demo disk. The 320x200 one needs "vga" on
// the command line.
std::string KeyboardSessionScript();
std::string MouseSessionScript(int entryCount, bool endWithEsc);

}  // namespace quilvan::test
