#include "platform/machine.h"

#include <cstdio>
#include <utility>

namespace quilvan {

Machine::Machine(Host& h, MachineOptions opts)
    : host(h),
      options(std::move(opts)),
      dos(*this, options.directory, options.commandTail),
      gfx(*this),
      sound(*this) {
    StartFrameClock();
    const HostTime start = timing_.epoch;
    random_.seed(static_cast<std::uint32_t>(start ^ (start >> 32)));
    host.SetFilesInUse(&filesInUse);
}

Machine::~Machine() { host.SetFilesInUse(nullptr); }

void Machine::StartFrameClock() {
    timing_.width = display.Width();
    timing_.height = display.Height();
    timing_.rate = display.RefreshRate();
    timing_.epoch = host.Now();
    // The retrace takes the same share of every frame: 0.89 ms at 70 Hz, 1.04 ms at 60.
    timing_.retrace = timing_.Period() / 16;
    host.ModeChanged(timing_);
}

HostTime Machine::UseClock() {
    const HostTime now = host.Now();
    clockUsed_ = now;
    clockUsedSincePoll_ = true;
    return now;
}

std::int64_t Machine::FrameNumber() {
    return timing_.FrameAt(UseClock());
}

bool Machine::InRetrace() {
    const HostTime now = UseClock();
    return now - timing_.FrameStart(timing_.FrameAt(now)) < timing_.retrace;
}

// The host's time is not the program's. On the PC a poll took no time and the
// display cost nothing; here a poll sleeps in the host until its deadline (the
// next frame start) and a present takes a while, and on a loaded desktop
// either may end after that frame start. The retrace that began then is the
// one the program was about to wait for: its next retrace wait ends at once,
// at the latest retrace begun, and shows the frame. Only frames that went by
// whole in the meantime are lost.
bool Machine::CatchingLateRetrace(HostTime now) {
    const std::optional<HostTime> missed = lateRetrace_;
    lateRetrace_.reset();
    presentRanLate_ = false;
    return missed && now >= *missed;
}

void Machine::FirstWait(HostTime now) {
    firstWaitPending_ = false;
    if (!host.BeatFromFirstWait()) return;
    // The next frame begins a nanosecond from now: now is the last of the
    // frame it was in, whose number stays what the program may have read.
    const std::int64_t frame = timing_.FrameAt(now);
    timing_.epoch = now + 1 - (timing_.FrameStart(frame + 1) - timing_.epoch);
    host.ModeChanged(timing_);
}

void Machine::WaitRetraceStart() {
    // A retrace in progress is waited out; the wait ends as the next one begins
    // (at once when the host made the program late for one that has begun).
    // The host hears of the wait either way: a script waits until the program is idle.
    const HostTime now = UseClock();
    if (firstWaitPending_) FirstWait(now);
    host.SleepUntil(CatchingLateRetrace(now) ? now : timing_.FrameStart(timing_.FrameAt(now) + 1));
    // The program that waited for this frame counts frames: the poll that
    // follows (a plasma's key check) is no screen waiting for input alone.
    UseClock();
    PumpEvents();
    Sync();
}

void Machine::WaitRetraceEnd() {
    // Inside a retrace this waits for its end; otherwise for the end of the next one.
    const HostTime now = UseClock();
    if (firstWaitPending_) FirstWait(now);
    HostTime start = timing_.FrameStart(timing_.FrameAt(now));
    if (CatchingLateRetrace(now)) {
        // The host made the program late for a retrace that has begun: the
        // frame is shown as that retrace would have shown it, and a retrace
        // already over counts as just ended.
        PumpEvents();
        Sync();
        if (now >= start + timing_.retrace) {
            host.SleepUntil(now);
            return;
        }
    } else if (now >= start + timing_.retrace) {
        start = timing_.FrameStart(timing_.FrameAt(now) + 1);
        host.SleepUntil(start);
        PumpEvents();
        Sync();
    }
    host.SleepUntil(start + timing_.retrace);
    UseClock();
    // The mouse driver moved the pointer from its interrupt whatever the
    // program was doing: every wait takes the host's pointer along.
    PumpEvents();
}

void Machine::SetVideoMode(VideoMode mode) {
    display.SetMode(mode);
    presentedFrame_ = -1;
    lateRetrace_.reset();
    presentRanLate_ = false;
    StartFrameClock();
    if (mode != VideoMode::Svga640x480) mouse.installed = mouse.visible = false;
}

void Machine::Present() {
    Cursor cursor;
    cursor.visible = mouse.installed && mouse.visible && display.Mode() != VideoMode::Text80x25;
    cursor.x = mouse.x;
    cursor.y = mouse.y;
    const HostTime start = host.Now();
    host.Present(display.View(cursor));
    display.ClearDirty();
    // A present that runs into the next frame leaves that frame's retrace
    // still to be caught, and the next poll does not sleep past it.
    const HostTime next = timing_.NextFrameStart(start);
    if (host.Now() >= next) {
        lateRetrace_ = next;
        presentRanLate_ = true;
    }
}

void Machine::Sync() {
    const std::int64_t frame = FrameNow();
    if (display.Dirty() && frame > presentedFrame_) {
        presentedFrame_ = frame;
        Present();
    }
}

void Machine::PumpEvents() {
    // Every wait and every poll comes here: a recording that broke while the
    // host mixed ends the run before anything more is played or shown.
    if (std::string error; sound.RecordingBroke(error)) Fail(error);
    std::vector<HostEvent> events;
    host.PollEvents(events);
    if (!events.empty()) inputSincePoll_ = true;
    for (const HostEvent& e : events) {
        switch (e.kind) {
            case HostEvent::Kind::KeyDown: keyboard.Press(e.ascii, e.scan); break;
            case HostEvent::Kind::KeyUp: keyboard.Release(e.scan); break;
            case HostEvent::Kind::PointerMove: {
                const bool moved = mouse.x != e.x || mouse.y != e.y;
                mouse.MoveTo(e.x, e.y);
                if (moved && mouse.visible) display.Touch();
                break;
            }
            case HostEvent::Kind::ButtonDown:
                mouse.buttons |= e.button;
                mouse.unseenPresses |= e.button;
                break;
            case HostEvent::Kind::ButtonUp: mouse.buttons &= ~e.button; break;
            // A closed window ends the program as Esc on the main screen does.
            case HostEvent::Kind::Quit: Exit(kExitNormal);
            case HostEvent::Kind::Signal: Exit(128 + e.signal);
        }
    }
}

std::string Machine::ReadKey() {
    PumpEvents();
    std::string key = keyboard.Take();
    if (key.empty()) Yield();
    else InputSeen();
    return key;
}

std::optional<HostTime> Machine::Deadline() {
    // A frame still to be shown, or a program that counted frames since its
    // last poll or within the last frame (between the polls of an animation, a
    // fade or a timed screen), needs the next frame start; so does a program
    // that was given input since its last poll: it is acting on it.
    //
    // On the PC a look at the keyboard or the mouse answered at once, and the
    // program may look once on its way somewhere (the key check after the
    // click that ends a menu, the emptying of the key buffer before a menu
    // shows its pointer). Only a loop of polls waits for input, and each pass
    // of one looks twice or more: so the first poll with nothing new after a
    // busy one still comes back at the next frame start, and only the next
    // one may sleep until the user acts.
    const HostTime now = host.Now();
    const bool busy = display.Dirty() || clockUsedSincePoll_ || inputSincePoll_ ||
                      (clockUsed_ && now - *clockUsed_ <= timing_.Period());
    clockUsedSincePoll_ = inputSincePoll_ = false;
    const bool firstQuiet = std::exchange(lastPollBusy_, busy);
    if (busy || firstQuiet) return timing_.NextFrameStart(now);
    return std::nullopt;
}

void Machine::Yield() {
    Sync();
    sound.Settle();
    // A poll that comes back at or after its deadline leaves the retrace that
    // began then to be caught. After a present that ran late that retrace has
    // begun already: the host only polls.
    std::optional<HostTime> deadline = Deadline();
    if (std::exchange(presentRanLate_, false) && lateRetrace_) deadline = lateRetrace_;
    const bool late = host.Yield(deadline);
    lateRetrace_.reset();
    if (late && deadline) lateRetrace_ = deadline;
    PumpEvents();
}

double Machine::Random() {
    // 32 random bits over 2^32: never 1, and the same numbers with every library.
    return double(random_()) / 4294967296.0;
}

void Machine::Exit(int code) { throw ProgramExit{code}; }

void Machine::Report(const std::string& message) {
    // Names in the line come from the disk or the command line: escaped.
    std::fprintf(stderr, "quilvan: %s\n", EscapeForTerminal(message).c_str());
    std::fflush(stderr);
    Remember(true, "quilvan: " + message);
}

void Machine::Remember(bool reported, std::string text) {
    constexpr std::size_t kKept = 16;
    if (lastLines_.size() == kKept) lastLines_.erase(lastLines_.begin());
    lastLines_.push_back({reported, std::move(text)});
}

void Machine::Fail(const std::string& message) {
    Report(message);
    Exit(kExitMachineStopped);
}

}  // namespace quilvan
