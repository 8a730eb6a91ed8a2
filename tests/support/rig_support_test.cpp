// The support code of the tests (kept in a *_test.cpp so the test binary picks it up).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "archive/archive.h"
#include "support/rig.h"

namespace quilvan::test {

// Gives tests a scratch directory, an in-process machine fed by a script, and shell runs of a
// program with its output captured. RunQuilvan writes the script file and puts env in front of the
// binary; RunProgram then quotes the command line, redirects both streams into files and reads
// them back. Each of the two holds a TempDir of its own, so the script file outlives the child
// process, and the captured files are gone once the result is returned.
TempDir::TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("quilvan-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // The error_code overloads keep a failed cleanup from throwing out of a destructor, which
    // would end the whole test process.
    std::error_code ec;
    // Owner permissions come back first: entries cannot be removed from a directory that a test
    // left read-only.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

Rig::Rig(MachineOptions options, std::vector<ScriptCommand> script)
    : host(std::move(script)), machine(host, std::move(options)), program{machine, {}} {
    // The lambda holds this, so a Rig has to stay where it was built; the host would go on reading
    // the display of the old object.
    host.SetScreenSource([this] {
        Cursor none;
        return machine.display.View(none);
    });
}

std::vector<ScriptCommand> Script(const std::string& text) {
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_TRUE(ParseScript(text, commands, error)) << error;
    return commands;
}

// -1 means that fn returned without a ProgramExit; other exceptions pass through to the test.
int ExitCodeOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const ProgramExit& e) {
        return e.code;
    }
    return -1;
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

namespace {
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
std::string Quote(const std::string& s) {
    std::string q = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
}  // namespace

RunResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir) {
    TempDir io;
    std::string cmd;
    // If cd fails the program does not run, and as the redirections belong to it alone, out and
    // err then read as empty.
    if (!workDir.empty()) cmd += "cd " + Quote(workDir.string()) + " && ";
    cmd += Quote(binary);
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " >" + Quote((io / "out").string()) + " 2>" + Quote((io / "err").string()) + " </dev/null";
    RunResult r;
    const int status = std::system(cmd.c_str());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(io / "out");
    r.err = Slurp(io / "err");
    return r;
}

RunResult RunQuilvan(const std::vector<std::string>& args, const std::string& script,
                     const std::filesystem::path& workDir) {
    TempDir io;
    std::vector<std::string> all;
    if (!script.empty()) {
        // The temporary stream closes at the end of this statement, so the script is on disk
        // before the program opens it.
        std::ofstream(io / "script.txt") << script;
        all = {"--script", (io / "script.txt").string()};
    }
    all.insert(all.end(), args.begin(), args.end());
    // No display: a run without --headless that ends badly would wait in a
    // message box for a click on the developer's desktop.
    all.insert(all.begin(), {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", QUILVAN_BINARY});
    return RunProgram("env", all, workDir);
}

std::filesystem::path DemoDisk() { return std::filesystem::path(QUILVAN_BINARY).parent_path() / "demo"; }

void CopyDemoDisk(const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    // ASSERT returns from this function only; the calling test goes on.
    ASSERT_TRUE(fs::exists(DemoDisk() / kDataFile)) << "no demo disk at " << DemoDisk();
    for (const auto& f : fs::directory_iterator(DemoDisk()))
        if (f.is_regular_file() && f.path().filename() != kTempFile)
            fs::copy_file(f.path(), to / f.path().filename(), fs::copy_options::overwrite_existing);
}

}  // namespace quilvan::test
