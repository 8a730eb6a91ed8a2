#pragma once
// Figures on how well the window kept the display's beat: for each presented
// frame, how long after the start of its display frame it went out, and the
// time since the previous one. Printed at exit with --stats.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"

namespace quilvan {

struct Spread {
    double min = 0, median = 0, p99 = 0, max = 0;  // milliseconds
};
// Nearest-rank figures of a set of durations; all zero for an empty set.
Spread SpreadOf(std::vector<HostTime> values);

class FrameStats {
  public:
    // A display mode began; its frames start where the machine's frame clock puts them.
    void ModeStarted(const DisplayTiming& timing);
    void Presented(HostTime t);
    // Forgets every figure so far; the current mode goes on.
    void Restart(const DisplayTiming& timing) {
        lateness_.clear();
        intervals_.clear();
        ModeStarted(timing);
    }

    std::int64_t Frames() const { return static_cast<std::int64_t>(lateness_.size()); }
    Spread Lateness() const { return SpreadOf(lateness_); }
    Spread Intervals() const { return SpreadOf(intervals_); }
    // How far each lateness lies from the median one: the unevenness of the
    // beat, whatever its steady offset (a loop that draws after the retrace
    // ends presents a retrace's length after the frame's start, every frame).
    Spread Jitter() const;
    // The lines of the report, given the run's wall-clock and processor time.
    std::string Report(HostTime wall, HostTime cpu) const;

  private:
    DisplayTiming timing_;
    bool havePrevious_ = false;
    HostTime previous_ = 0;
    std::vector<HostTime> lateness_;
    std::vector<HostTime> intervals_;
};

}  // namespace quilvan
