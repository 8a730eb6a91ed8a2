#include "platform/machine.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace quilvan {

Machine::Machine(Host& h, MachineOptions opts)
    : host(h),
      options(std::move(opts)),
      dos(*this, options.directory, options.commandTail),
      gfx(*this),
      sound(*this) {
    keyDownAt_.fill(kLongAgo);
    buttonDownAt_.fill(kLongAgo);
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
    ++activity_;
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
    waitsForRetraceEnd_ = false;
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
    waitsForRetraceEnd_ = true;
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
    ++modeSets_;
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
    Screen screen = display.View(cursor);
    screen.modeSet = modeSets_;
    screen.frame = presentedFrame_;
    host.Present(screen);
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

std::optional<HostTime> Machine::ReleaseDue(const HostEvent& e) const {
    const HostTime frame = timing_.Period();
    if (e.kind == HostEvent::Kind::ButtonUp && e.button >= 1 && e.button <= 2)
        return buttonDownAt_[e.button] + frame;
    if (e.kind == HostEvent::Kind::KeyUp) return keyDownAt_[e.scan & 0x7F] + frame;
    return std::nullopt;
}

void Machine::PumpEvents() {
    // Every wait and every poll comes here: a recording that broke while the
    // host mixed ends the run before anything more is played or shown.
    if (std::string error; sound.RecordingBroke(error)) Fail(error);
    std::vector<HostEvent> events;
    host.PollEvents(events);
    arrived_.insert(arrived_.end(), events.begin(), events.end());
    if (arrived_.empty()) return;
    const HostTime now = host.Now();
    while (!arrived_.empty()) {
        const HostEvent e = arrived_.front();
        if (const std::optional<HostTime> due = ReleaseDue(e); due && *due > now) break;
        arrived_.pop_front();
        ++activity_;
        switch (e.kind) {
            case HostEvent::Kind::KeyDown:
                keyDownAt_[e.scan & 0x7F] = e.at ? std::min(*e.at, now) : now;
                keyboard.Press(e.ascii, e.scan);
                break;
            case HostEvent::Kind::KeyUp: keyboard.Release(e.scan); break;
            case HostEvent::Kind::PointerMove: {
                const bool moved = mouse.x != e.x || mouse.y != e.y;
                mouse.MoveTo(e.x, e.y);
                if (moved && mouse.visible) display.Touch();
                break;
            }
            case HostEvent::Kind::ButtonDown:
                if (e.button >= 1 && e.button <= 2)
                    buttonDownAt_[e.button] = e.at ? std::min(*e.at, now) : now;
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

std::optional<HostTime> Machine::Deadline(PollSite site) {
    // The host may sleep until the user acts only when the screen shows what
    // the program drew and the program has gone once round its wait loop with
    // nothing new: it came back to the poll it made last time round, and
    // meanwhile was given no input, found none, drew nothing and did not look
    // at the frame clock. A poll seen for the first time since anything moved
    // the program on is no such pass: the program may look once on its way
    // somewhere (the key check after the click that ends a menu), or be in the
    // first pass of a loop that draws after its polls (a menu's labels, which
    // it redraws after it has looked at both the mouse and the keyboard). On
    // the PC each of those looks answered at once; here it comes back at the
    // next frame start at the latest, until the program is round its loop.
    //
    // A frame still to be shown, or a program that counted frames within the
    // last frame (between the polls of an animation, a fade or a timed
    // screen), needs the next frame start whatever the input.
    const HostTime now = host.Now();
    std::int64_t& seen = siteActivity_[static_cast<int>(site)];
    const bool quietPass = seen == static_cast<std::int64_t>(activity_);
    seen = static_cast<std::int64_t>(activity_);
    const bool counting = clockUsed_ && now - *clockUsed_ <= timing_.Period();
    std::optional<HostTime> deadline;
    if (display.Dirty() || !quietPass || counting) {
        // A program that draws after the retrace's end (the level meters) is
        // woken for that end: the poll's one sleep takes it all the way to
        // where its wait for the end comes back at once, not to the frame
        // start and then again to the end.
        const HostTime end = timing_.FrameStart(timing_.FrameAt(now)) + timing_.retrace;
        if (!waitsForRetraceEnd_)
            deadline = timing_.NextFrameStart(now);
        else
            deadline = now < end ? end : timing_.NextFrameStart(now) + timing_.retrace;
    }
    // A release held back falls due by itself.
    if (!arrived_.empty())
        if (const std::optional<HostTime> due = ReleaseDue(arrived_.front()))
            if (!deadline || *due < *deadline) deadline = std::max(*due, now);
    return deadline;
}

void Machine::Yield(PollSite site) {
    // A frame drawn since the last poll moves the program on, whether or not
    // the present below shows it at once.
    if (display.Dirty()) ++activity_;
    Sync();
    sound.Settle();
    // A poll that comes back at or after its deadline leaves the retrace that
    // began then to be caught. After a present that ran late that retrace has
    // begun already: the host only polls.
    std::optional<HostTime> deadline = Deadline(site);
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
