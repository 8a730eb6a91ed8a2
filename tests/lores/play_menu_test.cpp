/*
 * Drives the keyboard menu of the 320x200 mode, the title pictures before it and the farewell
 * after it, then reads back the frame buffer, the colour table and the state. A LowResWorld is
 * built with a key script, ExitCodeOf runs one routine until it ends the program or the script
 * runs out, and the display keeps what was last drawn. Pixels and palettes are computed from the
 * item number, so comparing them tells which item was loaded. Pictures that are gone by the end
 * are caught either by a shot in the script or by a counter hooked to the frame waits.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "archive/archive.h"
#include "lores/lores.h"
#include "lores/lores_fixture.h"
#include "platform/png.h"

namespace quilvan::test {
namespace {

// One byte for each pixel: 320 * 200 = 64000. Shots and frame buffer comparisons both use this
// length.
constexpr int kPixels = 64000;

// The pixels FakeArchive stores for this item, without the header in front of them.
std::vector<std::uint8_t> Image(int item) {
    std::vector<std::uint8_t> v(kPixels);
    for (int i = 0; i < kPixels; ++i) v[i] = ImagePixel(item, i);
    return v;
}

// The mode is checked first, since the same bytes in the buffer mean a different picture in
// another mode.
bool ShowsImage(const Display& d, const std::vector<std::uint8_t>& image) {
    return d.Mode() == VideoMode::Vga320x200 && std::memcmp(d.Frame(), image.data(), kPixels) == 0;
}

// Both sides are 6-bit values, so no scaling is needed. For item 14, colour 1, blue: k = 5 and (14
// * 5 + 5) % 64 = 11. A half-faded palette fails the test, which lets callers count only frames at
// full brightness.
bool ShowsPalette(const Display& d, int item) {
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < 3; ++k)
            if (d.Colours()[c][k] != PaletteByte(item, 3 * c + k)) return false;
    return true;
}

// The highlighted menu row, 0 when no label shows the highlight; every other
// label must be drawn in the plain colours.
int HighlightedRow(const Display& d, const State& s) {
    int found = 0;
    for (int i = 1; i <= s.EntryCount; ++i) {
        const std::string& label = s.MenuLabels[i];
        // Spacers have no cells to look at. The caption of three spaces is not empty, so it is
        // still checked: its cells are drawn too, and show the base alone.
        if (label.empty()) continue;
        // Base 0 is the highlight and base 63 the plain colour, so the two differ in each pixel of
        // a cell, even in a space. Row 10 is looked for at y = 8 * 9 = 72.
        if (TextAt(d, s, label, 1, 8 * (i - 1), 0)) {
            EXPECT_EQ(found, 0) << "two highlighted rows";
            found = i;
        } else {
            EXPECT_TRUE(TextAt(d, s, label, 1, 8 * (i - 1), 63)) << "row " << i << " is not drawn";
        }
    }
    return found;
}

// Keys({"Up", "Down"}) gives "idle", "key Up", "key Down". Nothing follows the last key, so the
// run stops there and the screen stays as that key left it.
std::string Keys(const std::vector<std::string>& keys) {
    std::string script = "idle\n";
    for (const std::string& k : keys) script += "key " + k + "\n";
    return script;
}

TEST(PlayMenuLow, UpAndDownSkipOneBlankAndWrap) {
    struct Case {
        std::vector<std::string> keys;
        int row;  // 0: the highlight is on an entry without a label
    };
    // Rows: 1 "Song one", 2 "Song two", 3 a blank song caption, 4 spacer,
    // 5 scroll up, 6 scroll down, 7 spacer, 8 pause, 9 spacer, 10 Quit.
    const Case cases[] = {
        {{}, 1},
        {{"Up"}, 10},                // entry 0 is blank: one more step, then the wrap
        {{"Up", "Up"}, 8},           // over the spacer 9
        {{"Up", "Down"}, 1},         // beyond the table counts as blank, then the wrap
        {{"Up", "Up", "Down"}, 10},  // over the spacer 9 the other way
        {{"Down"}, 2},
        {{"Down", "Down"}, 0},  // the blank song is skipped and only it: onto spacer 4
        {{"Down", "Down", "Down"}, 5},
        {{"Down", "Down", "Down", "Up"},
         3},  // the spacer is skipped, the blank song is not looked at
        {{"Down", "Esc", "a", "Left", "F12", "Space", "Tab"}, 2},
        {std::vector<std::string>(7, "Up"), 1},  // 10, 8, 6, 5, 3, 2, 1
    };
    // A fresh world for each case, so the highlight starts on row 1 again. CurrentEntry has to
    // stay 1 because moving the highlight alone chooses no song.
    for (const Case& c : cases) {
        LowResWorld w(Keys(c.keys));
        EXPECT_EQ(ExitCodeOf([&] { PlayMenuLow(w.p()); }), kExitScriptEnded);
        std::string what;
        for (const auto& k : c.keys) what += k + " ";
        EXPECT_EQ(HighlightedRow(w.display(), w.s()), c.row) << what;
        EXPECT_EQ(w.s().CurrentEntry, 1) << what;
    }
}

TEST(PlayMenuLow, EnterOnABlankEntryDoesNothing) {
    // Down Down ends on spacer 4; Down Down Down Up on the song with the blank caption.
    for (const std::vector<std::string>& keys :
         {std::vector<std::string>{"Down", "Down"}, {"Down", "Down", "Down", "Up"}}) {
        // The shot is taken after the moves and before Enter. Comparing it with the final frame
        // shows any redraw that Enter caused, wherever on the screen it happened.
        TempDir shots;
        const std::string before = (shots / "before.png").string();
        LowResWorld w(Keys(keys) + "shot " + before + "\nkey Enter\nidle\n");
        ASSERT_EQ(ExitCodeOf([&] { PlayMenuLow(w.p()); }), kExitScriptEnded);
        PngImage shot;
        ASSERT_EQ(ReadPng(before, shot), "");
        ASSERT_EQ(shot.pixels.size(), std::size_t(kPixels));
        EXPECT_EQ(std::memcmp(shot.pixels.data(), w.display().Frame(), kPixels), 0);
        EXPECT_EQ(w.s().CurrentEntry, 1);
        EXPECT_EQ(w.s().InfoScroll, 0);
    }
}

TEST(PlayMenuLow, ScrollingStepsTheInformationWindow) {
    struct Case {
        std::vector<std::string> keys;
        int scroll;
        const char* top;  // the line at y 130
    };
    // From row 1 the four steps go to 2, over the blank 3 to 4, then 5 and 6, the entry that
    // scrolls down.
    const std::vector<std::string> toScrollDown = {"Down", "Down", "Down", "Down"};
    auto then = [&](std::vector<std::string> more) {
        std::vector<std::string> keys = toScrollDown;
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    };
    // In the third case two Enters bring the scroll to 2, Up moves to row 5, and Enter there takes
    // it back to 1, so "Bravo" is on top. The fourth goes 1, 0 and then stays at 0.
    const Case cases[] = {
        {then({"Enter"}), 1, "Bravo"},
        {then({"Enter", "Enter", "Enter"}), 3, "Delta"},
        {then({"Enter", "Enter", "Up", "Enter"}), 1, "Bravo"},
        // Scrolling up at the top leaves 0.
        {then({"Enter", "Up", "Enter", "Enter", "Enter"}), 0, "Alpha"},
        // No upper limit: twelve steps down leave an empty window.
        {then(std::vector<std::string>(12, "Enter")), 12, nullptr},
    };
    for (const Case& c : cases) {
        LowResWorld w(Keys(c.keys));
        ASSERT_EQ(ExitCodeOf([&] { PlayMenuLow(w.p()); }), kExitScriptEnded);
        EXPECT_EQ(w.s().InfoScroll, c.scroll);
        if (c.top) {
            EXPECT_TRUE(TextAt(w.display(), w.s(), c.top, 2, 130, 128)) << c.top;
        } else {
            // The song has ten lines, so a scroll of 12 leaves none to draw. The count covers the
            // whole cleared window, x 0 to 240 and y 128 to 192.
            int lit = 0;
            for (int y = 128; y <= 192; ++y)
                for (int x = 0; x <= 240; ++x) lit += w.display().GetPixel(x, y) != 0;
            EXPECT_EQ(lit, 0);
        }
    }
}

TEST(PlayMenuLow, ThePauseEntryTogglesItsLabelAndTheIcon) {
    TempDir shots;
    const std::string dir = shots.path().string();
    // Up goes from row 1 to 10 and then over the spacer to 8, the pause entry. The shot keeps the
    // state after the first Enter; the second Enter switches back, so the final screen shows the
    // other state.
    LowResWorld w("idle\nkey Up\nkey Up\nkey Enter\nidle\nshot " + dir +
                  "/paused.png\nkey Enter\nidle\n");
    ASSERT_EQ(ExitCodeOf([&] { PlayMenuLow(w.p()); }), kExitScriptEnded);
    EXPECT_EQ(w.s().MusicPaused, kFalse);
    // The trailing space makes the label twelve characters, as long as "Resume music", so drawing
    // it also covers the last letter of the longer label.
    EXPECT_EQ(w.s().MenuLabels[8], "Pause music ");
    EXPECT_TRUE(TextAt(w.display(), w.s(), "Pause music ", 1, 56, 0));
    // The "0" cells of the play arrow, shaded by row.
    EXPECT_EQ(w.s().PlayIcon[13][5], '0');
    // Icon cell [row][column] lands at x 279 + 1 + column, y 174 + row, so cell [13][5] is at x
    // 285, y 187. Its colour is 131 + 2 * 13 = 157.
    EXPECT_EQ(w.display().GetPixel(279 + 6, 174 + 13), 131 + 2 * 13);

    PngImage paused;
    ASSERT_EQ(ReadPng(dir + "/paused.png", paused), "");
    ASSERT_TRUE(paused.indexed);
    // A second display takes the pixels of the shot, so that TextAt and GetPixel can read it like
    // the live screen. This needs an indexed PNG, where a pixel is a colour number.
    Display shown;
    shown.SetMode(VideoMode::Vga320x200);
    std::memcpy(shown.Frame(), paused.pixels.data(), kPixels);
    EXPECT_TRUE(TextAt(shown, w.s(), "Resume music", 1, 56, 0));
    EXPECT_EQ(w.s().PauseIcon[4][12], '0');
    EXPECT_EQ(shown.GetPixel(279 + 13, 174 + 4), 66 + 2 * 4);
}

TEST(PlayMenuLow, F2ShowsItsPictureUntilAKey) {
    TempDir shots;
    const std::string shot = (shots / "f2.png").string();
    LowResWorld w("idle\nkey Down\nkey F2\nidle\nshot " + shot + "\nkey x\nidle\n");
    ASSERT_EQ(ExitCodeOf([&] { PlayMenuLow(w.p()); }), kExitScriptEnded);
    PngImage f2;
    ASSERT_EQ(ReadPng(shot, f2), "");
    EXPECT_EQ(f2.pixels, Image(17));
    // The PNG palette has 8-bit values, so the 6-bit bytes of item 18 are widened before they are
    // compared.
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(f2.palette.colours[c][k], Widen6(PaletteByte(18, 3 * c + k)));

    // Back on the menu: backdrop, labels, information window and the highlight kept.
    const Display& d = w.display();
    EXPECT_EQ(d.GetPixel(300, 60), ImagePixel(5, 60 * 320 + 300));
    EXPECT_EQ(HighlightedRow(d, w.s()), 2);
    EXPECT_TRUE(TextAt(d, w.s(), "Alpha", 2, 130, 128));
    // These are the menu's ramps, not item 18. Colour 40 is eight steps into a falling red ramp,
    // 63 - 2 * 8 = 47, and colour 150 is 22 steps into a rising blue one, 2 * 22 = 44.
    EXPECT_EQ(d.Colours()[40], (std::array<std::uint8_t, 3>{47, 0, 0}));
    EXPECT_EQ(d.Colours()[150], (std::array<std::uint8_t, 3>{0, 0, 44}));
}

TEST(PlayMenuLow, TheEffectKeysComeBackToTheMenu) {
    for (const char* key : {"F1", "F3", "F4", "F5"}) {
        // Down comes first so that the highlight is not on its starting row. Finding it on row 2
        // afterwards shows that the menu was redrawn from its kept position, not started anew.
        LowResWorld w(std::string("idle\nkey Down\nkey ") + key + "\nidle\nkey x\nidle\n");
        ASSERT_EQ(ExitCodeOf([&] { PlayMenuLow(w.p()); }), kExitScriptEnded) << key;
        const Display& d = w.display();
        EXPECT_EQ(d.Mode(), VideoMode::Vga320x200);
        EXPECT_EQ(d.GetPixel(300, 60), ImagePixel(5, 60 * 320 + 300)) << key;
        EXPECT_EQ(HighlightedRow(d, w.s()), 2) << key;
        EXPECT_TRUE(TextAt(d, w.s(), "Alpha", 2, 130, 128)) << key;
    }
}

TEST(PlayMenuLow, QuitEntryAndF10End) {
    // Up from row 1 wraps to Quit on row 10. The exit code tells a real end of the program from a
    // script that ran out.
    for (const char* keys : {"key F10\n", "key Up\nkey Enter\n"}) {
        LowResWorld w(std::string("idle\n") + keys);
        EXPECT_EQ(ExitCodeOf([&] { PlayMenuLow(w.p()); }), kExitNormal) << keys;
        EXPECT_EQ(w.display().Mode(), VideoMode::Text80x25);
        EXPECT_FALSE(std::filesystem::exists(w.dir / kTempFile));
        EXPECT_TRUE(std::filesystem::exists(w.dir / kDataFile));
    }
}

TEST(StartLowResolution, EachTitlePictureStaysThreeHundredFrames) {
    LowResWorld w;
    const Display& d = w.display();
    const auto first = Image(13), second = Image(15);
    int firstShown = 0, secondShown = 0;
    // The hook runs at the frame waits. A wait counts only when picture and full palette both
    // match, so the dimmed steps of a fade are left out.
    w.rig->host.onSleep = [&] {
        if (ShowsImage(d, first) && ShowsPalette(d, 14)) ++firstShown;
        if (ShowsImage(d, second) && ShowsPalette(d, 16)) ++secondShown;
    };
    EXPECT_EQ(ExitCodeOf([&] { StartLowResolution(w.p()); }), kExitScriptEnded);
    // 300 frames, and the first step of the fade-out writes the full colours
    // again before it waits for its second frame.
    EXPECT_EQ(firstShown, 302);
    EXPECT_EQ(secondShown, 302);
    EXPECT_EQ(d.GetPixel(300, 60), ImagePixel(5, 60 * 320 + 300));
}

TEST(QuitProgram, FarewellPictureFor200FramesThenTextMode) {
    LowResWorld w;
    w.s().MusicLoaded = 0;
    const Display& d = w.display();
    const auto farewell = Image(11);
    int shown = 0;
    w.rig->host.onSleep = [&] { shown += ShowsImage(d, farewell) && ShowsPalette(d, 12); };
    EXPECT_EQ(ExitCodeOf([&] { QuitProgram(w.p()); }), kExitNormal);
    // Exactly 200 waits in full colours, without the two extra that the title pictures have.
    EXPECT_EQ(shown, 200);
    EXPECT_EQ(w.s().FadeScreenWithMusic, kTrue);
    EXPECT_EQ(d.Mode(), VideoMode::Text80x25);
    EXPECT_FALSE(std::filesystem::exists(w.dir / kTempFile));
}

TEST(QuitProgram, TheHighResolutionFarewellIsThePcxPicture) {
    LowResWorld w;
    w.s().SvgaOk = w.s().MouseOk = kTrue;
    w.rig->machine.gfx.SetMode640();
    w.rig->machine.gfx.MouseEnter();
    const Display& d = w.display();
    int shown = 0;
    w.rig->host.onSleep = [&] {
        // Waits in another mode are passed over. A wait counts only if no pixel and no palette
        // byte differs.
        if (d.Mode() != VideoMode::Svga640x480) return;
        for (int y = 0; y < kFarewellPcxHeight; ++y)
            for (int x = 0; x < kFarewellPcxWidth; ++x)
                if (d.GetPixel(x, y) != FarewellPcxPixel(x, y)) return;
        // The PCX palette holds 8-bit values and the display 6-bit ones, hence the shift. Byte 5
        // is 15 * 4 = 60 in the file and 15 on the display.
        for (int k = 0; k < 768; ++k)
            if (d.Colours()[k / 3][k % 3] != FarewellPcxPaletteByte(k) >> 2) return;
        ++shown;
    };
    EXPECT_EQ(ExitCodeOf([&] { QuitProgram(w.p()); }), kExitNormal);
    EXPECT_EQ(shown, 200);
    EXPECT_FALSE(w.rig->machine.mouse.installed);
    EXPECT_EQ(d.Mode(), VideoMode::Text80x25);
    EXPECT_FALSE(std::filesystem::exists(w.dir / kTempFile));
}

TEST(BuildPlayMenuScreen, BackdropAtItsHeaderAddressUnderTheRampPalette) {
    LowResWorld w;
    w.s().CurrentEntry = 1;
    BuildPlayMenuScreen(w.p());
    const Display& d = w.display();
    const State& s = w.s();
    // The block under the icon, saved before the icon was drawn: width - 1, height - 1, pixels.
    ASSERT_EQ(s.IconBackdrop.size(), 4u + 41 * 26);
    EXPECT_EQ(s.IconBackdrop[0] | s.IconBackdrop[1] << 8, 40);
    EXPECT_EQ(s.IconBackdrop[2] | s.IconBackdrop[3] << 8, 25);
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 41; ++x)
            ASSERT_EQ(s.IconBackdrop[4 + y * 41 + x], ImagePixel(5, (174 + y) * 320 + 279 + x));
    // The icon's "1" cells leave the backdrop showing.
    EXPECT_EQ(s.PlayIcon[2][2], '1');
    EXPECT_EQ(d.GetPixel(279 + 3, 174 + 2), ImagePixel(5, 176 * 320 + 282));
    EXPECT_EQ(d.GetPixel(10, 10), ImagePixel(5, 10 * 320 + 10));
    EXPECT_TRUE(TextAt(d, s, "Alpha", 2, 130, 128));
    // Red rises from colour 0 in steps of 2 up to 62, and green falls from 63 at colour 96 down to
    // 1 at colour 127.
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(d.Colours()[i], (std::array<std::uint8_t, 3>{std::uint8_t(2 * i), 0, 0}));
        EXPECT_EQ(d.Colours()[96 + i],
                  (std::array<std::uint8_t, 3>{0, std::uint8_t(63 - 2 * i), 0}));
    }
    // Entries above the ramp keep what was there: black after SetLowResMode.
    EXPECT_EQ(d.Colours()[200], (std::array<std::uint8_t, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace quilvan::test
