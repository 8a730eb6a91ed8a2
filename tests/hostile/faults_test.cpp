// Faults of the machine: a temporary file that cannot be written (a
// directory without the right to write, a file-size limit, a disk that fills
// up), a sound device that fails, a module that disappears between two songs.
// Each ends the program with one clear line and its exit code, the display
// back in text mode, and every other file of the user as it was.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

#include "archive/archive.h"
#include "archive/items.h"
#include "hires/hires.h"
#include "platform/screenshot.h"
#include "support/hostile.h"

namespace quilvan::test {
namespace {

namespace fs = std::filesystem;

// The demo disk and something of the user's own beside it.
void WriteDiskWithUsersFiles(const fs::path& disk) {
    WriteDemo(disk);
    WriteFile(disk / "NOTES.TXT", {'m', 'i', 'n', 'e', '\n'});
    fs::create_directory(disk / "saved");
    WriteFile(disk / "saved" / "MIX.WAV", std::vector<std::uint8_t>(5000, 7));
}

std::string Quilvan(const fs::path& disk, const std::string& line) {
    return "quilvan: " + (disk / "").string() + line + "\n";
}

// A soft file-size limit for this process, with SIGXFSZ ignored so that a
// write past it fails with EFBIG; both are put back afterwards.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }

  private:
    rlimit saved_{};
    sighandler_t previous_{};
};

TEST(Faults, AReadOnlyDirectory) {
    TempDir disk;
    WriteDiskWithUsersFiles(disk.path());
    const Tree before = ReadTree(disk.path());
    // Root writes through any permission, so as root the run is nobody's.
    const bool root = ::geteuid() == 0;
    if (!root) fs::permissions(disk.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const RunResult r = RunQuilvanLimited({"--headless", "--data", disk.path().string(), "vga"}, "",
                                          Limits{.unprivileged = true});
    if (!root) fs::permissions(disk.path(), fs::perms::owner_all);
    EXPECT_EQ(r.exitCode, kExitMachineStopped) << r.err;
    EXPECT_EQ(r.err,
              Quilvan(disk.path(), "!TEMP!.TMP: cannot create (item 19): Permission denied"));
    EXPECT_EQ(TreeChanges(before, ReadTree(disk.path()), true), "");
}

TEST(Faults, AFileSizeLimit) {
    struct Case {
        const char* name;
        std::int64_t limit;
    };
    // Below the entry text (the first item written), and between the card
    // screen (64,007 bytes) and the driver collection (67,274), where the
    // program stops in the 320x200 mode.
    for (const Case c :
         {Case{"at the first item", 3000}, Case{"at the driver collection", 65000}}) {
        SCOPED_TRACE(c.name);
        TempDir disk;
        WriteDiskWithUsersFiles(disk.path());
        const Tree before = ReadTree(disk.path());
        const RunResult r = RunQuilvanLimited({"--headless", "--data", disk.path().string(), "vga"},
                                              "idle\nkey 4\n", Limits{.fileSize = c.limit});
        EXPECT_EQ(r.exitCode, kExitMachineStopped) << r.err;
        EXPECT_EQ(r.err, Quilvan(disk.path(), "!TEMP!.TMP: cannot write: File too large"));
        EXPECT_EQ(TreeChanges(before, ReadTree(disk.path()), true), "")
            << "a half-written item was left";
    }
}

TEST(Faults, AFileSizeLimitInTheMiddleOfGraphics) {
    TempDir disk;
    WriteDiskWithUsersFiles(disk.path());
    const Tree before = ReadTree(disk.path());
    Outcome out;
    {
        FileSizeLimit limit(65000);
        out = RunWhole(disk.path(), {.script = "idle\nkey 4\n"});
    }
    EXPECT_EQ(out.code, kExitMachineStopped);
    EXPECT_EQ(out.err, Quilvan(disk.path(), "!TEMP!.TMP: cannot write: File too large"));
    EXPECT_EQ(out.mode, VideoMode::Text80x25);
    EXPECT_FALSE(out.driverLoaded);
    EXPECT_EQ(TreeChanges(before, ReadTree(disk.path()), true), "");
}

// A screenshot is encoded in memory and written in one piece: past a
// file-size limit that write fails, and the picture already at the target
// stays, no hidden file is left, and the message gives the system's reason.
TEST(Faults, AScreenshotPastAFileSizeLimit) {
    Display graphics;
    graphics.SetMode(VideoMode::Svga640x480);
    std::uint32_t noise = 12345;
    for (int i = 0; i < 640 * 480; ++i) {
        noise = noise * 1103515245u + 12345u;
        graphics.Frame()[i] = static_cast<std::uint8_t>(noise >> 16);
    }
    Display text;
    for (int row = 0; row < 25; ++row) text.TextWrite("Sound Blaster 16, port 220h, IRQ 5, DMA 1\n", 0x1E);
    struct Case {
        const char* name;
        const Display& display;
    };
    for (const Case c : {Case{"indexed", graphics}, Case{"text screen", text}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path shot = dir / "shot.png";
        const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
        WriteFile(shot, old);
        std::string error;
        {
            FileSizeLimit limit(2000);
            error = WriteScreenshot(shot.string(), c.display.View({}));
        }
        EXPECT_EQ(error, shot.string() + ": cannot write: File too large");
        EXPECT_EQ(ReadFile(shot), old);
        std::vector<std::string> names;
        for (const auto& f : fs::directory_iterator(dir.path())) names.push_back(f.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{"shot.png"}) << "the unfinished file was left";
        // Without the limit the same screen is written whole.
        EXPECT_EQ(WriteScreenshot(shot.string(), c.display.View({})), "");
        EXPECT_GT(ReadFile(shot).size(), 2000u);
    }
}

// A tmpfs just large enough for the disk and a little more: the entry text
// and the card screen's palette still fit, the card screen itself does not.
TEST(Faults, ADiskThatFillsUp) {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount of our own needs root";
    TempDir made;
    WriteDiskWithUsersFiles(made.path());
    std::uintmax_t pages = 0;
    for (const auto& f : fs::recursive_directory_iterator(made.path()))
        if (f.is_regular_file()) pages += (f.file_size() + 4095) / 4096;
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace here";
    TempDir disk;
    const std::string size = "size=" + std::to_string((pages + 10) * 4096);
    if (::mount("tmpfs", disk.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    fs::copy(made.path(), disk.path(), fs::copy_options::recursive);
    const Tree before = ReadTree(disk.path());
    const Outcome out = RunWhole(disk.path(), {.script = "idle\nkey 4\n"});
    EXPECT_EQ(out.code, kExitMachineStopped);
    EXPECT_EQ(out.err, Quilvan(disk.path(), "!TEMP!.TMP: cannot write: No space left on device"));
    EXPECT_EQ(out.mode, VideoMode::Text80x25);
    EXPECT_EQ(TreeChanges(before, ReadTree(disk.path()), true), "");
    ::umount2(disk.path().c_str(), MNT_DETACH);
}

TEST(Faults, TheSoundDeviceFails) {
    for (const bool lowResolution : {true, false}) {
        SCOPED_TRACE(lowResolution ? "320x200" : "640x480");
        TempDir disk;
        WriteDiskWithUsersFiles(disk.path());
        const Tree before = ReadTree(disk.path());
        const Outcome out = RunWhole(
            disk.path(),
            {.script = lowResolution ? "idle\nkey 4\n" : "idle\nmouse 320 306\nclick left\n",
             .lowResolution = lowResolution,
             .audioFails = true});
        EXPECT_EQ(out.code, kExitFatalMessage) << out.err;
        EXPECT_EQ(out.lastLine, "Sound device does not respond");
        EXPECT_EQ(out.mode, VideoMode::Text80x25);
        EXPECT_FALSE(out.driverLoaded);
        EXPECT_EQ(TreeChanges(before, ReadTree(disk.path())), "");
    }
}

// The same with the window's host and SDL's sound, on SDL's dummy video
// driver and an audio driver that does not exist. The window runs in real
// time: the card screen's fades take about three seconds.
TEST(Faults, TheWindowsSoundDeviceCannotBeOpened) {
    TempDir disk;
    WriteDiskWithUsersFiles(disk.path());
    const Tree before = ReadTree(disk.path());
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "quilvan-no-such-driver", 1);
    const RunResult r = RunQuilvanLimited({"--data", disk.path().string(), "vga"},
                                          "idle\nkey 4\nidle\n", Limits{.seconds = 60});
    ::unsetenv("SDL_VIDEODRIVER");
    ::unsetenv("SDL_AUDIODRIVER");
    if (r.err.find("has no window") != std::string::npos) GTEST_SKIP() << "built without SDL";
    if (r.err.find("cannot open a window") != std::string::npos ||
        r.exitCode == kExitMachineStopped)
        GTEST_SKIP() << "SDL's dummy video driver is not there: " << r.err;
    EXPECT_EQ(r.exitCode, kExitFatalMessage) << r.err;
    std::string out = r.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    EXPECT_EQ(out.substr(out.rfind('\n') + 1), "Sound device does not respond");
    EXPECT_NE(r.err.find("quilvan: no sound device: "), std::string::npos) << r.err;
    EXPECT_EQ(TreeChanges(before, ReadTree(disk.path())), "");
}

// Song 2 plays; its file is gone when it is chosen again. The old musicdisk
// opened modules for writing too and would have left an empty file behind.
TEST(Faults, AModuleDisappearsBetweenTwoSongs) {
    TempDir disk;
    WriteDiskWithUsersFiles(disk.path());
    TempDir shots;
    Rig reader([&] {
        MachineOptions o;
        o.directory = disk.path();
        return o;
    }());
    LoadEntryTable(reader.p());
    fs::remove(disk / kTempFile);
    const std::string song2 = reader.s().EntryTable[2].module;
    ASSERT_TRUE(fs::exists(disk / song2));
    const Tree before = ReadTree(disk.path());

    const std::string script = "idle\nkey 4\nidle\nkey Down\nkey Enter\nidle\nshot " +
                               (shots / "gone.png").string() + "\nkey Enter\nidle\n";
    const Outcome out =
        RunWhole(disk.path(), {.script = script, .onShot = [&] { fs::remove(disk / song2); }});
    EXPECT_EQ(out.code, kExitFatalMessage) << out.err;
    EXPECT_EQ(out.lastLine, "Could not autodetect module type");
    EXPECT_EQ(out.err, Quilvan(disk.path(), song2 + ": cannot open: No such file or directory"));
    EXPECT_EQ(out.mode, VideoMode::Text80x25);
    Tree after = ReadTree(disk.path());
    EXPECT_FALSE(after.count(song2)) << "the missing module was created";
    after[song2] = before.at(song2);
    EXPECT_EQ(TreeChanges(before, after), "");
}

}  // namespace
}  // namespace quilvan::test
