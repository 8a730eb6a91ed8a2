/*
 * Feeds the 320x200 and 640x480 level meters with made-up levels, then checks the pixels, the
 * palette and the held peaks they leave in the shared state. A test sets earlier peaks and a
 * channel count on a rig, gives FakeLevels functions of frame and column or channel, runs a screen
 * and reads the display. FakeLevels works out the frame from the main samples taken, so it relies
 * on 31 of them coming before the channel levels. The low screen is ended by a key, put in
 * beforehand or during a chosen frame; the high one follows a mouse script, or has a single frame
 * drawn directly.
 */
#include "effects/meters.h"

#include <gtest/gtest.h>

#include "control/screen.h"
#include "effects/effects.h"
#include "host/script.h"
#include "support/rig.h"

namespace quilvan::test {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Levels chosen by the test. Each frame takes 31 main samples, so the sample
// count tells which frame is being drawn; endAfterFrames presses a key during
// that frame, so the 320x200 screen leaves after it.
struct FakeLevels : LevelSource {
    // Needed only when endAfterFrames is to press the key. Left null, the levels touch no input.
    Machine* machine = nullptr;
    // At 0 no key is pressed, since the sample count is already at least 1 when the two are
    // compared.
    int endAfterFrames = 0;
    // Frames count from 0 but columns from 1 to 31, like the peak arrays. The default is silence,
    // so held values just decay.
    std::function<std::pair<int, int>(int frame, int column)> main = [](int, int) {
        return std::pair{0, 0};
    };
    std::function<int(int frame, int channel)> channel = [](int, int) { return 0; };
    // Setting samples back to 0 starts the frame count again, which a second call with the same
    // levels needs.
    int samples = 0, channelCalls = 0;

    void MainOutputLevels(std::uint16_t& left, std::uint16_t& right) override {
        // Sample 30 is frame 0, column 31, and sample 31 is frame 1, column 1. The count goes up
        // afterwards, so the first call sees frame 0.
        const auto [l, r] = main(samples / 31, samples % 31 + 1);
        left = static_cast<std::uint16_t>(l);
        right = static_cast<std::uint16_t>(r);
        ++samples;
        // Fires on the last main sample of the chosen frame: with endAfterFrames 4 that is the
        // 124th. The frame is still drawn to its end before the key is seen.
        if (machine && samples == 31 * endAfterFrames) machine->keyboard.Press(' ', scan::kSpace);
    }
    std::uint8_t ChannelLevel(int ch) override {
        ++channelCalls;
        // By now the frame's 31 main samples are counted, so one is taken off first: (31 - 1) / 31
        // is still frame 0, where 31 / 31 would already be frame 1.
        return static_cast<std::uint8_t>(channel((samples - 1) / 31, ch));
    }
};

// A script that never runs out, for screens that poll the keyboard between frames.
std::vector<ScriptCommand> LongWait() {
    ScriptCommand wait;
    wait.kind = ScriptCommand::Kind::Wait;
    // This has to outlast just the fades and the few frames a test draws before its key arrives.
    wait.count = 1'000'000;
    return {wait};
}

struct LowRig : Rig {
    explicit LowRig(std::vector<ScriptCommand> script = {}) : Rig({}, std::move(script)) {
        machine.SetVideoMode(VideoMode::Vga320x200);
        // Loaded and not paused, or the meters would return without taking a sample. Tests that
        // need another channel count change it before running the screen.
        s().MusicLoaded = 1;
        s().MusicPaused = 0;
        s().ChannelsInUse = 4;
    }
    int Pixel(int x, int y) { return machine.display.GetPixel(x, y); }
    // Runs the 320x200 meters for exactly one frame: a key is already waiting.
    void OneFrame(FakeLevels& levels) {
        // The key has to go in before the call. The closing fade darkens the palette but leaves
        // the pixels, so they can still be read afterwards.
        machine.keyboard.Press(' ', scan::kSpace);
        LevelMetersLow(p(), levels);
    }
};

TEST(LevelMetersLow, BandColoursAtTheirSampleLines) {
    LowRig rig;
    // Without channels no boxes cover the bottom band, so its colours can be read.
    rig.s().ChannelsInUse = 0;
    FakeLevels levels;
    rig.OneFrame(levels);
    struct Case {
        int x, y, colour;
        const char* what;
    };
    // The top band is 64 + y, the bottom one 1.26 a line from 150, and the middle one 128 plus 0.4
    // for each pixel from the nearer edge: x 158 gives 63.2, so 191, while 159 gives 63.6, so 192.
    // The points are chosen clear of the bars, which stand at multiples of 5, and of the main
    // boxes.
    const Case cases[] = {
        {1, 0, 64, "top band, first line"},
        {1, 63, 127, "top band, last line"},
        {0, 150, 0, "bottom band, first line"},
        {0, 152, 3, "2.52 rounds up"},
        {0, 175, 31, "25 x single 1.26 is just under 31.5"},
        {319, 199, 62, "bottom band, last line"},
        {0, 100, 128, "middle band, left edge"},
        {1, 132, 128, "0.4 rounds down"},
        {2, 100, 129, "0.8 rounds up"},
        {158, 116, 191, "63.2"},
        {159, 116, 192, "centre column, an entry the palette leaves black"},
        {160, 116, 192, "its mirror"},
        {319, 132, 128, "middle band, right edge"},
        {0, 64, 0, "between the bands"},
        {0, 149, 0, "between the bands"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rig.Pixel(c.x, c.y), c.colour) << c.what << " at (" << c.x << ", " << c.y << ")";
}

TEST(LevelMetersLow, PaletteIsSavedAndTheScreenFadedOut) {
    LowRig rig;
    // An entry above the three ramps gets a colour, so the black expected of it later cannot be
    // what it started with.
    rig.machine.display.SetColour(200, 10, 20, 30);
    SavePalette(rig.p(), 2);
    FakeLevels levels;
    rig.OneFrame(levels);
    const State& s = rig.s();
    auto saved = [&](int i) {
        return Rgb{std::uint8_t(s.PalR[i]), std::uint8_t(s.PalG[i]), std::uint8_t(s.PalB[i])};
    };
    // The samples sit on three ramps of 64 entries, green, red and blue, with components from 0 to
    // 63: entry 130 is the third blue one, hence 2.
    EXPECT_EQ(saved(0), (Rgb{0, 0, 0}));
    EXPECT_EQ(saved(63), (Rgb{0, 63, 0}));
    EXPECT_EQ(saved(64), (Rgb{0, 0, 0}));
    EXPECT_EQ(saved(127), (Rgb{63, 0, 0}));
    EXPECT_EQ(saved(130), (Rgb{0, 0, 2}));
    EXPECT_EQ(saved(191), (Rgb{0, 0, 63}));
    EXPECT_EQ(saved(200), (Rgb{0, 0, 0})) << "left black by the opening fade";
    // The display ends black while the saved arrays keep the meter colours: the closing fade must
    // not be written back to them.
    for (const Rgb& c : rig.machine.display.Colours()) ASSERT_EQ(c, (Rgb{0, 0, 0}));
}

TEST(LevelMetersLow, BarsOfOneFrameForKnownHeldValues) {
    // Held values before the frame; the frame decays each by one (not below 1).
    // top = 63 - held; rows 0..top-2 are erased, top-1 keeps the band, top..63 is the bar.
    struct Case {
        int before, held;
        const char* what;
    };
    const Case cases[] = {
        {0, 0, "never above 0: a one-pixel bar at the foot"},
        {1, 1, "1 stays"},
        {2, 1, "decays to 1"},
        {11, 10, "a middle height"},
        {63, 62, "top 1: the clipped erase line still colours row 0"},
        {64, 63, "top 0: the bar covers row 0 again"},
    };
    for (const Case& c : cases) {
        // A fresh rig for every case, because held values live in the state and would carry over.
        LowRig rig;
        // Left column 7 stands at x 5 x 7 = 35 and right column 31 at 160 + 5 x 31 = 315, the two
        // places read below.
        rig.s().MainPeaksLeft[7] = static_cast<std::int16_t>(c.before);
        rig.s().MainPeaksRight[31] = static_cast<std::int16_t>(c.before);
        FakeLevels levels;
        rig.OneFrame(levels);
        EXPECT_EQ(rig.s().MainPeaksLeft[7], c.held) << c.what;
        EXPECT_EQ(rig.s().MainPeaksRight[31], c.held) << c.what;
        // Held 10 gives top 53: rows 53 to 63 are bar, row 52 keeps its band colour 116, and rows
        // 0 to 51 are erased.
        const int top = 63 - c.held;
        for (int x : {35, 315}) {
            for (int y = 0; y <= 63; ++y) {
                // The erase line from row 0 to top - 2 always reaches row 0.
                const int expected = y >= top ? 127 : y <= top - 2 || y == 0 ? 0 : y + 64;
                // Stops at the first wrong pixel, since one bad height would otherwise report a
                // long run of rows.
                ASSERT_EQ(rig.Pixel(x, y), expected) << c.what << ", x " << x << ", y " << y;
            }
            EXPECT_EQ(rig.Pixel(x, 64), 0) << "nothing below the foot";
        }
        EXPECT_EQ(rig.Pixel(36, 0), 64) << "beside the bar the band is untouched";
    }
}

TEST(LevelMetersLow, EachColumnPairTakesItsOwnSample) {
    LowRig rig;
    FakeLevels levels;
    // Column i gets L = 2i and R = 32 - i (values deliberately not multiples of 1024).
    levels.main = [](int, int i) { return std::pair{i * 2048 + 1000, (32 - i) * 1024 + 1023}; };
    // A level is divided by 1024 with the rest dropped, and the new peak already loses one in the
    // same frame. Column 20 gets 41960 on the left, so 40, held as 39; on the right 13311, so 12,
    // held as 11.
    rig.OneFrame(levels);
    // One sample serves a column on both sides, so a frame takes 31 and not 62.
    EXPECT_EQ(levels.samples, 31);
    for (int i = 1; i <= 31; ++i) {
        EXPECT_EQ(rig.s().MainPeaksLeft[i], 2 * i - 1) << "column " << i;
        // Column 31 gets level 1, which stays at 1 because the decay stops there; the formula
        // alone would give 0.
        EXPECT_EQ(rig.s().MainPeaksRight[i], std::max(31 - i, 1)) << "column " << i;
    }
    EXPECT_EQ(rig.Pixel(5 * 20, 63 - 39), 127) << "left bar 20 reaches its top";
    // Two rows above the top, because the row directly above a bar is not erased and still shows
    // the band.
    EXPECT_EQ(rig.Pixel(5 * 20, 63 - 39 - 2), 0);
    EXPECT_EQ(rig.Pixel(5 * 20 + 160, 63 - 11), 127) << "right bar 20 reaches its top";
    EXPECT_EQ(rig.Pixel(5 * 20 + 160, 63 - 11 - 2), 0);
}

TEST(LevelMetersLow, MainBoxesShowTheFirstColumnsHeldValue) {
    struct Case {
        int before, colour;
        const char* what;
    };
    const Case cases[] = {
        {0, 127, "held 0 gives the brightest red"},
        {1, 128, "held 1 gives black"},
        {2, 128, "2 decays to 1"},
        {40, 166, "39 + 127"},
    };
    for (const Case& c : cases) {
        LowRig rig;
        // The large boxes take their colour from column 1 of their side, as held value plus 127:
        // 40 decays to 39 and gives 166.
        rig.s().MainPeaksLeft[1] = static_cast<std::int16_t>(c.before);
        rig.s().MainPeaksRight[1] = static_cast<std::int16_t>(c.before);
        FakeLevels levels;
        rig.OneFrame(levels);
        // Opposite corners of both boxes, so their position and size are checked along with the
        // colour.
        for (auto [x, y] :
             std::array<std::pair<int, int>, 4>{{{5, 110}, {155, 120}, {165, 110}, {315, 120}}})
            EXPECT_EQ(rig.Pixel(x, y), c.colour) << c.what << " at (" << x << ", " << y << ")";
        EXPECT_EQ(rig.Pixel(160, 115), 192) << "the middle band between the boxes";
        EXPECT_EQ(rig.Pixel(5, 121), 130) << "the middle band below the left box";
    }
}

TEST(LevelMetersLow, HeldValuesDecayOnePerFrameAndCarryOverToTheNextCall) {
    // More than one frame is drawn, so the keyboard is polled in between, and the script must
    // still have something left then.
    LowRig rig(LongWait());
    rig.s().MainPeaksLeft[3] = 10;
    rig.s().MainPeaksRight[3] = 3;
    FakeLevels levels;
    levels.machine = &rig.machine;
    levels.endAfterFrames = 4;
    LevelMetersLow(rig.p(), levels);
    EXPECT_EQ(levels.samples, 4 * 31);
    // One is lost in each of four frames: 10, 9, 8, 7, 6. The right side goes 3, 2, 1 and rests
    // there.
    EXPECT_EQ(rig.s().MainPeaksLeft[3], 6);
    EXPECT_EQ(rig.s().MainPeaksRight[3], 1) << "never below 1";

    // Without this the count would go on from 124 and never meet the 62 at which the key is
    // pressed.
    levels.samples = 0;
    levels.endAfterFrames = 2;
    LevelMetersLow(rig.p(), levels);
    EXPECT_EQ(rig.s().MainPeaksLeft[3], 4) << "the next call goes on from 6";
    EXPECT_EQ(rig.s().MainPeaksRight[3], 1);
}

TEST(LevelMetersLow, ChannelBoxes) {
    struct Case {
        int channels, columnWidth;
    };
    // The width is shared equally among the channels: 320, 80 and 10 pixels to a column.
    for (const Case c : {Case{1, 320}, Case{4, 80}, Case{32, 10}}) {
        LowRig rig;
        rig.s().ChannelsInUse = static_cast<std::int16_t>(c.channels);
        FakeLevels levels;
        levels.channel = [](int, int ch) { return ch; };  // held 2 ch, drawn as 2 ch - 1
        rig.OneFrame(levels);
        // A box takes half its column and starts a quarter in, both rounded down. With 4 channels
        // the first runs from 20 to 60, with 32 from 2 to 7, since 5 / 2 is 2.
        const int half = c.columnWidth / 2;
        for (int ch = 1; ch <= c.channels; ++ch) {
            const int x = (ch - 1) * c.columnWidth + half / 2;
            const std::string what =
                std::to_string(c.channels) + " channels, channel " + std::to_string(ch);
            EXPECT_EQ(rig.s().ChannelPeaks[ch], 2 * ch - 1) << what;
            EXPECT_EQ(rig.Pixel(x, 165), 2 * ch - 1) << what;
            EXPECT_EQ(rig.Pixel(x + half, 190), 2 * ch - 1) << what;
            // Left and right of the box, and above and below it, the bottom band.
            EXPECT_EQ(rig.Pixel(x - 1, 170), 25) << what;
            EXPECT_EQ(rig.Pixel(x + half + 1, 170), 25) << what;
            EXPECT_EQ(rig.Pixel(x, 164), 18) << what;
            EXPECT_EQ(rig.Pixel(x, 191), 52) << what;
        }
    }
    // One channel: half the width, centred.
    LowRig rig;
    rig.s().ChannelsInUse = 1;
    FakeLevels levels;
    levels.channel = [](int, int) { return 30; };
    rig.OneFrame(levels);
    // The box runs from 80 to 240 with both ends included. Level 30 doubles to 60 and decays to
    // 59.
    EXPECT_EQ(rig.Pixel(79, 170), 25);
    EXPECT_EQ(rig.Pixel(80, 170), 59);
    EXPECT_EQ(rig.Pixel(240, 170), 59);
    EXPECT_EQ(rig.Pixel(241, 170), 25);
}

TEST(LevelMetersLow, ChannelPeaksStartAgainAndDecayWithoutRedrawingBelowTwo) {
    LowRig rig(LongWait());
    rig.s().ChannelsInUse = 2;
    // Stale peaks on purpose. Unlike the main peaks, which carry over between calls, these are
    // cleared when the screen opens.
    rig.s().ChannelPeaks[1] = 100;  // from an earlier showing
    rig.s().ChannelPeaks[2] = 100;
    FakeLevels levels;
    levels.machine = &rig.machine;
    levels.endAfterFrames = 5;
    // Channel 1 is silent; channel 2 has level 2 in the first frame only.
    levels.channel = [](int frame, int ch) { return ch == 2 && frame == 0 ? 2 : 0; };
    LevelMetersLow(rig.p(), levels);
    EXPECT_EQ(rig.s().ChannelPeaks[1], 0) << "reset at entry, never drawn";
    // With two channels the boxes would cover 40 to 120 and 200 to 280, so x 80 lies in the first
    // and x 240 in the second.
    EXPECT_EQ(rig.Pixel(80, 170), 25) << "channel 1 shows the band";
    // Channel 2: held 4 -> 3 (drawn), 2 (drawn), 1 (drawn), then 1 stays and is not drawn.
    EXPECT_EQ(rig.s().ChannelPeaks[2], 1);
    EXPECT_EQ(rig.Pixel(240, 170), 1);
}

TEST(LevelMetersLow, ChannelLevelsAboveTheKitsRangeStayInThePalette) {
    const std::pair<int, int> cases[] = {{63, 125}, {64, 126}, {200, 126}, {255, 126}};
    // Level 63 doubles to 126 and shows as 125. From 64 on the doubled value is held at 127, one
    // less after the decay, so the colour stops at 126 and stays within the red ramp.
    for (auto [level, colour] : cases) {
        LowRig rig;
        rig.s().ChannelsInUse = 1;
        FakeLevels levels;
        // The init capture makes a plain copy, because before C++20 a lambda cannot capture a
        // structured binding directly.
        levels.channel = [level = level](int, int) { return level; };
        rig.OneFrame(levels);
        EXPECT_EQ(rig.Pixel(160, 170), colour) << "level " << level;
    }
}

TEST(LevelMetersLow, NoChannelsNoChannelBoxes) {
    LowRig rig;
    rig.s().ChannelsInUse = 0;
    FakeLevels levels;
    levels.channel = [](int, int) { return 40; };
    rig.OneFrame(levels);
    EXPECT_EQ(levels.samples, 31) << "the bars are still drawn";
    EXPECT_EQ(levels.channelCalls, 0);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(rig.Pixel(x, 170), 25) << "x " << x;
}

TEST(LevelMetersHigh, WaitsOutTheRightButtonAtBothEnds) {
    // The button that opened the screen is still held through the fade and 16
    // frames more; after 10 frames of meters another right press ends it, and
    // the screen returns only once that press is let go, without a fade.
    Rig rig({}, Script("wait 80\nrelease right\nwait 10\npress right\nwait 3\nrelease right\n"));
    rig.machine.gfx.SetMode640();
    rig.machine.gfx.MouseEnter();
    rig.machine.gfx.MouseShow();
    // Bit 2 is the right button, set before the call as if the opening click were still down.
    rig.machine.mouse.buttons = 2;
    rig.s().MusicLoaded = 1;
    rig.s().ChannelsInUse = 4;
    FakeLevels levels;
    std::vector<std::pair<std::int64_t, int>> frames;  // frame number and buttons while drawing
    levels.main = [&](int frame, int column) {
        // Logs a frame once, at its first column; the size of the list is the number of the next
        // frame expected.
        if (column == 1 && static_cast<int>(frames.size()) == frame)
            frames.emplace_back(rig.machine.FrameNumber(), rig.machine.mouse.buttons);
        return std::pair{0, 0};
    };
    // -1 means the screen returned by itself; a script that ran out would have ended the run with
    // an exit code.
    EXPECT_EQ(ExitCodeOf([&] { LevelMetersHigh(rig.p(), levels); }), -1);
    ASSERT_FALSE(frames.empty());
    EXPECT_GE(frames.front().first, 80) << "nothing drawn while the opening click is held";
    EXPECT_EQ(frames.front().second, 0);
    EXPECT_NE(frames.back().second & 2, 0) << "the last frame is the one that saw the press";
    // The second press comes at frame 90, after waits of 80 and 10. The limits here and on the
    // count leave a few frames of slack around it.
    EXPECT_LE(frames.back().first, 92);
    EXPECT_GE(frames.size(), 9u);
    EXPECT_LE(frames.size(), 12u);
    EXPECT_EQ(rig.machine.mouse.buttons, 0);
    // The waits add up to 80 + 10 + 3 = 93, the frame at which the second press is let go.
    EXPECT_GE(rig.machine.FrameNumber(), 93) << "returns after the release";
    EXPECT_EQ(rig.machine.display.Colours()[127], (Rgb{63, 0, 0})) << "no fade at the end";
    // The pointer was shown before the call, so the screen itself has to have hidden it.
    EXPECT_FALSE(rig.machine.mouse.visible);
}

// The 640x480 screen with the mouse driver in, music playing.
struct HighRig : Rig {
    explicit HighRig(std::vector<ScriptCommand> script = {}) : Rig({}, std::move(script)) {
        machine.gfx.SetMode640();
        machine.gfx.MouseEnter();
        s().MusicLoaded = 1;
        s().MusicPaused = 0;
    }
    int Pixel(int x, int y) { return machine.display.GetPixel(x, y); }
};

TEST(LevelMetersHigh, BandColoursAtTheirSampleLines) {
    // The meters run a few frames after the fade; a right click ends them.
    HighRig rig(Script("wait 70\nclick right\n"));
    // No channel boxes over the bottom band, as in the low test.
    rig.s().ChannelsInUse = 0;
    FakeLevels levels;
    ASSERT_EQ(ExitCodeOf([&] { LevelMetersHigh(rig.p(), levels); }), -1);
    // Guards the table: if the click had come before the first frame, the meters would not have
    // been exercised at all.
    ASSERT_GT(levels.samples, 0);
    struct Case {
        int x, y, colour;
        const char* what;
    };
    const Case cases[] = {
        {5, 32, 64, "top band, first line"},
        {5, 33, 65, "0.666 rounds up"},
        {639, 80, 96, "48 x 0.666 = 31.97"},
        {5, 128, 128, "top band, last line"},
        {5, 388, 0, "bottom band, first line"},
        {639, 452, 64, "bottom band, last line"},
        {0, 200, 128, "middle band, left edge"},
        {2, 263, 128, "0.4 rounds down"},
        {3, 200, 129, "0.6 rounds up"},
        {317, 250, 191, "63.4"},
        {318, 250, 192, "the centre columns get an entry the palette leaves black"},
        {319, 250, 192, ""},
        {320, 250, 192, ""},
        {321, 250, 192, ""},
        {322, 250, 191, ""},
        {639, 263, 128, "middle band, right edge"},
        {5, 31, 0, "above the top band"},
        {5, 199, 0, "between the bands"},
        {5, 264, 0, "between the bands"},
        {5, 453, 0, "below the bottom band"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rig.Pixel(c.x, c.y), c.colour) << c.what << " at (" << c.x << ", " << c.y << ")";
}

TEST(LevelMetersHigh, FrameGeometry) {
    HighRig rig;
    rig.s().ChannelsInUse = 32;
    // 200 is a colour the meters do not draw here, so wherever it remains nothing was written. It
    // has to be filled in first, as the frame alone paints no bands.
    rig.machine.gfx.FillScreen(200);
    // Left bar 1 held 63, left bar 2 held 62, right bar 1 held 0, right bar 31 held 63.
    rig.s().MainPeaksLeft[1] = 64;
    rig.s().MainPeaksLeft[2] = 63;
    rig.s().MainPeaksRight[1] = 0;
    rig.s().MainPeaksRight[31] = 64;
    FakeLevels levels;
    levels.channel = [](int, int ch) { return ch; };
    // Draws one frame directly, without fade or input, so no script is needed.
    DrawMeterFrame(rig.p(), levels, kMetersHigh);

    auto column = [&](int x) {
        std::string shape;
        for (int y = 0; y <= 128; ++y) {
            const int c = rig.Pixel(x, y);
            // Dots are erased, hashes are bar, dashes untouched, and a question mark is any other
            // colour, so a failure shows the whole column as text.
            shape += c == 0 ? '.' : c == 127 ? '#' : c == 200 ? '-' : '?';
        }
        return shape;
    };
    // top = 127 - 2 x held; erased to top - 2, top - 1 untouched, bar to the foot at 127.
    EXPECT_EQ(column(10), "." + std::string(127, '#') + "-") << "top 1: row 0 erased";
    EXPECT_EQ(column(20),
              ".."
              "-" +
                  std::string(125, '#') + "-")
        << "top 3";
    // Top is 127, so rows 0 to 125 are erased, 126 is left alone and the bar is the single pixel
    // at 127.
    EXPECT_EQ(column(340), std::string(126, '.') + "-#-") << "held 0";
    EXPECT_EQ(column(639), std::string(129, '-')) << "right bar 31 at x 640 is clipped away";
    EXPECT_EQ(column(0), std::string(129, '-')) << "and does not wrap to the next line";
    int bars = 0;
    for (int x = 0; x < 640; ++x) bars += rig.Pixel(x, 127) == 127;
    // 31 on the left and 30 on the right, whose last would stand at 330 + 310 = 640, one past the
    // edge.
    EXPECT_EQ(bars, 61);

    // Main boxes: held 63 gives 190, held 0 gives 127.
    EXPECT_EQ(rig.Pixel(20, 220), 190);
    EXPECT_EQ(rig.Pixel(300, 243), 190);
    // One pixel beyond either side of the box, which runs from 20 to 300.
    EXPECT_EQ(rig.Pixel(19, 220), 200);
    EXPECT_EQ(rig.Pixel(301, 243), 200);
    EXPECT_EQ(rig.Pixel(340, 220), 127);
    EXPECT_EQ(rig.Pixel(620, 243), 127);
    EXPECT_EQ(rig.Pixel(621, 243), 200);

    // 32 channels: columns of 20, boxes 11 pixels wide from x 5, y 400..440.
    for (int ch : {1, 2, 32}) {
        // Half of 20 is 10, and half of that is the offset of 5. Channel 32 starts at 31 x 20 + 5
        // = 625.
        const int x = (ch - 1) * 20 + 5;
        EXPECT_EQ(rig.Pixel(x - 1, 400), 200) << "channel " << ch;
        EXPECT_EQ(rig.Pixel(x, 400), 2 * ch - 1) << "channel " << ch;
        EXPECT_EQ(rig.Pixel(x + 10, 440), 2 * ch - 1) << "channel " << ch;
        EXPECT_EQ(rig.Pixel(x + 11, 440), 200) << "channel " << ch;
        EXPECT_EQ(rig.Pixel(x, 399), 200) << "channel " << ch;
        EXPECT_EQ(rig.Pixel(x, 441), 200) << "channel " << ch;
    }

    // One channel: half the screen, centred.
    rig.s().ChannelsInUse = 1;
    // Wiped again, or boxes of the 32 channels would still stand where background is expected.
    rig.machine.gfx.FillScreen(200);
    DrawMeterFrame(rig.p(), levels, kMetersHigh);
    EXPECT_EQ(rig.Pixel(159, 420), 200);
    // A column of 640 gives a box from 160 to 480. Level 1 doubles to 2 and decays to 1.
    EXPECT_EQ(rig.Pixel(160, 420), 1);
    EXPECT_EQ(rig.Pixel(480, 420), 1);
    EXPECT_EQ(rig.Pixel(481, 420), 200);
}

TEST(LevelMeters, NothingPlayingReturnsWithoutInput) {
    struct Case {
        int loaded, paused;
    };
    // Either condition is enough on its own: a paused song, no song, and both together.
    for (const Case c : {Case{1, kTrue}, Case{0, kFalse}, Case{0, kTrue}}) {
        for (bool high : {false, true}) {
            // No script: reading input would end the run with "script ended".
            Rig rig;
            if (high) {
                rig.machine.gfx.SetMode640();
                rig.machine.gfx.MouseEnter();
                rig.machine.gfx.MouseShow();
            } else {
                rig.machine.SetVideoMode(VideoMode::Vga320x200);
            }
            rig.s().MusicLoaded = static_cast<std::int16_t>(c.loaded);
            rig.s().MusicPaused = static_cast<std::int16_t>(c.paused);
            rig.s().ChannelsInUse = 2;
            // A stale peak here and a stray pixel below, so the zeros expected later show real
            // clearing.
            rig.s().ChannelPeaks[2] = 9;
            rig.machine.display.Frame()[1000] = 77;
            FakeLevels levels;
            const auto before = rig.machine.FrameNumber();
            const int code = ExitCodeOf([&] {
                if (high)
                    LevelMetersHigh(rig.p(), levels);
                else
                    LevelMetersLow(rig.p(), levels);
            });
            const std::string what = std::string(high ? "640x480" : "320x200") + ", loaded " +
                                     std::to_string(c.loaded) + ", paused " +
                                     std::to_string(c.paused);
            EXPECT_EQ(code, -1) << what;
            // The way out comes after the setup: no level is asked for, yet screen, peaks and
            // palette have been dealt with.
            EXPECT_EQ(levels.samples, 0) << what;
            EXPECT_EQ(rig.machine.display.Peek(1000), 0) << what << ": the screen is cleared";
            EXPECT_EQ(rig.s().ChannelPeaks[2], 0) << what;
            EXPECT_EQ(rig.s().PalR[127], 63) << what << ": the meter palette is saved";
            // The opening fade, and for 320x200 the closing one.
            EXPECT_EQ(rig.machine.FrameNumber() - before, high ? 64 : 128) << what;
            const Rgb red = rig.machine.display.Colours()[127];
            // The high screen leaves its palette showing, while the low one has faded to black.
            // The saved copy is the same for both.
            EXPECT_EQ(red, (high ? Rgb{63, 0, 0} : Rgb{0, 0, 0})) << what;
            if (high) {
                EXPECT_FALSE(rig.machine.mouse.visible) << what;
            }
        }
    }
}

}  // namespace
}  // namespace quilvan::test
