#include "host/video/video_tap.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "host/clock.h"
#include "platform/render.h"

namespace quilvan {
namespace {

volatile std::sig_atomic_t gVideoSignal = 0;

extern "C" void OnVideoSignal(int number) {
    gVideoSignal = number;
    // A second one ends the process at once, should the way out hang.
    std::signal(number, SIG_DFL);
}

}  // namespace

VideoCapture::VideoCapture(VideoWriter& writer)
    : writer_(writer), timeline_([this](std::int64_t pts, std::int64_t duration, std::uint64_t) {
          writer_.Frame(pts, duration, held_);
      }) {}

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
    const bool ok = writer_.Finish(t, error);
    Progress(true);
    return ok;
}

VideoTap::VideoTap(Host& inner, VideoCapture& capture, HostTime start, bool catchSignals)
    : inner_(inner),
      capture_(capture),
      start_(start),
      hostStart_(inner.Now()),
      signals_(catchSignals) {
    source_.capture = &capture_;
    if (signals_) {
        gVideoSignal = 0;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = OnVideoSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
}

VideoTap::~VideoTap() {
    if (signals_) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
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
}

void VideoTap::Present(const Screen& screen) {
    CheckWriter();
    capture_.Presented(VideoNow(), screen);
    inner_.Present(screen);
}

void VideoTap::PollEvents(std::vector<HostEvent>& out) {
    inner_.PollEvents(out);
    if (signals_ && gVideoSignal) {
        HostEvent e;
        e.kind = HostEvent::Kind::Signal;
        e.signal = gVideoSignal;
        gVideoSignal = 0;
        out.push_back(e);
    }
}

bool VideoTap::Yield(std::optional<HostTime> deadline) {
    const bool late = inner_.Yield(deadline);
    capture_.Advance(VideoNow());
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
