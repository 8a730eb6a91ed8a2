// quilvan: the musicdisk on a host, a window or headless.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "archive/archive.h"
#include "control/disk_files.h"
#include "control/launcher.h"
#include "control/media_controls.h"
#include "control/options.h"
#include "control/startup.h"
#include "host/clock.h"
#include "host/frame_log.h"
#include "host/headless/headless_host.h"
#include "host/script.h"
#include "platform/disk_lock.h"
#include "platform/dos.h"
#include "platform/native_file.h"
#include "platform/native_places.h"
#include "platform/native_terminal.h"
#include "platform/png.h"
#include "platform/safe_output.h"
#if QUILVAN_HAVE_SDL
#include "host/sdl/sdl_host.h"
#endif
#if QUILVAN_HAVE_VIDEO

#include <fcntl.h>

#include <optional>

#include "host/end_signals.h"
#include "host/video/video_tap.h"
#endif

using namespace quilvan;

namespace {

// A run in a window also shows its fatal lines in a message box: a program
// started from a desktop menu has no terminal to print them on. One started
// from a terminal has, and the line is there already; a box would only keep
// the shell waiting for a click.
bool windowRun = false;

void ShowInWindowRun(const std::string& lines) {
#if QUILVAN_HAVE_SDL
    if (windowRun && !native::ErrorsAreSeen()) ShowEndMessage(lines);
#else
    (void)lines;
#endif
}

// Fatal lines before the musicdisk starts: on standard error, and in a box.
int Stop(const std::string& lines) {
    std::fputs(lines.c_str(), stderr);
    std::fflush(stderr);
    ShowInWindowRun(lines);
    return kExitMachineStopped;
}

// The disk as a desktop's player names it: its directory's name.
std::string DiskName(const std::filesystem::path& directory) {
    std::error_code ec;
    std::filesystem::path whole = std::filesystem::absolute(directory, ec).lexically_normal();
    if (whole.filename().empty()) whole = whole.parent_path();
    return native::Utf8Of(whole.filename());
}

// The title picture for the desktop's player widget, where there is a
// desktop bus to show it on: in the user's runtime directory (or cache).
std::string MediaArt(const std::filesystem::path& dataFile) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) return "";
    std::filesystem::path dir;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/')
        dir = std::filesystem::path(run) / "quilvan";
    else if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
        dir = std::filesystem::path(cache) / "quilvan";
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        dir = std::filesystem::path(home) / ".cache" / "quilvan";
    else
        return "";
    TitleArt art;
    if (!ReadTitleArt(dataFile, art)) return "";
    // Named by what it shows: written once, and a changed picture gets a file of its own.
    char name[40];
    std::snprintf(name, sizeof name, "title-%016llx.png", static_cast<unsigned long long>(art.hash));
    const std::filesystem::path png = dir / name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(png, ec)) {
        std::filesystem::create_directories(dir, ec);
        if (!WriteRgbPng(native::Utf8Of(png), art.width, art.height, art.rgb.data()).empty()) return "";
    }
    return "file://" + native::Utf8Of(png);
}

// Whether the command line asks for a window, even one that did not parse.
bool AsksForWindow(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--") break;
        if (a == "--headless") return false;
    }
    return true;
}

#if QUILVAN_HAVE_VIDEO
// A headless run that a signal ends as the video's run would be ended.
class ProbeHost : public HeadlessHost {
  public:
    using HeadlessHost::HeadlessHost;
    void SleepUntil(HostTime t) override {
        HeadlessHost::SleepUntil(t);
        Check();
    }
    bool Yield(std::optional<HostTime> deadline) override {
        const bool late = HeadlessHost::Yield(deadline);
        Check();
        return late;
    }

  private:
    void Check() {
        if (const int n = EndSignals::Caught()) throw ProgramExit{128 + n};
    }
};

// How long a headless run of the script lasts on its clock: the same run
// without a video, its screenshots, its recording or its lines.
HostTime LengthOfRun(const CommandLine& cl, std::vector<ScriptCommand> script) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int out = ::dup(1), err = ::dup(2), null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::close(null);
    }
    ProbeHost host(std::move(script));
    MachineOptions options = cl.machine;
    options.recordPath.clear();
    {
        Machine machine(host, options);
        Program program{machine, {}};
        RunMusicdiskAndRestore(program);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    if (out >= 0) ::dup2(out, 1), ::close(out);
    if (err >= 0) ::dup2(err, 2), ::close(err);
    return host.Now();
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit (ulimit -f) would otherwise end the program at the
    // write that reaches it, silently and with a half-written file left over;
    // ignored, that write fails with EFBIG and takes the usual way out.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    native::AttachToTerminal();
    CommandLine cl;
    std::string error;
    const std::vector<std::string> args = native::CommandLineWords(argc, argv);
    windowRun = AsksForWindow(args);
    if (!ParseCommandLine(args, cl, error))
        return Stop("quilvan: " + EscapeForTerminal(error) + "\n" + kUsageLine);
    windowRun = !cl.headless;
    if (cl.help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (cl.version) {
        std::printf("quilvan %s\n", QUILVAN_VERSION);
        return 0;
    }

    std::vector<ScriptCommand> script;
    std::string scriptText;
    if (!cl.scriptPath.empty()) {
        std::ifstream in(native::PathFromUtf8(cl.scriptPath), std::ios::binary);
        if (!in) return Stop("quilvan: " + EscapeForTerminal(cl.scriptPath) + ": cannot open the script\n");
        std::stringstream text;
        text << in.rdbuf();
        scriptText = text.str();
        if (!ParseScript(scriptText, script, error))
            return Stop("quilvan: " + EscapeForTerminal(cl.scriptPath) + ": " + error + "\n");
    }

    DiskPlaces places;
    const std::filesystem::path self = native::ExecutablePath(argv[0]);
    places.installedDemo = InstalledDemoFor(self);
    for (const std::filesystem::path& p : InstalledDemoPlaces(self))
        places.demoSought += (places.demoSought.empty() ? "" : " and ") + native::Utf8Of(p);
    if (places.demoSought.empty()) places.demoSought = "the executable's directory, which is unknown";
    places.userDemo = UserDemoCopy();
    const DiskChoice disk = ChooseDisk(cl, places);
    if (!disk.ok) return Stop(disk.error);
    std::fputs(disk.note.c_str(), stdout);
    std::fflush(stdout);
    cl.machine.directory = disk.directory;

    // The disk's own files, by the names the machine will find them under: no
    // output of the run (a recording, a screenshot) ever lands on one.
    const std::vector<std::pair<std::string, std::filesystem::path>> diskFiles =
        DiskFiles(cl.machine.directory);
    if (!cl.machine.recordPath.empty()) {
        std::string refusal = SafeOutput::Refusal(cl.machine.recordPath, {});
        for (const auto& [what, path] : diskFiles)
            if (refusal.empty() && SamePlace(cl.machine.recordPath, path))
                refusal = native::Utf8Of(cl.machine.recordPath) + ": not written: it is " + what;
        if (!refusal.empty()) return Stop("quilvan: " + EscapeForTerminal(refusal) + "\n");
    }

    // Taken before anything is shown or extracted, and held to the end.
    DiskLock diskLock;
    if (diskLock.Take(cl.machine.directory, error) == DiskLock::Result::Busy)
        return Stop("quilvan: " + EscapeForTerminal(error) + "\n");

    // The video's target, container and codecs are checked before anything
    // starts, so that a mistake costs one line and not a run.
    if (cl.videoPath.empty() && cl.video.Any())
        return Stop("quilvan: the --video-* options go with --video FILE\n");
#if QUILVAN_HAVE_VIDEO
    std::unique_ptr<VideoWriter> videoWriter;
    int videoRate = 0;
    if (!cl.videoPath.empty()) {
        VideoSettings vs;
        vs.path = native::PathFromUtf8(cl.videoPath);
        vs.lossless = cl.video.lossless;
        if (!ResolveVideoShape(cl.video, vs.shape, error))
            return Stop("quilvan: " + error + "\n");
        videoRate = vs.shape.rate;
        for (const auto& file : diskFiles) vs.inputs.push_back(file.second);
        if (!cl.scriptPath.empty()) vs.inputs.push_back(native::PathFromUtf8(cl.scriptPath));
        if (!cl.machine.recordPath.empty()) vs.inputs.push_back(cl.machine.recordPath);
        videoWriter = VideoWriter::Open(vs, error);
        if (!videoWriter) return Stop("quilvan: " + EscapeForTerminal(error) + "\n");
    }
#else
    if (!cl.videoPath.empty())
        return Stop("quilvan: this build cannot write videos (it was built without FFmpeg)\n");
#endif

    // The desktop's media controls see the musicdisk through this once it is made.
    MediaRelay mediaRelay;
    std::unique_ptr<Host> host;
    HeadlessHost* headless = nullptr;
    if (cl.headless) {
        auto h = std::make_unique<HeadlessHost>(std::move(script));
        if (cl.audioLatencyMs >= 0) h->SetAudioLatency(cl.audioLatencyMs * kMillisecond);
        headless = h.get();
        host = std::move(h);
    } else {
#if QUILVAN_HAVE_SDL
        SdlHostSettings settings{cl.scale, cl.fullscreen, cl.stats};
        if (cl.audioLatencyMs >= 0) settings.scriptLatency = cl.audioLatencyMs * kMillisecond;
        settings.fastScript = cl.fastScript;
        // A run that makes a video is not a player the desktop should drive.
        if (cl.mediaKeys && cl.videoPath.empty()) settings.media = &mediaRelay;
        settings.laterSignalsOnlyNoted = !cl.videoPath.empty();
        host = MakeSdlHost(settings, std::move(script), error);
        if (!host) {
#if QUILVAN_HAVE_VIDEO
            if (videoWriter) videoWriter->Abandon();
#endif
            return Stop("quilvan: " + error + "\n");
        }
#else
        return Stop("quilvan: this build has no window; run it with --headless\n");
#endif
    }

    const HostTime realStart = MonotonicNow();
    const HostTime cpuStart = ProcessCpuTime();
    int code = kExitNormal;
    std::string endMessage;
    Host* machineHost = host.get();
    // The frames go into the log on their way to the host itself.
    std::unique_ptr<FrameLogTap> frameLog;
    if (!cl.frameLogPath.empty()) {
        frameLog = std::make_unique<FrameLogTap>(*host);
        std::vector<std::filesystem::path> inputs;
        for (const auto& file : diskFiles) inputs.push_back(file.second);
        if (!cl.scriptPath.empty()) inputs.push_back(native::PathFromUtf8(cl.scriptPath));
        if (!cl.machine.recordPath.empty()) inputs.push_back(cl.machine.recordPath);
        if (!frameLog->Open(native::PathFromUtf8(cl.frameLogPath), inputs, error)) {
#if QUILVAN_HAVE_VIDEO
            if (videoWriter) videoWriter->Abandon();
#endif
            return Stop("quilvan: " + EscapeForTerminal(error) + "\n");
        }
        machineHost = frameLog.get();
    }
#if QUILVAN_HAVE_VIDEO
    std::unique_ptr<VideoCapture> capture;
    std::unique_ptr<VideoTap> tap;
    // Headless, Ctrl+C, SIGTERM and SIGHUP end the run where it is, with the
    // video up to that moment (the window catches them itself).
    std::optional<EndSignals> endSignals;
    if (videoWriter) {
        if (headless) endSignals.emplace();
        capture = std::make_unique<VideoCapture>(*videoWriter, videoRate);
        const bool progress = native::IsTerminal(2);
        capture->ShowProgress(progress);
        // A headless run is exact to the frame: one without the video (a
        // small part of the time the video takes) tells how long it will
        // be, for the progress line. Nothing is written by it.
        if (progress && headless) {
            std::vector<ScriptCommand> again;
            std::string ignored;
            ParseScript(scriptText, again, ignored);
            capture->SetExpectedLength(LengthOfRun(cl, std::move(again)));
        }
        tap = std::make_unique<VideoTap>(*machineHost, *capture, 0, headless != nullptr);
        machineHost = tap.get();
    }
#endif
    double musicSeconds = 0;
    {
        Machine machine(*machineHost, cl.machine);
        for (const auto& file : diskFiles) machine.filesInUse.Add(file.second);
        if (headless) headless->SetScreenSource([&machine] {
            Cursor none;
            return machine.display.View(none);
        });
        Program program{machine, {}};
        MusicdiskMedia media(program, DiskName(cl.machine.directory),
                             cl.mediaKeys && !headless && cl.videoPath.empty() ? MediaArt(diskFiles.front().second) : "");
        mediaRelay.Set(&media);
        code = RunMusicdiskAndRestore(program);
        musicSeconds = machine.sound.MusicMixedSeconds();
        mediaRelay.Set(nullptr);
        if (!headless) endMessage = EndMessage(machine, code);
    }
#if QUILVAN_HAVE_VIDEO
    // Every end closes the video where the run stopped, so what was written plays.
    if (capture && !capture->Finish(tap->VideoNow(), error)) {
        std::fprintf(stderr, "quilvan: %s\n", EscapeForTerminal(error).c_str());
        if (code == kExitNormal) {
            code = kExitMachineStopped;
            if (!headless) endMessage = "quilvan: " + EscapeForTerminal(error);
        }
    }
    tap.reset();
#endif
    if (frameLog && !frameLog->Finish(error)) {
        std::fprintf(stderr, "quilvan: %s\n", EscapeForTerminal(error).c_str());
        if (code == kExitNormal) code = kExitMachineStopped;
    }
    frameLog.reset();
    // The window reports its own figures as it closes; headless, what counts is
    // how far the virtual clock ran ahead of the real one.
    if (cl.stats && headless) {
        const double real = double(MonotonicNow() - realStart) / double(kSecond);
        const double virt = double(headless->Now()) / double(kSecond);
        std::fprintf(stderr,
                     "frames presented: %lld\nvirtual time: %.1f s, real time: %.3f s, %.0f times real "
                     "time\nCPU time: %.3f s\nmusic mixed: %.1f s\n",
                     static_cast<long long>(headless->FramesPresented()), virt, real,
                     real > 0 ? virt / real : 0.0, double(ProcessCpuTime() - cpuStart) / double(kSecond),
                     musicSeconds);
    }
    // The window goes first, so that the box stands alone on the desktop.
    if (!endMessage.empty()) {
        host.reset();
        ShowInWindowRun(endMessage);
    }
    return code;
}
