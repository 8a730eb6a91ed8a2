// The 640x480 interface from the card menu to its two ends, run on copies of
// the demo disk: the executable with a script for what a user sees, and the
// musicdisk in-process where the mouse driver's state has to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "archive/items.h"
#include "control/screen.h"
#include "control/startup.h"
#include "hires/hires.h"
#include "host/script.h"
#include "platform/pcx.h"
#include "platform/png.h"
#include "support/rig.h"

namespace quilvan::test {
namespace {

namespace fs = std::filesystem;


MachineOptions RunIn(const fs::path& dir) {
    MachineOptions o;
    o.directory = dir;
    o.cpu = 486;
    return o;
}

constexpr int kRow = 14;
int RowTop(int label) {
    return 243 + label * kRow;
}
int RowMiddle(int label) {
    return RowTop(label) + kRow / 2;
}

struct Colours {
    int box, text, titleText, titleBack, highlight;
};

// The five interface colours, found in a palette as the main screen finds them.
Colours InterfaceColours(const RgbPalette& palette) {
    Rig rig;
    for (int i = 0; i < 256; ++i) {
        // Widened 6-bit values keep the DAC's value in their top six bits.
        rig.s().PalR[i] = palette.colours[i][0] >> 2;
        rig.s().PalG[i] = palette.colours[i][1] >> 2;
        rig.s().PalB[i] = palette.colours[i][2] >> 2;
    }
    return {FindColour(rig.p(), 40, 40, 40), FindColour(rig.p(), 0, 0, 0),
            FindColour(rig.p(), 60, 60, 60), FindColour(rig.p(), 0, 0, 48),
            FindColour(rig.p(), 0, 0, 63)};
}

struct Shot {
    PngImage png;
    int at(int x, int y) const { return png.pixels[static_cast<std::size_t>(y * png.width + x)]; }
};

Shot ReadShot(const fs::path& path) {
    Shot s;
    const std::string error = ReadPng(path.string(), s.png);
    EXPECT_EQ(error, "") << path;
    EXPECT_TRUE(s.png.indexed) << path;
    EXPECT_EQ(s.png.width, 640) << path;
    EXPECT_EQ(s.png.height, 480) << path;
    if (!error.empty() || s.png.width != 640 || s.png.height != 480)
        s.png.pixels.assign(640 * 480, 0);
    return s;
}

// Pixels of a rectangle (both corners inclusive) that differ from a colour.
int CountNot(const Shot& s, int colour, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += s.at(x, y) != colour;
    return n;
}

int CountDifferent(const Shot& a, const Shot& b, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += a.at(x, y) != b.at(x, y);
    return n;
}

// The same pieces drawn in-process on another copy of the disk: what the main
// screen should hold in its information window and its labels.
class Painter {
  public:
    Painter() {
        CopyDemoDisk(dir_.path());
        State& s = rig_->s();
        s.SvgaOk = s.MouseOk = kTrue;
        LoadEntryTable(rig_->p());
        BuildIconPatterns(rig_->p());
        rig_->machine.gfx.SetMode640();
        rig_->machine.gfx.FontInit();
        rig_->machine.gfx.GetFontSize(s.CharWidth, s.RowHeight);
        ShowMainBackdrop(rig_->p(), "QUILVAN.006", 2);
    }
    State& s() { return rig_->s(); }
    Program& p() { return rig_->p(); }

    // Whole screen as the Play Menu draws it, with one label highlighted (0: none).
    std::vector<std::uint8_t> Screen(int entry, int scroll, bool paused, int highlight) {
        s().CurrentEntry = static_cast<std::int16_t>(entry);
        s().InfoScroll = static_cast<std::int16_t>(scroll);
        s().MusicPaused = paused ? kTrue : kFalse;
        std::array<std::string, 21> labels = s().MenuLabels;
        labels[s().EntryCount - 2] = paused ? "Resume music  " : "Pause music   ";
        ShowMainBackdrop(p(), "QUILVAN.006", 2);
        DrawMenuBox(p(), "          Play Menu          ", s().EntryCount,
                    static_cast<std::int16_t>(243 + (s().EntryCount + 1) * kRow), labels.data(),
                    10);
        DrawInfoWindow(p(), s().CurrentEntry, 1);
        DrawStateIcon(p());
        if (highlight > 0)
            rig_->machine.gfx.DrawText(kDrawCopy, s().HighlightColour, s().BoxColour,
                                       labels[highlight], 10, RowTop(highlight));
        const std::uint8_t* f = rig_->machine.display.Frame();
        return {f, f + 640 * 480};
    }

  private:
    TempDir dir_;
    std::unique_ptr<Rig> rig_ = std::make_unique<Rig>(RunIn(dir_.path()));
};

// Pixels where a screenshot and the expected screen differ, with the first one.
std::string Differences(const Shot& shot, const std::vector<std::uint8_t>& expected) {
    int n = 0, first = -1;
    for (int i = 0; i < 640 * 480; ++i)
        if (shot.png.pixels[static_cast<std::size_t>(i)] != expected[static_cast<std::size_t>(i)]) {
            if (first < 0) first = i;
            ++n;
        }
    if (n == 0) return "";
    std::ostringstream o;
    o << n << " pixels differ, the first at (" << first % 640 << ", " << first / 640 << ")";
    return o.str();
}

// The start every run shares: card 4 of the card menu, then the opening
// animation and both title pictures pass without input.
const char* const kToMainScreen =
    "idle\n"
    "mouse 320 306\n"
    "click left\n"
    "idle\n";

std::string Click(int x, int y) {
    return "mouse " + std::to_string(x) + " " + std::to_string(y) + "\nclick left\nidle\n";
}

TEST(MainScreen, SongsPauseScrollKeysAndF10) {
    Painter painter;
    const State& s = painter.s();
    const int count = s.EntryCount, pause = count - 2, down = count - 4, up = count - 5;
    ASSERT_GE(count - 7, 2) << "the demo disk needs two songs";
    ASSERT_NE(s.EntryTable[1].info, s.EntryTable[2].info);
    const int lines =
        static_cast<int>(std::count(s.EntryTable[2].info.begin(), s.EntryTable[2].info.end(), '#'));
    ASSERT_GE(lines, 1);

    TempDir run;
    CopyDemoDisk(run.path());
    const auto shot = [&](const char* name) { return "shot " + (run / name).string() + "\n"; };
    std::string script = kToMainScreen + shot("main.png");
    script += Click(20, RowMiddle(2)) + shot("song2.png");
    script += Click(20, RowMiddle(pause)) + shot("paused.png");
    // The right button while paused opens nothing.
    script += "click right\nwait 100\n" + shot("paused-right.png");
    script += Click(20, RowMiddle(pause)) + shot("resumed.png");
    // Past the last line the window is empty; one click more upwards than
    // down finds the top again, because the window puts -1 back to 0.
    for (int i = 0; i < lines; ++i) script += Click(20, RowMiddle(down));
    script += shot("scrolled.png");
    for (int i = 0; i < lines + 1; ++i) script += Click(20, RowMiddle(up));
    script += shot("top.png");
    // The key comes a frame after the move, so that the menu has seen the pointer there.
    script +=
        "mouse 20 " + std::to_string(RowMiddle(1)) + "\nwait 1\nkey a\nidle\n" + shot("key.png");
    const int beside = 10 + static_cast<int>(Trim(s.EntryTable[1].caption).size()) * 8 + 4;
    script += Click(beside, RowMiddle(1)) + shot("beside.png");
    script += "key F10\nwait 200\n" + shot("farewell.png");

    const RunResult r =
        RunQuilvan({"--headless", "--cpu", "486", "--data", run.path().string()}, script);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(run / "!TEMP!.TMP"));

    // The pixels the main screen fixes, in the backdrop's own colours.
    const Shot main = ReadShot(run / "main.png");
    const Colours c = InterfaceColours(main.png.palette);
    ASSERT_EQ(std::set<int>({c.box, c.text, c.titleText, c.titleBack, c.highlight}).size(), 5u);
    const int bottom = 243 + (count + 1) * kRow;
    EXPECT_EQ(CountNot(main, c.text, 8, 240, 243, 240), 0) << "menu box top edge";
    EXPECT_EQ(CountNot(main, c.text, 8, bottom, 243, bottom), 0) << "menu box bottom edge";
    EXPECT_EQ(CountNot(main, c.text, 8, 240, 8, bottom), 0) << "menu box left edge";
    EXPECT_EQ(CountNot(main, c.text, 243, 240, 243, bottom), 0) << "menu box right edge";
    EXPECT_EQ(CountNot(main, c.box, 9, 241, 9, bottom - 1), 0) << "menu box fill, left";
    EXPECT_EQ(CountNot(main, c.box, 242, 241, 242, bottom - 1), 0) << "menu box fill, right";
    // "          Play Menu          ": ten blank cells, nine of text, ten blank.
    EXPECT_EQ(CountNot(main, c.titleBack, 10, 242, 89, 255), 0) << "menu title bar, left";
    EXPECT_EQ(CountNot(main, c.titleBack, 162, 242, 241, 255), 0) << "menu title bar, right";
    EXPECT_GT(CountNot(main, c.titleBack, 90, 242, 161, 255), 0) << "menu title text";
    EXPECT_EQ(CountNot(main, c.box, 10, 241, 241, 241), 0) << "above the menu title bar";
    EXPECT_EQ(CountNot(main, c.box, 10, 256, 241, 256), 0) << "below the menu title bar";

    EXPECT_EQ(CountNot(main, c.text, 400, 240, 635, 240), 0) << "info box top edge";
    EXPECT_EQ(CountNot(main, c.text, 400, 435, 635, 435), 0) << "info box bottom edge";
    EXPECT_EQ(CountNot(main, c.text, 400, 240, 400, 435), 0) << "info box left edge";
    EXPECT_EQ(CountNot(main, c.text, 635, 240, 635, 435), 0) << "info box right edge";
    // "             Info            ": the bar from x = 402 to 633.
    EXPECT_EQ(CountNot(main, c.box, 401, 241, 401, 435 - 1), 0) << "left of the info title bar";
    EXPECT_EQ(CountNot(main, c.box, 634, 241, 634, 435 - 1), 0) << "right of the info title bar";
    EXPECT_EQ(CountNot(main, c.titleBack, 402, 242, 505, 255), 0) << "info title bar, left";
    EXPECT_EQ(CountNot(main, c.titleBack, 538, 242, 633, 255), 0) << "info title bar, right";
    EXPECT_GT(CountNot(main, c.titleBack, 506, 242, 537, 255), 0) << "info title text";

    const auto iconMismatches = [&](const Shot& shot, const std::array<std::string, 26>& icon) {
        int n = 0;
        for (int r = 1; r <= 25; ++r)
            for (int col = 1; col <= 42; ++col) {
                const char d = icon[r][col - 1];
                const int want = d == '1' ? c.box : d == '2' ? c.highlight : c.titleBack;
                n += shot.at(341 + col, 445 + r) != want;
            }
        return n;
    };
    EXPECT_EQ(iconMismatches(main, s.PlayIcon), 0) << "play icon";

    // Whole screens against the pieces drawn in-process.
    EXPECT_EQ(Differences(main, painter.Screen(1, 0, false, 0)), "") << "main screen";
    const Shot song2 = ReadShot(run / "song2.png");
    EXPECT_EQ(Differences(song2, painter.Screen(2, 0, false, 2)), "") << "second song chosen";
    const Shot paused = ReadShot(run / "paused.png");
    EXPECT_EQ(iconMismatches(paused, s.PauseIcon), 0) << "pause icon";
    EXPECT_EQ(Differences(paused, painter.Screen(2, 0, true, pause)), "") << "paused";
    const Shot pausedRight = ReadShot(run / "paused-right.png");
    EXPECT_EQ(CountDifferent(pausedRight, paused, 0, 0, 639, 479), 0)
        << "right button while paused";
    const Shot resumed = ReadShot(run / "resumed.png");
    EXPECT_EQ(iconMismatches(resumed, s.PlayIcon), 0) << "play icon again";
    EXPECT_EQ(Differences(resumed, painter.Screen(2, 0, false, pause)), "") << "resumed";
    const Shot scrolled = ReadShot(run / "scrolled.png");
    EXPECT_EQ(CountNot(scrolled, c.box, 401, 257, 634, 434), 0) << "scrolled past the end";
    EXPECT_EQ(Differences(scrolled, painter.Screen(2, lines, false, down)), "") << "scrolled";
    const Shot top = ReadShot(run / "top.png");
    EXPECT_EQ(Differences(top, painter.Screen(2, 0, false, up)), "") << "scrolled back";
    // A key over the first song ends the wait but chooses nothing.
    const Shot key = ReadShot(run / "key.png");
    EXPECT_EQ(Differences(key, painter.Screen(2, 0, false, 1)), "") << "key over a song";
    const Shot besides = ReadShot(run / "beside.png");
    EXPECT_EQ(CountDifferent(besides, top, 400, 240, 635, 435), 0) << "click beside a label";
    EXPECT_EQ(iconMismatches(besides, s.PlayIcon), 0);

    // The farewell picture, item 10, as its file holds it.
    const Shot farewell = ReadShot(run / "farewell.png");
    const std::vector<std::uint8_t> data = ReadFile(run / "QUILVAN.DAT");
    ASSERT_EQ(data.size(), static_cast<std::size_t>(kArchiveSize));
    const ArchiveItem& item = kArchiveItems[10];
    PcxImage picture;
    std::string error;
    ASSERT_TRUE(DecodePcx(std::span(data).subspan(static_cast<std::size_t>(item.offset),
                                                  static_cast<std::size_t>(item.length)),
                          picture, error))
        << error;
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    EXPECT_EQ(Differences(farewell, picture.pixels), "") << "farewell picture";
}

// The entry table of the demo disk, read as the musicdisk reads it.
State DemoEntries() {
    TempDir dir;
    CopyDemoDisk(dir.path());
    Rig rig(RunIn(dir.path()));
    LoadEntryTable(rig.p());
    return rig.s();
}

TEST(MainScreen, EscEndsAtOnceQuitThroughTheFarewell) {
    const int count = DemoEntries().EntryCount;
    struct Case {
        const char* name;
        std::string input;
        bool tempFileLeft;
    };
    const Case cases[] = {
        {"Esc", "key Esc\n", true},
        {"Quit entry", "mouse 20 " + std::to_string(RowMiddle(count)) + "\nclick left\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir run;
        CopyDemoDisk(run.path());
        const RunResult r =
            RunQuilvan({"--headless", "--cpu", "486", "--data", run.path().string()},
                       std::string(kToMainScreen) + c.input);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(fs::exists(run / "!TEMP!.TMP"), c.tempFileLeft);
    }
}

// The title pictures: each fully shown for its 300 frames (and the two frames
// of the fade-out's first step, which is the full palette), item 8 first.
TEST(MainScreen, TitlePicturesThreeHundredFramesEach) {
    TempDir dir;
    CopyDemoDisk(dir.path());
    const std::vector<std::uint8_t> data = ReadFile(dir / "QUILVAN.DAT");
    ASSERT_EQ(data.size(), static_cast<std::size_t>(kArchiveSize));
    struct Picture {
        PcxImage image;
        Dac dac{};
        std::set<std::int64_t> frames;
    };
    std::array<Picture, 2> pictures;
    for (int i = 0; i < 2; ++i) {
        const ArchiveItem& item = kArchiveItems[8 + i];
        std::string error;
        ASSERT_TRUE(DecodePcx(std::span(data).subspan(static_cast<std::size_t>(item.offset),
                                                      static_cast<std::size_t>(item.length)),
                              pictures[i].image, error))
            << error;
        const auto& pal = pictures[i].image.palette;
        const bool eightBit = std::any_of(pal.begin(), pal.end(), [](auto v) { return v > 63; });
        for (int c = 0; c < 256; ++c)
            for (int k = 0; k < 3; ++k)
                pictures[i].dac[c][k] = eightBit ? pal[c * 3 + k] / 4 : pal[c * 3 + k];
    }

    Rig rig(RunIn(dir.path()));
    State& s = rig.s();
    s.SvgaOk = s.MouseOk = kTrue;
    LoadEntryTable(rig.p());
    BuildIconPatterns(rig.p());
    rig.machine.gfx.SetMode640();
    rig.machine.gfx.MouseEnter();
    rig.machine.gfx.FontInit();
    rig.machine.gfx.GetFontSize(s.CharWidth, s.RowHeight);
    std::vector<int> order;
    rig.host.onSleep = [&] {
        const Display& d = rig.machine.display;
        for (int i = 0; i < 2; ++i) {
            const PcxImage& img = pictures[i].image;
            if (d.Colours() == pictures[i].dac &&
                std::equal(img.pixels.begin(), img.pixels.end(), d.Frame())) {
                pictures[i].frames.insert(rig.machine.FrameNumber());
                if (order.empty() || order.back() != i) order.push_back(i);
            }
        }
    };
    // With no input the run stops at the main screen's first wait for a click.
    EXPECT_EQ(ExitCodeOf([&] { StartHighResolution(rig.p()); }), kExitScriptEnded);
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    for (const Picture& pic : pictures) EXPECT_EQ(pic.frames.size(), 302u);
    // The margin of the start: the pointer stays 3 pixels off every edge.
    const Mouse& m = rig.machine.mouse;
    EXPECT_EQ(std::vector<int>({m.minX, m.minY, m.maxX, m.maxY}),
              std::vector<int>({3, 3, 636, 476}));
    EXPECT_EQ(s.CurrentEntry, 1);
}

// In-process: the whole musicdisk with a script, then a look at the mouse
// driver. The pointer is sent far to the bottom right before Esc; where it
// stopped shows the range it was confined to.
struct PointerCase {
    const char* name;
    const char* open;   // script lines that open the other screen
    const char* close;  // and that leave it again
    int width;          // of the other screen
    int x, y;           // where the pointer ends
};

TEST(MainScreen, PointerRangeAfterTheOtherScreens) {
    // Every other screen is tried on the small disk of the loop's own tests;
    // here the two kinds once on the demo disk, from the card menu on.
    const PointerCase cases[] = {
        {"right button: 640x480 level meters", "click right\nwait 100\n",
         "press right\nwait 3\nrelease right\nidle\n", 640, 636, 476},
        {"F1: 320x200 level meters", "key F1\nwait 100\n", "key Space\nidle\n", 320, 639, 479},
    };
    for (const PointerCase& pc : cases) {
        SCOPED_TRACE(pc.name);
        TempDir run;
        CopyDemoDisk(run.path());
        const std::string text = std::string(kToMainScreen) + "shot " +
                                 (run / "main.png").string() + "\n" + pc.open + "shot " +
                                 (run / "other.png").string() + "\n" + pc.close +
                                 "mouse 639 479\nidle\nkey Esc\n";
        std::vector<ScriptCommand> script;
        std::string error;
        ASSERT_TRUE(ParseScript(text, script, error)) << error;
        Rig rig(RunIn(run.path()), std::move(script));
        EXPECT_EQ(ExitCodeOf([&] { RunMusicdisk(rig.p()); }), 0);
        EXPECT_EQ(rig.machine.mouse.x, pc.x);
        EXPECT_EQ(rig.machine.mouse.y, pc.y);
        EXPECT_EQ(rig.machine.display.Mode(), VideoMode::Text80x25);
        EXPECT_TRUE(fs::exists(run / "!TEMP!.TMP"));

        // The other screen did show: a 320x200 one, or the meters over the whole 640x480.
        PngImage main, other;
        ASSERT_EQ(ReadPng((run / "main.png").string(), main), "");
        ASSERT_EQ(ReadPng((run / "other.png").string(), other), "");
        EXPECT_EQ(other.width, pc.width);
        if (pc.width == 640) {
            const Shot m{main}, o{other};
            EXPECT_GT(CountDifferent(m, o, 8, 240, 243, 400), 236 * 160 / 2)
                << "the menu box is still there";
        }
    }
}

}  // namespace
}  // namespace quilvan::test

namespace quilvan::test {
namespace {

// A host that paces the program as a window does: a poll with a deadline
// sleeps until it, and a poll without one is where a window sleeps until the
// user acts. There, what it was last given to show must be what the program
// has drawn, and the program must draw nothing more before the next input:
// a window would show the older picture until the user moves the mouse.
class WindowPacedHost : public HeadlessHost {
  public:
    using HeadlessHost::HeadlessHost;
    std::function<Screen()> live;
    int stale = 0;
    std::string firstStale;
    void Present(const Screen& screen) override {
        HeadlessHost::Present(screen);
        shown_ = Copy(screen);
    }
    void PollEvents(std::vector<HostEvent>& out) override {
        const std::size_t before = out.size();
        HeadlessHost::PollEvents(out);
        if (out.size() > before) asleepOn_.reset();
    }
    bool Yield(std::optional<HostTime> deadline) override {
        if (deadline) {
            if (*deadline > Now()) SleepUntil(*deadline);
            return true;
        }
        if (live) {
            const Picture now = Copy(live());
            const char* why = now != shown_                 ? "not shown yet"
                              : asleepOn_ && now != *asleepOn_ ? "drawn after the host could sleep"
                                                              : nullptr;
            if (why && stale++ == 0)
                firstStale = std::string(why) + ", at " + std::to_string(Now() / kMillisecond) + " ms";
            asleepOn_ = now;
        }
        return HeadlessHost::Yield(deadline);
    }

  private:
    struct Picture {
        VideoMode mode{};
        std::vector<std::uint8_t> pixels, colours;
        std::vector<std::uint8_t> cells;
        Cursor cursor;
        bool operator==(const Picture& o) const {
            return mode == o.mode && pixels == o.pixels && colours == o.colours &&
                   cells == o.cells && cursor.visible == o.cursor.visible &&
                   (!cursor.visible || (cursor.x == o.cursor.x && cursor.y == o.cursor.y));
        }
    };
    Picture shown_;
    std::optional<Picture> asleepOn_;  // what a window would show until the next input
    static Picture Copy(const Screen& s) {
        Picture p;
        p.mode = s.mode;
        const bool text = s.mode == VideoMode::Text80x25;
        if (s.pixels && !text) p.pixels.assign(s.pixels, s.pixels + s.width * s.height);
        if (s.cells && text)
            for (int i = 0; i < s.width * s.height; ++i) {
                p.cells.push_back(s.cells[i].ch);
                p.cells.push_back(s.cells[i].attr);
            }
        if (s.dac)
            for (const auto& c : *s.dac) p.colours.insert(p.colours.end(), c.begin(), c.end());
        p.cursor = s.cursor;
        return p;
    }
};

// Every screen that draws after input (the labels and icon after a click
// on Pause with the mouse kept still, the information window, a song's
// highlight, the Play Menu of 320x200, the card menu) shows what it drew
// before the host may sleep until the user acts.
TEST(StalePicture, NoPollWaitsForInputWhileTheScreenShowsAnOlderPicture) {
    const int count = DemoEntries().EntryCount, pause = count - 2, down = count - 4;
    struct Case {
        const char* what;
        std::string tail;
        std::string script;
    };
    const Case cases[] = {
        {"pause and resume with the mouse still", "",
         std::string(kToMainScreen) + Click(20, RowMiddle(pause)) + "wait 120\nclick left\nidle\n"},
        {"a song, then the information window", "",
         std::string(kToMainScreen) + Click(20, RowMiddle(2)) + Click(20, RowMiddle(down)) +
             "key Down\nidle\n"},
        {"the Play Menu of 320x200", "vga", "idle\nkey 4\nidle\nkey 2\nidle\nkey Down\nidle\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        CopyDemoDisk(dir.path());
        MachineOptions options = RunIn(dir.path());
        options.commandTail = c.tail;
        WindowPacedHost host(Script(c.script));
        Machine machine(host, options);
        Program program{machine, {}};
        host.live = [&] { return machine.display.View({machine.mouse.installed && machine.mouse.visible &&
                                                           machine.display.Mode() != VideoMode::Text80x25,
                                                       machine.mouse.x, machine.mouse.y}); };
        const int code = RunMusicdiskAndRestore(program);
        host.live = nullptr;
        EXPECT_EQ(code, kExitScriptEnded);
        EXPECT_EQ(host.stale, 0) << "first " << host.firstStale;
    }
}

}  // namespace
}  // namespace quilvan::test
