/*
 * Checks the statistics kept on when frames reach the display. SpreadOf reduces a list of times to
 * minimum, median, 99th percentile and maximum in milliseconds, and FrameStats reports its
 * lateness, intervals and jitter in that form. ModeStarted has to come before the Presented calls
 * it governs, because its epoch and rate fix the grid that lateness is measured from.
 */
#include <gtest/gtest.h>

#include "host/frame_stats.h"

namespace quilvan::test {
namespace {

TEST(FrameStats, SpreadUsesNearestRanks) {
    std::vector<HostTime> values;
    // Filled from 100 down to 1, so the result cannot depend on the input being sorted.
    for (int i = 100; i >= 1; --i) values.push_back(i * kMillisecond);
    const Spread s = SpreadOf(values);
    EXPECT_DOUBLE_EQ(s.min, 1.0);
    // With 100 values the median is the 50th smallest and p99 the 99th, with no averaging between
    // neighbours.
    EXPECT_DOUBLE_EQ(s.median, 50.0);
    EXPECT_DOUBLE_EQ(s.p99, 99.0);
    EXPECT_DOUBLE_EQ(s.max, 100.0);
    const Spread one = SpreadOf({3 * kMillisecond});
    EXPECT_DOUBLE_EQ(one.p99, 3.0);
    EXPECT_DOUBLE_EQ(SpreadOf({}).max, 0.0);
}

DisplayTiming Timing(HostTime epoch, int rate) {
    DisplayTiming t;
    t.epoch = epoch;
    t.rate = rate;
    return t;
}

TEST(FrameStats, LatenessIsMeasuredFromTheMachinesFrameGrid) {
    FrameStats stats;
    // An epoch that is no multiple of a frame shows that the grid starts there and not at zero.
    const HostTime epoch = 5 * kSecond + 123;
    stats.ModeStarted(Timing(epoch, 70));
    // Frame 1 of a 70 Hz clock starts 14,285,715 ns in (rounded up, as the
    // machine does); frame 7 at 100,000,000 ns exactly.
    stats.Presented(epoch + 14'285'715);
    stats.Presented(epoch + 14'285'715 * 2 + 200'000);
    stats.Presented(epoch + 100'000'000 + 900'000);
    EXPECT_EQ(stats.Frames(), 3);
    const Spread late = stats.Lateness();
    EXPECT_DOUBLE_EQ(late.min, 0.0);
    EXPECT_NEAR(late.median, 0.200001, 1e-9);  // frame 2 starts at 28,571,429
    EXPECT_DOUBLE_EQ(late.max, 0.9);
    const Spread gaps = stats.Intervals();
    // The first gap is 14,285,715 + 200,000 ns; the second, from frame 2 to frame 7, is about 72.1
    // ms.
    EXPECT_NEAR(gaps.min, 14.485715, 1e-9);
    // The median lateness is 0.200001 ms; the others lie 0.200001 and 0.699999 from it.
    const Spread jitter = stats.Jitter();
    EXPECT_DOUBLE_EQ(jitter.min, 0.0);
    EXPECT_NEAR(jitter.max, 0.699999, 1e-9);
}

TEST(FrameStats, AModeChangeRestartsTheGridAndTheIntervals) {
    FrameStats stats;
    stats.ModeStarted(Timing(0, 70));
    stats.Presented(0);
    stats.Presented(kSecond / 70 + 1);
    stats.ModeStarted(Timing(10 * kSecond + 3, 60));
    // Frame 1 at 60 Hz starts 16,666,667 ns after the new epoch, so this one is 0.05 ms late. The
    // gap of about ten seconds across the mode change must not count as an interval.
    stats.Presented(10 * kSecond + 3 + 16'666'667 + 50'000);
    EXPECT_EQ(stats.Frames(), 3);
    EXPECT_EQ(stats.Intervals().max, stats.Intervals().min);  // one interval only, within a mode
    EXPECT_DOUBLE_EQ(stats.Lateness().max, 0.05);
    // One second of processor time in 20 s of running is the 5.0 % looked for below.
    const std::string report = stats.Report(20 * kSecond, kSecond);
    EXPECT_NE(report.find("frames presented: 3 in 20.0 s"), std::string::npos) << report;
    EXPECT_NE(report.find("5.0 % of one core"), std::string::npos) << report;
}

}  // namespace
}  // namespace quilvan::test
