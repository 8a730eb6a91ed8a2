#pragma once
// The video of a run, taken where the machine meets its host: VideoTap wraps
// either host (the window or the headless one) and hands VideoCapture every
// presented screen, every mode change and every sample the sound device
// pulls, on the video's own clock. Several runs may follow each other in one
// video (the tours of both interfaces), each through its own tap.

#include <memory>
#include <optional>
#include <string>

#include "host/video/video_timeline.h"
#include "host/video/video_writer.h"
#include "platform/display.h"
#include "platform/host.h"

namespace quilvan {

class VideoCapture {
  public:
    explicit VideoCapture(VideoWriter& writer);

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
    std::int64_t Frames() const { return timeline_.FramesEmitted(); }

  private:
    VideoWriter& writer_;
    VideoTimeline timeline_;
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
    // With catchSignals, Ctrl+C and SIGTERM end the program on its usual
    // path (the window catches them itself; the headless host does not).
    VideoTap(Host& inner, VideoCapture& capture, HostTime start, bool catchSignals);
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
    bool audioOpen_ = false;
    Source source_;
    void CheckWriter();
};

}  // namespace quilvan
