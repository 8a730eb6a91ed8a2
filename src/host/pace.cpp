/*
 * Maps virtual moments to real ones by their distance from an anchor pair, reset when too far
 * behind.
 */
#include "host/pace.h"

namespace quilvan {

HostTime RealTimePace::Due(HostTime v, HostTime realNow) {
    HostTime due = realNow;
    if (virtualAnchor_) due = realAnchor_ + (v - *virtualAnchor_);
    if (!virtualAnchor_ || realNow - due > kCatchUp) {
        virtualAnchor_ = v;
        realAnchor_ = realNow;
        due = realNow;
    }
    return due;
}

}  // namespace quilvan
