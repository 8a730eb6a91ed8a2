/*
 * Turns mode starts, presents and the passing of time into numbered frames; each call first emits
 * what ended by its time, so a new picture only touches later frames.
 */
#include "host/video/video_timeline.h"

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
        // Ticks count from the mode's start, so frame 3 at 70 Hz lies 18000 ticks after
        // epochTicks_, free of accumulated rounding.
        const std::int64_t pts = FramePts(next_);
        if (endPts <= pts) break;
        emit_(pts, endPts - pts, picture_);
        ++emitted_;
    }
}

void VideoTimeline::ModeStarted(HostTime t, int rate) {
    if (finished_) return;
    EmitUntil(t, true);
    started_ = true;
    epoch_ = t;
    epochTicks_ = Ticks(t);
    rate_ = rate > 0 ? rate : 70;
    next_ = 0;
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
