#pragma once
// A video file written through FFmpeg's libraries while the program runs:
// the frames of the display, scaled to the 4:3 picture of the window, and the
// sound the kit mixed, in the card's own format as far as the codec allows.
// The encoding runs on a thread of its own. The program waits for it only
// when a fraction of a second of work is queued, so that memory stays flat
// however long a run is, and an end (Ctrl+C too) finds little left to do.
// The file is readable at every moment it is written (MP4 in fragments,
// Matroska in clusters, each about a second), so a run that is killed
// leaves a hidden file that plays up to its last second, which the next run
// on that target removes.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/video_options.h"
#include "platform/host.h"

namespace quilvan {

struct VideoSettings {
    std::filesystem::path path;
    VideoShape shape;  // the frame, the picture in it, the rate, the colour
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

// The writer lives in a module of its own (quilvan-video.so, the only part
// of quilvan that links FFmpeg), loaded when a video is asked for, so that
// every other run starts without FFmpeg's hundred-odd libraries.
class VideoWriter {
  public:
    // Loads the module, checks the container, the codecs and the target,
    // creates the file under a temporary name beside it and starts the
    // picture's encoder. Null with one line (naming the file, or the module
    // when it cannot be loaded) when any of that fails.
    static std::unique_ptr<VideoWriter> Open(const VideoSettings& settings, std::string& error);
    virtual ~VideoWriter() = default;
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual std::string Codecs() const = 0;  // e.g. "libx264 and aac"

    // One frame, in the timeline's ticks; the same picture again is a repeat.
    // Waits while the encoder is behind by more than a few frames.
    virtual void Frame(std::int64_t pts, std::int64_t duration,
                       std::shared_ptr<const VideoPicture> picture) = 0;
    // The sound device opened at t (on the video's clock) with this format;
    // every Audio call until AudioStopped is the next stretch of its samples.
    // Audio may be called on any thread; on the thread that opened the
    // writer it waits, as Frame does, while too much sound is queued (the
    // headless host mixes on that thread), elsewhere (a sound device's own
    // thread) it never waits.
    virtual void AudioStarted(HostTime t, const AudioFormat& format) = 0;
    virtual void Audio(const std::uint8_t* samples, std::size_t bytes) = 0;
    virtual void AudioStopped() = 0;

    // Ends the video at t: the encoders are drained, the file is closed and
    // takes its name. False with one line when anything since Open failed.
    virtual bool Finish(HostTime t, std::string& error) = 0;
    // Stops without a video: the unfinished file is removed (the run never started).
    virtual void Abandon() = 0;
    // Set once writing has failed; what follows is dropped.
    virtual bool Failed() const = 0;
    virtual std::string Failure() const = 0;
    // How much of the video has been encoded, in seconds.
    virtual double SecondsDone() const = 0;
    virtual std::int64_t FramesDone() const = 0;

  protected:
    VideoWriter() = default;
};

// The module's side of the bargain. The classes above cross between the
// program and the module as they are, so both must be built from the same
// header: any change to VideoSettings, VideoPicture, AudioFormat or the
// class above takes a new number, and a module of another number is refused.
inline constexpr int kVideoModuleInterface = 2;
inline constexpr const char* kVideoModuleFile = "quilvan-video.so";
// The module's two extern "C" functions: the interface number it was built
// with, and VideoWriter::Open inside it (the caller owns the writer).
using VideoModuleInterfaceFn = int();
using VideoModuleOpenFn = VideoWriter*(const VideoSettings& settings, std::string& error);
inline constexpr const char* kVideoModuleInterfaceSymbol = "quilvan_video_module_interface";
inline constexpr const char* kVideoModuleOpenSymbol = "quilvan_video_module_open";

}  // namespace quilvan
