#pragma once
// The frames of a video, from what the machine presents: one frame for every
// display frame, at the rate of the mode it belongs to (70 a second in text
// mode and 320x200, 60 in 640x480), each showing what the display showed
// while that frame was scanned out. A frame that nothing new was presented
// in repeats the picture before it, as the monitor did.

#include <cstdint>
#include <functional>

#include "platform/host.h"

namespace quilvan {

class VideoTimeline {
  public:
    // Both display rates divide this, so every frame lasts a whole number of
    // ticks and the timestamps within a mode are exact.
    static constexpr std::int64_t kTicksPerSecond = 420000;
    // A frame cut shorter than this by a mode change was never seen; it is
    // left out rather than given a timestamp a container cannot tell apart
    // from its neighbour's (Matroska counts milliseconds).
    static constexpr HostTime kShortestFrame = kMillisecond;

    // A finished frame: its start and length in ticks, and the picture it shows
    // (the number passed to Presented, 0 before anything was presented).
    using Emit =
        std::function<void(std::int64_t pts, std::int64_t duration, std::uint64_t picture)>;
    explicit VideoTimeline(Emit emit) : emit_(std::move(emit)) {}

    // Times are on the video's own clock, nanoseconds from its start.
    // A mode's frame clock started at t; the frames of the mode before end there.
    void ModeStarted(HostTime t, int rate);
    // picture went to the display at t: it shows from the frame t falls in on.
    void Presented(HostTime t, std::uint64_t picture);
    // Everything up to t has happened: the frames that ended by then go out.
    void Advance(HostTime t);
    // The video ends at t.
    void Finish(HostTime t);

    static std::int64_t Ticks(HostTime t) { return (t * kTicksPerSecond + kSecond / 2) / kSecond; }
    std::int64_t FramesEmitted() const { return emitted_; }

  private:
    Emit emit_;
    bool started_ = false;
    HostTime epoch_ = 0;
    std::int64_t epochTicks_ = 0;
    int rate_ = 70;
    std::int64_t next_ = 0;  // the first frame of the mode not yet emitted
    std::int64_t floorPts_ = 0;  // where the frames out already end
    std::uint64_t picture_ = 0;
    std::int64_t emitted_ = 0;
    bool finished_ = false;

    HostTime FrameStart(std::int64_t frame) const {
        return epoch_ + (frame * kSecond + rate_ - 1) / rate_;
    }
    std::int64_t FramePts(std::int64_t frame) const {
        return epochTicks_ + frame * (kTicksPerSecond / rate_);
    }
    // Emits the frames of the mode that ended by t; with cut, the mode itself
    // ends at t and the frame under way is emitted too, cut short.
    void EmitUntil(HostTime t, bool cut);
};

}  // namespace quilvan
