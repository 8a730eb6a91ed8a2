// The whole keyboard interface on the demo disk, run as a user would run it:
// headless, with "vga" on the command line and a script of keys.
#include <gtest/gtest.h>

#include <cstring>

#include "archive/archive.h"
#include "control/screen.h"
#include "control/startup.h"
#include "hires/hires.h"
#include "lores/lores_fixture.h"
#include "platform/png.h"

namespace quilvan::test {
namespace {

constexpr int kPixels = 64000;

std::filesystem::path DemoDir() {
    return std::filesystem::path(QUILVAN_BINARY).parent_path() / "demo";
}

// A copy of the demo disk, so that no run touches the one in the build tree.
void CopyDemo(const std::filesystem::path& to) {
    ASSERT_TRUE(std::filesystem::exists(DemoDir() / kDataFile)) << DemoDir();
    for (const auto& f : std::filesystem::directory_iterator(DemoDir()))
        if (f.is_regular_file() && f.path().filename() != kTempFile)
            std::filesystem::copy_file(f.path(), to / f.path().filename());
}

// What the program reads from the disk, read here in-process: the entries,
// the 8x8 font and the icon patterns.
struct Reference {
    std::unique_ptr<Rig> rig;
    explicit Reference(const std::filesystem::path& disk) {
        MachineOptions o;
        o.directory = disk;
        rig = std::make_unique<Rig>(o);
        LoadEntryTable(rig->p());
        SetLowResMode(rig->p());
        BuildIconPatterns(rig->p());
        std::filesystem::remove(disk / kTempFile);
    }
    const State& s() const { return rig->program.state; }
};

// A screenshot of the 320x200 screen, loaded into a display for TextAt.
struct Shot {
    Display d;
    PngImage png;
    explicit Shot(const std::filesystem::path& path) {
        const std::string error = ReadPng(path.string(), png);
        EXPECT_EQ(error, "") << path;
        EXPECT_TRUE(png.indexed);
        EXPECT_EQ(png.width, 320);
        EXPECT_EQ(png.height, 200);
        d.SetMode(VideoMode::Vga320x200);
        if (png.pixels.size() == std::size_t(kPixels))
            std::memcpy(d.Frame(), png.pixels.data(), kPixels);
    }
};

void ExpectLabels(const Shot& shot, const State& s, int highlighted) {
    for (int i = 1; i <= s.EntryCount; ++i) {
        const int y = 8 * (i - 1);
        if (s.MenuLabels[i].empty() || y + 8 > 128) continue;  // rows 17.. lie under the window
        const std::string shown = s.MenuLabels[i].substr(0, 39);
        EXPECT_TRUE(TextAt(shot.d, s, shown, 1, y, i == highlighted ? 0 : 63))
            << "label " << i << " \"" << s.MenuLabels[i] << "\"";
    }
}

// The information window: lines first.. of the entry's text at y 130, 138, ...
// on colour 0, as far as no line is long enough to wrap.
void ExpectInfo(const Shot& shot, const State& s, int entry, int first) {
    std::vector<std::string> lines;
    const std::string& info = s.EntryTable[entry].info;
    for (std::size_t i = 0; i < info.size(); ++i) {
        if (info[i] == '#')
            lines.emplace_back();
        else if (!lines.empty())
            lines.back() += info[i];
    }
    std::vector<bool> covered(kPixels, false);
    for (int row = 0; row < 8 && first + row < int(lines.size()); ++row) {
        const std::string& line = lines[first + row];
        if (line.size() > 39) return;
        const int y = 130 + 8 * row;
        EXPECT_TRUE(TextAt(shot.d, s, line, 2, y, 128))
            << "info line " << first + row << " \"" << line << '"';
        for (int j = 0; j < 8; ++j)
            for (int k = 0; k < 8 * int(line.size()); ++k)
                if ((y + j) * 320 + 2 + k < kPixels) covered[(y + j) * 320 + 2 + k] = true;
    }
    int stray = 0;
    for (int y = 128; y <= 192; ++y)
        for (int x = 0; x <= 240; ++x)
            if (!covered[y * 320 + x] && shot.d.GetPixel(x, y) != 0) ++stray;
    EXPECT_EQ(stray, 0) << "pixels of the window that are neither text nor colour 0";
}

void ExpectIcon(const Shot& shot, const State& s, bool paused) {
    const auto& pattern = paused ? s.PauseIcon : s.PlayIcon;
    int zeros = 0;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 40; ++c)
            if (pattern[r][c - 1] == '0') {
                ++zeros;
                ASSERT_EQ(shot.d.GetPixel(279 + c, 174 + r), (paused ? 66 : 131) + 2 * r)
                    << r << "," << c;
            }
    EXPECT_GT(zeros, 100);
}

void ExpectRampPalette(const Shot& shot) {
    for (int i = 0; i < 32; ++i) {
        const auto rising = Widen6(std::uint8_t(2 * i)), falling = Widen6(std::uint8_t(63 - 2 * i));
        EXPECT_EQ(shot.png.palette.colours[i], (std::array<std::uint8_t, 3>{rising, 0, 0}));
        EXPECT_EQ(shot.png.palette.colours[32 + i], (std::array<std::uint8_t, 3>{falling, 0, 0}));
        EXPECT_EQ(shot.png.palette.colours[64 + i], (std::array<std::uint8_t, 3>{0, rising, 0}));
        EXPECT_EQ(shot.png.palette.colours[160 + i], (std::array<std::uint8_t, 3>{0, 0, falling}));
    }
}

void ExpectItemPicture(const Shot& shot, const std::filesystem::path& disk, int image,
                       int palette) {
    const auto archive = ReadFile(disk / kDataFile);
    ASSERT_EQ(archive.size(), std::size_t(kArchiveSize));
    const std::uint8_t* pixels = archive.data() + kArchiveItems[image].offset + kScreenImageHeader;
    EXPECT_EQ(std::memcmp(shot.png.pixels.data(), pixels, kPixels), 0) << "item " << image;
    const std::uint8_t* colours = archive.data() + kArchiveItems[palette].offset;
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(shot.png.palette.colours[c][k], Widen6(colours[3 * c + k]))
                << "item " << palette << " colour " << c;
}

const char* const kStartToMenu =
    "idle\n"
    "key 1\n"  // Sound Blaster 1.xx
    "idle\n";  // through both title pictures to the Play Menu

TEST(KeyboardInterface, SongsPauseScrollPictureAndF10) {
    TempDir disk, shots;
    ASSERT_NO_FATAL_FAILURE(CopyDemo(disk.path()));
    const Reference ref(disk.path());
    const State& s = ref.s();
    ASSERT_GE(s.EntryCount, 9) << "the demo disk needs two songs";
    for (int i = 1; i <= 2; ++i) ASSERT_FALSE(Trim(s.EntryTable[i].caption).empty());

    auto at = [&](const char* name) { return (shots / name).string(); };
    const std::string script =
        std::string(kStartToMenu) + "shot " + at("menu.png") +
        "\n"
        "key Down\n"
        "key Enter\n"  // the second song
        "idle\n"
        "shot " +
        at("song.png") +
        "\n"
        "key Up\nkey Up\nkey Up\n"  // 1, Quit, then over the spacer to the pause entry
        "key Enter\n"
        "idle\n"
        "shot " +
        at("paused.png") +
        "\n"
        "key Up\n"  // over the spacer to scrolling down
        "key Enter\nkey Enter\n"
        "idle\n"
        "shot " +
        at("scrolled.png") +
        "\n"
        "key F2\n"
        "idle\n"
        "shot " +
        at("f2.png") +
        "\n"
        "key x\n"
        "idle\n"
        "shot " +
        at("back.png") +
        "\n"
        "key Up\nkey Up\n"  // scrolling up, then over the spacer to the last song
        "key Enter\n"
        "idle\n"
        "shot " +
        at("paused-song.png") +
        "\n"
        "key F10\n";
    const RunResult r =
        RunQuilvan({"--headless", "--cpu", "486", "--data", disk.path().string(), "vga"}, script);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Quilvan musicdisk\n", 0), 0u) << r.out;
    const std::string last = "Musicdisk will run in 320x200x256.\n";
    EXPECT_TRUE(r.out.size() >= last.size() &&
                r.out.compare(r.out.size() - last.size(), last.size(), last) == 0)
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(disk / kTempFile));
    EXPECT_EQ(std::filesystem::file_size(disk / kDataFile), std::uintmax_t(kArchiveSize));

    const std::int16_t n = s.EntryCount;
    {
        SCOPED_TRACE("menu");
        const Shot shot(shots / "menu.png");
        ExpectLabels(shot, s, 1);
        ExpectInfo(shot, s, 1, 0);
        ExpectIcon(shot, s, false);
        ExpectRampPalette(shot);
    }
    {
        SCOPED_TRACE("second song");
        const Shot shot(shots / "song.png");
        ExpectLabels(shot, s, 2);
        ExpectInfo(shot, s, 2, 0);
        ExpectIcon(shot, s, false);
    }
    State paused = s;
    paused.MenuLabels[n - 2] = "Resume music";
    {
        SCOPED_TRACE("paused");
        const Shot shot(shots / "paused.png");
        ExpectLabels(shot, paused, n - 2);
        ExpectInfo(shot, s, 2, 0);
        ExpectIcon(shot, s, true);
    }
    {
        SCOPED_TRACE("scrolled");
        const Shot shot(shots / "scrolled.png");
        ExpectLabels(shot, paused, n - 4);
        ExpectInfo(shot, s, 2, 2);
    }
    {
        SCOPED_TRACE("F2");
        const Shot shot(shots / "f2.png");
        ExpectItemPicture(shot, disk.path(), 17, 18);
    }
    {
        SCOPED_TRACE("back from F2");
        const Shot shot(shots / "back.png");
        ExpectLabels(shot, paused, n - 4);
        ExpectInfo(shot, s, 2, 2);
        ExpectIcon(shot, s, true);
        ExpectRampPalette(shot);
    }
    {
        // A song chosen while paused keeps the pause label and icon, and its
        // text shows from the line the last one was scrolled to.
        SCOPED_TRACE("song chosen while paused");
        const Shot shot(shots / "paused-song.png");
        ExpectLabels(shot, paused, n - 7);
        ExpectInfo(shot, s, n - 7, 2);
        ExpectIcon(shot, s, true);
    }
}

TEST(KeyboardInterface, EverySongThenTheQuitEntryAndTheFarewellPicture) {
    TempDir disk, shots;
    ASSERT_NO_FATAL_FAILURE(CopyDemo(disk.path()));
    const Reference ref(disk.path());
    const State& s = ref.s();
    const int songs = s.EntryCount - 7;
    ASSERT_GE(songs, 1);
    // Every song in turn; a module that did not load would end the run with its message.
    std::string script = std::string(kStartToMenu) + "key Enter\nidle\n";
    for (int i = 2; i <= songs; ++i) script += "key Down\nkey Enter\nidle\n";
    // From the last song over the three spacers to Quit.
    script += "key Down\nkey Down\nkey Down\nkey Down\n";
    script += "shot " + (shots / "quit.png").string() + "\n";
    script += "key Enter\n";
    // The menu fades out (64 frames) and the picture fades in (64); it stays 200.
    script += "wait 150\n";
    script += "shot " + (shots / "farewell.png").string() + "\n";
    const RunResult r =
        RunQuilvan({"--headless", "--cpu", "486", "--data", disk.path().string(), "vga"}, script);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(std::filesystem::exists(disk / kTempFile));
    {
        SCOPED_TRACE("on Quit after the last song");
        const Shot quit(shots / "quit.png");
        ExpectLabels(quit, s, s.EntryCount);
        ExpectInfo(quit, s, songs, 0);
        ExpectIcon(quit, s, false);
    }
    {
        SCOPED_TRACE("farewell");
        ExpectItemPicture(Shot(shots / "farewell.png"), disk.path(), 11, 12);
    }
}

}  // namespace
}  // namespace quilvan::test
