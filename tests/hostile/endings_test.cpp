// Runs that end the hard way, through the executable: a recording cut short
// by a size limit or a kill is still a true WAV; the terminal closing ends the
// window as SIGTERM does; no display means no invisible window.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/hostile.h"

namespace quilvan::test {
namespace {

namespace fs = std::filesystem;

struct Wav {
    std::uint32_t riffSize = 0, dataSize = 0, rate = 0, blockAlign = 0;
    std::uintmax_t fileSize = 0;
};

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

Wav ReadWav(const fs::path& path) {
    Wav w;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> h(44);
    in.read(reinterpret_cast<char*>(h.data()), 44);
    EXPECT_EQ(in.gcount(), 44);
    EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(h.begin() + 36, h.begin() + 40), "data");
    w.riffSize = Le32(h, 4);
    w.rate = Le32(h, 24);
    w.blockAlign = h[32] | h[33] << 8;
    w.dataSize = Le32(h, 40);
    w.fileSize = fs::file_size(path);
    return w;
}

// The header may lag the samples by at most a second of sound and a block,
// never run ahead of them, and always describes whole frames.
void ExpectTrueHeader(const Wav& w, const char* how) {
    SCOPED_TRACE(how);
    EXPECT_GT(w.dataSize, 0u) << "the header says the recording is empty";
    EXPECT_LE(std::uintmax_t(w.dataSize) + 44, w.fileSize);
    EXPECT_LE(w.fileSize - 44 - w.dataSize, std::uintmax_t(w.rate) * w.blockAlign + 8192);
    EXPECT_EQ(w.riffSize, w.dataSize + (w.dataSize & 1) + 36);
    EXPECT_EQ(w.dataSize % w.blockAlign, 0u);
}

TEST(Endings, ARecordingAtAFileSizeLimitKeepsATrueHeader) {
    TempDir disk, out;
    WriteDemo(disk.path());
    const fs::path wav = out / "cut.wav";
    // About 14 seconds of the Sound Blaster 1.xx's 22,050 bytes a second.
    const RunResult r =
        RunQuilvanLimited({"--headless", "--data", disk.path().string(), "--record", wav.string(), "vga"},
                          KeyboardSessionScript(), Limits{.fileSize = 300'000});
    EXPECT_EQ(r.exitCode, kExitMachineStopped) << r.err;
    EXPECT_EQ(r.err, "quilvan: " + wav.string() + ": cannot write: File too large\n");
    const Wav w = ReadWav(wav);
    EXPECT_LE(w.fileSize, 300'000u);
    ExpectTrueHeader(w, "size limit");
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(out.path()), {}),
              std::vector<fs::path>{wav})
        << "something else was left beside the recording";
}

TEST(Endings, AKilledRecordingIsATrueWav) {
    TempDir disk, out;
    WriteDemo(disk.path());
    const fs::path wav = out / "killed.wav";
    // Card 1 (8-bit mono, 22,050 Hz), then music for ever; killed outright by
    // the alarm a second later, headless, a few hundred seconds of sound in.
    const RunResult r =
        RunQuilvanLimited({"--headless", "--data", disk.path().string(), "--record", wav.string(), "vga"},
                          "idle\nkey 1\nwait 1000000\n", Limits{.seconds = 1});
    EXPECT_EQ(r.exitCode, 128 + SIGALRM) << r.err;
    const Wav w = ReadWav(wav);
    EXPECT_EQ(w.rate, 22050u);
    ExpectTrueHeader(w, "killed");
}

// A recording that breaks and a script's screenshot that cannot be written
// end the run there and then, with the line and exit code 2: nothing the
// script asks for later is done (a later screenshot is never taken).
TEST(Endings, AFaultEndsTheRunAtOnce) {
    struct Case {
        const char* name;
        bool record;
        std::int64_t fileSize;
        std::string firstShot;  // before the card is chosen, or nothing
        std::string err;        // after "quilvan: " and the failed file
    };
    const Case cases[] = {
        {"a recording at a file-size limit", true, 300'000, "", ": cannot write: File too large\n"},
        {"a screenshot into no directory", false, -1, "gone/first.png",
         ": cannot create: No such file or directory\n"},
        {"a screenshot onto a directory", false, -1, "dir",
         ": not written: it is a directory, and only a regular file is replaced\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir disk, out;
        WriteDemo(disk.path());
        fs::create_directory(out / "dir");
        const fs::path wav = out / "take.wav", late = out / "late.png";
        std::vector<std::string> args = {"--headless", "--data", disk.path().string(), "vga"};
        if (c.record) args.insert(args.end(), {"--record", wav.string()});
        std::string script = "idle\n";
        if (!c.firstShot.empty()) script += "shot " + (out / c.firstShot).string() + "\n";
        // Card 1 (22,050 bytes a second), then a minute of music and a screenshot.
        script += "key 1\nwait 4200\nshot " + late.string() + "\nwait 4200\n";
        const RunResult r = RunQuilvanLimited(args, script, Limits{.fileSize = c.fileSize});
        EXPECT_EQ(r.exitCode, kExitMachineStopped) << r.err;
        const std::string failed = c.record ? wav.string() : "screenshot " + (out / c.firstShot).string();
        EXPECT_EQ(r.err, "quilvan: " + failed + c.err);
        EXPECT_FALSE(fs::exists(late)) << "the run went on after the fault";
    }
}

// A recording that cannot even be made empty, the run ending before a card
// was chosen: one line on the way out, and the run's own exit code.
TEST(Endings, ARecordingThatCannotBeMadeAtTheEnd) {
    struct Case {
        const char* name;
        bool missingDirectory;  // else a file stands where its directory would be
        std::string script;
        int exitCode;
        std::string err;  // after the recording's name
    };
    const Case cases[] = {
        {"no such directory, the script ends at the card choice", true, "idle\n", kExitScriptEnded,
         ": cannot create: No such file or directory\n"},
        {"no such directory, Esc at the card choice", true, "idle\nkey Esc\nidle\n",
         kExitMachineStopped, ": cannot create: No such file or directory\n"},
        {"a file for a directory, the script ends at the card choice", false, "idle\n",
         kExitScriptEnded, ": cannot create: Not a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir disk, out;
        WriteDemo(disk.path());
        const fs::path wav = out / "dir" / "x.wav";
        if (!c.missingDirectory) WriteFile(out / "dir", {'x'});
        const RunResult r = RunQuilvanLimited(
            {"--headless", "--data", disk.path().string(), "--record", wav.string()}, c.script, {});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        const std::string line = "quilvan: " + wav.string() + c.err;
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(line), r.err.size() - line.size()) << "not the last line: " << r.err;
        EXPECT_EQ(fs::exists(out / "dir"), !c.missingDirectory);
    }
}

// Runs the window (SDL's dummy video and audio drivers, asked for by name)
// and sends it a signal once it is recording.
TEST(Endings, SighupEndsTheWindowLikeSigterm) {
    TempDir disk, out;
    WriteDemo(disk.path());
    const fs::path wav = out / "hup.wav";
    std::ofstream(out / "script") << "idle\nkey 1\n";
    const std::string err = (out / "err").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int n = ::open("/dev/null", O_WRONLY);
        ::dup2(n, 1);
        ::dup2(e, 2);
        ::alarm(30);
        ::execl(QUILVAN_BINARY, QUILVAN_BINARY, "--data", disk.path().c_str(), "--script",
                (out / "script").c_str(), "--record", wav.c_str(), "vga", nullptr);
        ::_exit(122);
    }
    // The card screen fades in and out in real time before the driver loads.
    for (int i = 0; i < 150 && !(fs::exists(wav) && fs::file_size(wav) > 44 + 22050); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(pid, SIGHUP);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(err);
    const std::string errText((std::istreambuf_iterator<char>(in)), {});
    if (errText.find("cannot open a window") != std::string::npos ||
        errText.find("no sound device") != std::string::npos)
        GTEST_SKIP() << "SDL's dummy drivers are not there: " << errText;
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP) << errText;
    // Ended on the usual path: the header was finished, to the last sample.
    const Wav w = ReadWav(wav);
    EXPECT_EQ(std::uintmax_t(w.dataSize) + (w.dataSize & 1) + 44, w.fileSize);
    EXPECT_GT(w.dataSize, 22050u);
}

TEST(Endings, NoDisplayMeansNoInvisibleWindow) {
    TempDir disk;
    WriteDemo(disk.path());
    TempDir runtime;
    // Without a runtime directory (a cron job, a service, a bare container)
    // and with one that holds no compositor's socket: nothing of SDL's or its
    // libraries' comes before quilvan's own line.
    for (const char* runtimeDir : {static_cast<const char*>(nullptr), runtime.path().c_str()}) {
        std::vector<std::pair<std::string, std::string>> saved;
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"}) {
            if (const char* v = std::getenv(name)) saved.emplace_back(name, v);
            ::unsetenv(name);
        }
        if (runtimeDir) ::setenv("XDG_RUNTIME_DIR", runtimeDir, 1);
        const RunResult r = RunQuilvanLimited({"--data", disk.path().string()}, "", Limits{.seconds = 20});
        ::unsetenv("XDG_RUNTIME_DIR");
        for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
        if (r.err.find("has no window") != std::string::npos) GTEST_SKIP() << "built without SDL";
        const std::string where = runtimeDir ? "an empty XDG_RUNTIME_DIR" : "no XDG_RUNTIME_DIR";
        EXPECT_EQ(r.exitCode, kExitMachineStopped) << where << ": " << r.err;
        EXPECT_TRUE(r.err.rfind("quilvan: no display to open a window on", 0) == 0 ||
                    r.err.rfind("quilvan: cannot open a window", 0) == 0)
            << where << ": " << r.err;
        EXPECT_EQ(r.out.find("Sound card"), std::string::npos) << "the musicdisk ran: " << r.out;
    }
}

}  // namespace
}  // namespace quilvan::test
