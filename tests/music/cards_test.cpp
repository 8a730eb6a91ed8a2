/*
 * Tests the choice of a sound card on both screens, the mouse menu at 640x480 and the key screen
 * at 320x200, and then the whole program run headless up to and past them. Each test writes a
 * small disk of computed pictures and palettes and plays a script of mouse moves, clicks or keys.
 * The two rigs set DriverOffset to -1 beforehand, so afterwards it tells whether a driver was
 * chosen and which one. Their Run methods return -1 when the selection returns normally, otherwise
 * the exit code, and keep the printed text in out.
 */
#include <gtest/gtest.h>

#include <set>

#include "archive/items.h"
#include "control/screen.h"
#include "hires/hires.h"
#include "music/music.h"
#include "platform/png.h"
#include "support/disk_fixture.h"
#include "support/rig.h"

namespace quilvan::test {
namespace {

using Rgb = std::array<std::uint8_t, 3>;
// Expected twice when the program ends for want of a card: on standard output and in the top row
// of the text screen.
const char* const kNoCard = "Sorry, a sound card is required to run this musicdisk.. (duh!)";

// The middle of card row i on the 640x480 menu.
std::string Row(int i) {
    // Rows are 14 pixels high and row i begins at y 243 + 14 * i, so row 4 covers y 299 to 312 and
    // its middle is 306. The string is "x y", as the mouse line of a script takes it.
    return "320 " + std::to_string(243 + 14 * i + 7);
}

std::vector<std::string> EntryLines() {
    return {"!SONG1.GDM", "First song", "#One line"};
}

// Intro picture: tile A colour 2, tile B colour 3, everything else 9.
PcxImage IntroImage() {
    // The left half is colour 2 and the right half colour 3, so a wall built from these tiles
    // holds just these two numbers. Their palette entries are (40, 41, 42) and (0, 10, 20); the
    // others are black.
    return MakeImage(
        320, 100, [](int x, int) { return x < 160 ? 2 : 3; },
        [](int i, int k) { return i == 2   ? 40 + k
                                  : i == 3 ? 10 * k
                                           : 0; });
}

// A 320x200 card screen: colour (x + y) & 255, under a palette of grey steps.
std::vector<std::uint8_t> CardScreen() {
    // The value changes along both axes, so a shift by a pixel or a line would show.
    std::vector<std::uint8_t> pixels(64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            pixels[y * 320 + x] = static_cast<std::uint8_t>((x + y) & 255);
    return pixels;
}

// Grey steps in 6-bit values that start again after 63. Colour 100 has the grey 100 % 64 = 36, the
// number the low resolution tests look for.
Bytes CardPalette() {
    Bytes palette(768);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>((i / 3) % 64);
    return palette;
}

void WriteFixtureDisk(const std::filesystem::path& dir) {
    // Item 1 feeds the opening animation, items 3 and 4 are the picture and palette of the 320x200
    // card screen, item 6 gives the 640x480 menu its colours, and item 19 is the text with the
    // entries.
    WriteArchive(dir, {{1, PcxItem(1, IntroImage())},
                       {3, ScreenImageItem(CardScreen())},
                       {4, CardPalette()},
                       {6, PcxItem(6, BackdropImage())},
                       {19, EntryTextItem(EntryLines())}});
}

struct CardRig {
    TempDir dir;
    std::unique_ptr<Rig> rig;
    explicit CardRig(const std::string& script) {
        WriteFixtureDisk(dir.path());
        rig = std::make_unique<Rig>(OptionsIn(dir.path()), Script(script));
        Rig& r = *rig;
        // Puts the program in the state the menu expects: 640x480 mode, mouse on, and the font
        // loaded before its size is copied to the state, from which text is laid out.
        r.s().SvgaOk = r.s().MouseOk = kTrue;
        LoadEntryTable(r.p());
        r.machine.gfx.SetMode640();
        r.machine.gfx.MouseEnter();
        r.machine.gfx.FontInit();
        r.machine.gfx.GetFontSize(r.s().CharWidth, r.s().RowHeight);
        r.s().DriverOffset = -1;
    }
    // Standard output is captured only around the selection itself, so out holds nothing printed
    // during the setup.
    int Run() {
        testing::internal::CaptureStdout();
        const int code = ExitCodeOf([&] { SelectSoundCardHigh(rig->p()); });
        out = testing::internal::GetCapturedStdout();
        return code;
    }
    std::string out;
};

TEST(SelectSoundCardHigh, RowsOneToSixChooseTheirDriver) {
    for (int row = 1; row <= 6; ++row) {
        // The wait between move and click gives the menu a frame to see the pointer in its new
        // place.
        CardRig c("idle\nmouse " + Row(row) + "\nwait 1\nclick left\n");
        ASSERT_EQ(c.Run(), -1) << "row " << row;
        EXPECT_EQ(c.rig->s().DriverOffset, kDriverOffsets[row]) << "row " << row;
        // Left faded out, the menu still in the frame buffer.
        for (const auto& colour : c.rig->machine.display.Colours())
            ASSERT_EQ(colour, (Rgb{0, 0, 0}));
        // The colour table is black after the fade, but the state still has the palette that was
        // faded, so the backdrop's blue of 48 can be read there.
        EXPECT_EQ(c.rig->s().PalB[kFixtureTitleBack], 48)
            << "the backdrop's colours were on screen";
    }
}

TEST(SelectSoundCardHigh, TheMenuInTheBackdropsColours) {
    CardRig c("idle\nmouse " + Row(4) + "\nwait 1\nclick left\n");
    ASSERT_EQ(c.Run(), -1);
    const State& s = c.rig->s();
    EXPECT_EQ(s.BoxColour, kFixtureBox);
    EXPECT_EQ(s.TextColour, kFixtureText);
    EXPECT_EQ(s.TitleTextColour, kFixtureTitleText);
    EXPECT_EQ(s.TitleBackColour, kFixtureTitleBack);
    EXPECT_EQ(s.HighlightColour, kFixtureHighlight);
    const Display& d = c.rig->machine.display;
    // The frame is in the text colour, with its corners at (146, 240) and (493, 369). One pixel
    // inside it the box colour begins, and one pixel outside the screen is still 0.
    EXPECT_EQ(d.GetPixel(146, 240), kFixtureText);
    EXPECT_EQ(d.GetPixel(493, 369), kFixtureText);
    EXPECT_EQ(d.GetPixel(147, 300), kFixtureBox);
    EXPECT_EQ(d.GetPixel(494, 300), 0) << "the picture itself is not drawn";
    // The point may fall on a letter of the title or between letters, so either colour is
    // accepted.
    const int title = d.GetPixel(148, 242);
    EXPECT_TRUE(title == kFixtureTitleBack || title == kFixtureTitleText);
    // The row under the pointer was lit.
    int lit = 0;
    // Covers the 14 lines of row 4 around its middle. The limit of 50 only asks for a good part of
    // the row to be lit, without fixing its exact shape.
    for (int y = 299; y <= 312; ++y)
        for (int x = 256; x <= 383; ++x) lit += d.GetPixel(x, y) == kFixtureHighlight;
    EXPECT_GT(lit, 50);
}

TEST(SelectSoundCardHigh, ActionsThatChooseNothingLeaveTheNextOneCounting) {
    const std::pair<const char*, std::string> cases[] = {
        {"the blank row 7", "mouse " + Row(7) + "\nwait 1\nclick left\n"},
        {"beside the rows", "mouse 100 " + Row(2).substr(4) + "\nwait 1\nclick left\n"},
        {"below the rows", "mouse 320 400\nwait 1\nclick left\n"},
        {"the right button", "mouse " + Row(1) + "\nwait 1\nclick right\n"},
        {"a key over a row", "mouse " + Row(1) + "\nwait 1\nkey x\n"},
        {"Enter over a row", "mouse " + Row(1) + "\nwait 1\nkey Enter\n"},
    };
    for (const auto& [what, first] : cases) {
        // The first action has to leave the menu running. Only then does the click on row 6 that
        // follows still choose a driver and make Run return -1.
        CardRig c("idle\n" + first + "idle\nmouse " + Row(6) + "\nwait 1\nclick left\n");
        ASSERT_EQ(c.Run(), -1) << what;
        EXPECT_EQ(c.rig->s().DriverOffset, kDriverOffsets[6]) << what;
    }
}

TEST(SelectSoundCardHigh, NoSoundCardEndsWithItsLineInTextMode) {
    CardRig c("idle\nmouse " + Row(8) + "\nwait 1\nclick left\n");
    EXPECT_EQ(c.Run(), kExitFatalMessage);
    EXPECT_EQ(c.out, std::string(kNoCard) + "\n");
    Machine& m = c.rig->machine;
    EXPECT_EQ(m.display.Mode(), VideoMode::Text80x25);
    // The line appears on the emulated text screen as well as on the real output, after the
    // 640x480 mode and the mouse have been given up.
    EXPECT_EQ(m.display.TextRow(0), kNoCard);
    EXPECT_FALSE(m.mouse.installed);
    EXPECT_EQ(c.rig->s().DriverOffset, -1);
    EXPECT_TRUE(std::filesystem::exists(c.dir / "!TEMP!.TMP")) << "the temporary file stays";
}

TEST(SelectSoundCardHigh, EscapeEndsWithoutALine) {
    CardRig c("idle\nkey Esc\n");
    EXPECT_EQ(c.Run(), kExitNormal);
    EXPECT_EQ(c.out, "");
    Machine& m = c.rig->machine;
    EXPECT_EQ(m.display.Mode(), VideoMode::Text80x25);
    // Nothing is written on the text screen either, so leaving by choice differs from the missing
    // card in the exit code and in both outputs.
    for (int row = 0; row < kTextRows; ++row) EXPECT_EQ(m.display.TextRow(row), "");
    EXPECT_FALSE(m.mouse.installed);
}

TEST(SelectSoundCardHigh, F1EndsThroughTheQuitSequence) {
    CardRig c("idle\nkey F1\nidle\n");
    EXPECT_EQ(c.Run(), kExitNormal);
    EXPECT_EQ(c.rig->s().DriverOffset, -1);
    // The quit sequence removes the temporary file, while the end with the message on row 8 leaves
    // it behind.
    EXPECT_FALSE(std::filesystem::exists(c.dir / "!TEMP!.TMP"));
}

struct LowRig {
    TempDir dir;
    std::unique_ptr<Rig> rig;
    std::vector<Dac> dacs;  // the colour table at every frame wait
    explicit LowRig(const std::string& script) {
        WriteFixtureDisk(dir.path());
        rig = std::make_unique<Rig>(OptionsIn(dir.path()), Script(script));
        SetLowResMode(rig->p());
        rig->s().DriverOffset = -1;
    }
    int Run() {
        // A copy of the colour table is added at each wait, so a fade can be followed step by
        // step. The hook is taken off again once the selection has ended.
        rig->host.onSleep = [this] { dacs.push_back(rig->machine.display.Colours()); };
        testing::internal::CaptureStdout();
        const int code = ExitCodeOf([&] { SelectSoundCardLow(rig->p()); });
        out = testing::internal::GetCapturedStdout();
        rig->host.onSleep = nullptr;
        return code;
    }
    std::string out;
};

TEST(SelectSoundCardLow, KeysOneToSixChooseTheirDriver) {
    for (int key = 1; key <= 6; ++key) {
        // Keys typed before the screen is up are thrown away.
        LowRig c("idle\nkey " + std::to_string(key) + "\n");
        // If this waiting 9 were read as the answer, the run would end with the message about the
        // missing card and not return -1.
        c.rig->machine.keyboard.Press('9', 10);
        ASSERT_EQ(c.Run(), -1) << key;
        EXPECT_EQ(c.rig->s().DriverOffset, kDriverOffsets[key]) << key;
        // Faded in to item 4's colours, then out, and the screen cleared.
        ASSERT_GE(c.dacs.size(), 128u);
        EXPECT_EQ(c.dacs[64][100], (Rgb{36, 36, 36})) << key;
        for (const auto& colour : c.rig->machine.display.Colours())
            ASSERT_EQ(colour, (Rgb{0, 0, 0}));
        for (int i = 0; i < 64000; ++i) ASSERT_EQ(c.rig->machine.display.Peek(i), 0);
    }
}

TEST(SelectSoundCardLow, ShowsItemThreeAndDrawsNoText) {
    LowRig c("idle\nkey 2\n");
    std::vector<std::uint8_t> shown;
    int waits = 0;
    c.rig->host.onSleep = [&] {
        // By the seventieth wait the fade-in is over and the screen is waiting for a key. The test
        // calls the selection directly because Run would put its own hook in place of this one.
        if (++waits == 70)
            shown.assign(c.rig->machine.display.Frame(), c.rig->machine.display.Frame() + 64000);
    };
    ExitCodeOf([&] { SelectSoundCardLow(c.rig->p()); });
    ASSERT_EQ(shown.size(), 64000u);
    EXPECT_EQ(shown, CardScreen());
}

// Only 1 to 6 are answers here. Esc and F1 have no meaning of their own as they do on the mouse
// menu, and end the program with the same message as a wrong digit.
TEST(SelectSoundCardLow, AnyOtherKeyNeedsASoundCard) {
    for (const char* key : {"7", "0", "Esc", "F1", "a", "Enter", "Space"}) {
        LowRig c(std::string("idle\nkey ") + key + "\n");
        EXPECT_EQ(c.Run(), kExitFatalMessage) << key;
        EXPECT_EQ(c.out, std::string(kNoCard) + "\n") << key;
        EXPECT_EQ(c.rig->machine.display.Mode(), VideoMode::Text80x25) << key;
        EXPECT_EQ(c.rig->machine.display.TextRow(0), kNoCard) << key;
        EXPECT_EQ(c.rig->s().DriverOffset, -1) << key;
    }
}

// The whole program, headless, on the fixture disk.
TEST(CardScreens, HeadlessRunReachesTheMenuAndLeavesItForTheAnimation) {
    TempDir dir;
    WriteFixtureDisk(dir.path());
    const auto menu = dir / "menu.png", intro = dir / "intro.png";
    // The script takes one shot while the menu waits, chooses row 3, and takes the second 110
    // frames later, in the middle of the opening animation.
    const RunResult r =
        RunQuilvan({"--headless", "--data", dir.path().string(), "--cpu", "486"},
                   "idle\nshot " + menu.string() + "\nmouse " + Row(3) +
                       "\nwait 1\nclick left\nwait 110\nshot " + intro.string() + "\n");
    EXPECT_NE(r.out.find("Musicdisk will run in SuperVGA 640x480x256 with mouse support.\n"),
              std::string::npos)
        << r.out;
    // Past the menu and the animation the run needs the sound driver.
    EXPECT_NE(r.exitCode, kExitScriptEnded) << r.err;
    EXPECT_NE(r.exitCode, kExitNormal) << r.err;

    PngImage shot;
    ASSERT_EQ(ReadPng(menu.string(), shot), "");
    ASSERT_EQ(shot.width, 640);
    ASSERT_TRUE(shot.indexed);
    auto at = [&](int x, int y) { return shot.pixels[y * 640 + x]; };
    // The box from x 146 to 493, y 240 to 369, its title bar at y 242..255 from
    // x 148 to 491, and eight rows of text from y 257.
    EXPECT_EQ(at(146, 240), kFixtureText);
    EXPECT_EQ(at(493, 369), kFixtureText);
    EXPECT_EQ(at(145, 300), 0);
    EXPECT_EQ(at(147, 241), kFixtureBox);
    int titleBar = 0;
    for (int y = 242; y <= 255; ++y)
        for (int x = 148; x <= 491; ++x)
            titleBar += at(x, y) == kFixtureTitleBack || at(x, y) == kFixtureTitleText;
    // All 344 * 14 = 4816 pixels of the bar are either its background or its lettering, so no box
    // colour shows through.
    EXPECT_EQ(titleBar, 344 * 14);
    for (int row = 1; row <= 8; ++row) {
        int text = 0;
        // Row 1 begins at y 257, right below the title bar, and row 8 ends at 368, one line above
        // the bottom of the frame. Counting pixels proves that a row has text without tying the
        // test to the wording.
        for (int y = 243 + 14 * row; y < 257 + 14 * row; ++y)
            for (int x = 148; x <= 491; ++x) text += at(x, y) == kFixtureText;
        if (row == 7)
            EXPECT_EQ(text, 0) << "the blank row";
        else
            EXPECT_GT(text, 40) << "row " << row;
    }
    // In the backdrop's palette.
    EXPECT_EQ(shot.palette.colours[kFixtureBox], (Rgb{Widen6(40), Widen6(40), Widen6(40)}));
    // A PNG holds 8-bit colours, so the fixture's 6-bit blue of 48 is widened for the comparison.
    EXPECT_EQ(shot.palette.colours[kFixtureTitleBack], (Rgb{0, 0, Widen6(48)}));

    // The opening animation: the tile wall on the 320x200 screen.
    PngImage wall;
    ASSERT_EQ(ReadPng(intro.string(), wall), "") << r.err;
    EXPECT_EQ(wall.width, 320);
    EXPECT_EQ(wall.height, 200);
    std::set<int> colours(wall.pixels.begin(), wall.pixels.end());
    // The set has no other member, so the tiles cover the whole screen without a gap.
    EXPECT_EQ(colours, (std::set<int>{2, 3}));
}

TEST(CardScreens, HeadlessVgaRunShowsTheCardPictureAndAKeyLeavesIt) {
    TempDir dir;
    WriteFixtureDisk(dir.path());
    const auto shot = dir / "cards.png";
    // The argument vga selects the 320x200 screen, where a key answers in place of the mouse.
    const RunResult r = RunQuilvan({"--headless", "--data", dir.path().string(), "vga"},
                                   "idle\nshot " + shot.string() + "\nkey 3\n");
    EXPECT_NE(r.out.find("Musicdisk will run in 320x200x256.\n"), std::string::npos) << r.out;
    // The program went on after the 3 and ended for a reason of its own, not because it was still
    // waiting when the script ran out.
    EXPECT_NE(r.exitCode, kExitScriptEnded) << r.err;
    PngImage image;
    ASSERT_EQ(ReadPng(shot.string(), image), "");
    ASSERT_EQ(image.width, 320);
    EXPECT_EQ(image.pixels, CardScreen());
    EXPECT_EQ(image.palette.colours[100], (Rgb{Widen6(36), Widen6(36), Widen6(36)}));
}

}  // namespace
}  // namespace quilvan::test
