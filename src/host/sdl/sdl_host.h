#pragma once
// The windowed host: an SDL window that shows every mode as the 4:3 picture
// of a VGA monitor, the real monotonic clock, the keyboard and mouse of the
// desktop, and the sound device.

#include <memory>
#include <string>
#include <vector>

#include "host/script.h"
#include "platform/host.h"
#include "platform/media.h"

namespace quilvan {

// What the user chose for the window; everything else the host decides itself.
struct SdlHostSettings {
    int scale = 0;  // N x 640x480; 0: as large as the desktop comfortably allows, up to 2
    bool fullscreen = false;
    bool stats = false;  // frame and processor figures on stderr at exit
    // Where the host cannot watch the desktop's connection itself (its wait
    // is SDL's), how long before a frame that the machine waits for an idle
    // poll comes back; the machine's retrace wait sleeps the rest on the
    // precise clock.
    // SDL's wait for input counts whole milliseconds and comes back a few
    // late on a loaded desktop. A poll that comes back after the frame start
    // costs the program no frame (the machine still catches that retrace),
    // but the frame is shown late. A poll made later than the margin waits
    // for the frame start itself, so a larger margin is not safer: before the
    // machine caught late polls, 1 ms and 8 ms each lost about one frame in
    // ten under load, 3 ms one in a hundred.
    HostTime wakeMargin = 3 * kMillisecond;
    // What plays, for the desktop's media controls (MPRIS); none: not offered.
    MediaSource* media = nullptr;
    // While a script plays: how far behind what was mixed the sound is heard
    // (the device's own buffer counts towards it), and whether the script
    // runs as fast as the machine goes, unheard, rather than in real time.
    HostTime scriptLatency = kDefaultScriptLatency;
    bool fastScript = false;
    // Enough to ride out a loaded desktop's hiccups, little enough that the
    // meters, which read the sound this far back, still look alive.
    static constexpr HostTime kDefaultScriptLatency = 160 * kMillisecond;
    // A run that writes a file on its way out (a video): signals after the
    // first are only noted, as headless, so that a second Ctrl+C cannot cut
    // the file short. Otherwise a second one ends the process at once,
    // should the way out hang.
    bool laterSignalsOnlyNoted = false;
};

// Opens the window. On failure returns null with the reason in error.
std::unique_ptr<Host> MakeSdlHost(const SdlHostSettings& settings,
                                  std::vector<ScriptCommand> script, std::string& error);

// The lines a run ended with, in a message box that waits for the user: a
// program started from a desktop menu has no terminal to print them on. The
// box's title names the first line too. Does nothing where no box can open.
void ShowEndMessage(const std::string& lines);

}  // namespace quilvan
