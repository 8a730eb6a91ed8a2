/*
 * Drives the music procedures against a temporary disk and checks which state, screen, sound or
 * exit code they leave behind. Code tables, the channel count and module names are tested as plain
 * functions; the rest runs on a MusicRig, where the driver has to be loaded before a song, either
 * by LoadDriverForCard or inside StartMusic. Fatal paths are run under ExitCodeOf, so the text
 * screen, the kit and the shared State can still be read afterwards. Fades are observed from the
 * host's sleep hook, which gives one sample per frame wait.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "control/startup.h"
#include "music/music.h"
#include "support/music_rig.h"

namespace quilvan::test {
namespace {

// The number is appended the way BASIC prints one: a space stands where the sign would be, so 42
// gives "startup 42" while -7 gives "startup-7". Codes 5 and 13 fall between or just after known
// ones and still get the unknown line.
TEST(MusicMessages, DriverTable) {
    const std::pair<std::int16_t, const char*> cases[] = {
        {1, "Base I/O address autodetection failure"},
        {2, "IRQ level autodetection failure"},
        {3, "DMA channel autodetection failure"},
        {4, "DMA channel not supported"},
        {5, "Unknown error on MSE startup 5"},
        {6, "Sound device does not respond"},
        {7, "Memory control blocks destroyed"},
        {8, "Insufficient memory for mixing buffers"},
        {9, "Insufficient memory for MSE file"},
        {10, "MSE has invalid identification string (corrupt/non-existant)"},
        {11, "MSE disk read failure"},
        {12, "MVSOUND.SYS not loaded (required for PAS use)"},
        {13, "Unknown error on MSE startup 13"},
        {42, "Unknown error on MSE startup 42"},
        {0, "Unknown error on MSE startup 0"},
        {-7, "Unknown error on MSE startup-7"},
    };
    for (auto [code, line] : cases) EXPECT_EQ(DriverErrorMessage(code), line) << code;
}

// Codes 1 to 6 have texts of their own. From 7 on, and below zero, the number itself is shown,
// with the minus sign taking the place of the space.
TEST(MusicMessages, LoadTable) {
    const std::pair<std::int16_t, const char*> cases[] = {
        {1, "Module is corrupt"},      {2, "Could not autodetect module type"},
        {3, "Bad format ID"},          {4, "Out of memory"},
        {5, "Cannot unpack samples"},  {6, "AdLib samples not supported"},
        {7, "Unknown Load Error: 7"},  {300, "Unknown Load Error: 300"},
        {-2, "Unknown Load Error:-2"},
    };
    for (auto [code, line] : cases) EXPECT_EQ(LoadErrorMessage(code), line) << code;
}

// A channel counts when its map byte is anything but 255. The value need not be a sensible
// panning: 16 and 254 count too, and gaps between marked positions do not end the count.
TEST(ChannelsInUse, CountsTheMarkedBytesWhereverTheyAre) {
    struct Case {
        std::vector<std::pair<int, std::uint8_t>> marked;  // map position 1..32, panning
        std::int16_t count;
    };
    const Case cases[] = {
        {{}, 0},
        {{{1, 0}}, 1},
        {{{32, 15}}, 1},
        {{{1, 3}, {3, 12}, {4, 16}, {9, 0}, {31, 8}}, 5},
        {{{2, 254}, {5, 7}}, 2},
    };
    for (const Case& c : cases) {
        ModuleHeaderBytes header{};
        // The map is bytes 81 to 112, one for each of 32 channels. It must be filled with 255
        // first, because a zero byte is a marked channel and an untouched header would count 32.
        std::fill(header.begin() + 81, header.begin() + 113, 255);
        // Bytes beside the map say nothing.
        header[80] = header[113] = 7;
        // Positions start at 1, so position 1 lands on byte 81 and position 32 on byte 112.
        for (auto [position, pan] : c.marked) header[80 + position] = pan;
        EXPECT_EQ(CountChannelsInUse(header), c.count);
    }
    // An all-zero header marks the whole map, which gives the largest possible count.
    ModuleHeaderBytes all{};
    EXPECT_EQ(CountChannelsInUse(all), 32);
}

TEST(LoadDriverForCard, TheChosenCardPlaysAndTheTemporaryFileStays) {
    // Each row needs a fresh rig, since a loaded driver would carry over. The three rows differ in
    // format: row 1 is 8-bit mono, row 3 is 8-bit stereo, both at 22050 Hz, and row 4 is 16-bit
    // stereo at 44100 Hz.
    for (int row : {1, 3, 4}) {
        MusicRig r;
        r.s().DriverOffset = kDriverOffsets[row];
        LoadDriverForCard(r.p());
        EXPECT_TRUE(r.kit().DriverLoaded());
        const AudioFormat f = r.kit().Format();
        EXPECT_EQ(f.bits, row == 4 ? 16 : 8) << row;
        EXPECT_EQ(f.channels, row == 1 ? 1 : 2) << row;
        EXPECT_EQ(f.rate, row == 4 ? 44100 : 22050) << row;
        const std::vector<std::uint8_t> disk = ReadFile(r.dir / "QUILVAN.DAT");
        // The temporary file holds the whole of item 7, byte for byte, and not just the part from
        // the chosen driver's offset.
        EXPECT_EQ(ReadFile(r.dir / "!TEMP!.TMP"),
                  std::vector<std::uint8_t>(
                      disk.begin() + kArchiveItems[7].offset,
                      disk.begin() + kArchiveItems[7].offset + kArchiveItems[7].length));
        EXPECT_EQ(r.m().display.Mode(), VideoMode::Vga320x200) << "no way out taken";
    }
}

// Whatever stops the driver, the program must be back in text mode with the mouse removed, or its
// message could not be read on the screen.
TEST(LoadDriverForCard, EveryFailureLeavesGraphicsWithItsLine) {
    struct Case {
        const char* what;
        bool highResolution;
        std::int32_t offset;
        bool blankDisk, noEms;
        const char* line;
    };
    const Case cases[] = {
        {"past the collection, 320x200", false, 70000, false, false,
         "MSE has invalid identification string (corrupt/non-existant)"},
        {"a blank collection, 640x480", true, kDriverOffsets[4], true, false,
         "MSE has invalid identification string (corrupt/non-existant)"},
        {"a negative offset", true, -1, false, false, "Unknown error on MSE startup 62"},
        {"no expanded memory, 640x480", true, kDriverOffsets[4], false, true,
         "EMS is required to play the music.  Please install EMS driver."},
        {"no expanded memory, 320x200", false, kDriverOffsets[4], false, true,
         "EMS is required to play the music.  Please install EMS driver."},
    };
    // The 62 expected for the negative offset is 40 + 22, so that row holds only where EINVAL is
    // 22.
    static_assert(EINVAL == 22);
    for (const Case& c : cases) {
        MachineOptions o;
        o.noEms = c.noEms;
        MusicRig r(o, c.highResolution);
        // The blank file keeps the full archive size, so the driver's offset still lies inside it
        // and the failure comes from the missing identification, not from a short file.
        if (c.blankDisk)
            WriteFile(r.dir / "QUILVAN.DAT", std::vector<std::uint8_t>(kArchiveSize, 0));
        r.s().DriverOffset = c.offset;
        EXPECT_EQ(ExitCodeOf([&] { LoadDriverForCard(r.p()); }), kExitFatalMessage) << c.what;
        EXPECT_EQ(r.m().display.Mode(), VideoMode::Text80x25) << c.what;
        EXPECT_FALSE(r.m().mouse.installed) << c.what;
        EXPECT_EQ(r.Row(0), c.line) << c.what;
        EXPECT_EQ(r.Row(1), "") << c.what;
        // The temporary file is expected after each of these failures, the ones for lack of
        // expanded memory included.
        EXPECT_TRUE(std::filesystem::exists(r.dir / "!TEMP!.TMP")) << c.what;
    }
}

TEST(LoadDriverForCard, ASilentSoundDeviceIsCode6) {
    // Refuses to open audio, so the driver itself is found and loaded and only the device fails.
    // The line expected below is the one DriverErrorMessage gives for code 6.
    class DeafHost : public ProbeHost {
      public:
        bool OpenAudio(const AudioFormat&, AudioSource&) override { return false; }
    };
    TempDir dir;
    WriteFile(dir / "QUILVAN.DAT", DriverDisk());
    MachineOptions o;
    o.directory = dir.path();
    // The host is declared before the machine that uses it, so it is destroyed after it.
    DeafHost host;
    Machine machine(host, o);
    Program p{machine, {}};
    p.state.DriverOffset = kDriverOffsets[2];
    EXPECT_EQ(ExitCodeOf([&] { LoadDriverForCard(p); }), kExitFatalMessage);
    EXPECT_EQ(std::string(machine.display.TextRow(0)), "Sound device does not respond");
}

// What a module's name on the information text may not hold: it names a
// file of the disk's own folder, nothing above or below it, and nothing a
// terminal would take for a command when the name is shown.
TEST(LoadSong, ANameThatCannotBeAFileOfTheDiskIsRefusedWithWhy) {
    struct Case {
        std::string name, problem;  // "" when the name is taken
    } cases[] = {
        {"SONG.GDM", ""},
        {"~TILDE~.GDM", ""},
        {"caf\xE9.gdm", ""},  // a byte of the DOS code page
        {"", "is empty"},
        {".", "names a directory"},
        {"..", "names a directory"},
        {"SUB/SONG.GDM", "has a directory part"},
        {"SUB\\SONG.GDM", "has a directory part"},  // the separator of the musicdisk's own system
        {"BELL\a.GDM", "holds a control character"},
        {std::string("NUL\0.GDM", 8), "holds a control character"},
        {"UNIT\x1F.GDM", "holds a control character"},
        {"DEL\x7F.GDM", "holds a control character"},
        {"ESC\x1B[2J.GDM", "holds a control character"},
    };
    // The byte E9 must pass although a signed char holds it as -23, so a plain "less than 32"
    // comparison would wrongly refuse it. The NUL case is built with an explicit length of 8, as
    // the string would otherwise end after "NUL".
    for (const Case& c : cases) EXPECT_EQ(ModuleNameProblem(c.name), c.problem) << c.name;
}

TEST(LoadSong, TheFirstSongStartsAtFullVolume) {
    MusicRig r;
    r.StartMusic();
    EXPECT_EQ(r.s().MusicLoaded, 1);
    EXPECT_EQ(r.s().ChannelsInUse, 2);
    EXPECT_EQ(r.kit().SongVolume(), 63);
    const std::vector<std::uint8_t> gdm = ReadFile(r.dir / "QUILVAN.GDM");
    // The first 157 bytes of the module are kept in the state; they include the channel map that
    // ChannelsInUse is counted from.
    EXPECT_TRUE(std::equal(gdm.begin(), gdm.begin() + 157, r.s().ModuleHeader.begin()));
    EXPECT_FALSE(r.Silent(r.Pull()));
    EXPECT_EQ(r.m().display.Mode(), VideoMode::Vga320x200);
}

TEST(LoadSong, TheMapsMarksCountAndLevelsFollowThem) {
    MusicRig r;
    // Three channels play; the map leaves the second one out.
    std::vector<std::uint8_t> gdm = TinyGdm(3, 2);
    // Byte 82 is map position 2, so positions 1 and 3 stay marked and the count is 2.
    gdm[81 + 1] = 255;
    WriteFile(r.dir / "GAPS.GDM", gdm);
    LoadDriverForCard(r.p());
    LoadSong(r.p(), "GAPS.GDM", 1);
    EXPECT_EQ(r.s().ChannelsInUse, 2);
    r.Pull();
    // Levels are numbered by marked channels, not by map position: the kit's channel 2 is the
    // file's third, and channel 3 has nothing to show.
    EXPECT_GT(r.kit().ChannelLevel(1, 255), 0);
    EXPECT_GT(r.kit().ChannelLevel(2, 255), 0) << "the third channel of the file";
    EXPECT_EQ(r.kit().ChannelLevel(3, 255), 0);
}

TEST(LoadSong, ModulesThatDoNotLoadEndTheProgramWithTheirLine) {
    struct Case {
        const char* what;
        const char* file;
        std::vector<std::uint8_t> bytes;  // written unless the file is to be missing
        bool write;
        bool highResolution;
        const char* line;
    };
    std::vector<std::uint8_t> torn = TinyGdm(2, 4);
    // At 400 bytes the header survives, so the type is recognised and the module is called
    // corrupt. The text file has no such header and fails one step earlier, at autodetection.
    torn.resize(400);
    const Case cases[] = {
        {"a missing module", "NOSUCH.GDM", {}, false, false, "Could not autodetect module type"},
        {"a missing module, 640x480",
         "NOSUCH.GDM",
         {},
         false,
         true,
         "Could not autodetect module type"},
        {"a torn module", "TORN.GDM", torn, true, true, "Module is corrupt"},
        {"a text file", "README.GDM", std::vector<std::uint8_t>(300, 'a'), true, false,
         "Could not autodetect module type"},
    };
    for (const Case& c : cases) {
        MusicRig r({}, c.highResolution);
        if (c.write) WriteFile(r.dir / c.file, c.bytes);
        LoadDriverForCard(r.p());
        // Capturing starts after the driver has loaded, so the text checked below comes from
        // LoadSong alone.
        testing::internal::CaptureStderr();
        const int code = ExitCodeOf([&] { LoadSong(r.p(), c.file, 1); });
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, kExitFatalMessage) << c.what;
        EXPECT_EQ(r.m().display.Mode(), VideoMode::Text80x25) << c.what;
        EXPECT_FALSE(r.m().mouse.installed) << c.what;
        EXPECT_EQ(r.Row(0), c.line) << c.what;
        EXPECT_NE(err.find((r.dir / c.file).string()), std::string::npos) << c.what << ": " << err;
        // Exactly one line is expected, ending in a newline. The substr below drops that newline,
        // because EndMessage joins the two lines without a trailing one.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // What a window shows at the end: the musicdisk's line, then the file's.
        EXPECT_EQ(EndMessage(r.m(), code), c.line + ("\n" + err.substr(0, err.size() - 1))) << c.what;
        EXPECT_EQ(r.s().MusicLoaded, 0) << c.what;
        EXPECT_TRUE(r.kit().DriverLoaded()) << c.what << ": released by the kit at the end only";
        // Opening a missing module must not leave an empty file behind on the user's disk.
        EXPECT_EQ(std::filesystem::exists(r.dir / c.file), c.write) << c.what << ": never created";
    }
}

TEST(LoadSong, NoExpandedMemoryIsTheSecondGuard) {
    MachineOptions o;
    o.noEms = true;
    MusicRig r(o, true);
    // The driver check would have stopped first; here the kit is asked directly.
    EXPECT_EQ(ExitCodeOf([&] { LoadSong(r.p(), "QUILVAN.GDM", 1); }), kExitFatalMessage);
    // The wording differs from the driver check's "Please install EMS driver.", which shows that
    // this guard and not the other one stopped the program.
    EXPECT_EQ(r.Row(0), "EMS is required to play the music.  Install driver.");
    EXPECT_EQ(r.m().display.Mode(), VideoMode::Text80x25);
    EXPECT_EQ(r.s().MusicLoaded, 0);
}

TEST(LoadSong, OutOfMemoryReleasesTheDriverAndClearsTheScreen) {
    MusicRig r;
    // More than any expanded memory held; a sparse file costs no disk.
    {
        const std::filesystem::path huge = r.dir / "HUGE.GDM";
        WriteFile(huge, TinyGdm());
        // Grows the small module to 64 MiB plus one byte, 67108865 in all. The cast keeps the
        // shift in a wide unsigned type.
        std::filesystem::resize_file(huge, (std::uintmax_t(64) << 20) + 1);
    }
    r.StartMusic();
    // Puts text on the screen that would show up in the rows below if the failure did not clear
    // it.
    r.m().display.TextWrite("left over");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExitCodeOf([&] { LoadSong(r.p(), "HUGE.GDM", 1); }), kExitFatalMessage);
    testing::internal::GetCapturedStderr();
    // Unlike the load failures above, which leave the driver loaded, this one releases it.
    EXPECT_FALSE(r.kit().DriverLoaded());
    EXPECT_EQ(r.Row(0), "Out of memory");
    for (int row = 1; row < 25; ++row) EXPECT_EQ(r.Row(row), "") << row;
}

TEST(LoadSong, ASwitchFadesOutAndStartsTheNewSongFromItsStart) {
    MusicRig r;
    r.StartMusic();
    r.Frames(40);
    const std::int64_t before = r.m().FrameNumber();
    LoadSong(r.p(), "SONG2.GDM", 1);
    // The fade takes one frame for each volume from 63 down to 0, which makes 64.
    EXPECT_EQ(r.m().FrameNumber() - before, 64);
    EXPECT_EQ(r.s().ChannelsInUse, 3);
    // The fade leaves the volume at 0, so LoadSong has to raise it again for the new song.
    EXPECT_EQ(r.kit().SongVolume(), 63);
    EXPECT_EQ(r.kit().SongOrderPosition(255), 0);
    EXPECT_FALSE(r.Silent(r.Pull()));
}

TEST(LoadSong, ASongChosenWhilePausedComesAtOnceAtFullVolume) {
    MusicRig r;
    r.StartMusic();
    PauseMusic(r.p());
    // PauseMusic is followed by setting the flag by hand, as its caller must do.
    r.s().MusicPaused = kTrue;
    const std::int64_t before = r.m().FrameNumber();
    LoadSong(r.p(), "SONG2.GDM", 1);
    EXPECT_EQ(r.m().FrameNumber(), before) << "no fade";
    EXPECT_EQ(r.kit().SongVolume(), 63);
    // LoadSong starts the new song but leaves the flag set, so clearing it is up to the caller.
    EXPECT_EQ(r.s().MusicPaused, kTrue);
    EXPECT_FALSE(r.Silent(r.Pull()));
}

// Watches the volume and the colour table at every frame wait.
struct FadeWatch {
    std::vector<int> volumes;
    std::vector<Dac> colours;
    explicit FadeWatch(MusicRig& r) {
        // The hook keeps the addresses of the watch and the rig and stays installed, so a watch
        // must not be copied or moved and has to live through any later frame wait.
        r.rig->host.onSleep = [this, &r] {
            volumes.push_back(r.kit().SongVolume());
            colours.push_back(r.m().display.Colours());
        };
    }
};

void SavedRainbow(MusicRig& r) {
    for (int i = 0; i < 256; ++i) {
        r.s().PalR[i] = static_cast<std::int16_t>(i % 64);
        r.s().PalG[i] = static_cast<std::int16_t>(63 - i % 64);
        r.s().PalB[i] = static_cast<std::int16_t>(i / 4);
        // The screen gets a colour unlike the saved palette, so a test can tell whether a fade
        // starts from the saved values or from what is displayed.
        r.m().display.SetColour(i, 1, 2, 3);
    }
}

TEST(FadeOutSong, SixtyFourFramesFromVolume63DownTo0) {
    MusicRig r;
    r.StartMusic();
    SavedRainbow(r);
    const Dac unchanged = r.m().display.Colours();
    FadeWatch watch(r);
    FadeOutSong(r.p());
    ASSERT_EQ(watch.volumes.size(), 64u);
    // Each step waits first and sets the volume after, so a wait sees what the step before it set:
    // waits 0 and 1 both see 63, wait 2 sees 62 and wait 63 sees 1. The final 0 is set after the
    // last wait.
    for (int i = 1; i < 64; ++i) EXPECT_EQ(watch.volumes[i], 64 - i) << "frame " << i;
    EXPECT_EQ(watch.volumes[0], 63);
    EXPECT_EQ(r.kit().SongVolume(), 0);
    for (const Dac& d : watch.colours) EXPECT_EQ(d, unchanged) << "the screen does not fade";
    EXPECT_EQ(r.m().display.Colours(), unchanged);
}

TEST(FadeOutSong, TheScreenFadesWithTheMusicWhenAsked) {
    MusicRig r;
    r.StartMusic();
    SavedRainbow(r);
    r.s().FadeScreenWithMusic = kTrue;
    FadeWatch watch(r);
    FadeOutSong(r.p());
    ASSERT_EQ(watch.colours.size(), 64u);
    // Wait 0 is left out because it still sees the old screen colours. At wait 10 the palette is 9
    // down: colour 17, saved as 17, 46, 4, shows 8, 37, 0, with each component stopping at zero on
    // its own.
    for (int step : {1, 10, 40, 63}) {
        const Dac& d = watch.colours[step];  // as the previous step left it
        for (int i = 0; i < 256; i += 17) {
            const int down = step - 1;
            EXPECT_EQ(d[i][0], std::max(0, r.s().PalR[i] - down)) << step << " " << i;
            EXPECT_EQ(d[i][1], std::max(0, r.s().PalG[i] - down)) << step << " " << i;
            EXPECT_EQ(d[i][2], std::max(0, r.s().PalB[i] - down)) << step << " " << i;
        }
    }
    // No saved component exceeds 63, so the last step, 63 down, makes the whole table black.
    for (const auto& c : r.m().display.Colours())
        EXPECT_EQ(c, (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(r.kit().SongVolume(), 0);
}

TEST(FadeOutSong, NothingWhilePaused) {
    MusicRig r;
    r.StartMusic();
    SavedRainbow(r);
    r.s().FadeScreenWithMusic = kTrue;
    PauseMusic(r.p());
    r.s().MusicPaused = kTrue;
    const Dac before = r.m().display.Colours();
    FadeWatch watch(r);
    FadeOutSong(r.p());
    // No sample means no frame wait at all: a paused song is already silent, and the screen stays
    // as it was even with FadeScreenWithMusic set.
    EXPECT_TRUE(watch.volumes.empty());
    EXPECT_EQ(r.kit().SongVolume(), 0);
    EXPECT_EQ(r.m().display.Colours(), before);
}

}  // namespace
}  // namespace quilvan::test
