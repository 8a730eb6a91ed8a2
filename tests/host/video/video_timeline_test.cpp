// The frames of a video, as the timeline cuts them from presents and modes.
#if QUILVAN_HAVE_VIDEO
#include "host/video/video_timeline.h"

#include <gtest/gtest.h>

#include <vector>

namespace quilvan {
namespace {

// One emitted frame, start and length in ticks; the defaulted comparison lets EXPECT_EQ match
// whole vectors.
struct Out {
    std::int64_t pts, duration;
    std::uint64_t picture;
    bool operator==(const Out&) const = default;
};

// GoogleTest prints a mismatching frame through this, as {6000, 6000, #1}.
std::ostream& operator<<(std::ostream& os, const Out& o) {
    return os << "{" << o.pts << ", " << o.duration << ", #" << o.picture << "}";
}

// 420000 divides evenly by both rates, so frame lengths add up without rounding drift.
constexpr std::int64_t k70 = VideoTimeline::kTicksPerSecond / 70;  // 6000
constexpr std::int64_t k60 = VideoTimeline::kTicksPerSecond / 60;  // 7000
// Rounded up to the next whole unit, so the time never falls before the frame's start: frame 2
// begins at 28571428.57 ns and gives 28571429.
HostTime Frame70(std::int64_t n) {
    return (n * kSecond + 69) / 70;
}

// The callback holds this, so a Recorder must stay where it was built; frames comes first so that
// it outlives the timeline.
struct Recorder {
    std::vector<Out> frames;
    VideoTimeline timeline{[this](std::int64_t p, std::int64_t d, std::uint64_t pic) {
        frames.push_back({p, d, pic});
    }};
};

TEST(VideoTimeline, EveryDisplayFrameOnceWithThePictureOfItsEnd) {
    Recorder r;
    r.timeline.ModeStarted(0, 70);
    r.timeline.Presented(Frame70(0) + 1000, 1);
    // Two presents in one frame (a host's clock a hair apart): the later one counts.
    r.timeline.Presented(Frame70(3) + 10, 2);
    r.timeline.Presented(Frame70(3) + 20, 3);
    // Exactly on a boundary, a present belongs to the frame that starts there: frame 3 keeps
    // picture 3.
    r.timeline.Presented(Frame70(4), 4);
    r.timeline.Finish(Frame70(6));
    const std::vector<Out> want = {{0, k70, 1},       {k70, k70, 1},     {2 * k70, k70, 1},
                                   {3 * k70, k70, 3}, {4 * k70, k70, 4}, {5 * k70, k70, 4}};
    EXPECT_EQ(r.frames, want);
}

TEST(VideoTimeline, AModeChangeEndsTheFrameUnderWayAndRestartsTheBeat) {
    struct Case {
        const char* what;
        HostTime change;  // after the start of 70 Hz frame 2
        std::vector<Out> tail;
    };
    // The 60 Hz mode's epoch is rounded to the tick (1/420000 s).
    const std::int64_t at5ms = VideoTimeline::Ticks(Frame70(2) + 5 * kMillisecond);
    // 210 ticks after frame 2's start at 12000; that stub is dropped, leaving a gap before the new
    // mode's first frame at 12210.
    const std::int64_t atHalf = VideoTimeline::Ticks(Frame70(2) + kMillisecond / 2);
    const Case cases[] = {
        {"on a frame start: no empty frame", 0, {{2 * k70, k60, 2}, {2 * k70 + k60, k60, 2}}},
        {"5 ms into a frame: that frame is cut short",
         5 * kMillisecond,
         {{2 * k70, at5ms - 2 * k70, 1}, {at5ms, k60, 2}, {at5ms + k60, k60, 2}}},
        {"half a millisecond in: too short to keep",
         kMillisecond / 2,
         {{atHalf, k60, 2}, {atHalf + k60, k60, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        r.timeline.ModeStarted(0, 70);
        r.timeline.Presented(0, 1);
        const HostTime change = Frame70(2) + c.change;
        r.timeline.ModeStarted(change, 60);
        // Same instant as the mode change, so a frame cut short there still shows picture 1.
        r.timeline.Presented(change, 2);
        // Two 60 Hz frames last 33333333.33 ns; the division truncates, and the added 1 carries
        // the end past the second.
        r.timeline.Finish(change + 2 * kSecond / 60 + 1);
        std::vector<Out> want = {{0, k70, 1}, {k70, k70, 1}};
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(r.frames, want);
    }
}

// A window's beat is set again at the program's first retrace wait, up to a
// frame earlier than the clock it started with: the frames already out stay
// as they were and the new beat goes on after them, never back in time.
TEST(VideoTimeline, ABeatSetEarlierKeepsTheFramesAlreadyOut) {
    Recorder r;
    r.timeline.ModeStarted(0, 70);
    r.timeline.Presented(0, 1);
    r.timeline.Advance(Frame70(2) + 100);  // frames 0 and 1 are out
    // The next frame now starts 2 ms before it would have: the epoch moves back.
    const HostTime epoch = -2 * kMillisecond;
    r.timeline.ModeStarted(epoch, 70);
    r.timeline.Presented(Frame70(2) + 200, 2);
    r.timeline.Finish(epoch + Frame70(4));
    const std::int64_t e = VideoTimeline::Ticks(epoch);
    // The new beat's frame 2 began under frame 1: it shows for the rest of its time.
    const std::vector<Out> want = {{0, k70, 1}, {k70, k70, 1}, {2 * k70, e + k70, 2},
                                   {e + 3 * k70, k70, 2}};
    EXPECT_EQ(r.frames, want);
    for (std::size_t i = 1; i < r.frames.size(); ++i)
        EXPECT_GE(r.frames[i].pts, r.frames[i - 1].pts + r.frames[i - 1].duration) << i;
}

TEST(VideoTimeline, NothingPresentedIsBlackAndAdvanceEmitsOnlyFinishedFrames) {
    Recorder r;
    r.timeline.ModeStarted(0, 70);
    // Frames 0 and 1 are over by now, while frame 2 is 5 ns old and must wait.
    r.timeline.Advance(Frame70(2) + 5);
    ASSERT_EQ(r.frames.size(), 2u);
    EXPECT_EQ(r.frames[1], (Out{k70, k70, 0}));
    r.timeline.Finish(Frame70(2) + 5);  // 5 ns of frame 2: not a frame
    EXPECT_EQ(r.frames.size(), 2u);
    r.timeline.Presented(Frame70(9), 7);  // after the end: nothing more
    r.timeline.Finish(Frame70(20));
    EXPECT_EQ(r.frames.size(), 2u);
}

}  // namespace
}  // namespace quilvan

#endif
