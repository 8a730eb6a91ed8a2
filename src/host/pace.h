#pragma once
// A virtual clock shown in real time: a window that plays a script runs on
// the headless host's clock (so that every frame and every sample lands
// where the headless run has it) and waits, between the clock's steps, for
// the real moment of each step.

#include <optional>

#include "platform/host.h"

namespace quilvan {

class RealTimePace {
  public:
    // How far behind a step's moment the real clock may fall and still catch
    // up: the steps then follow each other without a wait until they are due
    // again. Further behind (the machine was held up), the run goes on from
    // where it is at the same pace, rather than rushing through what it
    // missed while the sound device plays its queue out behind it.
    static constexpr HostTime kCatchUp = 100 * kMillisecond;

    // The real moment at which the virtual moment v is due, given the real
    // clock now; the first call sets the pace. A moment in the past is due at
    // once: no step is ever left out.
    HostTime Due(HostTime v, HostTime realNow);

  private:
    std::optional<HostTime> virtualAnchor_;
    HostTime realAnchor_ = 0;
};

}  // namespace quilvan
