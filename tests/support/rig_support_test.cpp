// The support code of the tests (kept in a *_test.cpp so the test binary picks it up).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "support/rig.h"

namespace quilvan::test {

TempDir::TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("quilvan-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

Rig::Rig(MachineOptions options, std::vector<ScriptCommand> script)
    : host(std::move(script)), machine(host, std::move(options)), program{machine, {}} {
    host.SetScreenSource([this] {
        Cursor none;
        return machine.display.View(none);
    });
}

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
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
}  // namespace

RunResult RunQuilvan(const std::vector<std::string>& args, const std::string& script,
                     const std::filesystem::path& workDir) {
    TempDir io;
    std::string cmd;
    if (!workDir.empty()) cmd += "cd " + Quote(workDir.string()) + " && ";
    cmd += Quote(QUILVAN_BINARY);
    if (!script.empty()) {
        std::ofstream(io / "script.txt") << script;
        cmd += " --script " + Quote((io / "script.txt").string());
    }
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " >" + Quote((io / "out").string()) + " 2>" + Quote((io / "err").string());
    RunResult r;
    const int status = std::system(cmd.c_str());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(io / "out");
    r.err = Slurp(io / "err");
    return r;
}

}  // namespace quilvan::test
