#pragma once
// The desktop's keyboard and mouse as the PC's: key presses become what the
// BIOS would have buffered, pointer positions become pixels of the current
// mode. (The machine holds a quick release back until its press was seen.)

#include <SDL.h>

#include <array>
#include <functional>
#include <vector>

#include "host/clock.h"
#include "host/sdl/sdl_wait.h"
#include "platform/host.h"

namespace quilvan {

class SdlVideo;

class SdlInput {
  public:
    // screenshot is called for F12; the video is toggled by Alt+Enter, drawn
    // again when the desktop asks, and maps the pointer.
    SdlInput(SdlVideo& video, std::function<void()> screenshot);

    void ModeChanged(const DisplayTiming& timing) { timing_ = timing; }
    // Every event SDL has, into the queue.
    void Pump();
    // Queues a caught signal once; unless keepCatching, the next one ends
    // the process at once.
    void DeliverSignal(bool keepCatching);
    // Where the script player adds its events.
    std::vector<HostEvent>& Queue() { return pending_; }
    // Moves every queued event to out; false when there was none.
    bool TakeReady(std::vector<HostEvent>& out);
    // The earlier of due and the moment something queued here falls due.
    HostTime Due(HostTime due) const;
    // Sleeps until due, or less when input arrives or a signal is caught:
    // on the precise clock where the connection can be watched directly.
    // Otherwise through SDL's millisecond wait; with room before latest (a
    // wake a margin before a deadline, which the machine sleeps on to), that
    // may end a little either side of due, with no second sleep on the
    // precise clock to land on due itself. True when it ended on a wait that
    // found no input: nothing had arrived by then.
    static constexpr HostTime kForever = HostTime(1) << 62;
    bool WaitUntil(HostTime due, HostTime latest = 0);
    // Whether the window's connection can be watched directly, for a wait
    // that pumps once and ends on the precise clock.
    bool WaitsPrecisely();
    // Moves the desktop's pointer to this pixel of the mode, when it is over
    // the window; motion from before the move is forgotten.
    void PlacePointer(int x, int y);

  private:
    SdlVideo& video_;
    std::function<void()> screenshot_;
    DisplayTiming timing_;
    std::vector<HostEvent> pending_;
    bool signalDelivered_ = false;
    PreciseWait precise_;
    bool preciseTried_ = false;
    // A printable key waits for the text the desktop makes of it (its layout,
    // dead keys, shift); the key's own character stands in if none comes.
    struct AwaitedText {
        bool active = false;
        std::uint8_t scan = 0, fallback = 0;
        HostTime since = 0;
    } awaited_;
    static constexpr HostTime kTextPatience = 50 * kMillisecond;
    // Keys the host keeps for itself (F12, Alt+Enter): their release is not passed on either.
    std::array<bool, SDL_NUM_SCANCODES> swallowed_{};
    void Handle(const SDL_Event& e);
    void HandleKeyDown(const SDL_KeyboardEvent& key);
    void HandleText(const char* text);
    void ResolveAwaited();
    void Push(HostEvent e) {
        e.at = MonotonicNow();
        pending_.push_back(e);
    }
    void PushKey(std::uint8_t ascii, std::uint8_t scan) {
        HostEvent e;
        e.kind = HostEvent::Kind::KeyDown;
        e.ascii = ascii;
        e.scan = scan;
        Push(e);
    }
    void PushPointer(int windowX, int windowY);
};

}  // namespace quilvan
