#pragma once
// A video file written through FFmpeg's libraries while the program runs:
// the frames of the display, scaled to the 4:3 picture of the window, and the
// sound the kit mixed, in the card's own format as far as the codec allows.
// The encoding runs on a thread of its own, so neither the program nor the
// sound device waits for it (the program only when pictures pile up).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"

namespace quilvan {

struct VideoSettings {
    std::filesystem::path path;
    int scale = 2;  // the picture is scale x 640x480
    bool lossless = false;
    // Files the run reads (its script, its data file, its recording): the
    // video is never written over one of them.
    std::vector<std::filesystem::path> inputs;
};

// A presented screen as the window shows it, before scaling: 32-bit XRGB.
struct VideoPicture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> xrgb;
};

class VideoWriter {
  public:
    // Checks the container, the codecs and the target, creates the file under
    // a temporary name beside it and starts the picture's encoder. Null with
    // one line (naming the file) when any of that fails.
    static std::unique_ptr<VideoWriter> Open(const VideoSettings& settings, std::string& error);
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    int Width() const;
    int Height() const;
    std::string Codecs() const;  // e.g. "libx264 and aac"

    // One frame, in the timeline's ticks; the same picture again is a repeat.
    void Frame(std::int64_t pts, std::int64_t duration,
               std::shared_ptr<const VideoPicture> picture);
    // The sound device opened at t (on the video's clock) with this format;
    // every Audio call until AudioStopped is the next stretch of its samples.
    // Audio may be called on any thread and never waits for the encoder.
    void AudioStarted(HostTime t, const AudioFormat& format);
    void Audio(const std::uint8_t* samples, std::size_t bytes);
    void AudioStopped();

    // Ends the video at t: the encoders are drained, the file is closed and
    // takes its name. False with one line when anything since Open failed.
    bool Finish(HostTime t, std::string& error);
    // Stops without a video: the unfinished file is removed (the run never started).
    void Abandon();
    // Set once writing has failed; what follows is dropped.
    bool Failed() const;
    std::string Failure() const;
    // How much of the video has been encoded, in seconds.
    double SecondsDone() const;
    std::int64_t FramesDone() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    explicit VideoWriter(std::unique_ptr<Impl> impl);
};

}  // namespace quilvan
