// The whole musicdisk, headless with --record, on a small disk of its own:
// the card picked in either interface, the first song, a switch, a pause, the
// end; what the recording holds is what a user would have heard.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "archive/items.h"
#include "platform/driver_image.h"
#include "support/disk_fixture.h"
#include "platform/native_file.h"
#include "support/rig.h"
#include "support/sound_fixtures.h"

namespace quilvan::test {
namespace {

// Every picture, palette and screen image a run shows, the drivers and two songs.
void WriteRunDisk(const std::filesystem::path& dir) {
    std::map<int, Bytes> items;
    const std::vector<std::uint8_t> drivers = DriverDisk();
    items[7] = Bytes(drivers.begin() + kArchiveItems[7].offset,
                     drivers.begin() + kArchiveItems[7].offset + kArchiveItems[7].length);
    const PcxImage small = MakeImage(
        64, 48, [](int x, int y) { return (x / 8 + y) & 255; },
        [](int i, int k) { return (i + k) & 63; });
    for (int item : {1, 8, 9, 10}) items[item] = PcxItem(item, small);
    items[6] = PcxItem(6, BackdropImage());
    std::vector<std::uint8_t> screen(64000);
    for (int i = 0; i < 64000; ++i) screen[i] = static_cast<std::uint8_t>(i * 7);
    Bytes palette(768);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i % 64);
    for (int item = 1; item <= kItemCount; ++item) {
        if (kArchiveItems[item].kind == ItemKind::ScreenImage)
            items[item] = ScreenImageItem(screen);
        if (kArchiveItems[item].kind == ItemKind::Palette) items[item] = palette;
    }
    items[19] = EntryTextItem({"!QUILVAN.GDM", "Opening tune", "#The first song", "!SONG2.GDM",
                               "Second song", "#Another one"});
    WriteArchive(dir, items);
    WriteFile(dir / "QUILVAN.GDM", TinyGdm(2, 4));
    WriteFile(dir / "SONG2.GDM", TinyGdm(3, 2));
}

// The first frames of QUILVAN.GDM in dir as the kit mixes them for the Sound Blaster 16.
std::vector<std::uint8_t> FirstModule(const std::filesystem::path& dir, std::size_t frames) {
    WriteFile(dir / "SB16", MakeDriverImage(4));
    MachineOptions o;
    o.directory = dir;
    ProbeHost host;
    Machine machine(host, o);
    SoundKit& kit = machine.sound;
    std::int16_t port = -1;
    std::uint8_t irq = 255, dma = 255;
    EXPECT_EQ(kit.LoadSoundDriver("SB16", 0, 44, 4096, port, irq, dma), 0);
    const int fd = native::Open(dir / "QUILVAN.GDM", O_RDONLY);
    std::int16_t result = 1;
    ModuleHeaderBytes header{};
    kit.LoadModule(fd, 0, result, header);
    native::Close(fd);
    EXPECT_EQ(result, 0);
    kit.StartMixer(2, 1);
    kit.StartSong();
    kit.SetSongVolume(63);
    std::vector<std::uint8_t> out(frames * 4);
    for (std::size_t at = 0; at < out.size(); at += 512 * 4) kit.Pull(out.data() + at, 512 * 4);
    std::filesystem::remove(dir / "SB16");
    return out;
}

// Peaks of the recording's 512-frame blocks.
std::vector<int> BlockPeaks(const Wav& w) {
    std::vector<int> peaks;
    for (std::size_t f = 0; f + 512 <= w.Frames(); f += 512) peaks.push_back(w.Peak(f, f + 512));
    return peaks;
}

// The longest run of silent blocks: where it starts and how long it is.
std::pair<std::size_t, std::size_t> LongestSilence(const std::vector<int>& peaks) {
    std::size_t best = 0, bestAt = 0, run = 0;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        run = peaks[i] == 0 ? run + 1 : 0;
        if (run > best) best = run, bestAt = i + 1 - run;
    }
    return {bestAt, best};
}

TEST(HeadlessRun, Key4In320x200PlaysTheFirstSongThenSwitchPauseAndQuit) {
    TempDir disk, out;
    WriteRunDisk(disk.path());
    const std::filesystem::path wav = out / "run.wav";
    // Key 4 is the Sound Blaster 16; past both title pictures to the Play Menu;
    // Down and Enter pick the second song; three Downs reach the pause entry.
    const RunResult r = RunQuilvan(
        {"--headless", "--cpu", "486", "--data", disk.path().string(), "--record", wav.string(),
         "vga"},
        "idle\nkey 4\nidle\nkey Down\nkey Enter\nwait 100\nkey Down\nkey Down\nkey Down\n"
        "key Enter\nwait 100\nkey Enter\nwait 100\nkey F10\n");
    ASSERT_EQ(r.exitCode, kExitNormal) << r.err;
    const Wav w = ReadWav(wav);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.rate, 44100);

    // The driver and the first song start together, after the card screen:
    // two seconds of the title pictures are the first module from its start.
    const std::size_t twoSeconds = 2 * 44100 / 512 * 512;
    ASSERT_GT(w.Frames(), twoSeconds);
    const std::vector<std::uint8_t> first = FirstModule(disk.path(), twoSeconds);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), w.data.begin())) << "not the first module";

    const std::vector<int> peaks = BlockPeaks(w);
    // The pause: about 100 frames at 70 Hz of silence, with music on both sides.
    const auto [pauseAt, pauseLength] = LongestSilence(peaks);
    EXPECT_NEAR(double(pauseLength), 100.0 * 44100 / 70 / 512, 3.0);
    EXPECT_GT(peaks[pauseAt - 1], 0);
    EXPECT_GT(peaks[pauseAt + pauseLength], 8000) << "resumed at full volume";
    // Before it, the switch: a fall over 64 frames down to nearly nothing, then
    // the second song at full volume.
    std::size_t low = 0;
    for (std::size_t i = 1; i < pauseAt; ++i)
        if (peaks[i] < peaks[low] || peaks[low] == 0) low = i;
    ASSERT_GT(low, 80u);
    EXPECT_LT(peaks[low], peaks[0] / 20) << "the fade reaches the bottom";
    EXPECT_GT(peaks[low - 40], peaks[0] * 4 / 10) << "half way down 40 blocks before";
    EXPECT_GT(peaks[low + 1], 8000) << "the new song";
    // The end: the farewell picture, then the music fades with the screen.
    EXPECT_GT(peaks[peaks.size() - 90], 8000);
    EXPECT_LT(peaks.back(), 1000);
}

TEST(HeadlessRun, TheFourthRowIn640x480PlaysTheFirstSong) {
    TempDir disk, out;
    WriteRunDisk(disk.path());
    const std::filesystem::path wav = out / "run.wav";
    // Row 4 of the card menu is its middle at y 243 + 14 * 4 + 7.
    const RunResult r = RunQuilvan(
        {"--headless", "--cpu", "486", "--data", disk.path().string(), "--record", wav.string()},
        "idle\nmouse 320 306\nwait 1\nclick left\nidle\nwait 200\nkey Esc\n");
    ASSERT_EQ(r.exitCode, kExitNormal) << r.err;
    const Wav w = ReadWav(wav);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.bits, 16);
    const std::size_t twoSeconds = 2 * 44100 / 512 * 512;
    ASSERT_GT(w.Frames(), twoSeconds);
    const std::vector<std::uint8_t> first = FirstModule(disk.path(), twoSeconds);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), w.data.begin())) << "not the first module";
    // Esc ends at once: the music plays to the last block.
    const std::vector<int> peaks = BlockPeaks(w);
    EXPECT_GT(peaks.back(), 8000);
}

// A copy of the demo disk of the build, so that no run touches the one in the build tree.
void CopyDemoDisk(const std::filesystem::path& to) {
    const std::filesystem::path demo = std::filesystem::path(QUILVAN_BINARY).parent_path() / "demo";
    ASSERT_TRUE(std::filesystem::exists(demo / "QUILVAN.DAT")) << demo;
    for (const auto& f : std::filesystem::directory_iterator(demo))
        if (f.is_regular_file() && f.path().filename() != "!TEMP!.TMP")
            std::filesystem::copy_file(f.path(), to / f.path().filename());
}

TEST(HeadlessRun, TheDemoDiskPlaysItsFirstModuleOnTheSoundBlaster16InBothInterfaces) {
    struct Case {
        const char* what;
        std::vector<std::string> tail;
        const char* script;
    };
    const Case cases[] = {
        {"320x200, key 4", {"vga"}, "idle\nkey 4\nidle\nwait 100\nkey F10\n"},
        {"640x480, the fourth row",
         {},
         "idle\nmouse 320 306\nwait 1\nclick left\nidle\nwait 100\nkey Esc\n"},
    };
    for (const Case& c : cases) {
        TempDir disk, out;
        CopyDemoDisk(disk.path());
        const std::filesystem::path wav = out / "demo.wav";
        std::vector<std::string> args = {"--headless",         "--cpu",    "486",       "--data",
                                         disk.path().string(), "--record", wav.string()};
        args.insert(args.end(), c.tail.begin(), c.tail.end());
        const RunResult r = RunQuilvan(args, c.script);
        ASSERT_EQ(r.exitCode, kExitNormal) << c.what << ": " << r.err;
        const Wav w = ReadWav(wav);
        ASSERT_TRUE(w.ok) << c.what << ": " << w.error;
        EXPECT_EQ(w.channels, 2) << c.what;
        EXPECT_EQ(w.bits, 16) << c.what;
        EXPECT_EQ(w.rate, 44100) << c.what;
        // Nothing touches the music during the title pictures.
        const std::size_t fourSeconds = 4 * 44100 / 512 * 512;
        ASSERT_GT(w.Frames(), fourSeconds) << c.what;
        const std::vector<std::uint8_t> first = FirstModule(disk.path(), fourSeconds);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), w.data.begin()))
            << c.what << ": not the demo's first module";
        EXPECT_GT(w.Peak(0, fourSeconds), 4000) << c.what;
    }
}

TEST(HeadlessRun, AMissingFirstModuleEndsWithItsLine) {
    TempDir disk;
    WriteRunDisk(disk.path());
    std::filesystem::remove(disk / "QUILVAN.GDM");
    const RunResult r = RunQuilvan(
        {"--headless", "--cpu", "486", "--data", disk.path().string(), "vga"}, "idle\nkey 2\n");
    EXPECT_EQ(r.exitCode, kExitFatalMessage) << r.err;
    EXPECT_NE(r.out.find("\nCould not autodetect module type\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find((disk / "QUILVAN.GDM").string()), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(disk / "QUILVAN.GDM"));
}

}  // namespace
}  // namespace quilvan::test
