#pragma once
// A musicdisk on the headless host, in-process, for tests of single procedures.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/state.h"
#include "host/headless/headless_host.h"

namespace quilvan::test {

// A headless host that lets a test look at the machine whenever the program sleeps.
class ProbeHost : public HeadlessHost {
public:
    explicit ProbeHost(std::vector<ScriptCommand> script = {}) : HeadlessHost(std::move(script)) {}
    std::function<void()> onSleep;
    void SleepUntil(HostTime t) override {
        if (onSleep) onSleep();
        HeadlessHost::SleepUntil(t);
    }
    // The deadline the machine gave with every poll, oldest first.
    std::vector<std::optional<HostTime>> deadlines;
    // Called at every poll, before the host moves on.
    std::function<void(std::optional<HostTime>)> onYield;
    bool Yield(std::optional<HostTime> deadline) override {
        deadlines.push_back(deadline);
        if (onYield) onYield(deadline);
        return HeadlessHost::Yield(deadline);
    }
    // How many polls had been made when the host last handed the machine input.
    std::size_t pollsBeforeLastInput = 0;
    void PollEvents(std::vector<HostEvent>& out) override {
        const std::size_t before = out.size();
        HeadlessHost::PollEvents(out);
        if (out.size() > before) pollsBeforeLastInput = deadlines.size();
    }
    // Every change of the sound device's rest, oldest first.
    std::vector<bool> rests;
    void SoundAtRest(bool rest) override { rests.push_back(rest); }
    // Every frame clock the machine told the host of, oldest first.
    std::vector<DisplayTiming> modes;
    void ModeChanged(const DisplayTiming& timing) override {
        modes.push_back(timing);
        HeadlessHost::ModeChanged(timing);
    }
};

// A fresh temporary directory, removed again at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct Rig {
    explicit Rig(MachineOptions options = {}, std::vector<ScriptCommand> script = {});
    ProbeHost host;
    Machine machine;
    Program program;
    Program& p() { return program; }
    State& s() { return program.state; }
};

// A test's own script; a malformed one fails the test.
std::vector<ScriptCommand> Script(const std::string& text);

// Runs fn and gives the exit code it ended with, or -1 when it returned.
int ExitCodeOf(const std::function<void()>& fn);

// Writes bytes to a file.
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);

// Runs the quilvan executable; gives its exit code, standard output and error.
struct RunResult {
    int exitCode = -1;
    std::string out, err;
};
RunResult RunQuilvan(const std::vector<std::string>& args, const std::string& script = "",
                     const std::filesystem::path& workDir = {});
// Runs any program with arguments, standard input from /dev/null.
RunResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir = {});

// The demo disk the build made, and a copy of it for one test (the build's own
// disk stays as it is).
std::filesystem::path DemoDisk();
void CopyDemoDisk(const std::filesystem::path& to);

}  // namespace quilvan::test
