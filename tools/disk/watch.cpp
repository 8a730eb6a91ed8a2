// watch: a source folder packed and one screen of its disk shown, then again
// on every saved change to a picture, a text or a module, so that a maker
// sees what the musicdisk shows while painting. The screen is reached by a
// script on the headless host, whose virtual clock runs as fast as the
// machine goes: no opening and no title pictures to sit through.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "demo/art.h"
#include "disk/scratch.h"
#include "disk/tool.h"
#include "platform/png.h"
#include "platform/safe_output.h"

#if QUILVAN_DISK_WINDOW
#include <SDL.h>
#endif

extern char** environ;

namespace quilvan::disk {
namespace {

namespace fs = std::filesystem;

// The card in the 640x480 menu, then the main screen once the program waits there.
constexpr const char* kToMain = "idle\nmouse 330 305\nwait 2\nclick left\nidle\n";

struct Screen {
    const char* name;
    bool lowResolution;
    std::string script;  // up to the moment of the shot
};

const std::vector<Screen>& Screens() {
    static const std::vector<Screen> screens = {
        {"main", false, kToMain},
        {"titles", false, "idle\nmouse 330 305\nwait 2\nclick left\nwait 1100\n"},
        {"meters", false, std::string(kToMain) + "click right\nwait 100\n"},
        {"plasma", false, std::string(kToMain) + "key F4\nwait 150\n"},
        {"play-menu", true, "idle\nkey 4\nidle\n"},
        {"cards", false, "idle\n"},
        {"farewell", false, std::string(kToMain) + "key F10\nwait 150\n"},
    };
    return screens;
}

volatile sig_atomic_t gStop = 0;
void OnStop(int) { gStop = 1; }

// What one round of packing and playing gave.
struct Round {
    bool shown = false;
    std::string problem;  // the first problem line, when the disk was not packed
};

class Watcher {
  public:
    Watcher(const fs::path& source, const Screen& screen, const demo::PictureOptions& options)
        : source_(source), screen_(screen), options_(options), scratch_("quilvan-watch") {}

    const fs::path& Shot() const { return shot_; }
    const fs::path& Disk() const { return disk_; }

    // Packs the folder and plays the disk to the screen. A disk that does
    // not pack leaves the last good one (and its shot) as they were.
    Round Again() {
        Round r;
        std::fflush(stdout);
        const fs::path next = scratch_.path() / ("disk" + std::to_string(++round_));
        TakeProblems();
        const int code = PackCommand(source_, next, options_);
        const std::vector<std::string> problems = TakeProblems();
        if (code != kOk) {
            r.problem = problems.empty() ? Shown(source_) + ": not packed" : problems.front();
            std::error_code ec;
            fs::remove_all(next, ec);
            return r;
        }
        const fs::path shot = scratch_.path() / ("shot" + std::to_string(round_) + ".png");
        std::string error;
        int ran;
        {
            // The run ends with the script, while the program waits for
            // input: the headless host's word on that is no news here.
            std::fflush(stderr);
            const int saved = ::dup(2), null = ::open("/dev/null", O_WRONLY);
            if (saved >= 0 && null >= 0) ::dup2(null, 2);
            if (null >= 0) ::close(null);
            ran = RunHeadless(next, screen_.script + "shot " + shot.string() + "\n",
                              screen_.lowResolution, error);
            std::fflush(stderr);
            if (saved >= 0) ::dup2(saved, 2), ::close(saved);
        }
        std::error_code ec;
        if (ran < 0 || !fs::exists(shot, ec)) {
            r.problem = Shown(source_) + ": the " + screen_.name +
                        " screen was not reached (the musicdisk ended with code " +
                        std::to_string(ran) + (error.empty() ? "" : ", " + error) + ")";
            fs::remove_all(next, ec);
            return r;
        }
        if (!disk_.empty()) fs::remove_all(disk_, ec);
        if (!shot_.empty()) fs::remove(shot_, ec);
        disk_ = next;
        shot_ = shot;
        r.shown = true;
        return r;
    }

  private:
    fs::path source_;
    const Screen& screen_;
    demo::PictureOptions options_;
    ScratchDir scratch_;
    int round_ = 0;
    fs::path disk_, shot_;
};

// Saved changes in the folder: true when one came (after a short quiet, so
// that an editor's save of several steps counts once), false on a stop.
class Changes {
  public:
    explicit Changes(const fs::path& dir) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) throw std::runtime_error("cannot watch files: " + std::string(std::strerror(errno)));
        if (inotify_add_watch(fd_, dir.c_str(),
                              IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE) < 0)
            throw std::runtime_error(dir.string() + ": cannot watch: " + std::strerror(errno));
    }
    ~Changes() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

    // Reads what came; true when it named a file of the folder that counts.
    bool Drain() {
        bool counted = false;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                // Editors save through hidden temporary files; they count once renamed.
                if (e->len > 0 && e->name[0] != '.') counted = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return counted;
    }

    // Waits up to timeoutMs (-1: for ever) for a change; then for 150 ms of quiet.
    bool Wait(int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready <= 0) return false;
        bool counted = Drain();
        while (!gStop && ::poll(&p, 1, 150) > 0) counted = Drain() || counted;
        return counted;
    }

  private:
    int fd_ = -1;
};

// The next free "watch-NNN.png" in dir.
fs::path NextShotName(const fs::path& dir, int& counter) {
    std::error_code ec;
    for (;;) {
        char name[32];
        std::snprintf(name, sizeof name, "watch-%03d.png", ++counter);
        if (!fs::exists(dir / name, ec)) return dir / name;
    }
}

#if QUILVAN_DISK_WINDOW
// The window: the last good screen at 4:3, the problem (if any) on a red
// band under it. Enter starts the musicdisk itself on the disk in a window
// of its own; Esc, Q or closing the window ends watch.
class Window {
  public:
    explicit Window(const std::string& title) {
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            throw std::runtime_error(std::string("no window: ") + SDL_GetError());
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   640, 480 + kBand, SDL_WINDOW_RESIZABLE);
        if (!window_) throw std::runtime_error(std::string("no window: ") + SDL_GetError());
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) throw std::runtime_error(std::string("no window: ") + SDL_GetError());
        SDL_RenderSetLogicalSize(renderer_, 640, 480 + kBand);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     640, 480 + kBand);
        rgb_.assign(640 * (480 + kBand) * 3, 0);
    }
    ~Window() {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    void Show(const fs::path& shot, const std::string& line) {
        PngImage png;
        if (!shot.empty() && ReadPng(shot.string(), png).empty() && png.width > 0) {
            // Each screen filling 640x480, as a monitor shows both modes.
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) {
                    const std::size_t s =
                        static_cast<std::size_t>(y * png.height / 480) * png.width + x * png.width / 640;
                    for (int c = 0; c < 3; ++c)
                        rgb_[(static_cast<std::size_t>(y) * 640 + x) * 3 + c] =
                            png.indexed ? png.palette.colours[png.pixels[s]][c] : png.pixels[3 * s + c];
                }
        }
        demo::Canvas band(640, kBand);
        band.SetEntry(0, line.empty() ? demo::Rgb{4, 4, 8} : demo::Rgb{40, 0, 0});
        band.SetEntry(1, {63, 63, 63});
        demo::DrawText(band, line.empty() ? "saved changes are shown here; Enter plays the disk"
                                          : line.substr(0, 78),
                       4, 4, demo::Plain(demo::FontSize::k8x8, 1));
        for (int y = 0; y < kBand; ++y)
            for (int x = 0; x < 640; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb_[(static_cast<std::size_t>(480 + y) * 640 + x) * 3 + c] =
                        Widen6(band.palette[3 * band.Get(x, y) + c]);
        Paint();
    }

    void Paint() {
        SDL_UpdateTexture(texture_, nullptr, rgb_.data(), 640 * 3);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    // false once the user closed the window; play is set by Enter.
    bool Events(bool& play) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) return false;
            if (e.type == SDL_KEYDOWN) {
                const SDL_Keycode k = e.key.keysym.sym;
                if (k == SDLK_ESCAPE || k == SDLK_q) return false;
                if (k == SDLK_RETURN || k == SDLK_KP_ENTER) play = true;
            }
            if (e.type == SDL_WINDOWEVENT) Paint();
        }
        return true;
    }

  private:
    static constexpr int kBand = 16;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::vector<std::uint8_t> rgb_;
};

// The musicdisk itself, beside this tool, on a copy of the disk (so that the
// next round may replace it while it plays), at the screen watched: the way
// there is the screen's script, played as fast as it goes, and the window is
// live from there.
void Play(const fs::path& disk, const fs::path& copy, const Screen& screen) {
    std::error_code ec;
    fs::remove_all(copy, ec);
    fs::copy(disk, copy, fs::copy_options::recursive, ec);
    const fs::path script = copy.parent_path() / "to-the-screen.txt";
    std::FILE* f = std::fopen(script.c_str(), "wb");
    const bool written = f && std::fwrite(screen.script.data(), 1, screen.script.size(), f) == screen.script.size();
    if ((f && std::fclose(f) != 0) || !written) {
        Fail(Shown(script) + ": cannot write the way to the screen");
        return;
    }
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const std::string player = (self.parent_path() / "quilvan").string();
    const std::string data = copy.string(), way = script.string();
    std::vector<char*> argv = {const_cast<char*>(player.c_str()), const_cast<char*>("--data"),
                               const_cast<char*>(data.c_str()), const_cast<char*>("--script"),
                               const_cast<char*>(way.c_str()), const_cast<char*>("--fast-script")};
    if (screen.lowResolution) argv.push_back(const_cast<char*>("vga"));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, player.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        Fail(player + ": cannot start the musicdisk");
}
#endif

}  // namespace

int WatchCommand(const fs::path& source, const std::string& screenName, const fs::path& shots,
                 const demo::PictureOptions& options) {
    const Screen* screen = nullptr;
    std::string names;
    for (const Screen& s : Screens()) {
        if (s.name == screenName) screen = &s;
        names += std::string(names.empty() ? "" : ", ") + s.name;
    }
    if (!screen) {
        Fail("watch: no screen \"" + screenName + "\"; the screens are " + names);
        return kFailed;
    }
    std::error_code ec;
    if (!fs::is_directory(source, ec)) {
        Fail(source.string() + ": not a directory");
        return kFailed;
    }
#if !QUILVAN_DISK_WINDOW
    if (shots.empty()) {
        Fail("watch: this build has no window (it was built without SDL); give --shots DIR");
        return kFailed;
    }
#endif
    if (!shots.empty()) {
        fs::create_directories(shots, ec);
        if (!fs::is_directory(shots, ec)) {
            Fail(shots.string() + ": cannot make the directory for the screenshots");
            return kFailed;
        }
    }
    // Ended by a signal as by the window: the scratch directory goes with it.
    struct sigaction stop {};
    stop.sa_handler = OnStop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGHUP, &stop, nullptr);
    try {
        Changes changes(source);
        Watcher watcher(source, *screen, options);
        int counter = 0;
        const std::string what = std::string("the ") + screen->name + " screen of " + Shown(source);
        auto report = [&](const Round& r) {
            if (r.shown)
                std::printf("%s: shown\n", what.c_str());
            else
                std::printf("%s: not shown again (%s)%s\n", what.c_str(), r.problem.c_str(),
                            watcher.Shot().empty() ? "" : "; the last good one stays");
            std::fflush(stdout);
        };
        if (!shots.empty()) {
            auto keep = [&](const Round& r) {
                report(r);
                if (!r.shown) return;
                const fs::path to = NextShotName(shots, counter);
                std::error_code copied;
                fs::copy_file(watcher.Shot(), to, copied);
                if (copied)
                    Fail(to.string() + ": cannot write: " + copied.message());
                else
                    std::printf("%s: %s\n", Shown(to).c_str(), what.c_str());
                std::fflush(stdout);
            };
            keep(watcher.Again());
            while (!gStop)
                if (changes.Wait(-1)) keep(watcher.Again());
            return kOk;
        }
#if QUILVAN_DISK_WINDOW
        Window window("quilvan-disk watch: " + source.filename().string() + ", " + screen->name);
        Round r = watcher.Again();
        report(r);
        window.Show(watcher.Shot(), r.shown ? "" : r.problem);
        ScratchDir playing("quilvan-watch-play");
        for (;;) {
            bool play = false;
            if (!window.Events(play) || gStop) break;
            if (play && !watcher.Disk().empty()) Play(watcher.Disk(), playing.path() / "disk", *screen);
            if (changes.Wait(50)) {
                r = watcher.Again();
                report(r);
                window.Show(watcher.Shot(), r.shown ? "" : r.problem);
            }
        }
#endif
    } catch (const std::exception& e) {
        Fail(e.what());
        return kFailed;
    }
    return kOk;
}

}  // namespace quilvan::disk
