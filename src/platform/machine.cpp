#include "platform/machine.h"

#include <cstdio>

namespace quilvan {

Machine::Machine(Host& h, MachineOptions opts)
    : host(h),
      options(std::move(opts)),
      dos(*this, options.directory, options.commandTail),
      gfx(*this),
      sound(*this) {
    epoch_ = host.Now();
    random_.seed(static_cast<std::uint32_t>(epoch_ ^ (epoch_ >> 32)));
    period_ = kSecond / display.RefreshRate();
    host.ModeChanged(display.Width(), display.Height());
}

Machine::~Machine() = default;

HostTime Machine::FrameStart(std::int64_t frame) const {
    // Integer arithmetic from the epoch, so that the clock never drifts; rounded
    // up, so that the frame number at a frame's start is that frame.
    const int rate = display.RefreshRate();
    return epoch_ + (frame * kSecond + rate - 1) / rate;
}

std::int64_t Machine::FrameNumber() {
    const HostTime now = host.Now();
    if (now < epoch_) return 0;
    return (now - epoch_) * display.RefreshRate() / kSecond;
}

bool Machine::InRetrace() {
    const HostTime now = host.Now();
    return now - FrameStart(FrameNumber()) < RetraceLength();
}

void Machine::WaitRetraceStart() {
    std::int64_t frame = FrameNumber();
    // A retrace in progress is waited out; the wait ends as the next one begins.
    host.SleepUntil(FrameStart(frame + 1));
    PumpEvents();
    Sync();
}

void Machine::WaitRetraceEnd() {
    // Inside a retrace this waits for its end; otherwise for the end of the next one.
    HostTime start = FrameStart(FrameNumber());
    if (host.Now() >= start + RetraceLength()) {
        start = FrameStart(FrameNumber() + 1);
        host.SleepUntil(start);
        PumpEvents();
        Sync();
    }
    host.SleepUntil(start + RetraceLength());
    // The mouse driver moved the pointer from its interrupt whatever the
    // program was doing: every wait takes the host's pointer along.
    PumpEvents();
}

void Machine::SetVideoMode(VideoMode mode) {
    display.SetMode(mode);
    epoch_ = host.Now();
    presentedFrame_ = -1;
    host.ModeChanged(display.Width(), display.Height());
    if (mode != VideoMode::Svga640x480) mouse.installed = mouse.visible = false;
}

void Machine::Present() {
    Cursor cursor;
    cursor.visible = mouse.installed && mouse.visible && display.Mode() != VideoMode::Text80x25;
    cursor.x = mouse.x;
    cursor.y = mouse.y;
    host.Present(display.View(cursor));
    display.ClearDirty();
}

void Machine::Sync() {
    const std::int64_t frame = FrameNumber();
    if (display.Dirty() && frame > presentedFrame_) {
        presentedFrame_ = frame;
        Present();
    }
}

void Machine::PumpEvents() {
    std::vector<HostEvent> events;
    host.PollEvents(events);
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
    return key;
}

void Machine::Yield() {
    Sync();
    host.Yield();
    PumpEvents();
}

double Machine::Random() {
    // 32 random bits over 2^32: never 1, and the same numbers with every library.
    return double(random_()) / 4294967296.0;
}

void Machine::Exit(int code) { throw ProgramExit{code}; }

void Machine::Report(const std::string& message) {
    std::fprintf(stderr, "quilvan: %s\n", message.c_str());
    std::fflush(stderr);
}

void Machine::Fail(const std::string& message) {
    Report(message);
    Exit(kExitMachineStopped);
}

}  // namespace quilvan
