// Support of the hostile-disk and fault tests (a *_test.cpp so that the test
// binary picks it up).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "archive/archive.h"
#include "archive/items.h"
#include "control/startup.h"
#include "demo/disk.h"
#include "host/headless/headless_host.h"
#include "host/script.h"
#include "support/hostile.h"

namespace quilvan::test {

namespace fs = std::filesystem;

Tree ReadTree(const fs::path& dir) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        if (entry.is_symlink())
            tree[name + " (link to " + fs::read_symlink(entry.path()).string() + ")"];
        else if (entry.is_regular_file())
            tree[name] = ReadFile(entry.path());
        else
            tree[name + (entry.is_directory() ? " (directory)" : " (other)")];
    }
    return tree;
}

std::string TreeChanges(const Tree& before, const Tree& after, bool keepTemp) {
    std::ostringstream out;
    const auto skip = [&](const std::string& name) {
        return !keepTemp && fs::path(name).filename() == kTempFile;
    };
    for (const auto& [name, bytes] : before) {
        if (skip(name)) continue;
        const auto it = after.find(name);
        if (it == after.end())
            out << name << ": gone\n";
        else if (it->second != bytes)
            out << name << ": changed (" << bytes.size() << " bytes before, " << it->second.size()
                << " after)\n";
    }
    for (const auto& [name, bytes] : after)
        if (!skip(name) && !before.count(name))
            out << name << ": new (" << bytes.size() << " bytes)\n";
    return out.str();
}

namespace {

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

RunResult RunQuilvanLimited(const std::vector<std::string>& args, const std::string& script,
                            const Limits& limits) {
    TempDir io;
    std::vector<std::string> argv = {limits.binary ? limits.binary : QUILVAN_BINARY};
    if (!script.empty()) {
        std::ofstream(io / "script.txt") << script;
        argv.push_back("--script");
        argv.push_back((io / "script.txt").string());
    }
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const std::string outPath = (io / "out").string(), errPath = (io / "err").string();

    RunResult r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to the exec.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0) ::_exit(120);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (limits.fileSize >= 0) {
            ::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{rlim_t(limits.fileSize), rlim_t(limits.fileSize)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(121);
        }
        if (limits.unprivileged && ::geteuid() == 0) {
            // Root writes through any permission; nobody does not.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(122);
        }
        ::alarm(static_cast<unsigned>(limits.seconds));
        ::execv(cargv[0], cargv.data());
        ::_exit(123);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = Slurp(io / "out");
    r.err = Slurp(io / "err");
    return r;
}

namespace {

class FaultHost : public HeadlessHost {
  public:
    using HeadlessHost::HeadlessHost;
    bool audioFails = false;
    bool OpenAudio(const AudioFormat& format, AudioSource& source) override {
        return !audioFails && HeadlessHost::OpenAudio(format, source);
    }
};

}  // namespace

Outcome RunWhole(const fs::path& disk, const WholeRun& run) {
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_TRUE(ParseScript(run.script, commands, error)) << error;
    FaultHost host(std::move(commands));
    host.audioFails = run.audioFails;
    MachineOptions o;
    o.directory = disk;
    o.commandTail = run.lowResolution ? "vga" : "";
    Machine machine(host, o);
    host.SetScreenSource([&] {
        if (run.onShot) run.onShot();
        return machine.display.View(Cursor{});
    });
    Program program{machine, {}};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Outcome out;
    out.code = RunMusicdiskAndRestore(program);
    out.err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    out.mode = machine.display.Mode();
    out.driverLoaded = machine.sound.DriverLoaded();
    for (int row = kTextRows - 1; row >= 0 && out.lastLine.empty(); --row) {
        const std::string text = machine.display.TextRow(row);
        const std::size_t end = text.find_last_not_of(' ');
        if (end != std::string_view::npos) out.lastLine = text.substr(0, end + 1);
    }
    return out;
}

void WriteDemo(const fs::path& dir) {
    demo::WriteDemoDisk(dir);
}

std::string KeyboardSessionScript() {
    // The card screen, then both title pictures pass; in the Play Menu two
    // songs, the level meters, the plasma, the F2 picture, pause and resume
    // (Up from the first entry wraps to Quit and skips the blank above the
    // pause entry), both scroll entries, and F10. The effect screens fade in
    // for 64 frames before they look at the keyboard.
    return "idle\nkey 4\nidle\n"
           "key Down\nkey Enter\nidle\n"
           "key Down\nkey Enter\nidle\n"
           "key F1\nwait 100\nkey Space\nidle\n"
           "key F3\nwait 100\nkey Space\nidle\n"
           "key F2\nidle\nkey Space\nidle\n"
           "key Up\nkey Up\nkey Up\nkey Up\nkey Enter\nidle\nkey Enter\nidle\n"
           "key Up\nkey Enter\nidle\nkey Up\nkey Enter\nidle\n"
           "key F10\n";
}

std::string MouseSessionScript(int entryCount, bool endWithEsc) {
    const auto click = [](int label, const char* button = "left") {
        return "mouse 20 " + std::to_string(243 + label * 14 + 7) + "\nclick " + button +
               "\nidle\n";
    };
    // Card 4 of the card menu; the opening animation and the title pictures
    // pass. Then two songs, pause and resume, both scroll entries, the
    // 640x480 level meters (right button in and out), F1 and F4, and the end.
    // The effect screens fade in for 64 frames before they look at the input.
    std::string s = "idle\nmouse 320 306\nclick left\nidle\n";
    s += click(2) + click(3);
    s += click(entryCount - 2) + click(entryCount - 2);
    s += click(entryCount - 4) + click(entryCount - 5);
    s += "click right\nwait 100\nclick right\nidle\n";
    s += "key F1\nwait 100\nkey Space\nidle\n";
    s += "key F4\nwait 100\nkey Space\nidle\n";
    s += endWithEsc ? std::string("key Esc\n") : click(entryCount);
    return s;
}

}  // namespace quilvan::test
