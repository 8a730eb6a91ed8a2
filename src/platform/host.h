#pragma once
// The host is where the machine meets the world: a clock, a place to show
// finished frames, input events and a sound sink. Hosts: the SDL window, the
// headless runner, the web page; the video writer wraps either of the first
// two. Everything else lives in the machine.
//
// Every call is pure: a host says what it does with each one, and a host that
// wraps another cannot leave one out (and so drop it) without the compiler
// saying so.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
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
    // When the host got it, on its clock; none: when it is handed over. A
    // press's moment decides when its release may follow (see
    // Machine::PumpEvents).
    std::optional<HostTime> at;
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

    // The clock, read whenever the machine needs the time.
    virtual HostTime Now() = 0;
    // Called when the machine waits for a moment (a retrace's start or end):
    // returns at t or later, having taken in no input.
    virtual void SleepUntil(HostTime t) = 0;
    // Called at most once per display frame, and only when the frame changed:
    // the finished frame, to be shown now.
    virtual void Present(const Screen& screen) = 0;
    // Called whenever the program looks at its input: the events since the
    // last call, oldest first.
    virtual void PollEvents(std::vector<HostEvent>& out) = 0;
    // Called when the program polled for input and found none. deadline is
    // the next moment at which the machine has something to do whatever the
    // input (a frame to present, a frame the program counts, a held release
    // to hand over, a wait loop still to finish a pass); without one, the
    // screen shows what the program drew and only input can change what it
    // does next. Returns true when the host came back at or after the
    // deadline (it slept to it, or a loaded desktop woke it late): the PC
    // never slept in a poll, so the machine then lets the program still catch
    // the retrace that began at the deadline. A host whose clock is its own
    // pace (the headless one) returns false.
    virtual bool Yield(std::optional<HostTime> deadline) = 0;

    // Called when the sound kit loads a card's driver: the device opens with
    // the card's format and pulls from source. False when it cannot be had.
    virtual bool OpenAudio(const AudioFormat& format, AudioSource& source) = 0;
    // Called when the driver is released.
    virtual void CloseAudio() = 0;
    // Called when the source starts or stops giving nothing but silence (no
    // song, or the program's pause at volume 0): a device may stop asking
    // for blocks meanwhile. A host that keeps pulling loses nothing.
    virtual void SoundAtRest(bool rest) = 0;
    // Asked whenever the level meters look at the output while the device is
    // open: how long after a pull the last of the pulled samples is heard
    // (what the device holds before it plays). 0 when samples are heard as
    // they are pulled.
    virtual HostTime AudioLatency() const = 0;
    // Asked by the machine's detection routines: what the host can offer.
    virtual bool HasPointer() const = 0;
    virtual bool HasSvga() const = 0;

    // Called for every mode the machine sets, and whenever it restarts the
    // frame clock: the clock it keeps (for pointer mapping and pacing).
    virtual void ModeChanged(const DisplayTiming& timing) = 0;
    // Asked at the program's first wait for a retrace: whether the display's
    // beat is set by that wait, so that it ends at once with the first
    // picture shown, rather than kept from when the machine started, a whole
    // frame before the first retrace. A PC's retrace had no particular phase
    // at power-on; a window's start is what its user waits through. A host
    // whose runs are to stay frame for frame what they were (headless, a
    // recording of it) keeps the machine's beat.
    virtual bool BeatFromFirstWait() const = 0;
    // Called when the mouse driver put the pointer somewhere by itself (a
    // reset, a new range), in pixels of the current mode. A PC's mouse only
    // ever moves the pointer on from where the driver has it, so a host whose
    // pointer is absolute moves its own pointer there; later motion and
    // clicks then agree with what is drawn.
    virtual void PointerPlaced(int x, int y) = 0;

    // Called when the machine starts and ends: the files it uses, which a
    // screenshot must not replace. Host::SetFilesInUse keeps them for
    // FilesInUsePaths; a host that wraps another passes them on too.
    virtual void SetFilesInUse(const FilesInUse* files) = 0;
    // Called before the machine looks in the disk's directory for a file the
    // disk names (its data file, a module): a host whose disk is still
    // arriving while the program runs (a web page fetches the songs after the
    // start) returns once a file of that name, in any letter case, has come
    // or is known not to come. The others have the whole disk from the start.
    virtual void AwaitDiskFile(std::string_view name) { (void)name; }
    std::vector<std::filesystem::path> FilesInUsePaths() const {
        return filesInUse_ ? filesInUse_->Paths() : std::vector<std::filesystem::path>{};
    }

private:
    const FilesInUse* filesInUse_ = nullptr;
};

// Defined, though pure: every host keeps the files this way.
inline void Host::SetFilesInUse(const FilesInUse* files) { filesInUse_ = files; }

}  // namespace quilvan
