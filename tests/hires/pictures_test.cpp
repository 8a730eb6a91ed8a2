/*
 * Writes small generated PCX pictures, loose or as archive items, into temporary folders, runs the
 * palette loader, the backdrop and the opening animation on a rig's machine, and checks the
 * resulting colour table, saved state and pixels. For the animation, RunIntro hooks the host's
 * sleep, so the display is sampled at every wait while the code under test is still running.
 * TileSize turns each sampled top line into one number, and the tests compare the whole sequence
 * of sizes and the count of waits with expected timelines. That hook goes in after the mode and
 * mouse are set up, so only the animation's own waits count.
 */
#include <gtest/gtest.h>

#include "hires/hires.h"
#include "support/disk_fixture.h"
#include "support/rig.h"

namespace quilvan::test {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

TEST(LoadPcxPalette, EightBitValuesAreDividedBySixBitOnesKept) {
    // The largest component decides for the whole palette: a single 64 makes all 768 values be
    // divided by 4, so that 64 becomes 16 and an ordinary 63 becomes 15.
    struct Case {
        const char* what;
        int top;  // the largest component in the file
        int divisor;
    };
    for (const Case c : {Case{"all at most 63", 63, 1}, Case{"one value of 64", 64, 4},
                         Case{"full range", 255, 4}}) {
        TempDir dir;
        PcxImage image = MakeImage(
            4, 2, [](int x, int) { return x; }, [](int i, int k) { return (i + k) % 64; });
        // The generated palette stops at 63, and this component would be 9, so the one raised
        // value alone sets the maximum.
        image.palette[3 * 200 + 1] = static_cast<std::uint8_t>(c.top);
        WriteFile(dir / "P.PCX", EncodePcx(image));
        Rig rig(OptionsIn(dir.path()));
        rig.machine.gfx.SetMode640();
        LoadPcxPalette(rig.p(), "P.PCX");
        const Dac& dac = rig.machine.display.Colours();
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(dac[i][k], image.palette[3 * i + k] / c.divisor)
                    << c.what << " entry " << i;
        EXPECT_EQ(rig.s().PaletteBuffer[3 * 200 + 1], c.top / c.divisor) << c.what;
        // Pixel (1, 0) is 1 in the picture, so 0 proves that nothing was drawn; pixel (0, 0) is 0
        // either way and would prove nothing.
        EXPECT_EQ(rig.machine.display.GetPixel(1, 0), 0) << "the picture is not drawn";
    }
}

TEST(LoadPcxPalette, PicturesWithoutColoursLeaveTableAndBufferAlone) {
    TempDir dir;
    Bytes noPalette = EncodePcx(MakeImage(
        4, 2, [](int, int) { return 1; }, [](int, int) { return 100; }));
    // Cutting the block off the end leaves a picture whose pixel data is whole but which has no
    // 256-colour palette.
    noPalette.resize(noPalette.size() - kPcxPaletteBlock);
    WriteFile(dir / "NOPAL.PCX", noPalette);
    Bytes notRle = EncodePcx(MakeImage(
        4, 2, [](int, int) { return 1; }, [](int, int) { return 100; }));
    // Byte 2 of a PCX header is the encoding, where 1 means run-length; the palette is still in
    // this file, yet must not be used.
    notRle[2] = 0;
    WriteFile(dir / "NOTRLE.PCX", notRle);
    for (const char* name : {"NOPAL.PCX", "NOTRLE.PCX", "MISSING.PCX"}) {
        Rig rig(OptionsIn(dir.path()));
        rig.machine.gfx.SetMode640();
        // Known values go in first so that a write would show: the 100s in these palettes would
        // load as 25, which matches neither this colour nor the 9s in the buffer.
        rig.machine.display.SetColour(5, 1, 2, 3);
        rig.s().PaletteBuffer.fill(9);
        // ExitCodeOf gives -1 when the call returns normally, so even the missing file must not
        // end the program.
        EXPECT_EQ(ExitCodeOf([&] { LoadPcxPalette(rig.p(), name); }), -1) << name;
        EXPECT_EQ(rig.machine.display.Colours()[5], (Rgb{1, 2, 3})) << name;
        EXPECT_EQ(rig.s().PaletteBuffer[0], 9) << name;
    }
}

TEST(ShowMainBackdrop, ColoursFromTheBackdropWhileTheScreenIsBlack) {
    TempDir dir;
    const PcxImage backdrop = BackdropImage();
    WriteArchive(dir.path(), {{6, PcxItem(6, backdrop)}});
    Rig rig(OptionsIn(dir.path()));
    rig.machine.gfx.SetMode640();
    // Filled with a colour the checks below do not expect, so that 200 and 201 can only come from
    // the backdrop.
    rig.machine.display.Clear(77);
    ShowMainBackdrop(rig.p(), "QUILVAN.006", 0);
    const State& s = rig.s();
    EXPECT_EQ(s.BoxColour, kFixtureBox);
    EXPECT_EQ(s.TextColour, kFixtureText);
    EXPECT_EQ(s.TitleTextColour, kFixtureTitleText);
    EXPECT_EQ(s.TitleBackColour, kFixtureTitleBack);
    EXPECT_EQ(s.HighlightColour, kFixtureHighlight);
    EXPECT_EQ(s.PalG[0], 63);
    EXPECT_EQ(s.PalB[kFixtureTitleBack], 48);
    // The display's table stays black although PalG and PalB already hold the picture's colours:
    // the interface colours are found in the saved palette, not in the visible one.
    for (const auto& c : rig.machine.display.Colours()) ASSERT_EQ(c, (Rgb{0, 0, 0}));
    EXPECT_EQ(rig.machine.display.GetPixel(0, 0), 200);
    EXPECT_EQ(rig.machine.display.GetPixel(40, 0), 201);
    EXPECT_EQ(rig.machine.display.GetPixel(639, 479), 200);
}

// The opening animation's picture: tile A (the top-left 160x100) is colour 2
// with a marker column 1 at its left edge, tile B (the next 160x100) colour 3
// with a marker column 4; everything else is 9 and must never show.
Bytes IntroItem() {
    // The picture is wider and taller than its two tiles, so a copy that runs past a tile picks up
    // colour 9. No palette value exceeds 42, so the colours load undivided and colour 2 keeps its
    // red of 40.
    return PcxItem(1, MakeImage(
                          336, 112,
                          [](int x, int y) {
                              if (y >= 100 || x >= 320) return 9;
                              if (x < 160) return x == 0 ? 1 : 2;
                              return x == 160 ? 4 : 3;
                          },
                          [](int i, int k) { return i == 0 ? 0 : 40 + k; }));
}

// What RunIntro gathers from one run. A size is added only when it differs from the last, so
// pauses and slides at a constant size add no entries, while sleeps counts every wait.
struct Intro {
    std::vector<int> sizes;  // the tile size seen on the screen at each frame wait
    int sleeps = 0;
    bool strayColour = false;
    int exitCode = 0;
    Rig* rig = nullptr;
};

// The wall's tile size: the distance of the marker columns in the top line
// (a marker is two pixels wide once a tile is wider than 160).
int TileSize(const Display& d) {
    std::vector<int> markers;
    auto marker = [&](int x) { return d.GetPixel(x, 0) == 1 || d.GetPixel(x, 0) == 4; };
    // Only the left pixel of a marker counts, so one two pixels wide is not taken for two tiles.
    // With 25-pixel tiles the first markers are at 0 and 25, giving 25; fewer than two markers
    // give 0, which RunIntro ignores.
    for (int x = 0; x < 320; ++x)
        if (marker(x) && (x == 0 || !marker(x - 1))) markers.push_back(x);
    return markers.size() >= 2 ? markers[1] - markers[0] : 0;
}

void RunIntro(Rig& rig, Intro& intro, int cpu) {
    rig.s().CpuType = static_cast<std::int16_t>(cpu);
    rig.machine.gfx.SetMode640();
    rig.machine.gfx.MouseEnter();
    rig.host.onSleep = [&] {
        ++intro.sleeps;
        const Display& d = rig.machine.display;
        // Waits in other modes are counted above but not sampled, since the tile measurement and
        // the 64000-byte scan fit only the 320x200 screen.
        if (d.Mode() != VideoMode::Vga320x200) return;
        const int size = TileSize(d);
        if (size != 0 && (intro.sizes.empty() || intro.sizes.back() != size))
            intro.sizes.push_back(size);
        // A sample is enough here: 97 shares no factor with the line width of 320, so the probes
        // drift across the columns instead of checking the same few.
        for (int i = 0; i < 64000; i += 97) intro.strayColour = intro.strayColour || d.Peek(i) == 9;
    };
    intro.exitCode = ExitCodeOf([&] { PlayIntroZoom(rig.p()); });
    // The hook holds references to the caller's objects and would go on counting waits made after
    // the animation.
    rig.host.onSleep = nullptr;
}

// Both ends are included if the step lands on them: Range(25, 199, 2) gives 88 values. The step
// must not be 0, or a start at or above the end would loop for ever.
std::vector<int> Range(int from, int to, int step) {
    std::vector<int> v;
    for (int t = from; step > 0 ? t <= to : t >= to; t += step) v.push_back(t);
    return v;
}

TEST(PlayIntroZoom, FramesByProcessorClass) {
    struct Case {
        int cpu;
        int growFrames;
        std::vector<int> grow, shrink;
        int sleeps;  // 30 + 36 + grow + slide up + 36 + slide down + shrink + the 64 of the fade
    };
    // The step is 5, 2 or 1 pixels a frame, and a slide covers 200 pixels, hence 40, 100 or 200
    // frames. Where growth ends on 200, the shrink list starts one step lower, because a first
    // shrinking frame still at 200 repeats the last size and is not recorded.
    const Case cases[] = {
        {386, 36, Range(25, 200, 5), Range(195, 25, -5), 30 + 36 + 36 + 40 + 36 + 40 + 36 + 64},
        // Sizes 25, 27, .., 199; the slides then put 199-pixel tiles 200 apart.
        {486, 88, Range(25, 199, 2), Range(200, 26, -2), 30 + 36 + 88 + 100 + 36 + 100 + 88 + 64},
        {586, 176, Range(25, 200, 1), Range(199, 25, -1),
         30 + 36 + 176 + 200 + 36 + 200 + 176 + 64},
        {686, 176, Range(25, 200, 1), Range(199, 25, -1),
         30 + 36 + 176 + 200 + 36 + 200 + 176 + 64},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteArchive(dir.path(), {{1, IntroItem()}});
        Rig rig(OptionsIn(dir.path()));
        Intro intro;
        RunIntro(rig, intro, c.cpu);
        ASSERT_EQ(intro.exitCode, -1) << c.cpu;
        EXPECT_EQ(static_cast<int>(c.grow.size()), c.growFrames);
        std::vector<int> expected = c.grow;
        expected.insert(expected.end(), c.shrink.begin(), c.shrink.end());
        EXPECT_EQ(intro.sizes, expected) << c.cpu;
        EXPECT_EQ(intro.sleeps, c.sleeps) << c.cpu;
        EXPECT_FALSE(intro.strayColour) << "only the two tiles show";
        // Faded out, back in 640x480 with the mouse installed and its cursor hidden.
        EXPECT_EQ(rig.machine.display.Mode(), VideoMode::Svga640x480);
        EXPECT_TRUE(rig.machine.mouse.installed);
        EXPECT_FALSE(rig.machine.mouse.visible);
        for (const auto& colour : rig.machine.display.Colours()) ASSERT_EQ(colour, (Rgb{0, 0, 0}));
        // The colours were saved for the fade.
        EXPECT_EQ(rig.s().PalR[2], 40);
    }
}

TEST(PlayIntroZoom, EscEndsItAtOnceWithoutTheFade) {
    TempDir dir;
    WriteArchive(dir.path(), {{1, IntroItem()}});
    Rig rig(OptionsIn(dir.path()), Script("wait 100\nkey Esc\n"));
    Intro intro;
    RunIntro(rig, intro, 586);
    ASSERT_EQ(intro.exitCode, -1);
    // Esc arrives 100 frames after the first wait: the animation stops after
    // that frame, well inside the growing phase.
    EXPECT_GE(intro.sleeps, 100);
    EXPECT_LE(intro.sleeps, 102);
    ASSERT_FALSE(intro.sizes.empty());
    // By the sums above, 30 + 36 waits come before the growth, so about 34 frames at one pixel
    // each bring the size from 25 to near 60.
    EXPECT_LT(intro.sizes.back(), 100);
    EXPECT_EQ(rig.machine.display.Mode(), VideoMode::Svga640x480);
    EXPECT_TRUE(rig.machine.mouse.installed);
    EXPECT_NE(rig.machine.display.Colours()[2], (Rgb{0, 0, 0})) << "no fade";
    EXPECT_TRUE(rig.machine.keyboard.Waiting()) << "the key stays in the buffer";
    EXPECT_EQ(rig.machine.ReadKey(), "\x1b");
}

TEST(PlayIntroZoom, OtherKeysDoNotStopIt) {
    TempDir dir;
    WriteArchive(dir.path(), {{1, IntroItem()}});
    Rig rig(OptionsIn(dir.path()), Script("wait 100\nkey Enter\nwait 20\nkey 1\n"));
    Intro intro;
    RunIntro(rig, intro, 386);
    // The full count of the 386 case, 30 + 36 + 36 + 40 + 36 + 40 + 36 + 64, so neither key
    // shortened the run.
    EXPECT_EQ(intro.sleeps, 318);
}

}  // namespace
}  // namespace quilvan::test
