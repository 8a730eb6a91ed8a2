#include "host/sdl/sdl_host.h"

#include <SDL.h>

#include <cstdio>
#include <optional>

#include "host/clock.h"
#include "host/frame_stats.h"
#include "host/sdl/kept_screen.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_handles.h"
#include "host/sdl/sdl_input.h"
#include "host/sdl/sdl_signals.h"
#include "host/sdl/sdl_video.h"

namespace quilvan {
namespace {

// The wiring of the window's parts, and the pacing of the program's polls.
class SdlHost : public Host {
  public:
    SdlHost(const SdlHostSettings& settings, std::vector<ScriptCommand> script)
        : settings_(settings),
          player_(std::move(script), [this](const std::string& path) { kept_.Write(path, false); }),
          input_(video_, [this] { kept_.WriteNext(); }) {}
    ~SdlHost() override;
    bool Open(std::string& error);

    HostTime Now() override { return MonotonicNow(); }
    void SleepUntil(HostTime t) override {
        player_.Busy();
        SleepUntilMonotonic(t);
    }
    void Present(const Screen& screen) override;
    void PollEvents(std::vector<HostEvent>& out) override;
    void Yield(std::optional<HostTime> deadline) override;
    bool OpenAudio(const AudioFormat& format, AudioSource& source) override {
        return audio_.Open(format, source);
    }
    void CloseAudio() override { audio_.Close(); }
    bool HasPointer() const override { return true; }
    void ModeChanged(const DisplayTiming& timing) override;

  private:
    SdlHostSettings settings_;
    // Declared first: SDL goes down after everything made with it.
    SdlLibrary library_;
    SdlVideo video_;
    SdlAudio audio_;
    KeptScreen kept_;
    ScriptPlayer player_;
    SdlInput input_;

    DisplayTiming timing_;
    HostTime started_ = 0, cpuAtStart_ = 0;
    FrameStats stats_;
};

bool SdlHost::Open(std::string& error) {
    // The host catches SIGINT and SIGTERM itself, to end the program on its
    // usual path; SDL's own handlers would turn them into a closed window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_APP_NAME, "Quilvan");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    if (!video_.Open(settings_.scale, settings_.fullscreen, error)) return false;
    CatchSignals();
    if (settings_.stats) CatchRestartStats();
    WakeOnTime();
    started_ = Now();
    cpuAtStart_ = ProcessCpuTime();
    return true;
}

SdlHost::~SdlHost() {
    if (settings_.stats && started_ != 0) {
        const std::string report = stats_.Report(Now() - started_, ProcessCpuTime() - cpuAtStart_);
        std::fprintf(stderr, "renderer: %s\n%s", video_.PathName().c_str(), report.c_str());
    }
    // The members close the sound device, then the window, then SDL.
    DefaultSignals();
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
}

void SdlHost::PollEvents(std::vector<HostEvent>& out) {
    input_.Pump();
    if (TakeRestartStats()) {
        started_ = Now();
        cpuAtStart_ = ProcessCpuTime();
        stats_.Restart(timing_);
    }
    input_.DeliverSignal();
    const HostTime now = Now();
    player_.Run(now, input_.Queue());
    if (input_.TakeReady(now, out)) player_.GotInput();
}

void SdlHost::Yield(std::optional<HostTime> /*deadline*/) {
    const HostTime now = Now();
    player_.Polled(now);
    // Nothing can change on the screen before the next frame begins, so the
    // poll sleeps until then unless input arrives first, a held release falls
    // due, a key's text is given up on or the script has something to do. It
    // wakes a little before the frame: a program that polls and then waits for
    // the retrace (the plasma) must still catch that retrace, not the next one.
    HostTime due = timing_.NextFrameStart(now) - kMillisecond;
    if (due <= now) due = timing_.NextFrameStart(now);
    if (std::optional<HostTime> d = player_.Deadline(); d && *d < due) due = *d;
    input_.WaitUntil(input_.Due(due));
}

}  // namespace

std::unique_ptr<Host> MakeSdlHost(const SdlHostSettings& settings,
                                  std::vector<ScriptCommand> script, std::string& error) {
    auto host = std::make_unique<SdlHost>(settings, std::move(script));
    if (!host->Open(error)) return nullptr;
    return host;
}

}  // namespace quilvan
