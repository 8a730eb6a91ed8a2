#include "host/sdl/sdl_input.h"

#include <algorithm>
#include <cmath>

#include "host/clock.h"
#include "host/sdl/sdl_keys.h"
#include "host/sdl/sdl_signals.h"
#include "host/sdl/sdl_video.h"
#include "host/viewport.h"

namespace quilvan {

SdlInput::SdlInput(SdlVideo& video, std::function<void()> screenshot)
    : video_(video), screenshot_(std::move(screenshot)) {}

void SdlInput::PushPointer(int windowX, int windowY) {
    // Events come in window units; the picture is laid out in output pixels,
    // which differ on a high-density display.
    int ww, wh, ow, oh;
    SDL_GetWindowSize(video_.Window(), &ww, &wh);
    video_.OutputSize(ow, oh);
    // The half aims at the centre of the window unit: with 640 units across 1280 output pixels,
    // unit 10 gives 10.5 * 2 = 21, the middle of the two pixels it covers.
    const double px = ww > 0 ? (windowX + 0.5) * ow / ww : 0;
    const double py = wh > 0 ? (windowY + 0.5) * oh / wh : 0;
    HostEvent e;
    e.kind = HostEvent::Kind::PointerMove;
    OutputToMode(FitPicture(ow, oh), px, py, timing_.width, timing_.height, e.x, e.y);
    Push(e);
}

void SdlInput::PlacePointer(int x, int y) {
    SDL_Window* window = video_.Window();
    // A pointer elsewhere on the desktop is the user's own; ours is taken
    // where it comes into the window.
    if (!window || SDL_GetMouseFocus() != window) return;
    // Motion from before the driver put the pointer down would carry it back.
    Pump();
    pending_.erase(
        std::remove_if(pending_.begin(), pending_.end(),
                       [](const HostEvent& e) { return e.kind == HostEvent::Kind::PointerMove; }),
        pending_.end());
    // The window unit whose centre lands on the middle of that mode pixel,
    // by the mapping of PushPointer turned round.
    int ww, wh, ow, oh;
    SDL_GetWindowSize(window, &ww, &wh);
    video_.OutputSize(ow, oh);
    if (ww <= 0 || wh <= 0 || ow <= 0 || oh <= 0 || timing_.width <= 0 || timing_.height <= 0)
        return;
    const PictureRect picture = FitPicture(ow, oh);
    const double px = picture.x + (x + 0.5) * picture.width / timing_.width;
    const double py = picture.y + (y + 0.5) * picture.height / timing_.height;
    // With a 1280 pixel wide picture at 0, a 640 unit window and a 320 pixel mode, x = 100 gives
    // px 402 and unit 201. PushPointer takes that unit back to 403, still inside mode pixel 100.
    const int wx = static_cast<int>(std::floor(px * ww / ow));
    const int wy = static_cast<int>(std::floor(py * wh / oh));
    SDL_WarpMouseInWindow(window, wx, wy);
}

// Settles a waiting key with its fallback character. It has to run before a later key or the key's
// own release is queued, or the program would get them in the wrong order.
void SdlInput::ResolveAwaited() {
    if (!awaited_.active) return;
    awaited_.active = false;
    PushKey(awaited_.fallback, awaited_.scan);
}

void SdlInput::HandleKeyDown(const SDL_KeyboardEvent& key) {
    const SDL_Scancode code = key.keysym.scancode;
    ResolveAwaited();
    if (code == SDL_SCANCODE_F12) {
        // The release of a key the host took for itself is hidden too, or the program would see a
        // KeyUp without a KeyDown. Repeats are swallowed without acting again, so holding F12
        // takes one picture.
        swallowed_[code] = true;
        if (!key.repeat) screenshot_();
        return;
    }
    if ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) &&
        (key.keysym.mod & KMOD_ALT)) {
        swallowed_[code] = true;
        if (!key.repeat) video_.ToggleFullscreen();
        return;
    }
    // Enter still held after Alt is let go repeats as a plain key. The program then sees it
    // pressed, so its release must get through.
    swallowed_[code] = false;
    const KeyMeaning m = TranslateKeyDown(key.keysym);
    switch (m.kind) {
        case KeyMeaning::Kind::None:
            break;
        case KeyMeaning::Kind::Key:
            PushKey(m.ascii, m.scan);
            break;
        case KeyMeaning::Kind::Text:
            // Nothing is queued yet: HandleText supplies the character and joins it to the scan
            // code kept here.
            awaited_.active = true;
            awaited_.scan = m.scan;
            awaited_.fallback = m.ascii;
            awaited_.since = MonotonicNow();
            break;
    }
}

void SdlInput::HandleText(const char* text) {
    // Only text that answers a key press counts; text of a key already given
    // (Alt with a letter) or of a character the PC could not type is dropped.
    if (!awaited_.active) return;
    // The wait ends even when the text is unusable, such as the two UTF-8 bytes of an accented
    // letter; the fallback is not sent in that case.
    awaited_.active = false;
    const unsigned char c = static_cast<unsigned char>(text[0]);
    if (c >= 32 && c < 127 && text[1] == '\0') PushKey(c, awaited_.scan);
}

void SdlInput::Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: {
            HostEvent q;
            q.kind = HostEvent::Kind::Quit;
            Push(q);
            break;
        }
        case SDL_KEYDOWN:
            HandleKeyDown(e.key);
            break;
        case SDL_TEXTINPUT:
            HandleText(e.text.text);
            break;
        case SDL_KEYUP: {
            const SDL_Scancode code = e.key.keysym.scancode;
            if (awaited_.active && PcScanCode(code) == awaited_.scan) ResolveAwaited();
            if (swallowed_[code]) {
                swallowed_[code] = false;
                break;
            }
            if (const std::uint8_t scan = PcScanCode(code)) {
                HostEvent up;
                up.kind = HostEvent::Kind::KeyUp;
                up.scan = scan;
                Push(up);
            }
            break;
        }
        case SDL_MOUSEMOTION:
            PushPointer(e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int bit = e.button.button == SDL_BUTTON_LEFT    ? 1
                            : e.button.button == SDL_BUTTON_RIGHT ? 2
                                                                  : 0;
            if (!bit) break;
            PushPointer(e.button.x, e.button.y);
            HostEvent b;
            b.kind = e.type == SDL_MOUSEBUTTONDOWN ? HostEvent::Kind::ButtonDown
                                                   : HostEvent::Kind::ButtonUp;
            b.button = bit;
            Push(b);
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                video_.AskRedraw();
            break;
        default:
            break;
    }
}

void SdlInput::Pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e);
    // A desktop that sends no text for a key within a few frames never will.
    if (awaited_.active && MonotonicNow() - awaited_.since >= kTextPatience) ResolveAwaited();
}

void SdlInput::DeliverSignal(bool keepCatching) {
    if (!CaughtSignal() || signalDelivered_) return;
    signalDelivered_ = true;
    HostEvent s;
    s.kind = HostEvent::Kind::Signal;
    s.signal = CaughtSignal();
    Push(s);
    if (!keepCatching) DefaultSignals();
}

bool SdlInput::TakeReady(std::vector<HostEvent>& out) {
    if (pending_.empty()) return false;
    out.insert(out.end(), pending_.begin(), pending_.end());
    pending_.clear();
    return true;
}

HostTime SdlInput::Due(HostTime due) const {
    // The script's events come in as it runs; the desktop's are taken at once.
    if (!pending_.empty()) due = std::min(due, MonotonicNow());
    if (awaited_.active) due = std::min(due, awaited_.since + kTextPatience);
    return due;
}

bool SdlInput::WaitsPrecisely() {
    if (!preciseTried_) {
        preciseTried_ = true;
        precise_.Open(video_.Window());
    }
    return precise_.Available();
}

bool SdlInput::WaitUntil(HostTime due, HostTime latest) {
    // SDL pumps its events before each of its waits: one that ends without
    // any has seen all there was.
    bool seenAll = false;
    for (;;) {
        if (CaughtSignal() && !signalDelivered_) return false;
        const HostTime left = due - MonotonicNow();
        if (left <= 0) return seenAll;
        SDL_Event e;
        if (due >= kForever) {
            if (SDL_WaitEvent(&e)) Handle(e);
            return false;
        }
        if (WaitsPrecisely()) {
            // Every event SDL has, and whatever the connection holds already,
            // before the wait: it wakes only for what arrives after.
            SDL_PumpEvents();
            if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
                Handle(e);
                return false;
            }
            if (!precise_.Until(due, SignalWaitFd())) return true;
            EmptySignalWaitFd();
            continue;
        }
        if (latest - due >= 2 * kMillisecond) {
            // Rounded up: it ends at due or within a millisecond after (or as
            // much before, when SDL's own millisecond count turns over while
            // it starts), and either is early enough.
            if (SDL_WaitEventTimeout(&e, static_cast<int>((left + kMillisecond - 1) / kMillisecond))) {
                Handle(e);
                return false;
            }
            return true;
        }
        if (left < 2 * kMillisecond) {
            SleepUntilMonotonic(due);
            return false;
        }
        // SDL counts its timeout in whole milliseconds: it wakes a little early
        // and the last stretch is slept on the precise clock.
        if (SDL_WaitEventTimeout(&e, static_cast<int>(left / kMillisecond) - 1)) {
            Handle(e);
            return false;
        }
        seenAll = true;
    }
}

}  // namespace quilvan
