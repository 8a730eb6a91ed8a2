#pragma once
// Input scripts for the headless and the windowed host: one command a line.

#include <string>
#include <vector>

namespace quilvan {

struct ScriptCommand {
    enum class Kind { Wait, Idle, Key, Mouse, Click, Press, Release, Shot };
    Kind kind = Kind::Wait;
    int line = 0;
    int count = 0;             // Wait: frames
    unsigned char ascii = 0;   // Key
    unsigned char scan = 0;    // Key
    int x = 0, y = 0;          // Mouse
    int button = 0;            // Click, Press, Release: 1 left, 2 right
    std::string path;          // Shot
};

// Parses a whole script; on a malformed line returns false with the line
// number and what is wrong in error.
bool ParseScript(const std::string& text, std::vector<ScriptCommand>& commands, std::string& error);

// The key of a script's key command: a printable character or a key name.
bool ParseKeyName(const std::string& name, unsigned char& ascii, unsigned char& scan);

}  // namespace quilvan

#include <functional>
#include <optional>

#include "platform/host.h"

namespace quilvan {

// Plays a parsed script against a host's clock: turns its commands into host
// events at the right moments and tells the host when the script has run out.
class ScriptPlayer {
public:
    using ShotWriter = std::function<void(const std::string& path)>;
    ScriptPlayer(std::vector<ScriptCommand> commands, ShotWriter shot);

    // Frames of the current display mode, for wait and click.
    void SetFrameRate(int hz) { frameRate_ = hz; }
    // Runs every command that is due at now; events go to out.
    void Run(HostTime now, std::vector<HostEvent>& out);
    // When the current command will be due, if it waits for the clock.
    std::optional<HostTime> Deadline() const;
    // When the player has something to do if no input comes: Deadline(), or
    // the end of an idle command's quiet. A host that sleeps until input wakes then.
    std::optional<HostTime> WakeDeadline() const;
    // The program polled for input and found none / is waiting on the clock / got input.
    void Polled(HostTime now);
    void Busy() { idleSince_.reset(); }
    void GotInput() { idleSince_.reset(); }
    bool Finished() const { return next_ >= commands_.size() && phase_ == 0; }


    // An idle command gives up after this long, so a screen that never asks for
    // input (a plasma, the level meters) cannot hang a script.
    static constexpr HostTime kIdleQuiet = 100 * kMillisecond;
    static constexpr HostTime kIdleGiveUp = 60 * kSecond;

private:
    std::vector<ScriptCommand> commands_;
    ShotWriter shot_;
    std::size_t next_ = 0;
    int phase_ = 0;  // 1 while a key or button is held for its frame
    HostTime until_ = 0;
    std::optional<HostTime> idleSince_;
    std::optional<HostTime> idleStarted_;
    int frameRate_ = 70;
    void Emit(std::vector<HostEvent>& out, const HostEvent& e);
    HostTime Frames(int n) const { return n * kSecond / frameRate_; }
};

}  // namespace quilvan
