// quilvan: the musicdisk on a host, a window or headless.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "control/options.h"
#include "control/program.h"
#include "host/clock.h"
#include "host/headless/headless_host.h"
#include "host/script.h"
#if QUILVAN_HAVE_SDL
#include "host/sdl/sdl_host.h"
#endif
#if QUILVAN_HAVE_VIDEO
#include <unistd.h>

#include "host/video/video_tap.h"
#endif

using namespace quilvan;

namespace {

// Turns the command line into one run of the musicdisk and its result into an exit code. Options,
// disk, script and video target are checked before a host is made, so a mistake ends the run
// before the machine exists. The machine then talks to that host, or to a video tap placed around
// it when a video is written. After the run the video is finished first, and the statistics of a
// headless run come last. ExecutablePath prefers the system's own link and falls back on the first
// argument only if that contains a slash.
std::filesystem::path ExecutablePath(const char* argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self;
    const std::string name = argv0 ? argv0 : "";
    if (name.find('/') == std::string::npos) return {};
    return std::filesystem::absolute(name, ec);
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine cl;
    std::string error;
    // The program's own name is skipped, so the parser sees the arguments alone.
    if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), cl, error)) {
        std::fprintf(stderr, "quilvan: %s\n%s", error.c_str(), kUsage);
        return kExitMachineStopped;
    }
    if (cl.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (cl.version) {
        std::printf("quilvan %s\n", QUILVAN_VERSION);
        return 0;
    }

    // A window opened on nothing would only show the report and stop at the
    // missing file; say instead where the demo disk is. Headless runs are for
    // tests and keep the musicdisk's own end at the missing file.
    if (!cl.headless && !cl.dataGiven) {
        // An empty answer means there is nothing to advise and the run goes on.
        const std::string advice = MissingDiskAdvice(
            cl.machine.directory, ExecutablePath(argv[0]), std::filesystem::path(QUILVAN_DATADIR) / "demo");
        if (!advice.empty()) {
            std::fputs(advice.c_str(), stderr);
            return kExitMachineStopped;
        }
    }

    std::vector<ScriptCommand> script;
    if (!cl.scriptPath.empty()) {
        // The script is read whole and parsed before any host exists, so a bad line stops the run
        // here. The parsed commands are later moved into the host, which leaves this vector not to
        // be used again.
        std::ifstream in(cl.scriptPath, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "quilvan: %s: cannot open the script\n", cl.scriptPath.c_str());
            return kExitMachineStopped;
        }
        std::stringstream text;
        text << in.rdbuf();
        if (!ParseScript(text.str(), script, error)) {
            std::fprintf(stderr, "quilvan: %s: %s\n", cl.scriptPath.c_str(), error.c_str());
            return kExitMachineStopped;
        }
    }

    // The video's target, container and codecs are checked before anything
    // starts, so that a mistake costs one line and not a run.
    if (cl.videoPath.empty() && (cl.videoLossless || cl.videoScale != 2)) {
        std::fprintf(stderr, "quilvan: --video-scale and --video-lossless go with --video FILE\n");
        return kExitMachineStopped;
    }
#if QUILVAN_HAVE_VIDEO
    std::unique_ptr<VideoWriter> videoWriter;
    if (!cl.videoPath.empty()) {
        VideoSettings vs;
        vs.path = cl.videoPath;
        vs.scale = cl.videoScale;
        vs.lossless = cl.videoLossless;
        vs.inputs = {cl.machine.directory / "QUILVAN.DAT"};
        if (!cl.scriptPath.empty()) vs.inputs.push_back(cl.scriptPath);
        if (!cl.machine.recordPath.empty()) vs.inputs.push_back(cl.machine.recordPath);
        videoWriter = VideoWriter::Open(vs, error);
        if (!videoWriter) {
            std::fprintf(stderr, "quilvan: %s\n", error.c_str());
            return kExitMachineStopped;
        }
    }
#else
    if (!cl.videoPath.empty()) {
        std::fprintf(stderr, "quilvan: this build cannot write videos (it was built without FFmpeg)\n");
        return kExitMachineStopped;
    }
#endif

    std::unique_ptr<Host> host;
    // Borrowed from host, which owns the object. It stays null in a window run and so also serves
    // below as the test for headless.
    HeadlessHost* headless = nullptr;
    if (cl.headless) {
        auto h = std::make_unique<HeadlessHost>(std::move(script));
        headless = h.get();
        host = std::move(h);
    } else {
#if QUILVAN_HAVE_SDL
        host = MakeSdlHost({cl.scale, cl.fullscreen, cl.stats}, std::move(script), error);
        if (!host) {
#if QUILVAN_HAVE_VIDEO
            // The writer was opened before the window was tried, so it has to be given up here
            // when no window can be made.
            if (videoWriter) videoWriter->Abandon();
#endif
            std::fprintf(stderr, "quilvan: %s\n", error.c_str());
            return kExitMachineStopped;
        }
#else
        std::fprintf(stderr, "quilvan: this build has no window; run it with --headless\n");
        return kExitMachineStopped;
#endif
    }

    // Both clocks start before the machine is built, so its construction counts in the figures
    // printed at the end.
    const HostTime realStart = MonotonicNow();
    const HostTime cpuStart = ProcessCpuTime();
    int code = kExitNormal;
    // The machine sees only this pointer: the plain host, or the tap around it once a video is
    // being written.
    Host* machineHost = host.get();
#if QUILVAN_HAVE_VIDEO
    std::unique_ptr<VideoCapture> capture;
    std::unique_ptr<VideoTap> tap;
    if (videoWriter) {
        capture = std::make_unique<VideoCapture>(*videoWriter);
        capture->ShowProgress(::isatty(STDERR_FILENO) == 1);
        tap = std::make_unique<VideoTap>(*host, *capture, 0, headless != nullptr);
        machineHost = tap.get();
    }
#endif
    {
        // The block ends the machine's life before the video is finished and the tap goes away,
        // since the machine works through machineHost until then. The screen source below holds a
        // reference to this machine, so it is usable only inside the block.
        Machine machine(*machineHost, cl.machine);
        if (headless) headless->SetScreenSource([&machine] {
            Cursor none;
            return machine.display.View(none);
        });
        Program program{machine, {}};
        code = RunMusicdiskAndRestore(program);
    }
#if QUILVAN_HAVE_VIDEO
    // Every end closes the video where the run stopped, so what was written plays.
    if (capture && !capture->Finish(tap->VideoNow(), error)) {
        std::fprintf(stderr, "quilvan: %s\n", error.c_str());
        if (code == kExitNormal) code = kExitMachineStopped;
    }
    // The tap refers to both the host and the capture, so it is released while they still exist.
    tap.reset();
#endif
    // The window reports its own figures as it closes; headless, what counts is
    // how far the virtual clock ran ahead of the real one.
    if (cl.stats && headless) {
        // Converting before dividing keeps fractions of a second. With 60 s of virtual time in 0.5
        // s of real time the report says 120 times real time; a real time of zero prints 0 in
        // place of a division by zero.
        const double real = double(MonotonicNow() - realStart) / double(kSecond);
        const double virt = double(headless->Now()) / double(kSecond);
        std::fprintf(stderr,
                     "frames presented: %lld\nvirtual time: %.1f s, real time: %.3f s, %.0f times real "
                     "time\nCPU time: %.3f s\n",
                     static_cast<long long>(headless->FramesPresented()), virt, real,
                     real > 0 ? virt / real : 0.0, double(ProcessCpuTime() - cpuStart) / double(kSecond));
    }
    return code;
}
