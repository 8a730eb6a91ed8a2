/*
 * Collects two series of durations, lateness and intervals, and boils them down to percentiles
 * only when asked. ModeStarted has to supply the timing before Presented can place a moment within
 * a display frame. Each presentation adds one lateness, and one interval if the same mode has
 * already presented a frame. Report sorts copies, so collecting can go on afterwards.
 */
#include "host/frame_stats.h"

#include <algorithm>
#include <cstdio>

namespace quilvan {

Spread SpreadOf(std::vector<HostTime> values) {
    Spread s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    auto ms = [](HostTime t) { return double(t) / double(kMillisecond); };
    auto rank = [&](std::size_t percent) {
        // Rounds up in whole numbers: 10 values put the median at rank 5, index 4, and p99 at rank
        // 10, the maximum. With 200 values p99 is rank 198.
        const std::size_t r = (percent * n + 99) / 100;  // nearest rank, 1-based
        return values[r == 0 ? 0 : r - 1];
    };
    s.min = ms(values.front());
    s.median = ms(rank(50));
    s.p99 = ms(rank(99));
    s.max = ms(values.back());
    return s;
}

void FrameStats::ModeStarted(const DisplayTiming& timing) {
    timing_ = timing;
    // The gap across a mode change is no interval, so the next frame starts a new chain.
    havePrevious_ = false;
}

void FrameStats::Presented(HostTime t) {
    // A moment before the mode's first frame counts as its start.
    if (t < timing_.epoch) t = timing_.epoch;
    const HostTime start = timing_.FrameStart(timing_.FrameAt(t));
    lateness_.push_back(t - start);
    if (havePrevious_) intervals_.push_back(t - previous_);
    previous_ = t;
    havePrevious_ = true;
}

Spread FrameStats::Jitter() const {
    if (lateness_.empty()) return {};
    std::vector<HostTime> sorted = lateness_;
    std::sort(sorted.begin(), sorted.end());
    // The same nearest rank as in SpreadOf: 5 values give rank 3, index 2. The empty case has to
    // be gone by here, or the index would wrap below zero.
    const HostTime median = sorted[(50 * sorted.size() + 99) / 100 - 1];
    std::vector<HostTime> distances;
    distances.reserve(sorted.size());
    for (HostTime t : sorted) distances.push_back(t > median ? t - median : median - t);
    return SpreadOf(std::move(distances));
}

std::string FrameStats::Report(HostTime wall, HostTime cpu) const {
    char buf[768];
    const Spread late = Lateness(), gap = Intervals(), jitter = Jitter();
    const double seconds = double(wall) / double(kSecond);
    // Above 100 when several threads together use more than one core; a run of no length reports 0
    // instead of dividing by it.
    const double load = wall > 0 ? 100.0 * double(cpu) / double(wall) : 0.0;
    std::snprintf(buf, sizeof buf,
                  "frames presented: %lld in %.1f s\n"
                  "frame intervals (ms): min %.3f median %.3f p99 %.3f max %.3f\n"
                  "lateness after the frame's start (ms): min %.3f median %.3f p99 %.3f max %.3f\n"
                  "distance from the median lateness (ms): median %.3f p99 %.3f max %.3f\n"
                  "CPU time: %.2f s (%.1f %% of one core)\n",
                  static_cast<long long>(Frames()), seconds, gap.min, gap.median, gap.p99, gap.max,
                  late.min, late.median, late.p99, late.max, jitter.median, jitter.p99, jitter.max,
                  double(cpu) / double(kSecond), load);
    return buf;
}

}  // namespace quilvan
