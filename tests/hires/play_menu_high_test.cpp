// The 640x480 play-menu loop on a small disk of its own: what each click and
// key does to the state, the music and the mouse driver.
#include <gtest/gtest.h>

#include <memory>

#include "archive/items.h"
#include "control/startup.h"
#include "hires/hires.h"
#include "host/script.h"
#include "music/music.h"
#include "support/disk_fixture.h"
#include "support/rig.h"
#include "support/sound_fixtures.h"

namespace quilvan::test {
namespace {

// Two songs of different channel counts and a third whose caption is blank.
// EntryCount = 3 + 7 = 10: spacer 4, scroll up 5, scroll down 6, spacer 7,
// pause 8, spacer 9, Quit 10.
const std::vector<std::string> kEntryText = {
    "!QUILVAN.GDM", "Opening tune", "#first line", "#second line", "!SONG2.GDM", "Second song",
    "#a",           "#b",           "#c",          "!SONG2.GDM",   "   ",        "#never shown",
};
constexpr int kSong2 = 2, kBlankSong = 3, kSpacer = 4, kUp = 5, kDown = 6, kPause = 8, kQuit = 10;

int RowMiddle(int label) {
    return 243 + label * 14 + 7;
}

struct LoopRun {
    TempDir dir;
    std::unique_ptr<Rig> rig;
    int exitCode = -2;
    int sleeps = 0;  // display waits while the loop ran

    explicit LoopRun(const std::string& input) {
        const std::vector<std::uint8_t> drivers = DriverDisk();
        const ArchiveItem& d = kArchiveItems[7];
        WriteArchive(dir.path(),
                     {{6, PcxItem(6, BackdropImage())},
                      {7, Bytes(drivers.begin() + d.offset, drivers.begin() + d.offset + d.length)},
                      {19, EntryTextItem(kEntryText)}});
        WriteFile(dir / "QUILVAN.GDM", TinyGdm(2, 4));
        WriteFile(dir / "SONG2.GDM", TinyGdm(3, 2));
        std::vector<ScriptCommand> script;
        std::string error;
        EXPECT_TRUE(ParseScript("idle\n" + input + "key Esc\n", script, error)) << error;
        MachineOptions options = OptionsIn(dir.path());
        options.cpu = 486;
        rig = std::make_unique<Rig>(options, std::move(script));

        // As the start-up leaves it: 640x480, the card chosen, the first song
        // playing and the pointer kept off the edges.
        Program& p = rig->p();
        State& s = rig->s();
        s.SvgaOk = s.MouseOk = kTrue;
        s.CpuType = 486;
        LoadEntryTable(p);
        BuildIconPatterns(p);
        rig->machine.gfx.SetMode640();
        rig->machine.gfx.MouseEnter();
        rig->machine.gfx.FontInit();
        rig->machine.gfx.GetFontSize(s.CharWidth, s.RowHeight);
        s.DriverOffset = kDriverOffsets[4];
        LoadDriverForCard(p);
        LoadSong(p, "QUILVAN.GDM", 1);
        rig->machine.gfx.MouseRange(3, 3, 636, 476);
        EXPECT_EQ(s.EntryCount, kQuit);
        rig->host.onSleep = [this] { ++sleeps; };
        exitCode = ExitCodeOf([&] { PlayMenuHigh(p); });
    }
    State& s() { return rig->s(); }
    const Mouse& mouse() { return rig->machine.mouse; }
};

std::string Click(int label, int x = 20) {
    return "mouse " + std::to_string(x) + " " + std::to_string(RowMiddle(label)) +
           "\nclick left\nidle\n";
}
std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

TEST(PlayMenuHigh, ChoicesAndKeys) {
    struct Case {
        const char* name;
        std::string input;
        int entry, channels, paused, scroll;
        const char* pauseLabel;
    };
    const Case cases[] = {
        {"Esc at once", "", 1, 2, kFalse, 0, "Pause music"},
        {"second song", Click(kSong2), 2, 3, kFalse, 0, "Pause music"},
        {"first song again", Click(kSong2) + Click(1), 1, 2, kFalse, 0, "Pause music"},
        {"pause", Click(kPause), 1, 2, kTrue, 0, "Resume music  "},
        {"pause twice", Click(kPause) + Click(kPause), 1, 2, kFalse, 0, "Pause music   "},
        {"song while paused", Click(kPause) + Click(kSong2), 2, 3, kTrue, 0, "Resume music  "},
        {"scroll down past the end", Repeat(Click(kDown), 5), 1, 2, kFalse, 5, "Pause music"},
        {"scroll up at the top", Click(kDown) + Repeat(Click(kUp), 3), 1, 2, kFalse, 0,
         "Pause music"},
        {"scroll survives a song", Click(kDown) + Click(kSong2), 2, 3, kFalse, 1, "Pause music"},
        // Each key comes a frame after the move, so that the menu has seen the pointer there.
        {"key over a song",
         "mouse 20 " + std::to_string(RowMiddle(kSong2)) + "\nwait 1\nkey a\nidle\n", 1, 2, kFalse,
         0, "Pause music"},
        {"Enter over a song",
         "mouse 20 " + std::to_string(RowMiddle(kSong2)) + "\nwait 1\nkey Enter\nidle\n", 1, 2,
         kFalse, 0, "Pause music"},
        {"F2 and Up do nothing", "key F2\nidle\nkey Up\nidle\n", 1, 2, kFalse, 0, "Pause music"},
        // "Second song" ends at x = 10 + 11 * 8 - 1; its click zone one pixel later.
        {"beside a label", Click(kSong2, 10 + 11 * 8), 1, 2, kFalse, 0, "Pause music"},
        {"on a blank caption", Click(kBlankSong), 1, 2, kFalse, 0, "Pause music"},
        {"on a spacer", Click(kSpacer) + Click(kQuit - 1), 1, 2, kFalse, 0, "Pause music"},
        {"right of the menu box", Click(kSong2, 300), 1, 2, kFalse, 0, "Pause music"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopRun run(c.input);
        EXPECT_EQ(run.exitCode, -1) << "Esc returns from the loop";
        EXPECT_EQ(run.s().CurrentEntry, c.entry);
        EXPECT_EQ(run.s().ChannelsInUse, c.channels);
        EXPECT_EQ(run.s().MusicPaused, c.paused);
        EXPECT_EQ(run.s().InfoScroll, c.scroll);
        EXPECT_EQ(run.s().MenuLabels[kPause], c.pauseLabel);
        EXPECT_EQ(run.rig->machine.display.Mode(), VideoMode::Svga640x480);
    }
}

TEST(PlayMenuHigh, QuitAndF10EndThroughTheFarewell) {
    for (const std::string& input : {Click(kQuit), std::string("key F10\n")}) {
        SCOPED_TRACE(input);
        LoopRun run(input);
        EXPECT_EQ(run.exitCode, kExitNormal);
        EXPECT_EQ(run.rig->machine.display.Mode(), VideoMode::Text80x25);
        EXPECT_FALSE(std::filesystem::exists(run.dir / "!TEMP!.TMP"));
    }
}

// The pointer is sent far to the bottom right at the end: where it stops
// shows the range the driver confines it to. Only the 320x200 screens go
// through a new MouseEnter, which gives the whole screen back.
TEST(PlayMenuHigh, OtherScreensAndThePointerRange) {
    struct Case {
        const char* name;
        std::string input;
        int x, y;
        bool mainScreenAgain;  // faded in once more after the visit
    };
    const std::string close = "key Space\nidle\n";
    const Case cases[] = {
        {"none", "", 636, 476, false},
        {"right button: level meters",
         "click right\nwait 100\npress right\nwait 3\nrelease right\nidle\n", 636, 476, true},
        {"right button while paused", Click(kPause) + "click right\nidle\n" + Click(kPause), 636,
         476, false},
        {"F1: 320x200 level meters", "key F1\nwait 100\n" + close, 639, 479, true},
        {"F3: plasma", "key F3\nwait 100\n" + close, 639, 479, true},
        {"F4: plasma", "key F4\nwait 100\n" + close, 639, 479, true},
        {"F5: plasma", "key F5\nwait 100\n" + close, 639, 479, true},
    };
    const int quietSleeps = LoopRun("mouse 639 479\nidle\n").sleeps;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopRun run(c.input + "mouse 639 479\nidle\n");
        EXPECT_EQ(run.exitCode, -1);
        EXPECT_EQ(run.mouse().x, c.x);
        EXPECT_EQ(run.mouse().y, c.y);
        EXPECT_TRUE(run.mouse().installed);
        EXPECT_EQ(run.rig->machine.display.Mode(), VideoMode::Svga640x480);
        EXPECT_EQ(run.s().MusicPaused, kFalse);
        // Showing the main screen again fades it in: 64 more display waits at least.
        if (c.mainScreenAgain)
            EXPECT_GE(run.sleeps, quietSleeps + 64);
        else
            EXPECT_EQ(run.sleeps, quietSleeps);
    }
}

}  // namespace
}  // namespace quilvan::test
