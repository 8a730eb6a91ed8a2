// A virtual clock shown in real time: each step is due at its real moment,
// a late one at once, and a run held up for long goes on at its pace.
#include "host/pace.h"

#include <gtest/gtest.h>

namespace quilvan::test {
namespace {

TEST(RealTimePace, EachStepIsDueAtItsRealMomentAndNoneIsLeftOut) {
    constexpr HostTime ms = kMillisecond;
    struct Step {
        const char* what;
        HostTime virtualNow, realNow, due;
    };
    // Virtual time starts at 0 where the real clock reads 5 s.
    const Step steps[] = {
        {"the first step sets the pace", 0, 5000 * ms, 5000 * ms},
        {"a frame on: due a frame on", 16 * ms, 5001 * ms, 5016 * ms},
        {"on time", 17 * ms, 5017 * ms, 5017 * ms},
        {"late by a little: due when it was, at once", 20 * ms, 5090 * ms, 5020 * ms},
        {"still catching up", 60 * ms, 5095 * ms, 5060 * ms},
        {"caught up: waits again", 200 * ms, 5100 * ms, 5200 * ms},
        {"held up for longer than catching up allows: goes on from now", 300 * ms, 5500 * ms,
         5500 * ms},
        {"and keeps the new pace", 316 * ms, 5501 * ms, 5516 * ms},
        {"a step that does not move the clock: due when it was", 316 * ms, 5517 * ms, 5516 * ms},
    };
    RealTimePace pace;
    for (const Step& s : steps) EXPECT_EQ(pace.Due(s.virtualNow, s.realNow), s.due) << s.what;
}

}  // namespace
}  // namespace quilvan::test
