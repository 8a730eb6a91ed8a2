// quilvan: the musicdisk on a host, a window or headless.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "control/launcher.h"
#include "control/options.h"
#include "control/startup.h"
#include "host/clock.h"
#include "host/headless/headless_host.h"
#include "host/script.h"
#if QUILVAN_HAVE_SDL
#include "host/sdl/sdl_host.h"
#endif

using namespace quilvan;

namespace {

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
    if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), cl, error)) {
        std::fprintf(stderr, "quilvan: %s\n%s", error.c_str(), kUsageLine);
        return kExitMachineStopped;
    }
    if (cl.help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (cl.version) {
        std::printf("quilvan %s\n", QUILVAN_VERSION);
        return 0;
    }

    std::vector<ScriptCommand> script;
    if (!cl.scriptPath.empty()) {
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

    DiskPlaces places;
    const std::filesystem::path self = ExecutablePath(argv[0]);
    places.installedDemo = InstalledDemoFor(self);
    for (const std::filesystem::path& p : InstalledDemoPlaces(self))
        places.demoSought += (places.demoSought.empty() ? "" : " and ") + p.string();
    if (places.demoSought.empty()) places.demoSought = "the executable's directory, which is unknown";
    places.userDemo = UserDemoCopy();
    const DiskChoice disk = ChooseDisk(cl, places);
    if (!disk.ok) {
        std::fputs(disk.error.c_str(), stderr);
        return kExitMachineStopped;
    }
    std::fputs(disk.note.c_str(), stdout);
    std::fflush(stdout);
    cl.machine.directory = disk.directory;

    std::unique_ptr<Host> host;
    HeadlessHost* headless = nullptr;
    if (cl.headless) {
        auto h = std::make_unique<HeadlessHost>(std::move(script));
        headless = h.get();
        host = std::move(h);
    } else {
#if QUILVAN_HAVE_SDL
        host = MakeSdlHost({cl.scale, cl.fullscreen, cl.stats}, std::move(script), error);
        if (!host) {
            std::fprintf(stderr, "quilvan: %s\n", error.c_str());
            return kExitMachineStopped;
        }
#else
        std::fprintf(stderr, "quilvan: this build has no window; run it with --headless\n");
        return kExitMachineStopped;
#endif
    }

    const HostTime realStart = MonotonicNow();
    const HostTime cpuStart = ProcessCpuTime();
    int code = kExitNormal;
    {
        Machine machine(*host, cl.machine);
        if (headless) headless->SetScreenSource([&machine] {
            Cursor none;
            return machine.display.View(none);
        });
        Program program{machine, {}};
        code = RunMusicdiskAndRestore(program);
    }
    // The window reports its own figures as it closes; headless, what counts is
    // how far the virtual clock ran ahead of the real one.
    if (cl.stats && headless) {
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
