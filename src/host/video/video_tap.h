#pragma once
// The video of a run, taken where the machine meets its host: VideoTap wraps
// either host (the window or the headless one) and hands VideoCapture every
// presented screen, every mode change and every sample the sound device
// pulls, on the video's own clock. Several runs may follow each other in one
// video (the tours of both interfaces), each through its own tap.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/video/video_timeline.h"
#include "host/video/video_writer.h"
#include "platform/display.h"
#include "platform/host.h"

namespace quilvan {

// A video at a constant rate shows, in each of its frames, the display
// frame that was on the screen at the frame's start: a 70 Hz stretch at 60
// frames a second is what a 60 Hz monitor of the time showed of it (one
// display frame in seven never seen), and the frames' times are exact
// multiples of the rate's, so that picture and sound never drift apart.
class ConstantRate {
  public:
    using Emit = std::function<void(std::int64_t pts, std::int64_t duration,
                                    const std::shared_ptr<const VideoPicture>& picture)>;
    ConstantRate(int rate, Emit emit)
        : step_(VideoTimeline::kTicksPerSecond / rate), emit_(std::move(emit)) {}
    // The display's frames, in order, in the timeline's ticks.
    void Native(std::int64_t pts, std::int64_t duration,
                const std::shared_ptr<const VideoPicture>& picture);
    // The video ends at this tick; its last frame may be cut short.
    void Finish(std::int64_t end);
    std::int64_t FramesEmitted() const { return next_; }

  private:
    std::int64_t step_;
    Emit emit_;
    std::int64_t next_ = 0;  // the next frame to emit
    std::shared_ptr<const VideoPicture> last_;
};

class VideoCapture {
  public:
    // rate: frames a second at a constant rate, 0 for each mode's own.
    explicit VideoCapture(VideoWriter& writer, int rate = 0);

    // The length the video will have, when it is known, for the progress line.
    void SetExpectedLength(HostTime length) { expected_ = length; }
    // A progress line on standard error (redrawn in place; only on a terminal).
    void ShowProgress(bool on) { progress_ = on; }

    void ModeStarted(HostTime t, int rate) { timeline_.ModeStarted(t, rate); }
    void Presented(HostTime t, const Screen& screen);
    void Advance(HostTime t);
    void AudioStarted(HostTime t, const AudioFormat& format) { writer_.AudioStarted(t, format); }
    void Audio(const std::uint8_t* samples, std::size_t bytes) { writer_.Audio(samples, bytes); }
    void AudioStopped() { writer_.AudioStopped(); }
    // Ends the video at t and closes the file. False with one line.
    bool Finish(HostTime t, std::string& error);

    VideoWriter& Writer() { return writer_; }
    std::int64_t Frames() const {
        return constant_ ? constant_->FramesEmitted() : timeline_.FramesEmitted();
    }

  private:
    VideoWriter& writer_;
    VideoTimeline timeline_;
    std::optional<ConstantRate> constant_;
    std::shared_ptr<const VideoPicture> held_;
    std::uint64_t pictures_ = 0;
    HostTime expected_ = 0;
    bool progress_ = false;
    HostTime lastProgress_ = 0;
    void Progress(bool last);
};

class VideoTap : public Host {
  public:
    // start: where this host's present moment lies on the video's clock.
    // With watchSignals, a signal that EndSignals caught ends the program on
    // its usual path at the next moment the machine comes to the host (the
    // window catches signals itself; the headless host does not). Whoever
    // makes the tap holds the EndSignals, for as long as the video is made.
    VideoTap(Host& inner, VideoCapture& capture, HostTime start, bool watchSignals);
    ~VideoTap() override;

    // The video's clock now.
    HostTime VideoNow() { return inner_.Now() - hostStart_ + start_; }

    HostTime Now() override { return inner_.Now(); }
    void SleepUntil(HostTime t) override;
    void Present(const Screen& screen) override;
    void PollEvents(std::vector<HostEvent>& out) override;
    bool Yield(std::optional<HostTime> deadline) override;
    bool OpenAudio(const AudioFormat& format, AudioSource& source) override;
    void CloseAudio() override;
    // The tap only listens: the device, the beat and the pointer are the inner host's.
    void SoundAtRest(bool rest) override { inner_.SoundAtRest(rest); }
    HostTime AudioLatency() const override { return inner_.AudioLatency(); }
    bool HasPointer() const override { return inner_.HasPointer(); }
    bool HasSvga() const override { return inner_.HasSvga(); }
    void ModeChanged(const DisplayTiming& timing) override;
    bool BeatFromFirstWait() const override { return inner_.BeatFromFirstWait(); }
    void PointerPlaced(int x, int y) override { inner_.PointerPlaced(x, y); }
    void AwaitDiskFile(std::string_view name) override { inner_.AwaitDiskFile(name); }
    void SetFilesInUse(const FilesInUse* files) override {
        Host::SetFilesInUse(files);
        inner_.SetFilesInUse(files);
    }

  private:
    class Source : public AudioSource {
      public:
        AudioSource* inner = nullptr;
        VideoCapture* capture = nullptr;
        void Pull(std::uint8_t* out, std::size_t bytes) override {
            inner->Pull(out, bytes);
            capture->Audio(out, bytes);
        }
    };
    Host& inner_;
    VideoCapture& capture_;
    HostTime start_, hostStart_;
    bool signals_;
    bool signalDelivered_ = false;
    bool audioOpen_ = false;
    Source source_;
    void CheckWriter();
    void CheckSignal();
};

}  // namespace quilvan
