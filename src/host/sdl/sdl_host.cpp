#include "host/sdl/sdl_host.h"

#include <SDL.h>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "host/clock.h"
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

// The wiring of the window's parts, and the pacing of the program's polls.
class SdlHost : public Host {
  public:
    SdlHost(const SdlHostSettings& settings, std::vector<ScriptCommand> script)
        : settings_(settings),
          player_(std::move(script),
                  [this](const std::string& path) {
                      // A script's screenshot that cannot be written ends the
                      // run, as it does headless; the F12 key's only says so.
                      if (!kept_.Write(path, false, FilesInUsePaths()))
                          throw ProgramExit{kExitMachineStopped};
                  }),
          input_(video_, [this] { kept_.WriteNext(FilesInUsePaths()); }) {}
    ~SdlHost() override;
    bool Open(std::string& error);

    HostTime Now() override { return MonotonicNow(); }
    void SleepUntil(HostTime t) override {
        player_.Busy();
        video_.Settle();
        if (t > Now()) pumpDue_ = true;
        SleepUntilMonotonic(t);
    }
    void Present(const Screen& screen) override;
    void PollEvents(std::vector<HostEvent>& out) override;
    bool Yield(std::optional<HostTime> deadline) override;
    bool OpenAudio(const AudioFormat& format, AudioSource& source) override {
        return audio_.Open(format, source);
    }
    void CloseAudio() override { audio_.Close(); }
    void SoundAtRest(bool rest) override { audio_.Rest(rest); }
    HostTime AudioLatency() const override { return audio_.Latency(); }
    bool HasPointer() const override { return true; }
    bool HasSvga() const override { return true; }
    void ModeChanged(const DisplayTiming& timing) override;
    bool BeatFromFirstWait() const override { return true; }
    void PointerPlaced(int x, int y) override { input_.PlacePointer(x, y); }
    void SetFilesInUse(const FilesInUse* files) override { Host::SetFilesInUse(files); }

  private:
    SdlHostSettings settings_;
    // Declared first: SDL goes down after everything made with it.
    SdlLibrary library_;
    SdlVideo video_;
    SdlAudio audio_;
    KeptScreen kept_;
    ScriptPlayer player_;
    SdlInput input_;
    std::optional<SignalWaker> waker_;
#if QUILVAN_HAVE_MPRIS
    std::unique_ptr<MprisService> mpris_;
#endif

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
    player_.SetFrameRate(timing.rate);
}

void SdlHost::Present(const Screen& screen) {
    stats_.Presented(Now());
    kept_.Keep(screen);
    video_.Show(screen);
    if (settings_.stats && !firstContent_) {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        firstContent_ = std::int64_t(ts.tv_sec) * kSecond + ts.tv_nsec;
    }
}

void SdlHost::PollEvents(std::vector<HostEvent>& out) {
    if (const HostTime at = Now(); pumpDue_ || at - pumpedAt_ >= kPumpInterval) {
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
    const HostTime now = Now();
    player_.Run(now, input_.Queue());
#if QUILVAN_HAVE_MPRIS
    // The desktop's requests, as the clicks and keys a person would give.
    if (mpris_) {
        mpris_->Publish(settings_.media->Current());
        for (const MediaRequest r : mpris_->TakeRequests()) settings_.media->Inputs(r, input_.Queue());
        settings_.media->Continue(input_.Queue());
    }
#endif
    if (input_.TakeReady(out)) player_.GotInput();
}

bool SdlHost::Yield(std::optional<HostTime> deadline) {
    video_.Settle();
    const HostTime now = Now();
    player_.Polled(now);
    // Nothing can change on the screen before the machine's deadline, so the
    // poll sleeps until then unless input arrives first, a key's text is
    // given up on or the script has something to do.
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
        due = *deadline - (input_.WaitsPrecisely() ? 0 : settings_.wakeMargin);
        latest = *deadline;
        if (due <= now) due = *deadline;
    }
    if (std::optional<HostTime> d = player_.WakeDeadline(); d && *d < due) due = *d;
    const HostTime margin = due;
    due = input_.Due(due);
    // Anything else due first is waited for on the precise clock.
    if (due != margin) latest = 0;
    if (input_.WaitUntil(due, latest)) {
        pumpDue_ = false;
        pumpedAt_ = Now();
    } else {
        pumpDue_ = true;
    }
    return deadline && Now() >= *deadline;
}

}  // namespace

std::unique_ptr<Host> MakeSdlHost(const SdlHostSettings& settings,
                                  std::vector<ScriptCommand> script, std::string& error) {
    auto host = std::make_unique<SdlHost>(settings, std::move(script));
    if (!host->Open(error)) return nullptr;
    return host;
}

}  // namespace quilvan
