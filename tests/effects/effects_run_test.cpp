// The level meters and the plasma on the demo disk, from both interfaces:
// the executable run headless with a script, looked at through screenshots.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <set>

#include "control/state.h"
#include "platform/png.h"
#include "support/rig.h"

namespace quilvan::test {
namespace {

namespace fs = std::filesystem;


struct Shot {
    PngImage png;
    explicit Shot(const fs::path& path) {
        EXPECT_EQ(ReadPng(path.string(), png), "") << path;
        EXPECT_TRUE(png.indexed) << path;
        if (png.pixels.size() != std::size_t(png.width) * std::size_t(png.height))
            png.pixels.assign(std::size_t(png.width) * std::size_t(png.height), 0);
    }
    int at(int x, int y) const { return png.pixels[std::size_t(y * png.width + x)]; }
    std::array<std::uint8_t, 3> colour(int i) const { return png.palette.colours[i]; }
};

// The meter screen's geometry, as far as these runs look at it.
struct Meters {
    int width, barSpacing, rightOffset, foot, scale, stripTop, bandX, bandY, bandColour;
};
constexpr Meters kLow{320, 5, 160, 63, 1, 165, 1, 0, 64};
constexpr Meters kHigh{640, 10, 330, 127, 2, 400, 5, 32, 64};

// Held value of every visible bar column, read back from the bar's height.
std::vector<int> BarHeights(const Shot& s, const Meters& m) {
    std::vector<int> held;
    for (int side = 0; side < 2; ++side) {
        for (int i = 1; i <= 31; ++i) {
            const int x = m.barSpacing * i + side * m.rightOffset;
            if (x >= m.width) continue;
            int y = m.foot;
            while (y >= 0 && s.at(x, y) == 127) --y;
            held.push_back((m.foot - y - 1) / m.scale);
        }
    }
    return held;
}

// Checks a meter screenshot and gives its bar heights.
std::vector<int> ExpectMeters(const fs::path& path, const Meters& m) {
    const Shot s(path);
    EXPECT_EQ(s.png.width, m.width) << path;
    if (s.png.width != m.width) return {};
    EXPECT_EQ(s.colour(127), (std::array<std::uint8_t, 3>{255, 0, 0})) << path;
    EXPECT_EQ(s.colour(63), (std::array<std::uint8_t, 3>{0, 255, 0})) << path;
    EXPECT_EQ(s.at(m.bandX, m.bandY), m.bandColour) << path << ": the top band";
    const std::vector<int> held = BarHeights(s, m);
    EXPECT_GT(*std::max_element(held.begin(), held.end()), 4) << path << ": the bars move";
    // Some channel box shows a level: a colour off the bottom band's ramp.
    int lit = 0;
    for (int x = 0; x < m.width; ++x) lit += s.at(x, m.stripTop) != s.at(0, m.stripTop);
    EXPECT_GT(lit, 0) << path << ": no channel box is lit";
    return held;
}

// A plasma screenshot: the density's grid, and nothing between its points.
void ExpectPlasma(const Shot& s, int pixelStep, int lineStep, const std::string& what) {
    ASSERT_EQ(s.png.width, 320) << what;
    int wrong = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int c = s.at(x, y);
            const bool point = x % pixelStep == 0 && y % lineStep == 0 && y < 200;
            wrong += point ? c < 32 || c > 224 : c != 0;
        }
    }
    EXPECT_EQ(wrong, 0) << what;
    EXPECT_EQ(s.colour(96)[1], Widen6(62)) << what << ": the plasma palette";
}

struct PlasmaKey {
    const char* key;
    int pixelStep, lineStep;
};

// Opens and leaves every effect screen of one interface; each comes back to
// the screen it was opened from.
void RunEffects(const std::vector<std::string>& args, const std::string& toMenu,
                const std::string& openMeters, const std::string& leaveMeters, const Meters& meters,
                const std::vector<PlasmaKey>& plasmas, bool highRes) {
    TempDir run, shots;
    CopyDemoDisk(run.path());
    auto shot = [&](const std::string& name) { return "shot " + (shots / name).string() + "\n"; };
    const int rate = highRes ? 60 : 70;
    std::string script = toMenu + shot("menu.png");
    // The meters: three screenshots a second apart.
    script += openMeters + "wait " + std::to_string(64 + 30) + "\n" + shot("meters1.png");
    script += "wait " + std::to_string(rate) + "\n" + shot("meters2.png");
    script += "wait " + std::to_string(rate) + "\n" + shot("meters3.png");
    script += leaveMeters + "idle\n" + shot("after-meters.png");
    if (highRes) {
        // F1 shows the 320x200 meters from here too.
        script += "key F1\nwait 100\n" + shot("f1-meters.png") + "key Space\nidle\n" +
                  shot("after-f1.png");
    }
    for (const PlasmaKey& k : plasmas) {
        const std::string name = k.key;
        script += "key " + name + "\nwait 70\n" + shot(name + "-a.png") + "wait 3\n" +
                  shot(name + "-b.png") + "key Space\nidle\n" + shot("after-" + name + ".png");
    }
    script += "key F10\n";

    std::vector<std::string> all = {"--headless", "--data", run.path().string()};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult r = RunQuilvan(all, script);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const Shot menu(shots / "menu.png");
    auto expectMenu = [&](const std::string& name) {
        const Shot back(shots / name);
        EXPECT_EQ(back.png.width, menu.png.width) << name;
        EXPECT_TRUE(back.png.pixels == menu.png.pixels) << name << ": not the menu as it was";
        EXPECT_TRUE(back.png.palette.colours == menu.png.palette.colours) << name;
    };

    const auto a = ExpectMeters(shots / "meters1.png", meters);
    const auto b = ExpectMeters(shots / "meters2.png", meters);
    const auto c = ExpectMeters(shots / "meters3.png", meters);
    EXPECT_NE(a, b) << "the bars follow the music";
    EXPECT_NE(b, c) << "the bars follow the music";
    expectMenu("after-meters.png");
    if (highRes) {
        ExpectMeters(shots / "f1-meters.png", kLow);
        expectMenu("after-f1.png");
    }
    for (const PlasmaKey& k : plasmas) {
        const std::string name = k.key;
        const Shot first(shots / (name + "-a.png")), later(shots / (name + "-b.png"));
        ExpectPlasma(first, k.pixelStep, k.lineStep, name);
        ExpectPlasma(later, k.pixelStep, k.lineStep, name);
        EXPECT_TRUE(first.png.pixels != later.png.pixels) << name << ": the plasma moves";
        expectMenu("after-" + name + ".png");
    }
}

TEST(EffectsRun, FromThePlayMenu) {
    // A 386: F3 gives the sparse plasma.
    RunEffects({"--cpu", "386", "vga"}, "idle\nkey 1\nidle\n", "key F1\n", "key Space\n", kLow,
               {{"F3", 4, 4}, {"F4", 2, 3}, {"F5", 4, 4}}, false);
}

TEST(EffectsRun, FromTheMainScreen) {
    // A Pentium: F3 gives the dense plasma. The right button opens and leaves
    // the 640x480 meters.
    RunEffects({"--cpu", "586"}, "idle\nmouse 320 306\nclick left\nidle\nmouse 639 479\nidle\n",
               "click right\n", "click right\n", kHigh, {{"F3", 1, 2}, {"F4", 2, 3}, {"F5", 4, 4}},
               true);
}

TEST(EffectsRun, EveryPlasmaDriftsItsOwnWayAndARunRepeatsItself) {
    // From the main screen the mode is set just before each plasma: the speeds
    // must still come from one sequence for the run, not from the frame clock.
    TempDir run, shotsA, shotsB;
    CopyDemoDisk(run.path());
    auto script = [](const TempDir& shots) {
        std::string s = "idle\nmouse 320 306\nclick left\nidle\n";
        for (const char* name : {"first.png", "second.png"})
            s += "key F3\nwait 120\nshot " + (shots / name).string() + "\nkey Space\nidle\n";
        return s + "key F10\n";
    };
    const std::vector<std::string> args = {"--headless", "--cpu", "586", "--data", run.path().string()};
    for (const TempDir* shots : {&shotsA, &shotsB}) {
        const RunResult r = RunQuilvan(args, script(*shots));
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const Shot first(shotsA / "first.png"), second(shotsA / "second.png");
    ExpectPlasma(first, 1, 2, "first showing");
    ExpectPlasma(second, 1, 2, "second showing");
    EXPECT_TRUE(first.png.pixels != second.png.pixels)
        << "two showings, 120 frames in, draw the same picture";
    for (const char* name : {"first.png", "second.png"})
        EXPECT_EQ(ReadFile(shotsA / name), ReadFile(shotsB / name)) << name << " differs between two runs";
}

TEST(EffectsRun, TheBarsOfASideTakeTheirOwnSamplesOfTheMusic) {
    // The 320x200 meters on the demo disk, on the Sound Blaster 16, every
    // frame for two seconds; then paused, where they show nothing.
    TempDir run, shots;
    CopyDemoDisk(run.path());
    constexpr int kFrames = 140;
    std::string script = "idle\nkey 4\nidle\nkey F1\nwait 70\n";
    char name[32];
    for (int f = 0; f < kFrames; ++f) {
        std::snprintf(name, sizeof name, "f%03d.png", f);
        script += "wait 1\nshot " + (shots / name).string() + "\n";
    }
    // Down to the pause entry (the spacers are stepped over), pause, F1: past
    // the fade out of the Play Menu, the meters' screen is cleared and stays so.
    script += "key Space\nidle\n";
    for (int i = 0; i < 7; ++i) script += "key Down\n";
    script += "key Enter\nidle\nkey F1\nwait 80\nshot " + (shots / "paused.png").string() +
              "\nidle\nkey F10\n";
    const RunResult r = RunQuilvan({"--headless", "--data", run.path().string(), "vga"}, script);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    std::vector<std::vector<int>> left;
    for (int f = 0; f < kFrames; ++f) {
        std::snprintf(name, sizeof name, "f%03d.png", f);
        const Shot s(shots / name);
        ASSERT_EQ(s.png.width, 320) << name;
        std::vector<int> held = BarHeights(s, kLow);
        held.resize(31);  // the left side
        left.push_back(held);
    }
    int withMusic = 0, varied = 0;
    for (const auto& held : left) {
        if (*std::max_element(held.begin(), held.end()) <= 1) continue;
        ++withMusic;
        varied += std::set<int>(held.begin(), held.end()).size() >= 5;
    }
    ASSERT_GT(withMusic, kFrames / 2) << "the music is hardly seen";
    EXPECT_GE(varied * 10, withMusic * 9)
        << varied << " of " << withMusic << " frames have at least 5 different heights on the left";
    // Each column holds its own peak and lets it fall by one a frame.
    int falls = 0;
    for (int f = 1; f < kFrames; ++f)
        for (int i = 0; i < 31; ++i) {
            const int before = left[f - 1][i], now = left[f][i];
            if (now < before) {
                ++falls;
                EXPECT_EQ(now, before - 1) << "column " << i + 1 << ", frame " << f;
            }
        }
    EXPECT_GT(falls, 100);

    const Shot paused(shots / "paused.png");
    EXPECT_TRUE(std::all_of(paused.png.pixels.begin(), paused.png.pixels.end(),
                            [](std::uint8_t c) { return c == 0; }))
        << "a paused song shows no meters";
}

}  // namespace
}  // namespace quilvan::test
