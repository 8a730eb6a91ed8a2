#include "host/sdl/sdl_host.h"

#include <SDL.h>

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "host/clock.h"
#include "host/headless/headless_host.h"
#include "host/pace.h"
#include "host/frame_stats.h"
#include "host/keep_libraries.h"
#include "host/sdl/kept_screen.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_handles.h"
#include "host/sdl/sdl_input.h"
#if QUILVAN_HAVE_MPRIS
#include "host/sdl/sdl_mpris.h"
#endif
#include "host/sdl/sdl_signals.h"
#include "host/sdl/sdl_video.h"

namespace quilvan {
namespace {

// A script's clock: the headless host's, whose frames and sound blocks the
// window shows and plays, and which says when the script has run out.
class ScriptClock : public HeadlessHost {
  public:
    using HeadlessHost::HeadlessHost;
    bool RanOut() const { return ranOut_; }

  protected:
    void ScriptRanOut() override { ranOut_ = true; }

  private:
    bool ranOut_ = false;
};

// What the script's clock mixes, on its way to the device.
class FeedingSource : public AudioSource {
  public:
    FeedingSource(AudioSource& source, SdlAudio* device) : source_(source), device_(device) {}
    void Pull(std::uint8_t* out, std::size_t bytes) override {
        source_.Pull(out, bytes);
        if (device_) device_->Feed(out, bytes);
    }

  private:
    AudioSource& source_;
    SdlAudio* device_;
};

// The wiring of the window's parts, and the pacing of the program's polls.
//
// A window given a script plays it on the headless host's virtual clock, so
// that it shows every frame and plays every sample where the headless run
// has them: each step of that clock waits for its real moment (or, with
// settings.fastScript, does not), the sound is mixed on the program's thread
// at its virtual moments and fed to the device, and the desktop's input is
// not taken (a closed window and a signal still end the run). Once the
// script has run out and the program waits for input, the window is live:
// its clock goes on from the script's last moment on the real clock, the
// desktop's input comes in and the device pulls its sound itself.
class SdlHost : public Host {
  public:
    SdlHost(const SdlHostSettings& settings, std::vector<ScriptCommand> script)
        : settings_(settings), input_(video_, [this] { kept_.WriteNext(FilesInUsePaths()); }) {
        if (script.empty()) return;
        live_ = false;
        script_ = std::make_unique<ScriptClock>(std::move(script), [this](const std::string& path) {
            // A script's screenshot that cannot be written ends the run, as
            // it does headless; the F12 key's only says so.
            if (!kept_.Write(path, false, FilesInUsePaths())) throw ProgramExit{kExitMachineStopped};
        });
    }
    ~SdlHost() override;
    bool Open(std::string& error);

    HostTime Now() override { return live_ ? MonotonicNow() + offset_ : script_->Now(); }
    void SleepUntil(HostTime t) override {
        video_.Settle();
        if (!live_) {
            script_->SleepUntil(t);
            Pace();
            return;
        }
        if (t > Now()) pumpDue_ = true;
        SleepUntilMonotonic(t - offset_);
    }
    void Present(const Screen& screen) override;
    void PollEvents(std::vector<HostEvent>& out) override;
    bool Yield(std::optional<HostTime> deadline) override;
    bool OpenAudio(const AudioFormat& format, AudioSource& source) override;
    void CloseAudio() override {
        if (!live_) script_->CloseAudio();
        audio_.Close();
        feeding_.reset();
    }
    void SoundAtRest(bool rest) override {
        resting_ = rest;
        if (live_) audio_.Rest(rest);
    }
    // While the script plays, the device is kept the script's lead behind
    // what was mixed, whatever it holds itself.
    HostTime AudioLatency() const override { return live_ ? audio_.Latency() : settings_.scriptLatency; }
    bool HasPointer() const override { return true; }
    bool HasSvga() const override { return true; }
    void ModeChanged(const DisplayTiming& timing) override;
    // A script plays on the headless host's beat.
    bool BeatFromFirstWait() const override { return live_; }
    void PointerPlaced(int x, int y) override {
        if (live_) input_.PlacePointer(x, y);
        pointer_ = {x, y};
    }
    void SetFilesInUse(const FilesInUse* files) override { Host::SetFilesInUse(files); }

  private:
    SdlHostSettings settings_;
    // Declared first: SDL goes down after everything made with it.
    SdlLibrary library_;
    SdlVideo video_;
    SdlAudio audio_;
    KeptScreen kept_;
    SdlInput input_;
    std::optional<SignalWaker> waker_;
#if QUILVAN_HAVE_MPRIS
    std::unique_ptr<MprisService> mpris_;
#endif

    // Until the script has run out: its clock, and the real pace it keeps.
    // The audio thread reads the clock once the device is live.
    std::atomic<bool> live_{true};
    std::atomic<HostTime> offset_{0};  // live: the monotonic clock plus this
    std::unique_ptr<ScriptClock> script_;
    std::unique_ptr<FeedingSource> feeding_;
    RealTimePace pace_;
    bool resting_ = false;
    // Where the program's pointer was last put, for the desktop's once live.
    std::optional<std::pair<int, int>> pointer_;
    void Pace();
    void GoLive();
    void PumpDesktop();

    DisplayTiming timing_;
    HostTime started_ = 0, cpuAtStart_ = 0;
    // The wall clock when the first picture went to the window, for --stats:
    // a measuring script compares it with when it started the process.
    std::optional<std::int64_t> firstContent_;
    FrameStats stats_;
    // A poll pumps SDL's events after any sleep, and otherwise once a
    // millisecond at most: the machine polls several times a frame (after its
    // retrace wait, at the program's key check, after the host's wait), and
    // the desktop has sent nothing new in the microseconds between them.
    static constexpr HostTime kPumpInterval = kMillisecond;
    bool pumpDue_ = true;
    HostTime pumpedAt_ = 0;
};

namespace {

// Whether a Wayland compositor can be reached at all: the session names one,
// or its usual socket is in the runtime directory.
bool WaylandReachable() {
    const char* named = std::getenv("WAYLAND_DISPLAY");
    if (named && *named) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return false;
    const std::string socket = std::string(runtime) + "/wayland-0";
    return ::access(socket.c_str(), F_OK) == 0;
}

// SDL tries its Wayland driver first where it cannot work too, and the
// Wayland library then prints its own complaint about XDG_RUNTIME_DIR before
// the line that says what is wrong. Where no compositor can be reached, the
// other drivers are tried in SDL's own order; a user's SDL_VIDEODRIVER wins.
void PassOverUnreachableWayland() {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((asked && *asked) || WaylandReachable()) return;
    std::string others;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (!name || std::strcmp(name, "wayland") == 0) continue;
        others += (others.empty() ? "" : ",") + std::string(name);
    }
    if (!others.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, others.c_str());
}

}  // namespace

bool SdlHost::Open(std::string& error) {
    // The host catches SIGINT and SIGTERM itself, to end the program on its
    // usual path; SDL's own handlers would turn them into a closed window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    PassOverUnreachableWayland();
    SDL_SetHint(SDL_HINT_APP_NAME, "Quilvan");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    // Without a display SDL falls back on drivers that draw nowhere, and the
    // musicdisk would play on invisibly for ever; only a user who asks for one
    // gets it.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && *asked)) {
        error = "no display to open a window on (SDL found only its \"" + std::string(driver) +
                "\" video driver); run it on a desktop, or with --headless";
        return false;
    }
    if (!video_.Open(settings_.scale, settings_.fullscreen, error)) return false;
    waker_.emplace();
    CatchSignals();
    if (settings_.stats) CatchRestartStats();
    WakeOnTime();
#if QUILVAN_HAVE_MPRIS
    if (settings_.media) mpris_ = MprisService::Start(WakeFromAnotherThread);
#endif
    started_ = Now();
    cpuAtStart_ = ProcessCpuTime();
    return true;
}

SdlHost::~SdlHost() {
    if (settings_.stats && started_ != 0) {
        const std::string report = stats_.Report(Now() - started_, ProcessCpuTime() - cpuAtStart_);
        std::fprintf(stderr, "renderer: %s\n%s", video_.PathName().c_str(), report.c_str());
        if (firstContent_)
            std::fprintf(stderr, "first content (wall clock, ns): %lld\n",
                         static_cast<long long>(*firstContent_));
    }
    // Before SDL lets its drivers go (see keep_libraries.h).
    KeepLoadedLibrariesUntilExit();
    DefaultSignals();
    // The members close the sound device, then the window, then SDL.
}

void SdlHost::ModeChanged(const DisplayTiming& timing) {
    timing_ = timing;
    input_.ModeChanged(timing);
    stats_.ModeStarted(timing);
    if (!live_) script_->ModeChanged(timing);
}

void SdlHost::Present(const Screen& screen) {
    if (!live_) script_->Present(screen);
    stats_.Presented(Now());
    kept_.Keep(screen);
    video_.Show(screen);
    if (settings_.stats && !firstContent_) {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        firstContent_ = std::int64_t(ts.tv_sec) * kSecond + ts.tv_nsec;
    }
}

void SdlHost::Pace() {
    if (settings_.fastScript || live_) return;
    const HostTime now = MonotonicNow();
    const HostTime due = pace_.Due(script_->Now(), now);
    if (due > now) SleepUntilMonotonic(due);
}

void SdlHost::PumpDesktop() {
    if (const HostTime at = MonotonicNow(); pumpDue_ || at - pumpedAt_ >= kPumpInterval) {
        input_.Pump();
        pumpDue_ = false;
        pumpedAt_ = at;
    }
    if (TakeRestartStats()) {
        started_ = Now();
        cpuAtStart_ = ProcessCpuTime();
        stats_.Restart(timing_);
    }
    input_.DeliverSignal(settings_.laterSignalsOnlyNoted);
}

void SdlHost::PollEvents(std::vector<HostEvent>& out) {
    PumpDesktop();
    if (!live_) {
        // The script's input only; a closed window and a signal still end the run.
        std::vector<HostEvent> desktop;
        input_.TakeReady(desktop);
        for (HostEvent& e : desktop)
            if (e.kind == HostEvent::Kind::Quit || e.kind == HostEvent::Kind::Signal) {
                e.at.reset();
                out.push_back(e);
            }
#if QUILVAN_HAVE_MPRIS
        if (mpris_) {
            mpris_->Publish(settings_.media->Current());
            mpris_->TakeRequests();
        }
#endif
        const std::size_t from = out.size();
        script_->PollEvents(out);
        for (std::size_t i = from; i < out.size(); ++i)
            if (out[i].kind == HostEvent::Kind::PointerMove) pointer_ = {out[i].x, out[i].y};
        return;
    }
#if QUILVAN_HAVE_MPRIS
    // The desktop's requests, as the clicks and keys a person would give.
    if (mpris_) {
        mpris_->Publish(settings_.media->Current());
        for (const MediaRequest r : mpris_->TakeRequests()) settings_.media->Inputs(r, input_.Queue());
        settings_.media->Continue(input_.Queue());
    }
#endif
    const std::size_t from = out.size();
    input_.TakeReady(out);
    // The desktop's moments on the window's clock.
    for (std::size_t i = from; i < out.size(); ++i)
        if (out[i].at) *out[i].at += offset_;
}

void SdlHost::GoLive() {
    offset_ = script_->Now() - MonotonicNow();
    live_ = true;
    // Whatever the desktop sent while the script played was not for it.
    PumpDesktop();
    std::vector<HostEvent> ignored;
    input_.TakeReady(ignored);
    if (pointer_) input_.PlacePointer(pointer_->first, pointer_->second);
    audio_.GoLive();
    audio_.Rest(resting_);
    pumpDue_ = true;
}

bool SdlHost::Yield(std::optional<HostTime> deadline) {
    video_.Settle();
    if (!live_) {
        // The headless pace, which is never late.
        script_->Yield(deadline);
        if (script_->RanOut())
            GoLive();
        else
            Pace();
        return false;
    }
    const HostTime now = MonotonicNow();
    const HostTime offset = offset_;
    // Nothing can change on the screen before the machine's deadline, so the
    // poll sleeps until then unless input arrives first or a key's text is
    // given up on.
    // Without a deadline only those can wake it: an unchanging screen costs
    // nothing. Where only SDL's wait is at hand it wakes a little before the
    // deadline (the machine's retrace wait sleeps the rest on the precise
    // clock), in one wait (SDL's, which counts whole milliseconds, need not
    // land on the margin exactly); polled again after that, it sleeps to the
    // deadline itself, and comes back a little after it.
    HostTime due = SdlInput::kForever, latest = 0;
    if (deadline) {
        // A wait on the precise clock (a timer on the deadline itself, with
        // the desktop's connection and the signal pipe watched in the same
        // sleep) goes to the deadline: the machine then catches the retrace
        // that began, and an animation wakes once a frame. SDL's own wait
        // wakes a margin early instead.
        const HostTime at = *deadline - offset;
        due = at - (input_.WaitsPrecisely() ? 0 : settings_.wakeMargin);
        latest = at;
        if (due <= now) due = at;
    }
    const HostTime margin = due;
    due = input_.Due(due);
    // Anything else due first is waited for on the precise clock.
    if (due != margin) latest = 0;
    if (input_.WaitUntil(due, latest)) {
        pumpDue_ = false;
        pumpedAt_ = MonotonicNow();
    } else {
        pumpDue_ = true;
    }
    return deadline && Now() >= *deadline;
}

bool SdlHost::OpenAudio(const AudioFormat& format, AudioSource& source) {
    if (live_) return audio_.Open(format, source);
    // On the script's clock: mixed there, block by block, and played by a
    // device that is fed those blocks (none while a fast script runs, which
    // has no real time to be heard in).
    if (!audio_.Open(format, source, SdlAudio::Fed{int(HeadlessHost::kBlockFrames), settings_.scriptLatency}))
        return false;
    feeding_ = std::make_unique<FeedingSource>(source, settings_.fastScript ? nullptr : &audio_);
    return script_->OpenAudio(format, *feeding_);
}

}  // namespace

std::unique_ptr<Host> MakeSdlHost(const SdlHostSettings& settings,
                                  std::vector<ScriptCommand> script, std::string& error) {
    auto host = std::make_unique<SdlHost>(settings, std::move(script));
    if (!host->Open(error)) return nullptr;
    return host;
}

}  // namespace quilvan
