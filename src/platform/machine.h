#pragma once
// The PC that the musicdisk runs on, modelled in software: display, graphics
// kit, sound kit, keyboard, mouse and DOS, on top of a host. The program calls
// only this; tests and users run the same code with different hosts.

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/dos.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/sound.h"

namespace quilvan {

struct MachineOptions {
    std::filesystem::path directory = ".";
    std::string commandTail;
    int cpu = 0;  // 0: ask the processor
    bool noSvga = false, noMouse = false, noEms = false;
    std::filesystem::path recordPath;  // WAV of everything mixed, when not empty
};

class Machine {
public:
    struct Line {
        bool reported;  // on standard error, from Report
        std::string text;
    };

private:
    // Declared before every device, so that it outlives them: a device that
    // is destroyed may still report a line.
    std::vector<Line> lastLines_;

public:
    Machine(Host& host, MachineOptions options);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Host& host;
    const MachineOptions options;
    // Every file the run has opened or will write; an output never replaces one.
    FilesInUse filesInUse;
    Display display;
    Keyboard keyboard;
    Mouse mouse;
    Dos dos;
    GraphicsKit gfx;
    SoundKit sound;

    // The frame clock: 70 Hz in text mode and 320x200, 60 Hz in 640x480.
    // The vertical retrace begins at every tick and lasts a short while.
    void WaitRetraceStart();  // while in retrace wait; then wait until one begins
    void WaitRetraceEnd();    // while not in retrace wait; then wait until it ends
    bool InRetrace();
    // Switches the display and restarts the frame clock for the new mode.
    void SetVideoMode(VideoMode mode);
    // Frames begun since the current mode was set.
    std::int64_t FrameNumber();
    // The current mode's frame clock, as the host is told it.
    const DisplayTiming& Timing() const { return timing_; }

    // The language runtime's random numbers: uniform in [0, 1), one sequence for
    // the whole run, seeded once from the host's clock when the machine starts
    // (so a headless run, whose clock is virtual, draws the same numbers again).
    double Random();

    // Input: take host events into the keyboard and mouse. A release (of a
    // key or either button) waits until a frame has passed since the host
    // got its press:
    // the program polls the mouse's state and the last scan code, and a quick
    // click or keystroke whose press and release arrived together would
    // otherwise never be seen down. Whatever came after the release waits
    // with it, so that the order stays.
    void PumpEvents();
    // A key read without waiting: "", one character, or 0 and the scan code.
    std::string ReadKey();
    // The places the program polls its input from.
    enum class PollSite { Keyboard, Mouse, Count };
    // The program polled at site and found nothing: the host may sleep until
    // the next thing due (see Deadline).
    void Yield(PollSite site = PollSite::Keyboard);
    // The program found input in a poll: it acts on it before it waits again.
    void InputSeen() { ++activity_; }

    // Presents the frame if it changed and a display frame has begun since the last.
    void Sync();

    // Ends the program: unwinds to main with this exit code.
    [[noreturn]] void Exit(int code);
    // A machine error: one line on standard error, then exit code 2.
    [[noreturn]] void Fail(const std::string& message);
    // The same line for a problem the program goes on after (or ends on by itself).
    void Report(const std::string& message);

    // The last lines of the run, in order: what the musicdisk printed in text
    // mode and what the machine reported. A window shows them when the run
    // ends badly, since a desktop launch has no terminal.
    const std::vector<Line>& LastLines() const { return lastLines_; }
    void Remember(bool reported, std::string text);

private:
    DisplayTiming timing_;
    std::int64_t presentedFrame_ = -1;
    int modeSets_ = 0;
    std::mt19937 random_;
    // When the program last looked at or waited for the frame clock.
    std::optional<HostTime> clockUsed_;
    // Everything that moves the program on (input handed to it or found by
    // it, a look at the frame clock, a frame drawn) counts one here; each
    // poll site keeps the count it last saw (-1: never polled).
    std::uint64_t activity_ = 0;
    std::array<std::int64_t, static_cast<int>(PollSite::Count)> siteActivity_{-1, -1};
    // Input from the host not yet handed to the program (a release held back
    // and whatever came after it), and when each press was handed over.
    std::deque<HostEvent> arrived_;
    static constexpr HostTime kLongAgo = -(HostTime(1) << 62);
    std::array<HostTime, 128> keyDownAt_;
    std::array<HostTime, 3> buttonDownAt_;
    std::optional<HostTime> ReleaseDue(const HostEvent& e) const;
    // The frame start that the host made the program late for (a poll's
    // sleep that came back after it, a present that ran past it), until the
    // next retrace wait: that wait ends at once.
    std::optional<HostTime> lateRetrace_;
    bool presentRanLate_ = false;  // and the next poll is not to sleep
    // Whether the program's last retrace wait was for a retrace's end (the
    // level meters draw after it): its polls' deadline is then that end.
    bool waitsForRetraceEnd_ = false;
    // Until the program first waits for a retrace (see Host::BeatFromFirstWait).
    bool firstWaitPending_ = true;
    void FirstWait(HostTime now);
    bool CatchingLateRetrace(HostTime now);
    void StartFrameClock();
    std::int64_t FrameNow() { return timing_.FrameAt(host.Now()); }
    HostTime UseClock();
    std::optional<HostTime> Deadline(PollSite site);
    void Present();
};

}  // namespace quilvan
