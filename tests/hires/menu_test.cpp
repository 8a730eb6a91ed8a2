#include <gtest/gtest.h>

#include <algorithm>

#include "hires/hires.h"
#include "support/rig.h"

namespace quilvan::test {
namespace {

constexpr int kBox = 1, kText = 2, kTitleText = 3, kTitleBack = 4, kHighlight = 5;
const std::string kCardTitle = "             SOUND CARD SELECT             ";
const std::string kPlayTitle = "          Play Menu          ";

// A 640x480 screen with the mouse installed and the menu colours set.
struct MenuRig {
    Rig rig;
    explicit MenuRig(const std::string& script = "") : rig(MachineOptions{}, Script(script)) {
        rig.machine.gfx.SetMode640();
        rig.machine.gfx.MouseEnter();
        State& s = rig.s();
        s.RowHeight = 14;
        s.CharWidth = 8;
        s.BoxColour = kBox;
        s.TextColour = kText;
        s.TitleTextColour = kTitleText;
        s.TitleBackColour = kTitleBack;
        s.HighlightColour = kHighlight;
    }
    int At(int x, int y) const { return rig.machine.display.GetPixel(x, y); }
    // How many pixels of the rectangle have this colour.
    int Count(int colour, int x1, int y1, int x2, int y2) const {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += At(x, y) == colour;
        return n;
    }
};

std::array<std::string, 9> CardLabels() {
    return {"",
            "Sound Blaster 1.xx",
            "Sound Blaster 2.xx",
            "Sound Blaster Pro",
            "Sound Blaster 16",
            "Gravis Ultrasound",
            "Pro Audio Spectrum 16",
            " ",
            "I don't have a sound card..."};
}

std::array<std::string, 8> PlayLabels() {
    return {"", "First song", "", "Scroll up info window", "   ", "Pause music   ", "", "Quit"};
}

TEST(DrawMenuBox, CentredCardMenuGeometry) {
    MenuRig m;
    const auto labels = CardLabels();
    DrawMenuBox(m.rig.p(), kCardTitle, 8, 9 * 14 + 243, labels.data(), 0);
    // Box from x 146 to 493, y 240 to the bottom given; frame in the text colour.
    EXPECT_EQ(m.At(145, 300), 0);
    EXPECT_EQ(m.At(146, 300), kText);
    EXPECT_EQ(m.At(147, 300), kBox);
    EXPECT_EQ(m.At(493, 300), kText);
    EXPECT_EQ(m.At(494, 300), 0);
    EXPECT_EQ(m.At(300, 239), 0);
    EXPECT_EQ(m.At(300, 240), kText);
    EXPECT_EQ(m.At(300, 369), kText);
    EXPECT_EQ(m.At(300, 370), 0);
    // The title bar: 43 cells from x 148, rows 242..255.
    EXPECT_EQ(m.Count(kTitleText, 148, 242, 491, 255) + m.Count(kTitleBack, 148, 242, 491, 255),
              344 * 14);
    EXPECT_EQ(m.At(147, 248), kBox);
    EXPECT_EQ(m.At(492, 248), kBox);
    EXPECT_EQ(m.At(300, 241), kBox);
    EXPECT_EQ(m.At(300, 256), kBox);
    EXPECT_GT(m.Count(kTitleText, 148, 242, 491, 255), 100);
    // "Sound Blaster Pro" (17 characters) is drawn from x 252 at y 285.
    EXPECT_EQ(m.Count(kText, 244, 285, 251, 298), 0);
    EXPECT_GT(m.Count(kText, 252, 285, 259, 298), 0);  // the S
    EXPECT_EQ(m.Count(kText, 388, 285, 395, 298), 0);
    // Each label is centred on its own: row 6 has 21 characters from x 236.
    EXPECT_GT(m.Count(kText, 236, 327, 243, 340), 0);
    EXPECT_EQ(m.Count(kText, 228, 327, 235, 340), 0);
}

TEST(DrawMenuBox, LeftAlignedPlayMenuGeometry) {
    MenuRig m;
    const auto labels = PlayLabels();
    DrawMenuBox(m.rig.p(), kPlayTitle, 7, 243 + 8 * 14, labels.data(), 10);
    EXPECT_EQ(m.At(7, 250), 0);
    EXPECT_EQ(m.At(8, 250), kText);
    EXPECT_EQ(m.At(243, 250), kText);
    EXPECT_EQ(m.At(244, 250), 0);
    // Title bar from x 10 to 241.
    EXPECT_EQ(m.Count(kTitleText, 10, 242, 241, 255) + m.Count(kTitleBack, 10, 242, 241, 255),
              232 * 14);
    EXPECT_EQ(m.At(9, 248), kBox);
    EXPECT_EQ(m.At(242, 248), kBox);
    // Labels start at x 10: "First song" in row 1 (y 257..270).
    EXPECT_GT(m.Count(kText, 10, 257, 17, 270), 0);
    EXPECT_EQ(m.Count(kText, 9, 257, 9, 270), 0);
    EXPECT_EQ(m.At(300, 250), 0);
}

struct Choice {
    std::int16_t result = 0;
    int x = 0, y = 0;
    std::string key;
    int exitCode = 0;
};

Choice Choose(MenuRig& m, const std::string* labels, int count, int x) {
    Choice c;
    c.exitCode = ExitCodeOf(
        [&] { c.result = ChooseMenuItem(m.rig.p(), c.x, c.y, c.key, count, labels, x); });
    return c;
}

TEST(ChooseMenuItem, ClickZonesOfTheCentredMenu) {
    const std::pair<std::pair<int, int>, int> cases[] = {
        // "Sound Blaster Pro", row 3: x 250..387, y 285..298.
        {{250, 285}, 3},
        {{249, 285}, 0},
        {{387, 298}, 3},
        {{388, 298}, 0},
        // Rows touch: label 1 covers 257..270 and label 2 271..284.
        {{320, 257}, 1},
        {{320, 270}, 1},
        {{320, 271}, 2},
        {{320, 284}, 2},
        // The title row and the line under it belong to no label.
        {{320, 250}, 0},
        {{320, 256}, 0},
        // The blank row 7 can never be chosen, not even on the middle
        // columns where a label of no width would sit.
        {{320, 345}, 0},
        {{318, 345}, 0},
        {{319, 345}, 0},
        {{320, 360}, 8},
        {{320, 369}, 0},
    };
    const auto labels = CardLabels();
    for (auto [where, expected] : cases) {
        MenuRig m("mouse " + std::to_string(where.first) + " " + std::to_string(where.second) +
                  "\nwait 2\nclick left\n");
        const Choice c = Choose(m, labels.data(), 8, 0);
        EXPECT_EQ(c.exitCode, -1);
        EXPECT_EQ(c.result, expected) << where.first << "," << where.second;
        EXPECT_EQ(c.x, where.first);
        EXPECT_EQ(c.y, where.second);
        EXPECT_EQ(c.key, "");
        EXPECT_FALSE(m.rig.machine.mouse.visible) << "hidden after a choice";
    }
}

TEST(ChooseMenuItem, PaddedLabelLightsOverItsBlanksButIsNotClickedThere) {
    const auto labels = PlayLabels();
    const int row5 = 243 + 5 * 14;  // "Pause music   ": hover to x 120, click to x 96
    struct Case {
        int x;
        int result;
        bool lit;
    };
    for (const Case c : {Case{100, 0, true}, Case{120, 0, true}, Case{121, 0, false},
                         Case{96, 5, true}, Case{8, 5, true}, Case{7, 0, false}}) {
        MenuRig m("mouse " + std::to_string(c.x) + " " + std::to_string(row5 + 3) +
                  "\nwait 2\nclick left\n");
        DrawMenuBox(m.rig.p(), kPlayTitle, 7, 243 + 8 * 14, labels.data(), 10);
        const Choice r = Choose(m, labels.data(), 7, 10);
        EXPECT_EQ(r.result, c.result) << "x " << c.x;
        EXPECT_EQ(m.Count(kHighlight, 10, row5, 121, row5 + 13) > 0, c.lit) << "x " << c.x;
        EXPECT_EQ(m.Count(kText, 10, row5, 121, row5 + 13) > 0, !c.lit) << "x " << c.x;
    }
}

TEST(ChooseMenuItem, SidewaysMovesDoNotChangeTheHighlight) {
    const auto labels = PlayLabels();
    const int y = 243 + 14 + 5;  // row 1, "First song": hover x 8..88
    MenuRig m("mouse 200 " + std::to_string(y) + "\nwait 2\nmouse 20 " + std::to_string(y) +
              "\nwait 2\nclick left\n");
    DrawMenuBox(m.rig.p(), kPlayTitle, 7, 243 + 8 * 14, labels.data(), 10);
    const Choice r = Choose(m, labels.data(), 7, 10);
    EXPECT_EQ(r.result, 1) << "the click still counts where the pointer is";
    EXPECT_EQ(m.Count(kHighlight, 0, 240, 639, 479), 0) << "no vertical move, no redraw";
}

TEST(ChooseMenuItem, SpacersNeverLightNorAnswer) {
    const auto labels = PlayLabels();
    for (int row : {2, 4, 6}) {
        const int y = 243 + row * 14 + 4;
        // x 8 is where a label of no width would answer.
        MenuRig m("mouse " + std::to_string(row == 4 ? 8 : 12) + " " + std::to_string(y) +
                  "\nwait 2\nclick left\n");
        DrawMenuBox(m.rig.p(), kPlayTitle, 7, 243 + 8 * 14, labels.data(), 10);
        const Choice r = Choose(m, labels.data(), 7, 10);
        EXPECT_EQ(r.result, 0) << "row " << row;
        EXPECT_EQ(m.Count(kHighlight, 0, 240, 639, 479), 0) << "row " << row;
    }
}

TEST(ChooseMenuItem, AHeldButtonIsWaitedOutFirst) {
    const auto labels = CardLabels();
    // Pressed over row 1 before the menu: nothing happens until it is let go;
    // then a new click over row 4 chooses.
    MenuRig m(
        "mouse 320 260\npress left\nwait 30\nmouse 320 302\nwait 30\nrelease left\nwait 5\nclick "
        "left\n");
    int x, y, b = 0;
    while (b != 1) m.rig.machine.gfx.MouseStatus(x, y, b);  // down when the menu begins
    const HostTime start = m.rig.host.Now();
    const Choice c = Choose(m, labels.data(), 8, 0);
    EXPECT_EQ(c.result, 4);
    EXPECT_GE(m.rig.host.Now() - start, 60 * kSecond / 60);
}

TEST(ChooseMenuItem, KeysBeforeTheWaitAreDiscardedAndAKeyDuringItEndsIt) {
    const auto labels = CardLabels();
    MenuRig m("mouse 320 288\nwait 3\nkey 4\n");
    m.rig.machine.keyboard.Press('x', 45);
    m.rig.machine.keyboard.Press(0, scan::kF1);
    const Choice c = Choose(m, labels.data(), 8, 0);
    EXPECT_EQ(c.key, "4");
    EXPECT_EQ(c.result, 3) << "the label under the pointer comes with the key";
    EXPECT_FALSE(m.rig.machine.keyboard.Waiting());
}

TEST(ChooseMenuItem, ExtendedKeysComeAsTwoCharacters) {
    const auto labels = CardLabels();
    MenuRig m("mouse 10 10\nwait 3\nkey F1\n");
    const Choice c = Choose(m, labels.data(), 8, 0);
    EXPECT_EQ(c.key, ExtendedKey(scan::kF1));
    EXPECT_EQ(c.result, 0);
}

TEST(ChooseMenuItem, TheRightButtonWins) {
    const auto labels = CardLabels();
    for (const char* tail :
         {"click right\n", "press left\npress right\n", "press right\nkey 1\n"}) {
        // A last poll of the keyboard after the final event would end the script.
        MenuRig m(std::string("mouse 320 260\nwait 3\n") + tail + "wait 2\n");
        const Choice c = Choose(m, labels.data(), 8, 0);
        EXPECT_EQ(c.result, -255) << tail;
        EXPECT_TRUE(m.rig.machine.mouse.visible) << "the cursor stays shown after a cancel";
    }
}

// On the PC a look at the mouse or the keyboard answered at once; in a window
// a poll with nothing new since the last one lets the host sleep until the
// user acts. So the menu must not sleep while it still has to act on the
// input it was given: from the last input on, every poll gives the host a
// deadline until the menu has chosen, or, after the button that opened it is
// let go, until it shows its pointer.
TEST(ChooseMenuItem, ActsOnItsLastInputWithoutWaitingForMore) {
    const auto labels = CardLabels();
    struct Case {
        const char* what;
        const char* script;
        bool heldAtStart;
        std::int16_t result;  // when the menu ends by itself
        bool late = false;    // begun a while after its screen was shown
    } cases[] = {
        // Press and release together, handed over by the keyboard's poll or by
        // the mouse's (which then answers as before, and the press is found
        // only by the next pass).
        {"press and release in one poll", "mouse 320 260\nwait 3\npress left\nrelease left\nwait 30\n", false, 1},
        {"press and release in one poll, a frame later", "mouse 320 260\nwait 4\npress left\nrelease left\nwait 30\n", false, 1},
        {"a click held for a frame", "mouse 320 302\nwait 3\nclick left\nwait 30\n", false, 4},
        {"a key", "mouse 320 288\nwait 3\nkey 4\nwait 30\n", false, 3},
        {"the opening click let go", "mouse 320 260\npress left\nwait 3\nrelease left\nwait 30\n", true, 0},
        // No input at all, the screen long shown and the clock not looked at
        // (a loaded desktop that ran the program late): the pointer is shown
        // before the menu waits.
        {"no input, begun late", "wait 30\n", true, 0, true},
    };
    for (const Case& c : cases) {
        MenuRig m(c.script);
        ProbeHost& host = m.rig.host;
        if (c.late) {
            int x, y, b;
            m.rig.machine.gfx.MouseStatus(x, y, b);  // the menu's first look answers the same
            m.rig.machine.Sync();
            host.SleepUntil(host.Now() + 2 * m.rig.machine.Timing().Period());
        } else if (c.heldAtStart) {
            int x, y, b = 0;
            while (b != 1) m.rig.machine.gfx.MouseStatus(x, y, b);
        }
        std::vector<bool> shown;  // the pointer at every poll
        host.onYield = [&](std::optional<HostTime>) { shown.push_back(m.rig.machine.mouse.visible); };
        const std::size_t start = host.deadlines.size();
        const Choice r = Choose(m, labels.data(), 8, 0);
        const std::size_t last = std::max(host.pollsBeforeLastInput, start);
        std::optional<std::size_t> sleeper;  // the first poll that could sleep
        for (std::size_t i = last; i < host.deadlines.size(); ++i)
            if (!host.deadlines[i]) {
                sleeper = i;
                break;
            }
        if (!c.heldAtStart) {
            EXPECT_EQ(r.exitCode, -1) << c.what;
            EXPECT_EQ(r.result, c.result) << c.what;
            EXPECT_FALSE(sleeper) << c.what << ": poll " << *sleeper - last
                                  << " after the last input would wait for more";
        } else {
            EXPECT_EQ(r.exitCode, kExitScriptEnded) << c.what;
            ASSERT_TRUE(sleeper) << c.what;
            EXPECT_TRUE(shown[*sleeper - start]) << c.what << ": waits for input with the pointer hidden";
        }
    }
}

TEST(ChooseMenuItem, WaitingIdlesUntilTheScriptEnds) {
    // No input at all: the wait polls without end, each poll giving the host
    // its time, until the headless script is used up.
    const auto labels = CardLabels();
    MenuRig m("wait 10\n");
    const Choice c = Choose(m, labels.data(), 8, 0);
    EXPECT_EQ(c.exitCode, kExitScriptEnded);
}

}  // namespace
}  // namespace quilvan::test
