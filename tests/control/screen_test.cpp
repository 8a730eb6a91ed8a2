/*
 * Checks the palette handling, the font capture and the wave table of the screen code. The palette
 * exists twice: as the display's colours and as the saved copy in PalR, PalG and PalB. SavePalette
 * fills the saved copy from the display, FadePalette writes the display from it, and FindColour
 * searches it, so a palette has to be saved before it is faded.
 */
#include <gtest/gtest.h>

#include "control/screen.h"
#include "control/startup.h"
#include "support/rig.h"

namespace quilvan::test {
namespace {

void LoadPalette(Rig& rig, const std::function<std::array<int, 3>(int)>& colour) {
    for (int i = 0; i < 256; ++i) {
        auto c = colour(i);
        rig.s().PalR[i] = c[0];
        rig.s().PalG[i] = c[1];
        rig.s().PalB[i] = c[2];
    }
}

TEST(FindColour, ChoosesByShrinkingWindow) {
    struct Case {
        const char* what;
        std::function<std::array<int, 3>(int)> palette;
        int r, g, b, expected;
    };
    // An entry must lie within the window in all three channels, and a match narrows the window
    // for those after it. For the target 40, 40, 40 entry 5 at 30, 30, 30 is 10 away and is taken;
    // entry 9 at 38, 39, 41 is at most 2 away and replaces it. An equal distance still replaces,
    // so 200 wins over 0.
    const Case cases[] = {
        {"a later black wins the tie", [](int i) { return i == 0 || i == 200 ? std::array{0, 0, 0} : std::array{63, 63, 63}; }, 0, 0, 0, 200},
        {"nothing within 15 gives 0", [](int) { return std::array{63, 0, 0}; }, 0, 0, 0, 0},
        {"one channel outside the window is no match", [](int i) { return i == 7 ? std::array{10, 10, 30} : std::array{63, 63, 63}; }, 10, 10, 10, 0},
        {"closer in every channel replaces", [](int i) { return i == 5 ? std::array{30, 30, 30} : i == 9 ? std::array{38, 39, 41} : std::array{0, 63, 0}; }, 40, 40, 40, 9},
        {"farther in one channel does not replace", [](int i) { return i == 5 ? std::array{39, 40, 40} : i == 9 ? std::array{40, 40, 37} : std::array{0, 63, 0}; }, 40, 40, 40, 5},
        {"farther in red does not replace", [](int i) { return i == 5 ? std::array{39, 40, 40} : i == 9 ? std::array{37, 40, 40} : std::array{0, 63, 0}; }, 40, 40, 40, 5},
        {"farther in green does not replace", [](int i) { return i == 5 ? std::array{40, 41, 40} : i == 9 ? std::array{40, 43, 40} : std::array{0, 63, 0}; }, 40, 40, 40, 5},
        {"an exact match is kept against a near one", [](int i) { return i == 3 ? std::array{0, 0, 48} : i == 4 ? std::array{0, 0, 47} : std::array{63, 63, 0}; }, 0, 0, 48, 3},
        {"the window is clipped to 0..63", [](int i) { return i == 12 ? std::array{63, 63, 63} : std::array{0, 0, 0}; }, 60, 60, 60, 12},
    };
    for (const Case& c : cases) {
        Rig rig;
        LoadPalette(rig, c.palette);
        EXPECT_EQ(FindColour(rig.p(), c.r, c.g, c.b), c.expected) << c.what;
    }
}

TEST(SavePalette, ModesBlackWhiteAndSaveOnly) {
    for (int mode : {0, 1, 2, 5}) {
        Rig rig;
        rig.machine.display.SetColour(17, 10, 20, 30);
        SavePalette(rig.p(), mode);
        EXPECT_EQ(rig.s().PalR[17], 10);
        EXPECT_EQ(rig.s().PalG[17], 20);
        EXPECT_EQ(rig.s().PalB[17], 30);
        const auto& c = rig.machine.display.Colours()[17];
        // Modes 0 and 1 turn the display black or white after saving; the saved copy holds the old
        // colour in each mode tried.
        const std::array<std::uint8_t, 3> expected = mode == 0   ? std::array<std::uint8_t, 3>{0, 0, 0}
                                                     : mode == 1 ? std::array<std::uint8_t, 3>{63, 63, 63}
                                                                 : std::array<std::uint8_t, 3>{10, 20, 30};
        EXPECT_EQ(c, expected) << "mode " << mode;
    }
}

TEST(FadePalette, StepsOncePerFrameFromTheSavedCopy) {
    struct Case {
        int mode;
        int firstRed, lastRed;  // of a saved red 40, after the first and the last step
    };
    for (const Case c : {Case{1, 0, 40}, Case{2, 40, 0}, Case{3, 63, 40}, Case{4, 40, 63}}) {
        Rig rig;
        rig.machine.display.SetColour(1, 40, 5, 63);
        SavePalette(rig.p(), 2);
        std::vector<int> reds;
        // Runs at each wait for the next frame, so it sees the colour before the step that
        // follows: reds[0] is from before the fade, reds[1] from after the first step. The 64th
        // step comes after the last call and is read from the display instead.
        rig.host.onSleep = [&] { reds.push_back(rig.machine.display.Colours()[1][0]); };
        const auto before = rig.machine.FrameNumber();
        FadePalette(rig.p(), static_cast<std::int16_t>(c.mode));
        rig.host.onSleep = nullptr;
        EXPECT_EQ(rig.machine.FrameNumber() - before, 64) << "mode " << c.mode;
        // Each step is written right after its retrace: the value seen before the
        // next wait is the previous step's.
        ASSERT_EQ(reds.size(), 64u);
        EXPECT_EQ(reds[1], c.firstRed) << "mode " << c.mode;
        EXPECT_EQ(rig.machine.display.Colours()[1][0], c.lastRed) << "mode " << c.mode;
    }
}

TEST(FadePalette, OutThenInRestoresTheSavedColours) {
    Rig rig;
    // Red and blue add up to 63 in each entry, so no entry is black beforehand and the check for
    // black after the fade can fail.
    for (int i = 0; i < 256; ++i) rig.machine.display.SetColour(i, i % 64, (i * 7) % 64, 63 - i % 64);
    const Dac original = rig.machine.display.Colours();
    SavePalette(rig.p(), 2);
    FadePalette(rig.p(), 2);
    for (const auto& c : rig.machine.display.Colours()) EXPECT_EQ(c, (std::array<std::uint8_t, 3>{0, 0, 0}));
    FadePalette(rig.p(), 1);
    EXPECT_EQ(rig.machine.display.Colours(), original);
}

TEST(FadePalette, OtherModesDoNothing) {
    Rig rig;
    const auto before = rig.machine.FrameNumber();
    FadePalette(rig.p(), 0);
    FadePalette(rig.p(), 5);
    EXPECT_EQ(rig.machine.FrameNumber(), before);
}

TEST(SetRampPalette, SixRampsAndTheTopUntouched) {
    Rig rig;
    rig.machine.display.SetColour(200, 1, 2, 3);
    SetRampPalette(rig.p());
    const Dac& d = rig.machine.display.Colours();
    using C = std::array<std::uint8_t, 3>;
    // Each colour has 32 entries rising from 0 to 62 and 32 falling from 63 to 1, which fits steps
    // of two: 31 * 2 = 62 and 63 - 62 = 1. Red starts at 0, green at 64 and blue at 128; entry 200
    // lies above the ramps.
    EXPECT_EQ(d[0], (C{0, 0, 0}));
    EXPECT_EQ(d[31], (C{62, 0, 0}));
    EXPECT_EQ(d[32], (C{63, 0, 0}));
    EXPECT_EQ(d[63], (C{1, 0, 0}));
    EXPECT_EQ(d[95], (C{0, 62, 0}));
    EXPECT_EQ(d[96], (C{0, 63, 0}));
    EXPECT_EQ(d[159], (C{0, 0, 62}));
    EXPECT_EQ(d[191], (C{0, 0, 1}));
    EXPECT_EQ(d[200], (C{1, 2, 3}));
}

TEST(SetLowResMode, CapturesTheShadedFont) {
    Rig rig;
    SetLowResMode(rig.p());
    const State& s = rig.s();
    for (int code = 0; code <= 32; ++code)
        for (int px = 0; px < 64; ++px) ASSERT_EQ(s.FontPixels[code][px], 0) << "code " << code;
    int set = 0;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const int v = s.FontPixels['A'][r * 8 + c];
            if (v != 0) {
                ++set;
                // The shade goes by row, from 10 in the top one to 7 * 7 + 10 = 59 in the bottom
                // one; 0 means no pixel.
                EXPECT_EQ(v, r * 7 + 10);
            }
        }
    EXPECT_GT(set, 10) << "the letter A has pixels";
    // The palette is black, so none of it shows.
    for (const auto& c : rig.machine.display.Colours()) EXPECT_EQ(c, (std::array<std::uint8_t, 3>{0, 0, 0}));
}

TEST(WaveTable, CosineOfTheSingleConstant) {
    Rig rig;
    BuildWaveTable(rig.p());
    const auto& w = rig.s().WaveTable;
    // The samples fit 24 * cos(2 * pi * i / 128), rounded, which repeats after 128 entries: entry
    // 16 is 16.97 and gives 17. Entry 256 lies past the wave and is 0, where the cosine would give
    // 24.
    const std::pair<int, int> samples[] = {{0, 24}, {16, 17}, {32, 0}, {64, -24}, {96, 0}, {128, 24}, {192, -24}, {255, 24}, {256, 0}};
    for (auto [i, v] : samples) EXPECT_EQ(w[i], v) << "entry " << i;
    for (int i = 0; i < 256; ++i) {
        EXPECT_GE(w[i], -24);
        EXPECT_LE(w[i], 24);
    }
}

}  // namespace
}  // namespace quilvan::test
