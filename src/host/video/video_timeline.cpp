#include "host/video/video_timeline.h"

#include <algorithm>

namespace quilvan {

void VideoTimeline::EmitUntil(HostTime t, bool cut) {
    if (!started_ || finished_) return;
    for (;; ++next_) {
        const HostTime start = FrameStart(next_), end = FrameStart(next_ + 1);
        if (cut ? start >= t : end > t) break;
        std::int64_t endPts = FramePts(next_ + 1);
        if (cut && end > t) {
            if (t - start < kShortestFrame) break;
            endPts = Ticks(t);
        }
        const std::int64_t pts = std::max(FramePts(next_), floorPts_);
        if (endPts <= pts) break;
        emit_(pts, endPts - pts, picture_);
        ++emitted_;
    }
}

void VideoTimeline::ModeStarted(HostTime t, int rate) {
    if (finished_) return;
    // A window sets its beat anew at the program's first retrace wait, a
    // little before the clock's frame under way would have ended: what is out
    // already stays, and the new beat goes on from its first frame after.
    const std::int64_t emittedEnd = started_ ? FramePts(next_) : Ticks(t);
    EmitUntil(t, true);
    started_ = true;
    epoch_ = t;
    epochTicks_ = Ticks(t);
    rate_ = rate > 0 ? rate : 70;
    next_ = 0;
    floorPts_ = emittedEnd;
    while (FramePts(next_ + 1) <= floorPts_) ++next_;
}

void VideoTimeline::Presented(HostTime t, std::uint64_t picture) {
    EmitUntil(t, false);
    picture_ = picture;
}

void VideoTimeline::Advance(HostTime t) {
    EmitUntil(t, false);
}

void VideoTimeline::Finish(HostTime t) {
    EmitUntil(t, true);
    finished_ = true;
}

}  // namespace quilvan
