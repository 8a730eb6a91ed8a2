#pragma once
// The host is where the machine meets the world: a clock, a place to show
// finished frames, input events and a sound sink. Two hosts exist (the SDL
// window and the headless runner); everything else lives in the machine.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/safe_output.h"

namespace quilvan {

struct Screen;

// Thrown to end the program (by the machine, or by a host that must stop it) and
// caught in main: every end of the program unwinds to there.
struct ProgramExit {
    int code = 0;
};

// Exit codes.
constexpr int kExitNormal = 0;
constexpr int kExitFatalMessage = 1;
constexpr int kExitMachineStopped = 2;
constexpr int kExitScriptEnded = 3;

// Nanoseconds on the host's monotonic (or virtual) clock.
using HostTime = std::int64_t;
constexpr HostTime kMillisecond = 1'000'000;
constexpr HostTime kSecond = 1'000'000'000;

// The display's beat in one mode, as the machine keeps it: frame n begins at
// epoch + n / rate seconds, rounded up to the nanosecond so that the frame
// number at a frame's start is that frame and the clock never drifts; the
// vertical retrace begins with every frame and lasts retrace.
struct DisplayTiming {
    int width = 80, height = 25;  // pixels of the mode (characters in text mode)
    int rate = 70;                // frames a second
    HostTime epoch = 0;
    HostTime retrace = 0;

    HostTime Period() const { return kSecond / rate; }
    std::int64_t FrameAt(HostTime t) const { return t < epoch ? 0 : (t - epoch) * rate / kSecond; }
    HostTime FrameStart(std::int64_t frame) const {
        return epoch + (frame * kSecond + rate - 1) / rate;
    }
    // The first frame start after t (the epoch itself before it).
    HostTime NextFrameStart(HostTime t) const {
        return t < epoch ? epoch : FrameStart(FrameAt(t) + 1);
    }
};

struct HostEvent {
    enum class Kind { KeyDown, KeyUp, PointerMove, ButtonDown, ButtonUp, Quit, Signal };
    Kind kind = Kind::KeyDown;
    // Keys: the character the key gives (0 for an extended key) and its PC scan code.
    std::uint8_t ascii = 0;
    std::uint8_t scan = 0;
    // Pointer position in pixels of the current screen mode.
    int x = 0, y = 0;
    // Buttons: bit 0 left, bit 1 right.
    int button = 0;
    // Signal: the signal number.
    int signal = 0;
};

struct AudioFormat {
    int rate = 44100;
    int channels = 2;
    int bits = 16;
    int BytesPerFrame() const { return channels * bits / 8; }
};

// Whatever produces sound: the sound kit. Pull fills the buffer completely.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual void Pull(std::uint8_t* out, std::size_t bytes) = 0;
};

class Host {
public:
    virtual ~Host() = default;

    virtual HostTime Now() = 0;
    virtual void SleepUntil(HostTime t) = 0;
    // A finished frame; called at most once per display frame and only on change.
    virtual void Present(const Screen& screen) = 0;
    // Events since the last call, oldest first.
    virtual void PollEvents(std::vector<HostEvent>& out) = 0;
    // The program polled for input and found none. deadline is the next moment
    // at which the machine has something to do whatever the input (a frame to
    // present, a frame the program counts); without one, only input can change
    // what the program does next. Returns true when the host came back at or
    // after the deadline (it slept to it, or a loaded desktop woke it late):
    // the PC never slept in a poll, so the machine then lets the program still
    // catch the retrace that began at the deadline. A host whose clock is its
    // own pace (the headless one) returns false.
    virtual bool Yield(std::optional<HostTime> deadline) = 0;

    // The sound device. OpenAudio returns false when the device cannot be had.
    virtual bool OpenAudio(const AudioFormat& format, AudioSource& source) = 0;
    virtual void CloseAudio() = 0;
    // Whether the sound source will give nothing but silence until told
    // otherwise (no song, or the program's pause at volume 0): a device may
    // stop asking for blocks meanwhile. A host that keeps pulling loses nothing.
    virtual void SoundAtRest(bool rest) { (void)rest; }
    // How long after a pull the last of the pulled samples is heard: what the
    // device holds before it plays. 0 when samples are heard as they are pulled.
    virtual HostTime AudioLatency() const { return 0; }
    // What the host can offer the machine's detection routines.
    virtual bool HasPointer() const = 0;
    virtual bool HasSvga() const { return true; }

    // The machine tells the host about every mode it sets and the frame clock
    // it restarted for it (for pointer mapping and pacing).
    virtual void ModeChanged(const DisplayTiming& timing) { (void)timing; }
    // Whether the display's beat is to be set by the program's first wait for
    // a retrace, so that this wait ends at once with the first picture shown,
    // rather than kept from when the machine started, a whole frame before
    // the first retrace. A PC's retrace had no particular phase at power-on;
    // a window's start is what its user waits through. A host whose runs are
    // to stay frame for frame what they were (headless, a recording) keeps
    // the machine's beat.
    virtual bool BeatFromFirstWait() const { return false; }
    // The mouse driver put the pointer here by itself (a reset, a new range),
    // in pixels of the current mode. A PC's mouse only ever moves the pointer
    // on from where the driver has it, so a host whose pointer is absolute
    // moves its own pointer there; later motion and clicks then agree with
    // what is drawn.
    virtual void PointerPlaced(int x, int y) { (void)x, (void)y; }

    // The files the machine uses, which a screenshot must not replace. (A
    // host that wraps another passes them on.)
    virtual void SetFilesInUse(const FilesInUse* files) { filesInUse_ = files; }
    std::vector<std::filesystem::path> FilesInUsePaths() const {
        return filesInUse_ ? filesInUse_->Paths() : std::vector<std::filesystem::path>{};
    }

private:
    const FilesInUse* filesInUse_ = nullptr;
};

}  // namespace quilvan
