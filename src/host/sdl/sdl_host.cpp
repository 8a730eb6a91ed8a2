#include "host/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/app_icon.h"
#include "host/clock.h"
#include "host/frame_stats.h"
#include "host/sdl/sdl_keys.h"
#include "host/viewport.h"
#include "platform/render.h"
#include "platform/screenshot.h"

namespace quilvan {
namespace {

// Set by the signal handler, read by the event poll: the handler itself does
// nothing else, so the program can end on its usual path at its next poll.
volatile std::sig_atomic_t gSignal = 0;

extern "C" void OnSignal(int number) {
    gSignal = number;
}

// SIGUSR1 with --stats starts the figures afresh, so that one screen can be
// measured on its own once the program has got there.
volatile std::sig_atomic_t gRestartStats = 0;

extern "C" void OnRestartStats(int) {
    gRestartStats = 1;
}

void CatchSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // The terminal that started the window closing is an end like any other.
    sigaction(SIGHUP, &action, nullptr);
}

void CatchRestartStats() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnRestartStats;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
}

void DefaultSignals() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
}

// The sound card's buffer held at most 4096 bytes; a whole number of sample
// frames, a power of two as SDL prefers, and no more than about 50 ms so the
// level meters follow what is heard.
int BufferFrames(const AudioFormat& format) {
    const int bytesPerFrame = format.BytesPerFrame() > 0 ? format.BytesPerFrame() : 1;
    int frames = 1;
    while (frames * 2 * bytesPerFrame <= 4096 && frames * 2 <= format.rate / 20) frames *= 2;
    return frames;
}

// Whether a renderer draws with the processor: SDL's own software renderer,
// or OpenGL on Mesa's rasterisers (a desktop without a graphics driver, Xvfb).
bool RendersOnProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
    if (!info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int kGlRenderer = 0x1F01;
    const char* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
    if (!name) return false;
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (std::strstr(name, soft)) return true;
    return false;
}

// A copy of what was last presented: F12 and scripted shots show what the user saw.
struct KeptScreen {
    bool valid = false;
    Screen screen;
    std::vector<std::uint8_t> pixels;
    std::vector<TextCell> cells;
    Dac dac{};

    void Keep(const Screen& s) {
        screen = s;
        dac = *s.dac;
        screen.dac = &dac;
        if (s.mode == VideoMode::Text80x25) {
            cells.assign(s.cells, s.cells + kTextColumns * kTextRows);
            screen.cells = cells.data();
            screen.pixels = nullptr;
        } else {
            pixels.assign(s.pixels, s.pixels + static_cast<std::size_t>(s.width) * s.height);
            screen.pixels = pixels.data();
            screen.cells = nullptr;
        }
        valid = true;
    }
};

class SdlHost : public Host {
  public:
    SdlHost(const CommandLine& cl, std::vector<ScriptCommand> script)
        : commandLine_(cl),
          player_(std::move(script), [this](const std::string& path) { WriteShot(path, false); }) {
        keyPressed_.fill(kNever);
    }
    ~SdlHost() override;
    bool Open(std::string& error);

    HostTime Now() override { return MonotonicNow(); }
    void SleepUntil(HostTime t) override {
        player_.Busy();
        SleepUntilMonotonic(t);
    }
    void Present(const Screen& screen) override;
    void PollEvents(std::vector<HostEvent>& out) override;
    void Yield() override;
    bool OpenAudio(const AudioFormat& format, AudioSource& source) override;
    void CloseAudio() override;
    bool HasPointer() const override { return true; }
    void ModeChanged(int width, int height) override;

  private:
    CommandLine commandLine_;
    ScriptPlayer player_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0, textureHeight_ = 0;
    // Without a graphics processor the picture is scaled here, straight into
    // the window's own pixels: cheaper than a rasteriser emulating one.
    bool scaleHere_ = false;
    std::vector<std::uint32_t> frame_, shown_, scaled_;
    std::vector<std::uint8_t> rows_;
    int frameWidth_ = 0, frameHeight_ = 0, shownWidth_ = 0;
    SDL_AudioDeviceID audio_ = 0;
    bool fullscreen_ = false;

    int modeWidth_ = 80, modeHeight_ = 25;
    HostTime epoch_ = 0;
    int rate_ = 70;
    HostTime started_ = 0, cpuAtStart_ = 0;
    FrameStats stats_;
    KeptScreen kept_;

    std::vector<HostEvent> pending_;
    bool signalDelivered_ = false;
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
    // When each button and key press was last handed to the machine. A release
    // waits until its press has been there for a frame: the program polls the
    // mouse's state and the last scan code, and a quick click whose press and
    // release arrived together would otherwise never be seen down.
    static constexpr HostTime kNever = -(HostTime(1) << 62);
    std::array<HostTime, 3> buttonPressed_{kNever, kNever, kNever};
    std::array<HostTime, 128> keyPressed_{};
    HostTime ReleaseDue(const HostEvent& e) const;

    void Handle(const SDL_Event& e);
    void HandleKeyDown(const SDL_KeyboardEvent& key);
    void HandleText(const char* text);
    void ResolveAwaited();
    void Push(HostEvent e) { pending_.push_back(e); }
    void PushKey(std::uint8_t ascii, std::uint8_t scan) {
        HostEvent e;
        e.kind = HostEvent::Kind::KeyDown;
        e.ascii = ascii;
        e.scan = scan;
        Push(e);
    }
    void PushPointer(int windowX, int windowY);
    void WaitForInputUntil(HostTime due);
    HostTime NextFrameStart(HostTime now) const;
    void Redraw();
    // Scales into the window's pixels a fresh frame (only the rows that
    // changed) or, again, all of what is shown.
    void RedrawSurface(bool fresh);
    void OutputSize(int& width, int& height);
    void ToggleFullscreen();
    void WriteShot(const std::string& path, bool announce);
    void Screenshot();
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
    // Without a display SDL falls back on drivers that draw nowhere, and the
    // musicdisk would play on invisibly for ever; only a user who asks for one
    // gets it.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && *asked)) {
        SDL_Quit();
        error = "no display to open a window on (SDL found only its \"" + std::string(driver) +
                "\" video driver); run it on a desktop, or with --headless";
        return false;
    }
    int scale = commandLine_.scale;
    if (scale == 0) {
        SDL_Rect usable;
        scale =
            SDL_GetDisplayUsableBounds(0, &usable) == 0 ? ChooseScale(usable.w, usable.h, 2) : 1;
    }
    fullscreen_ = commandLine_.fullscreen;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("Quilvan", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kPictureWidth * scale, kPictureHeight * scale, flags);
    if (!window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, kPictureWidth / 4, kPictureHeight / 4);
    std::vector<std::uint8_t> icon = DrawAppIcon(64);
    if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), 64, 64, 32, 64 * 4,
                                                                  SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(window_, surface);
        SDL_FreeSurface(surface);
    }
    // No vsync: the frame clock sets the beat, and the monitor's rate is rarely 70 Hz.
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    const bool chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (!renderer_ || (!chosen && RendersOnProcessor(renderer_))) {
        if (renderer_) SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        // The window's pixels themselves, not a texture of some renderer.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!SDL_GetWindowSurface(window_)) {
            error = std::string("cannot draw in the window: ") + SDL_GetError();
            return false;
        }
        scaleHere_ = true;
    }
    // The machine draws its own mouse cursor where the program shows one.
    SDL_ShowCursor(SDL_DISABLE);
    Redraw();
    CatchSignals();
    if (commandLine_.stats) CatchRestartStats();
    WakeOnTime();
    started_ = Now();
    cpuAtStart_ = ProcessCpuTime();
    return true;
}

SdlHost::~SdlHost() {
    if (commandLine_.stats && started_ != 0) {
        SDL_RendererInfo info{};
        if (renderer_) SDL_GetRendererInfo(renderer_, &info);
        const std::string report = stats_.Report(Now() - started_, ProcessCpuTime() - cpuAtStart_);
        std::fprintf(stderr, "renderer: %s\n%s",
                     scaleHere_  ? "window surface, scaled by quilvan"
                     : info.name ? info.name
                                 : "?",
                     report.c_str());
    }
    CloseAudio();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
    DefaultSignals();
}

void SdlHost::ModeChanged(int width, int height) {
    modeWidth_ = width;
    modeHeight_ = height;
    // The machine restarts its frame clock from Now() just before telling us.
    epoch_ = Now();
    rate_ = width == 640 ? 60 : 70;
    stats_.ModeStarted(epoch_, rate_);
    player_.SetFrameRate(rate_);
}

HostTime SdlHost::NextFrameStart(HostTime now) const {
    const std::int64_t frame = now < epoch_ ? 0 : (now - epoch_) * rate_ / kSecond + 1;
    return epoch_ + (frame * kSecond + rate_ - 1) / rate_;
}

void SdlHost::Present(const Screen& screen) {
    stats_.Presented(Now());
    kept_.Keep(screen);
    int width, height;
    RenderedSize(screen, width, height);
    if (scaleHere_) {
        frame_.resize(static_cast<std::size_t>(width) * height);
        frameWidth_ = width;
        frameHeight_ = height;
        RenderXrgb(screen, frame_.data(), width);
        RedrawSurface(true);
        return;
    }
    if (!texture_ || width != textureWidth_ || height != textureHeight_) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_XRGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, width, height);
        textureWidth_ = width;
        textureHeight_ = height;
    }
    if (!texture_) return;
    void* pixels;
    int pitch;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
        RenderXrgb(screen, static_cast<std::uint32_t*>(pixels), pitch / 4);
        SDL_UnlockTexture(texture_);
    }
    Redraw();
}

void SdlHost::OutputSize(int& width, int& height) {
    width = height = 0;
    if (renderer_) {
        SDL_GetRendererOutputSize(renderer_, &width, &height);
    } else if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
        width = surface->w;
        height = surface->h;
    }
}

void SdlHost::RedrawSurface(bool fresh) {
    bool whole = !fresh;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    const PictureRect r = FitPicture(surface->w, surface->h);
    // A whole redraw (after a resize, an expose) shows what was shown; a new
    // frame is compared with it row by row and then takes its place.
    whole = whole || shown_.size() != frame_.size() || shownWidth_ != frameWidth_;
    const std::vector<std::uint32_t>& source = fresh ? frame_ : shown_;
    if (whole) {
        const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
        const SDL_Rect borders[4] = {{0, 0, surface->w, r.y},
                                     {0, r.y + r.height, surface->w, surface->h - r.y - r.height},
                                     {0, r.y, r.x, r.height},
                                     {r.x + r.width, r.y, surface->w - r.x - r.width, r.height}};
        for (const SDL_Rect& b : borders)
            if (b.w > 0 && b.h > 0) SDL_FillRect(surface, &b, black);
    }
    RowSpan span;
    if (!source.empty() && r.width > 0 && r.height > 0) {
        // Only the rows that differ from what the window shows are scaled and
        // sent: a menu under a moving pointer changes a few rows, not all.
        rows_.assign(static_cast<std::size_t>(frameHeight_), 1);
        if (!whole)
            for (int y = 0; y < frameHeight_; ++y) {
                const std::size_t at = static_cast<std::size_t>(y) * frameWidth_;
                rows_[y] =
                    std::memcmp(&frame_[at], &shown_[at], frameWidth_ * sizeof frame_[0]) != 0;
            }
        const Uint32 format = surface->format->format;
        const bool direct =
            format == SDL_PIXELFORMAT_XRGB8888 || format == SDL_PIXELFORMAT_ARGB8888;
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        std::uint8_t* corner = static_cast<std::uint8_t*>(surface->pixels) +
                               static_cast<std::ptrdiff_t>(r.y) * surface->pitch +
                               static_cast<std::ptrdiff_t>(r.x) * surface->format->BytesPerPixel;
        if (direct) {
            span = ScaleNearest(source.data(), frameWidth_, frameHeight_, frameWidth_,
                                reinterpret_cast<std::uint32_t*>(corner), r.width, r.height,
                                surface->pitch / 4, &rows_);
        } else {
            scaled_.resize(static_cast<std::size_t>(r.width) * r.height);
            ScaleNearest(source.data(), frameWidth_, frameHeight_, frameWidth_, scaled_.data(),
                         r.width, r.height, r.width);
            SDL_ConvertPixels(r.width, r.height, SDL_PIXELFORMAT_XRGB8888, scaled_.data(),
                              r.width * 4, format, corner, surface->pitch);
            span = {0, r.height};
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        if (fresh) {
            shown_.swap(frame_);
            shownWidth_ = frameWidth_;
        }
    }
    if (whole) {
        SDL_UpdateWindowSurface(window_);
    } else if (span.end > span.first) {
        const SDL_Rect changed{r.x, r.y + span.first, r.width, span.end - span.first};
        SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
    }
}

void SdlHost::Redraw() {
    if (scaleHere_) {
        RedrawSurface(false);
        return;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_) {
        int w, h;
        OutputSize(w, h);
        const PictureRect r = FitPicture(w, h);
        const SDL_Rect target{r.x, r.y, r.width, r.height};
        SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    }
    SDL_RenderPresent(renderer_);
}

void SdlHost::ToggleFullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    Redraw();
}

void SdlHost::PushPointer(int windowX, int windowY) {
    // Events come in window units; the picture is laid out in output pixels,
    // which differ on a high-density display.
    int ww, wh, ow, oh;
    SDL_GetWindowSize(window_, &ww, &wh);
    OutputSize(ow, oh);
    const double px = ww > 0 ? (windowX + 0.5) * ow / ww : 0;
    const double py = wh > 0 ? (windowY + 0.5) * oh / wh : 0;
    HostEvent e;
    e.kind = HostEvent::Kind::PointerMove;
    OutputToMode(FitPicture(ow, oh), px, py, modeWidth_, modeHeight_, e.x, e.y);
    Push(e);
}

void SdlHost::ResolveAwaited() {
    if (!awaited_.active) return;
    awaited_.active = false;
    PushKey(awaited_.fallback, awaited_.scan);
}

void SdlHost::HandleKeyDown(const SDL_KeyboardEvent& key) {
    const SDL_Scancode code = key.keysym.scancode;
    ResolveAwaited();
    if (code == SDL_SCANCODE_F12) {
        swallowed_[code] = true;
        if (!key.repeat) Screenshot();
        return;
    }
    if ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) &&
        (key.keysym.mod & KMOD_ALT)) {
        swallowed_[code] = true;
        if (!key.repeat) ToggleFullscreen();
        return;
    }
    swallowed_[code] = false;
    const KeyMeaning m = TranslateKeyDown(key.keysym);
    switch (m.kind) {
        case KeyMeaning::Kind::None:
            break;
        case KeyMeaning::Kind::Key:
            PushKey(m.ascii, m.scan);
            break;
        case KeyMeaning::Kind::Text:
            awaited_.active = true;
            awaited_.scan = m.scan;
            awaited_.fallback = m.ascii;
            awaited_.since = Now();
            break;
    }
}

void SdlHost::HandleText(const char* text) {
    // Only text that answers a key press counts; text of a key already given
    // (Alt with a letter) or of a character the PC could not type is dropped.
    if (!awaited_.active) return;
    awaited_.active = false;
    const unsigned char c = static_cast<unsigned char>(text[0]);
    if (c >= 32 && c < 127 && text[1] == '\0') PushKey(c, awaited_.scan);
}

void SdlHost::Handle(const SDL_Event& e) {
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
                Redraw();
            break;
        default:
            break;
    }
}

void SdlHost::PollEvents(std::vector<HostEvent>& out) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e);
    // A desktop that sends no text for a key within a few frames never will.
    if (awaited_.active && Now() - awaited_.since >= kTextPatience) ResolveAwaited();
    if (gRestartStats) {
        gRestartStats = 0;
        started_ = Now();
        cpuAtStart_ = ProcessCpuTime();
        stats_.Restart(epoch_, rate_);
    }
    if (gSignal && !signalDelivered_) {
        signalDelivered_ = true;
        HostEvent s;
        s.kind = HostEvent::Kind::Signal;
        s.signal = gSignal;
        Push(s);
        // A second Ctrl+C ends the process at once, should the way out hang.
        DefaultSignals();
    }
    const HostTime now = Now();
    player_.Run(now, pending_);
    std::size_t ready = 0;
    for (; ready < pending_.size(); ++ready) {
        const HostEvent& e = pending_[ready];
        if (ReleaseDue(e) > now) break;
        if (e.kind == HostEvent::Kind::ButtonDown && e.button >= 1 && e.button <= 2)
            buttonPressed_[e.button] = now;
        if (e.kind == HostEvent::Kind::KeyDown) keyPressed_[e.scan & 0x7F] = now;
    }
    if (ready == 0) return;
    player_.GotInput();
    out.insert(out.end(), pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(ready));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(ready));
}

HostTime SdlHost::ReleaseDue(const HostEvent& e) const {
    const HostTime frame = kSecond / rate_;
    if (e.kind == HostEvent::Kind::ButtonUp && e.button >= 1 && e.button <= 2)
        return buttonPressed_[e.button] + frame;
    if (e.kind == HostEvent::Kind::KeyUp) return keyPressed_[e.scan & 0x7F] + frame;
    return kNever;
}

void SdlHost::Yield() {
    const HostTime now = Now();
    player_.Polled(now);
    // Nothing can change on the screen before the next frame begins, so the
    // poll sleeps until then unless input arrives first, a held release falls
    // due, a key's text is given up on or the script has something to do. It
    // wakes a little before the frame: a program that polls and then waits for
    // the retrace (the plasma) must still catch that retrace, not the next one.
    HostTime due = NextFrameStart(now) - kMillisecond;
    if (due <= now) due = NextFrameStart(now);
    if (std::optional<HostTime> d = player_.Deadline(); d && *d < due) due = *d;
    if (!pending_.empty()) due = std::min(due, ReleaseDue(pending_.front()));
    if (awaited_.active) due = std::min(due, awaited_.since + kTextPatience);
    WaitForInputUntil(due);
}

void SdlHost::WaitForInputUntil(HostTime due) {
    for (;;) {
        if (gSignal && !signalDelivered_) return;
        const HostTime left = due - Now();
        if (left <= 0) return;
        if (left < 2 * kMillisecond) {
            SleepUntilMonotonic(due);
            return;
        }
        // SDL counts its timeout in whole milliseconds: it wakes a little early
        // and the last stretch is slept on the precise clock.
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, static_cast<int>(left / kMillisecond) - 1)) {
            Handle(e);
            return;
        }
    }
}

bool SdlHost::OpenAudio(const AudioFormat& format, AudioSource& source) {
    CloseAudio();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "quilvan: no sound device: %s\n", SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = format.rate;
    want.format = format.bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = static_cast<Uint16>(BufferFrames(format));
    want.userdata = &source;
    // On SDL's audio thread: the sound kit takes its own lock inside Pull.
    want.callback = [](void* user, Uint8* stream, int len) {
        static_cast<AudioSource*>(user)->Pull(stream, static_cast<std::size_t>(len));
    };
    // No changes allowed: SDL converts to whatever the device really takes.
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio_ == 0) {
        std::fprintf(stderr, "quilvan: cannot open the sound device: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(audio_, 0);
    return true;
}

void SdlHost::CloseAudio() {
    if (audio_ == 0) return;
    // Returns once a pull in progress has finished.
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlHost::WriteShot(const std::string& path, bool announce) {
    if (!kept_.valid) {
        std::fprintf(stderr, "quilvan: screenshot %s: nothing shown yet\n",
                     EscapeForTerminal(path).c_str());
        return;
    }
    const std::string error = WriteScreenshot(path, kept_.screen, FilesInUsePaths());
    if (!error.empty()) {
        std::fprintf(stderr, "quilvan: screenshot %s\n", EscapeForTerminal(error).c_str());
        return;
    }
    if (announce) {
        std::error_code ec;
        const std::filesystem::path where = std::filesystem::absolute(path, ec);
        std::printf("Screenshot written to %s\n",
                    EscapeForTerminal(ec ? path : where.string()).c_str());
        std::fflush(stdout);
    }
}

void SdlHost::Screenshot() {
    // The next free name: an earlier screenshot is never written over.
    for (int n = 1; n <= 999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "quilvan-%03d.png", n);
        std::error_code ec;
        if (std::filesystem::exists(name, ec) || ec) continue;
        WriteShot(name, true);
        return;
    }
    std::fprintf(stderr, "quilvan: screenshot: quilvan-001.png to quilvan-999.png all exist\n");
}

}  // namespace

std::unique_ptr<Host> MakeSdlHost(const CommandLine& commandLine, std::vector<ScriptCommand> script,
                                  std::string& error) {
    auto host = std::make_unique<SdlHost>(commandLine, std::move(script));
    if (!host->Open(error)) return nullptr;
    return host;
}

}  // namespace quilvan
