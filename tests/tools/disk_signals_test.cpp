// quilvan-disk stopped by SIGINT, SIGTERM or SIGHUP anywhere on its way:
// the command is traced and the signal sent just before its Nth making of a
// file, a directory or a rename, so every stop is exactly reproducible. It
// ends with 128 + the signal, leaves no hidden file, no scratch directory and
// no partial output, and running it again gives what an uninterrupted run
// gives.
#include <gtest/gtest.h>
#if defined(__x86_64__) && defined(__linux__)
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <functional>

#include "support/hostile.h"
#include "tools/disk_support.h"

namespace quilvan::test {
namespace {

namespace fs = std::filesystem;

#if defined(__x86_64__) && defined(__linux__)

// Whether the system call the tracee is entering makes something on the disk.
bool MakesSomething(const user_regs_struct& r) {
    switch (r.orig_rax) {
        case SYS_openat: return (r.rdx & O_CREAT) != 0;
        case SYS_open:
        case SYS_creat: return r.orig_rax == SYS_creat || (r.rsi & O_CREAT) != 0;
        case SYS_mkdir:
        case SYS_mkdirat:
        case SYS_rename:
        case SYS_renameat:
        case SYS_renameat2: return true;
        default: return false;
    }
}

struct Stopped {
    bool traced = true;    // false where this process may not trace its child
    bool reached = false;  // the signal was sent (else the run ended first)
    int exitCode = -1;     // 128 + n when killed by signal n
};

// Runs quilvan-disk with args (TMPDIR set to tmp, output to /dev/null) and
// sends it the signal as it enters its nth call that makes something.
Stopped RunAndStop(const std::vector<std::string>& args, const fs::path& tmp, int n, int signal) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::alarm(60);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(QUILVAN_DISK_BINARY));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execv(QUILVAN_DISK_BINARY, argv.data());
        ::_exit(122);
    }
    Stopped result;
    // No child, no signal: a kill of pid -1 would reach every process.
    if (pid < 0) {
        result.traced = false;
        return result;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);  // stopped at the exec
    if (!WIFSTOPPED(status)) {
        result.traced = false;
        return result;
    }
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
             reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    bool entering = true;
    int seen = 0;
    int pass = 0;  // a signal of the tracee's own to hand on
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass)));
        pass = 0;
        if (::waitpid(pid, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass = WSTOPSIG(status);
            continue;
        }
        if (entering) {
            user_regs_struct regs{};
            ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
            if (MakesSomething(regs) && ++seen == n) {
                ::kill(pid, signal);
                ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
                result.reached = true;
                ::waitpid(pid, &status, 0);
                break;
            }
        }
        entering = !entering;
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Every hidden name anywhere under dir.
std::vector<std::string> HiddenUnder(const fs::path& dir) {
    std::vector<std::string> hidden;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().filename().string().front() == '.') hidden.push_back(it->path().string());
    return hidden;
}

struct Command {
    const char* name;
    // The arguments, given the work directory (inputs made there beforehand).
    std::function<std::vector<std::string>(const fs::path& work)> args;
    const char* output;  // the directory or file it makes, in work
};

TEST(DiskSignals, EveryCommandStoppedAnywhereLeavesNothingHalfMade) {
    TempDir work;
    WriteDemo(work / "disk");
    ASSERT_EQ(RunDisk({"export", (work / "disk" / "QUILVAN.DAT").string(), (work / "src").string()}).exitCode, 0);
    for (const auto& e : fs::directory_iterator(work / "disk"))
        if (e.path().extension() == ".GDM") fs::copy_file(e.path(), work / "src" / e.path().filename());
    const std::string song = (work / "disk" / "NIGHTFLT.GDM").string();
    // A stand-in for the browser's runtime, which web copies as it is.
    fs::create_directories(work / "runtime");
    for (const char* f : {"index.html", "quilvan-page.js", "quilvan.js", "quilvan.wasm"})
        WriteFile(work / "runtime" / f, {'r', 'u', 'n'});
    ::setenv("QUILVAN_WEB_RUNTIME", (work / "runtime").c_str(), 1);
    // A sanitized build's leak check stops the process's threads with ptrace
    // as it exits, which a process that is being traced cannot do.
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
        ::setenv("ASAN_OPTIONS", (std::string(asan) + ":detect_leaks=0").c_str(), 1);
    const Command commands[] = {
        {"pack", [](const fs::path& w) { return std::vector<std::string>{"pack", (w / "src").string(), (w / "out").string()}; }, "out"},
        {"export", [](const fs::path& w) { return std::vector<std::string>{"export", (w / "disk" / "QUILVAN.DAT").string(), (w / "out").string()}; }, "out"},
        {"new", [song](const fs::path& w) { return std::vector<std::string>{"new", (w / "out").string(), song}; }, "out"},
        {"web", [](const fs::path& w) { return std::vector<std::string>{"web", (w / "disk").string(), (w / "out").string()}; }, "out"},
        {"build", [](const fs::path& w) { return std::vector<std::string>{"build", (w / "src").string(), (w / "out").string()}; }, "out"},
        {"preview", [](const fs::path& w) { return std::vector<std::string>{"preview", (w / "src").string(), (w / "out.png").string()}; }, "out.png"},
    };
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        const fs::path tmp = work / "tmp";
        fs::create_directories(tmp);
        // What an uninterrupted run makes.
        ASSERT_EQ(RunDisk(c.args(work.path())).exitCode, 0);
        const Tree made = ReadTree(work.path());
        fs::remove_all(work / c.output);
        const Tree before = ReadTree(work.path());
        // Every point up to the tenth, then every seventh: each signal at many.
        for (int n = 1;; n += n < 10 ? 1 : 7) {
            const int signal = signals[n % 3];
            SCOPED_TRACE("stopped by signal " + std::to_string(signal) + " before its call " + std::to_string(n));
            const Stopped s = RunAndStop(c.args(work.path()), tmp, n, signal);
            if (!s.traced) GTEST_SKIP() << "this process may not trace its children (ptrace)";
            if (!s.reached) {
                // The run made fewer things than n: it ended by itself.
                EXPECT_EQ(s.exitCode, 0);
                EXPECT_EQ(TreeChanges(made, ReadTree(work.path())), "");
                fs::remove_all(work / c.output);
                break;
            }
            EXPECT_EQ(s.exitCode, 128 + signal);
            EXPECT_EQ(HiddenUnder(work.path()), std::vector<std::string>{});
            EXPECT_TRUE(fs::is_empty(tmp)) << "a scratch directory was left";
            const Tree after = ReadTree(work.path());
            // All or nothing: the output is not there, or whole.
            if (fs::exists(work / c.output))
                EXPECT_EQ(TreeChanges(made, after), "");
            else
                EXPECT_EQ(TreeChanges(before, after), "");
            fs::remove_all(work / c.output);
            if (HasFailure()) break;
        }
        // Again, without a signal: as if nothing had happened.
        const RunResult again = RunDisk(c.args(work.path()));
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(TreeChanges(made, ReadTree(work.path())), "");
        fs::remove_all(work / c.output);
        fs::remove_all(tmp);
    }
    ::unsetenv("QUILVAN_WEB_RUNTIME");
}

#else
TEST(DiskSignals, EveryCommandStoppedAnywhereLeavesNothingHalfMade) {
    GTEST_SKIP() << "the tracing is written for x86-64";
}
#endif

}  // namespace
}  // namespace quilvan::test
