/*
 * Checks the plasma effect by recomputing its pictures from the wave table and comparing them dot
 * by dot with the emulated screen. A table of three densities drives both the drawing under test
 * and the independent formula, while a rig provides a 320x200 machine with the wave table already
 * built. Single frames are drawn directly at chosen phases. Whole runs are ended by a key press,
 * after which the pixels, the saved palette and the leftover keys are examined. One long run
 * records a picture at each wait, and phases that cannot be predicted are recovered by searching
 * for values that reproduce it.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "control/startup.h"
#include "effects/effects.h"
#include "effects/plasma.h"
#include "support/rig.h"

namespace quilvan::test {
namespace {

using Rgb = std::array<std::uint8_t, 3>;
using Frame = std::vector<std::uint8_t>;
constexpr int kFrameBytes = 320 * 200;

// One grid of dots. Column x is drawn at x * pixelStep and row y at y * lineStep. k is in tenths
// per column and m in hundredths per row, so sparse column 79 gives 79 * 16 / 10 = 126.
struct Density {
    PlasmaDensity density;
    const char* name;
    int columns, k, pixelStep, rows, m, lineStep;
};
const Density kDensities[] = {
    {PlasmaDensity::PlasmaSparse, "sparse", 80, 16, 4, 51, 255, 4},
    {PlasmaDensity::PlasmaMedium, "medium", 160, 8, 2, 67, 192, 3},
    {PlasmaDensity::PlasmaDense, "dense", 320, 4, 1, 101, 127, 2},
};

// The picture the formula gives for these phases; rows past the screen are left out.
Frame Expected(const State& s, const Density& d, int p1, int p2, int p3) {
    // Pixels between the dots stay 0, so a full comparison also catches anything drawn off the
    // grid.
    Frame f(kFrameBytes, 0);
    const auto& w = s.WaveTable;
    for (int y = 0; y < d.rows; ++y) {
        for (int x = 0; x < d.columns; ++x) {
            // The divisions truncate, and their order matters: b and dd halve values that are
            // already truncated. In the dense grid a and c both reach 127, so with a phase of 127
            // the highest index is 254.
            const int a = y * d.m / 100, b = a / 2, c = x * d.k / 10, dd = c / 2;
            const int sx = x * d.pixelStep, sy = y * d.lineStep;
            if (sy < 200)
                f[sy * 320 + sx] =
                    std::uint8_t(w[c + p1] + w[a + p2] + w[dd + p3 + b] + w[a + c] + 128);
        }
    }
    return f;
}

// Whether the frame is the formula's for these phases, looking only until the first difference.
bool Matches(const State& s, const Frame& f, const Density& d, int p1, int p2, int p3) {
    const auto& w = s.WaveTable;
    for (int y = 0; y < d.rows && y * d.lineStep < 200; ++y) {
        for (int x = 0; x < d.columns; ++x) {
            const int a = y * d.m / 100, b = a / 2, c = x * d.k / 10, dd = c / 2;
            // The sum is kept as an int, unlike in Expected, so one outside 0..255 counts as a
            // mismatch instead of wrapping to a byte.
            const int colour = w[c + p1] + w[a + p2] + w[dd + p3 + b] + w[a + c] + 128;
            if (f[y * d.lineStep * 320 + x * d.pixelStep] != colour) return false;
        }
    }
    return true;
}

struct PlasmaRig : Rig {
    // The table must exist before a frame is drawn or expected. Both read it from the same State,
    // so the comparisons test the drawing and not the table's values.
    explicit PlasmaRig(std::vector<ScriptCommand> script = {}) : Rig({}, std::move(script)) {
        machine.SetVideoMode(VideoMode::Vga320x200);
        BuildWaveTable(p());
    }
    Frame Screen() const {
        const std::uint8_t* f = machine.display.Frame();
        return Frame(f, f + kFrameBytes);
    }
};

TEST(PlasmaForCpu, ByProcessorClass) {
    const std::pair<int, PlasmaDensity> cases[] = {
        {386, PlasmaDensity::PlasmaSparse}, {486, PlasmaDensity::PlasmaMedium},
        {586, PlasmaDensity::PlasmaDense},  {686, PlasmaDensity::PlasmaDense},
        {286, PlasmaDensity::PlasmaDense},  {0, PlasmaDensity::PlasmaDense},
    };
    for (auto [cpu, density] : cases) EXPECT_EQ(PlasmaForCpu(cpu), density) << cpu;
}

TEST(ShowPlasma, AWaitingKeyEndsItAfterTheFirstFrame) {
    for (const Density& d : kDensities) {
        PlasmaRig rig;
        std::uint8_t* beyond = rig.machine.display.Frame() + kFrameBytes;
        std::fill(beyond, beyond + 640, 0xAA);
        rig.machine.display.Frame()[1] = 99;  // cleared at the start
        rig.machine.keyboard.Press('a', 30);
        rig.machine.keyboard.Press('b', 48);
        const auto before = rig.machine.FrameNumber();
        // No script: a second poll for a key would end the run.
        EXPECT_EQ(ExitCodeOf([&] { ShowPlasma(rig.p(), d.density); }), -1) << d.name;
        EXPECT_EQ(rig.machine.FrameNumber() - before, 1 + 64) << d.name << ": one frame, the fade";

        // Phases after the first step: 3, 9, 5.
        const Frame expected = Expected(rig.s(), d, 3, 9, 5);
        // The fade blackens the colours but leaves the pixels, so the picture can still be
        // compared after the return.
        const Frame got = rig.Screen();
        int differences = 0;
        for (int i = 0; i < kFrameBytes; ++i) differences += got[i] != expected[i];
        EXPECT_EQ(differences, 0) << d.name;
        for (int i = 0; i < 640; ++i)
            ASSERT_EQ(beyond[i], 0xAA) << d.name << ": written past line 199";

        EXPECT_EQ(rig.machine.keyboard.Take(), "b") << d.name << ": only one key is taken";
        for (const Rgb& c : rig.machine.display.Colours()) ASSERT_EQ(c, (Rgb{0, 0, 0})) << d.name;
    }
}

TEST(DrawPlasmaFrame, EveryDensityIsTheFormulaUpToTheTableEnds) {
    // Phases run 0..127: the largest reach the table's last entries.
    const std::array<int, 3> phases[] = {
        {0, 0, 0}, {127, 127, 127}, {127, 0, 64}, {1, 126, 127}, {64, 33, 2},
    };
    for (const Density& d : kDensities) {
        for (const auto& [p1, p2, p3] : phases) {
            // A new rig for each case keeps dots of the previous phases from hiding ones that were
            // not drawn.
            PlasmaRig rig;
            DrawPlasmaFrame(rig.p(), d.density, p1, p2, p3);
            const Frame expected = Expected(rig.s(), d, p1, p2, p3);
            const Frame got = rig.Screen();
            int differences = 0;
            for (int i = 0; i < kFrameBytes; ++i) differences += got[i] != expected[i];
            EXPECT_EQ(differences, 0) << d.name << " at " << p1 << ", " << p2 << ", " << p3;
        }
    }
}

TEST(ShowPlasma, LastRowOfEachDensity) {
    // The last row drawn on screen, and that nothing is drawn below it.
    const std::pair<PlasmaDensity, int> cases[] = {
        {PlasmaDensity::PlasmaSparse, 196},
        {PlasmaDensity::PlasmaMedium, 198},
        {PlasmaDensity::PlasmaDense, 198},
    };
    // The last lines follow from the grid: sparse 49 * 4 = 196, medium 66 * 3 = 198, dense 99 * 2
    // = 198.
    for (auto [density, lastLine] : cases) {
        PlasmaRig rig;
        rig.machine.keyboard.Press('a', 30);
        ShowPlasma(rig.p(), density);
        int lowest = -1;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (rig.machine.display.GetPixel(x, y) != 0) lowest = y;
        EXPECT_EQ(lowest, lastLine);
    }
}

TEST(ShowPlasma, PaletteIsEightRampsAndIsSaved) {
    PlasmaRig rig;
    rig.machine.keyboard.Press('a', 30);
    ShowPlasma(rig.p(), PlasmaDensity::PlasmaSparse);
    const State& s = rig.s();
    // Reads the palette kept in State, because the display's own colours are black after the fade.
    auto saved = [&](int i) {
        return Rgb{std::uint8_t(s.PalR[i]), std::uint8_t(s.PalG[i]), std::uint8_t(s.PalB[i])};
    };
    // The cases sit at the ends of ramps 32 entries long, rising and falling in steps of 2: entry
    // 31 is 31 * 2 = 62 and entry 63 is back at 0. In the last pair red runs at half of blue, so
    // entry 193 is 1 and 2.
    const std::pair<int, Rgb> cases[] = {
        {0, {0, 0, 0}},   {1, {2, 0, 0}},     {31, {62, 0, 0}},   {32, {62, 0, 0}},
        {63, {0, 0, 0}},  {64, {0, 0, 0}},    {95, {0, 62, 0}},   {96, {0, 62, 0}},
        {127, {0, 0, 0}}, {159, {0, 0, 62}},  {160, {0, 0, 62}},  {191, {0, 0, 0}},
        {193, {1, 0, 2}}, {223, {31, 0, 62}}, {224, {31, 0, 62}}, {255, {0, 0, 0}},
    };
    for (auto [i, colour] : cases) EXPECT_EQ(saved(i), colour) << "entry " << i;
}

TEST(PlasmaPhase, StartsAgainAtZeroOnReaching128) {
    struct Case {
        std::int16_t phase, speed, after;
        bool wraps;
    };
    // The excess is dropped on a wrap: 126 + 3 = 129 gives 0, not 1.
    const Case cases[] = {
        {0, 3, 3, false}, {124, 3, 127, false}, {120, 8, 0, true},  // exactly 128
        {126, 3, 0, true}, {127, 11, 0, true},  {117, 11, 0, true},
    };
    for (const Case& c : cases) {
        std::int16_t phase = c.phase;
        EXPECT_EQ(AdvancePhase(phase, c.speed), c.wraps) << c.phase << " + " << c.speed;
        EXPECT_EQ(phase, c.after) << c.phase << " + " << c.speed;
    }
}

TEST(ShowPlasma, FirstSpeedChangeOfEachPhase) {
    // A script long enough that polling between frames never runs it out.
    ScriptCommand wait;
    wait.kind = ScriptCommand::Kind::Wait;
    wait.count = 1'000'000;
    PlasmaRig rig({wait});
    const Density& d = kDensities[0];
    // Every frame waits once for the retrace and then draws: the screen seen at
    // wait n is frame n - 1. A key during frame 45 ends the plasma after it.
    std::vector<Frame> frames;
    rig.host.onSleep = [&] {
        // The first wait stores the screen before any drawing, so frames[n] is frame n. The key
        // pressed at wait 45 lets frame 45 be drawn, and the next wait, in the fade, stores it;
        // later waits are ignored.
        if (frames.size() > 45) return;
        frames.push_back(rig.Screen());
        if (frames.size() == 45) rig.machine.keyboard.Press('a', 30);
    };
    ShowPlasma(rig.p(), d.density);
    rig.host.onSleep = nullptr;
    ASSERT_EQ(frames.size(), 46u);
    const State& s = rig.s();
    auto frame = [&](int n) -> const Frame& { return frames[n]; };

    // Before any change, the phases run at 3, 9, 5 a frame.
    EXPECT_TRUE(Matches(s, frame(14), d, 42, 126, 70));
    EXPECT_TRUE(Matches(s, frame(15), d, 45, 0, 75)) << "p2 reaches 135 and starts again at 0";

    // p2 then moves at a new speed of 1..11; it is found from the picture.
    auto findSpeed = [&](int n, int p1, int p3) -> std::optional<int> {
        for (int p2 = 0; p2 < 128; ++p2)
            if (Matches(s, frame(n), d, p1, p2, p3)) return p2;
        return std::nullopt;
    };
    // p2 was 0 in frame 15, so its value in frame 16 is the new speed itself. The other phases are
    // still 16 * 3 = 48 and 16 * 5 = 80.
    const auto p2At16 = findSpeed(16, 48, 80);
    ASSERT_TRUE(p2At16);
    EXPECT_GE(*p2At16, 1);
    EXPECT_LE(*p2At16, 11);

    const auto p2At26 = findSpeed(26, 78, 0);
    EXPECT_TRUE(p2At26) << "p3 reaches 130 in frame 26 and starts again at 0";

    // Frame 43: p1 reaches 129 and starts again; p2 and p3 are the random ones.
    bool found43 = false;
    // p2 and p3 may have wrapped again at their new speeds, so every pair is tried, up to 128 *
    // 128. Matches gives up at the first wrong dot, which keeps this affordable.
    for (int p2 = 0; p2 < 128 && !found43; ++p2)
        for (int p3 = 0; p3 < 128 && !found43; ++p3) found43 = Matches(s, frame(43), d, 0, p2, p3);
    EXPECT_TRUE(found43) << "p1 is 0 in frame 43";
    // The frame before must still show 42 * 3 = 126, which proves that p1 did not restart early.
    bool found42 = false;
    for (int p2 = 0; p2 < 128 && !found42; ++p2)
        for (int p3 = 0; p3 < 128 && !found42; ++p3)
            found42 = Matches(s, frame(42), d, 126, p2, p3);
    EXPECT_TRUE(found42) << "p1 is 126 in frame 42";
}

}  // namespace
}  // namespace quilvan::test
