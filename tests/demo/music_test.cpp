// The demo disk's songs, held up to both module players: laid out so that
// they agree on it, long enough, and actually audible.
#include "demo/music.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "demo/gdm_players.h"

namespace quilvan::demo {
namespace {

const std::vector<DemoTune>& Tunes() {
    static const std::vector<DemoTune> tunes = ComposeDemoTunes();
    return tunes;
}

bool IsDosGdmName(const std::string& name) {
    const std::size_t dot = name.find('.');
    if (dot == 0 || dot > 8 || name.substr(dot) != ".GDM") return false;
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
    EXPECT_EQ(tempos.size(), tunes.size()) << "two songs share a pace";
}

TEST(DemoTunes, AreTheSameEveryTime) {
    const std::vector<DemoTune> again = ComposeDemoTunes();
    ASSERT_EQ(again.size(), Tunes().size());
    for (std::size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(WriteGdm(again[i].module), WriteGdm(Tunes()[i].module)) << again[i].fileName;
}

// The songs by file name, in menu order. Written out rather than asked of the
// composer, so that listing the tests composes nothing.
constexpr const char* kTuneStems[] = {"QUILVAN", "NIGHTFLT", "VOLTAGE", "BLUEHOUR", "PIXELQST"};

TEST(DemoTunes, AreTheOnesTheSongTestsName) {
    ASSERT_EQ(Tunes().size(), std::size(kTuneStems));
    for (std::size_t i = 0; i < Tunes().size(); ++i)
        EXPECT_EQ(Tunes()[i].fileName, std::string(kTuneStems[i]) + ".GDM");
}

class DemoTunePlay : public testing::TestWithParam<int> {
protected:
    const DemoTune& Tune() const { return Tunes().at(GetParam()); }
};

TEST_P(DemoTunePlay, BothPlayersReadTheSameSong) {
    const DemoTune& tune = Tune();
    const std::vector<std::uint8_t> image = WriteGdm(tune.module);
    GdmHeaderInfo info;
    ASSERT_TRUE(ReadGdmHeader(image, info));
    XmpPlayer xmp(image);
    ASSERT_TRUE(xmp.Loaded());
    const xmp_module& m = xmp.Module();
    EXPECT_EQ(m.len, static_cast<int>(tune.module.orders.size()));
    EXPECT_EQ(m.pat, static_cast<int>(tune.module.patterns.size()));
    EXPECT_EQ(m.chn, tune.module.channels);
    EXPECT_EQ(m.smp, static_cast<int>(tune.module.samples.size()));
    EXPECT_EQ(info.UsedChannels(), m.chn) << "the panning map marks other channels than are played";

    const double seconds = xmp.Seconds();
    EXPECT_GE(seconds, 60.0);
    EXPECT_LE(seconds, 150.0);
#ifdef QUILVAN_HAVE_OPENMPT
    OpenmptPlayer mpt(image);
    EXPECT_EQ(mpt.Module().get_num_orders(), m.len);
    EXPECT_EQ(mpt.Module().get_num_patterns(), m.pat);
    EXPECT_EQ(mpt.Module().get_num_channels(), m.chn);
    EXPECT_EQ(mpt.Module().get_num_samples(), m.smp);
    EXPECT_NEAR(mpt.Module().get_duration_seconds(), seconds, seconds * 0.02);
#endif
}

TEST_P(DemoTunePlay, SoundsNeitherSilentNorClipped) {
    XmpPlayer xmp(WriteGdm(Tune().module));
    ASSERT_TRUE(xmp.Loaded());
    const std::vector<float> pcm = xmp.Render(10.0, true);
    const std::size_t second = 2 * kPlayerRate;
    double total = 0;
    std::size_t clipped = 0;
    for (std::size_t start = 0; start + second <= pcm.size(); start += second) {
        double sum = 0;
        for (std::size_t i = start; i < start + second; ++i) {
            sum += double(pcm[i]) * pcm[i];
            clipped += std::abs(pcm[i]) >= 32767;
        }
        total += sum;
        // No second of silence, even in an introduction.
        EXPECT_GT(std::sqrt(sum / second), 200.0) << "second " << start / second;
    }
    EXPECT_GT(std::sqrt(total / pcm.size()), 1000.0);
    EXPECT_LT(double(clipped) / pcm.size(), 0.01);
}

INSTANTIATE_TEST_SUITE_P(Songs, DemoTunePlay, testing::Range(0, int(std::size(kTuneStems))),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(kTuneStems[info.param]);
                         });

TEST(TinyModule, PlaysOnExactlyItsChannels) {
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
