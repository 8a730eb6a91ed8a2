// The demo disk's songs, held up to both module players: laid out so that
// they agree on it, long enough, and actually audible.
#include "demo/music.h"

#include <gtest/gtest.h>

#include <cctype>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "demo/gdm_players.h"

namespace quilvan::demo {
namespace {

// Composed on the first call and kept for the whole run, so the tests share one set of songs and a
// run that calls no test composes nothing.
const std::vector<DemoTune>& Tunes() {
    static const std::vector<DemoTune> tunes = ComposeDemoTunes();
    return tunes;
}

bool IsDosGdmName(const std::string& name) {
    const std::size_t dot = name.find('.');
    // A name without a dot gives npos, which is above 8 and is turned away before substr could
    // throw on it. The search stops at the first dot, so A.B.GDM fails too: what follows the A is
    // .B.GDM.
    if (dot == 0 || dot > 8 || name.substr(dot) != ".GDM") return false;
    // The cast matters: a char with a negative value is undefined behaviour for isupper and
    // isdigit.
    for (std::size_t i = 0; i < dot; ++i)
        if (!std::isupper(static_cast<unsigned char>(name[i])) &&
            !std::isdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

TEST(DemoTunes, StartupModuleFirstThenFourSongsOfTheirOwn) {
    const std::vector<DemoTune>& tunes = Tunes();
    ASSERT_EQ(tunes.size(), 5u);
    EXPECT_EQ(tunes[0].fileName, "QUILVAN.GDM");
    std::set<std::string> names;
    std::set<int> channelCounts, tempos;
    for (const DemoTune& t : tunes) {
        EXPECT_TRUE(IsDosGdmName(t.fileName)) << t.fileName;
        names.insert(t.fileName);
        EXPECT_FALSE(t.title.empty()) << t.fileName;
        EXPECT_LE(t.title.size(), 23u) << t.fileName;
        EXPECT_EQ(t.module.title, t.title) << t.fileName;
        EXPECT_EQ(t.module.composer, t.composer) << t.fileName;
        EXPECT_GE(t.module.channels, 4) << t.fileName;
        EXPECT_LE(t.module.channels, 8) << t.fileName;
        channelCounts.insert(t.module.channels);
        // Rows a minute: the song's pace, speed and tempo together.
        tempos.insert(static_cast<int>(std::lround(t.module.tempo * 24.0 / t.module.speed)));
    }
    EXPECT_EQ(names.size(), tunes.size()) << "file names repeat";
    EXPECT_GT(channelCounts.size(), 1u) << "every song has the same channel count";
    // The set holds paces rounded to whole rows a minute, so songs need different rounded values,
    // not just different speed and tempo pairs. Tempo 125 at speed 6 gives 125 x 24 / 6 = 500, and
    // so would tempo 250 at speed 12.
    EXPECT_EQ(tempos.size(), tunes.size()) << "two songs share a pace";
}

TEST(DemoTunes, AreTheSameEveryTime) {
    // A second composition beside the kept one. Comparing the written images covers whatever
    // WriteGdm stores without naming its fields.
    const std::vector<DemoTune> again = ComposeDemoTunes();
    ASSERT_EQ(again.size(), Tunes().size());
    for (std::size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(WriteGdm(again[i].module), WriteGdm(Tunes()[i].module)) << again[i].fileName;
}

// The songs by file name, in menu order. Written out rather than asked of the
// composer, so that listing the tests composes nothing.
constexpr const char* kTuneStems[] = {"QUILVAN", "NIGHTFLT", "VOLTAGE", "BLUEHOUR", "PIXELQST"};

// The song tests take their tune by index and their name from kTuneStems. If the composer's order
// changed without the list, a failure would be reported under the wrong song, and this test is
// what notices.
TEST(DemoTunes, AreTheOnesTheSongTestsName) {
    ASSERT_EQ(Tunes().size(), std::size(kTuneStems));
    for (std::size_t i = 0; i < Tunes().size(); ++i)
        EXPECT_EQ(Tunes()[i].fileName, std::string(kTuneStems[i]) + ".GDM");
}

class DemoTunePlay : public testing::TestWithParam<int> {
protected:
    // The parameter is an index into Tunes(). With at(), a list longer than the set of songs
    // throws instead of reading past the end.
    const DemoTune& Tune() const { return Tunes().at(GetParam()); }
};

TEST_P(DemoTunePlay, BothPlayersReadTheSameSong) {
    const DemoTune& tune = Tune();
    const std::vector<std::uint8_t> image = WriteGdm(tune.module);
    GdmHeaderInfo info;
    // Fatal, like the load check below: the comparisons that follow would mean nothing on a header
    // or module that was not read.
    ASSERT_TRUE(ReadGdmHeader(image, info));
    XmpPlayer xmp(image);
    ASSERT_TRUE(xmp.Loaded());
    const xmp_module& m = xmp.Module();
    EXPECT_EQ(m.len, static_cast<int>(tune.module.orders.size()));
    EXPECT_EQ(m.pat, static_cast<int>(tune.module.patterns.size()));
    EXPECT_EQ(m.chn, tune.module.channels);
    EXPECT_EQ(m.smp, static_cast<int>(tune.module.samples.size()));
    EXPECT_EQ(info.UsedChannels(), m.chn) << "the panning map marks other channels than are played";

    // Two and a half to four minutes before it comes round again.
    const double seconds = xmp.Seconds();
    EXPECT_GE(seconds, 150.0);
    EXPECT_LE(seconds, 240.0);
#ifdef QUILVAN_HAVE_OPENMPT
    OpenmptPlayer mpt(image);
    EXPECT_EQ(mpt.Module().get_num_orders(), m.len);
    EXPECT_EQ(mpt.Module().get_num_patterns(), m.pat);
    EXPECT_EQ(mpt.Module().get_num_channels(), m.chn);
    EXPECT_EQ(mpt.Module().get_num_samples(), m.smp);
    // The players may round row times differently, so the lengths agree within two per cent: 4
    // seconds for a song of 200.
    EXPECT_NEAR(mpt.Module().get_duration_seconds(), seconds, seconds * 0.02);
#endif
}

TEST_P(DemoTunePlay, SoundsNeitherSilentNorClipped) {
    XmpPlayer xmp(WriteGdm(Tune().module));
    ASSERT_TRUE(xmp.Loaded());
    const std::vector<float> pcm = xmp.Render(10.0, true);
    // Counted in samples, two to a frame, so one window takes in both channels.
    const std::size_t second = 2 * kPlayerRate;
    double total = 0;
    std::size_t clipped = 0;
    // Whole seconds are measured, and a shorter tail is left out of the sums. An empty render does
    // not slip through: 0 / 0 below is NaN, and NaN is not greater than 1000.
    for (std::size_t start = 0; start + second <= pcm.size(); start += second) {
        double sum = 0;
        for (std::size_t i = start; i < start + second; ++i) {
            sum += double(pcm[i]) * pcm[i];
            // The comparison counts as 0 or 1. The samples are floats on the 16-bit scale, so both
            // 32767 and -32768 count as clipped.
            clipped += std::abs(pcm[i]) >= 32767;
        }
        total += sum;
        // No second of silence, even in an introduction.
        EXPECT_GT(std::sqrt(sum / second), 200.0) << "second " << start / second;
    }
    EXPECT_GT(std::sqrt(total / pcm.size()), 1000.0);
    EXPECT_LT(double(clipped) / pcm.size(), 0.01);
}

// The order the song's last row jumps back to: where it loops.
int LoopOrder(const GdmModule& m) {
    // Needs at least one order. The jump is looked for in the pattern the last order plays, on its
    // bottom row, and the first one found wins.
    const GdmPattern& last = m.patterns.at(m.orders.back());
    for (const GdmEvent& e : last.rows[kGdmRows - 1])
        for (const GdmEffect& effect : e.effects)
            if (effect.command == kGdmJumpToOrder) return effect.parameter;
    // No jump means starting over from the first order. The caller wants a value above 0, so such
    // a song fails there.
    return 0;
}

// The RMS of the quietest 50 ms window.
double QuietestWindow(const std::vector<float>& mono) {
    // The windows lie end to end without overlap, so a silence that straddles two of them may be
    // hidden by the sound on either side. One of 100 ms is sure to fill a window.
    const std::size_t window = kPlayerRate / 20;
    // Also the result for a buffer shorter than one window, which would pass any threshold, so
    // callers must hand over at least 50 ms.
    double quietest = 1e9;
    for (std::size_t start = 0; start + window <= mono.size(); start += window) {
        double sum = 0;
        for (std::size_t i = start; i < start + window; ++i) sum += double(mono[i]) * mono[i];
        quietest = std::min(quietest, std::sqrt(sum / window));
    }
    return quietest;
}

TEST_P(DemoTunePlay, LoopsWithoutAGapAndBothPlayersLoopToTheSamePlace) {
    const GdmModule& module = Tune().module;
    const std::vector<std::uint8_t> image = WriteGdm(module);
    const int lastOrder = static_cast<int>(module.orders.size()) - 1;
    const int loopOrder = LoopOrder(module);
    EXPECT_GT(loopOrder, 0) << "the song loops back into its introduction";
    XmpPlayer xmp(image);
    ASSERT_TRUE(xmp.Loaded());
    // The last pattern and two seconds past its end, as a listener hears the
    // song come round: never a moment of silence. (The players start a
    // pattern with its notes, not in the middle of one.)
    const double lastSeconds =
        double(kGdmRows) * module.speed * 2.5 / module.tempo;
    // A tick lasts 2.5 / tempo seconds and a row takes speed ticks: at speed 6 and tempo 125 that
    // is 0.12 seconds a row.
    const std::size_t frames = static_cast<std::size_t>((lastSeconds + 2.0) * kPlayerRate);
    xmp_context ctx = xmp.Context();
    xmp_start_player(ctx, kPlayerRate, XMP_FORMAT_MONO);
    // libxmp accepts a new position only once the player has been started, so this cannot move
    // above the start call.
    xmp_set_position(ctx, lastOrder);
    std::vector<std::int16_t> pcm(frames);
    // The size is in bytes, two to a mono sample. The final 0 turns off libxmp's loop check, so
    // playback runs on through the jump.
    xmp_play_buffer(ctx, pcm.data(), static_cast<int>(pcm.size() * 2), 0);
    xmp_frame_info fi{};
    // Read before the player is ended, while the position still stands.
    xmp_get_frame_info(ctx, &fi);
    xmp_end_player(ctx);
    EXPECT_GT(QuietestWindow(std::vector<float>(pcm.begin(), pcm.end())), 150.0)
        << "a gap at the loop";
    // Holds as long as the order looped to plays for more than the two extra seconds; a shorter
    // one would already have given way to the next.
    EXPECT_EQ(fi.pos, loopOrder);
#ifdef QUILVAN_HAVE_OPENMPT
    OpenmptPlayer mpt(image);
    // -1 repeats for ever. By default libopenmpt plays a song once and would stop where the loop
    // begins.
    mpt.Module().set_repeat_count(-1);
    mpt.Module().set_position_order_row(lastOrder, 0);
    std::vector<float> out = mpt.Render(double(frames) / kPlayerRate);
    // libopenmpt renders floats around -1 to 1; scaled to 16 bits they can be held to the same
    // limit of 150.
    for (float& v : out) v *= 32767.0f;
    EXPECT_GT(QuietestWindow(out), 150.0) << "a gap at the loop (libopenmpt)";
    EXPECT_EQ(mpt.Module().get_current_order(), loopOrder);
#endif
}

INSTANTIATE_TEST_SUITE_P(Songs, DemoTunePlay, testing::Range(0, int(std::size(kTuneStems))),
                         [](const testing::TestParamInfo<int>& info) {
                             // Test names may hold letters and digits but no dot, which is why the
                             // list has stems without .GDM.
                             return std::string(kTuneStems[info.param]);
                         });

TEST(TinyModule, PlaysOnExactlyItsChannels) {
    // One channel, a usual four, and 32: a player that rounded the count up or capped it would
    // show here.
    for (int channels : {1, 4, 32}) {
        const std::vector<std::uint8_t> image = WriteGdm(MakeTinyModule(channels));
        GdmHeaderInfo info;
        ASSERT_TRUE(ReadGdmHeader(image, info)) << channels;
        EXPECT_EQ(info.UsedChannels(), channels);
        XmpPlayer xmp(image);
        ASSERT_TRUE(xmp.Loaded()) << channels;
        EXPECT_EQ(xmp.Module().chn, channels);
        const std::vector<float> pcm = xmp.Render(1.0);
        double sum = 0;
        for (float v : pcm) sum += double(v) * v;
        EXPECT_GT(std::sqrt(sum / pcm.size()), 100.0) << channels << " channels, silent";
#ifdef QUILVAN_HAVE_OPENMPT
        EXPECT_EQ(OpenmptPlayer(image).Module().get_num_channels(), channels);
#endif
    }
}

}  // namespace
}  // namespace quilvan::demo
