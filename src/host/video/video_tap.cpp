#include "host/video/video_tap.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <algorithm>

#include "host/clock.h"
#include "host/end_signals.h"
#include "platform/render.h"

namespace quilvan {
void ConstantRate::Native(std::int64_t pts, std::int64_t duration,
                          const std::shared_ptr<const VideoPicture>& picture) {
    const std::int64_t end = pts + duration;
    for (; next_ * step_ < end; ++next_) {
        // A moment before this frame began fell in a gap (a mode change
        // left out a frame too short to be seen): the frame before shows.
        const std::int64_t at = next_ * step_;
        emit_(at, step_, at >= pts ? picture : last_);
    }
    last_ = picture;
}

void ConstantRate::Finish(std::int64_t end) {
    for (; next_ * step_ < end; ++next_) {
        const std::int64_t at = next_ * step_;
        emit_(at, std::min(step_, end - at), last_);
    }
}

VideoCapture::VideoCapture(VideoWriter& writer, int rate)
    : writer_(writer), timeline_([this](std::int64_t pts, std::int64_t duration, std::uint64_t) {
          if (constant_)
              constant_->Native(pts, duration, held_);
          else
              writer_.Frame(pts, duration, held_);
      }) {
    if (rate > 0)
        constant_.emplace(rate, [this](std::int64_t pts, std::int64_t duration,
                                       const std::shared_ptr<const VideoPicture>& picture) {
            writer_.Frame(pts, duration, picture);
        });
}

void VideoCapture::Presented(HostTime t, const Screen& screen) {
    // The screen points into the machine's live buffers: the picture is taken
    // now, as the window takes it, cursor and all.
    auto picture = std::make_shared<VideoPicture>();
    RenderedSize(screen, picture->width, picture->height);
    picture->xrgb.resize(static_cast<std::size_t>(picture->width) * picture->height);
    RenderXrgb(screen, picture->xrgb.data(), picture->width);
    timeline_.Presented(t, ++pictures_);
    // The program presents many frames that look like the one before (a
    // wait on a still screen, a palette step that changed nothing): those
    // stay the held picture, so the encoder sees a repeat and does not
    // scale and encode the same picture again.
    const bool same = held_ && held_->width == picture->width &&
                      held_->height == picture->height && held_->xrgb == picture->xrgb;
    if (!same) held_ = std::move(picture);
    Progress(false);
}

void VideoCapture::Advance(HostTime t) {
    timeline_.Advance(t);
    Progress(false);
}

void VideoCapture::Progress(bool last) {
    if (!progress_) return;
    const HostTime now = MonotonicNow();
    if (!last && now - lastProgress_ < kSecond / 4) return;
    lastProgress_ = now;
    char line[96];
    const double done = writer_.SecondsDone();
    if (expected_ > 0)
        std::snprintf(line, sizeof line, "\rvideo: %.1f s of %.1f s ", done,
                      double(expected_) / double(kSecond));
    else
        std::snprintf(line, sizeof line, "\rvideo: %.1f s ", done);
    std::fputs(line, stderr);
    if (last) std::fputc('\n', stderr);
    std::fflush(stderr);
}

bool VideoCapture::Finish(HostTime t, std::string& error) {
    timeline_.Finish(t);
    if (constant_) constant_->Finish(VideoTimeline::Ticks(t));
    const bool ok = writer_.Finish(t, error);
    Progress(true);
    return ok;
}

VideoTap::VideoTap(Host& inner, VideoCapture& capture, HostTime start, bool watchSignals)
    : inner_(inner),
      capture_(capture),
      start_(start),
      hostStart_(inner.Now()),
      signals_(watchSignals) {
    source_.capture = &capture_;
}

VideoTap::~VideoTap() = default;

void VideoTap::CheckSignal() {
    // Once: the way out (text mode, the driver released) passes through the
    // host again and must not be cut short.
    if (!signals_ || signalDelivered_) return;
    if (const int number = EndSignals::Caught()) {
        signalDelivered_ = true;
        throw ProgramExit{128 + number};
    }
}

void VideoTap::CheckWriter() {
    // A video that can no longer be written ends the run as a recording that
    // cannot be written does, with exit code 2; the line that says why comes
    // when the video is finished.
    if (capture_.Writer().Failed()) throw ProgramExit{kExitMachineStopped};
}

void VideoTap::SleepUntil(HostTime t) {
    inner_.SleepUntil(t);
    capture_.Advance(VideoNow());
    CheckSignal();
}

void VideoTap::Present(const Screen& screen) {
    CheckWriter();
    CheckSignal();
    capture_.Presented(VideoNow(), screen);
    inner_.Present(screen);
}

void VideoTap::PollEvents(std::vector<HostEvent>& out) {
    inner_.PollEvents(out);
    if (signals_ && !signalDelivered_ && EndSignals::Caught()) {
        signalDelivered_ = true;
        HostEvent e;
        e.kind = HostEvent::Kind::Signal;
        e.signal = EndSignals::Caught();
        out.push_back(e);
    }
}

bool VideoTap::Yield(std::optional<HostTime> deadline) {
    const bool late = inner_.Yield(deadline);
    capture_.Advance(VideoNow());
    CheckSignal();
    return late;
}

bool VideoTap::OpenAudio(const AudioFormat& format, AudioSource& source) {
    source_.inner = &source;
    // Started before the device, so that its first pull has a place to go.
    capture_.AudioStarted(VideoNow(), format);
    audioOpen_ = inner_.OpenAudio(format, source_);
    if (!audioOpen_) capture_.AudioStopped();
    return audioOpen_;
}

void VideoTap::CloseAudio() {
    inner_.CloseAudio();
    if (audioOpen_) capture_.AudioStopped();
    audioOpen_ = false;
}

void VideoTap::ModeChanged(const DisplayTiming& timing) {
    inner_.ModeChanged(timing);
    // The machine's own frame clock, so that the video's frames are its frames.
    capture_.ModeStarted(timing.epoch - hostStart_ + start_, timing.rate);
}

}  // namespace quilvan
