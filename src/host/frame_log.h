#pragma once
// A record of every frame a host is given to show, for comparing hosts: a
// line a frame, "MODE FRAME HASH", where MODE counts the modes set since the
// machine started, FRAME is the frame of that mode's clock the picture was
// presented in, and HASH sums up the picture (the indexed pixels or the text
// cells, and the colour table; the pointer aside). Given the same script,
// every host must write the same lines as the headless one.
//
// FrameLogTap wraps a host and passes every call on, taking the frames on
// their way to it: what it logs is what that host was given to show.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/display.h"
#include "platform/host.h"
#include "platform/safe_output.h"

namespace quilvan {

// 64-bit FNV-1a over the picture of a screen: its mode and size, its pixels
// (or its text cells) and the colour table.
std::uint64_t ScreenHash(const Screen& screen);
// The log's line for one presented screen, with its newline.
std::string FrameLogLine(const Screen& screen);

class FrameLogTap : public Host {
  public:
    explicit FrameLogTap(Host& inner) : inner_(inner) {}
    // Starts the log at path (never over one of inputs). False with one line.
    bool Open(const std::filesystem::path& path, const std::vector<std::filesystem::path>& inputs,
              std::string& error);
    // Puts the finished log in place. False with one line.
    bool Finish(std::string& error);

    HostTime Now() override { return inner_.Now(); }
    void SleepUntil(HostTime t) override { inner_.SleepUntil(t); }
    void Present(const Screen& screen) override;
    void PollEvents(std::vector<HostEvent>& out) override { inner_.PollEvents(out); }
    bool Yield(std::optional<HostTime> deadline) override { return inner_.Yield(deadline); }
    bool OpenAudio(const AudioFormat& format, AudioSource& source) override {
        return inner_.OpenAudio(format, source);
    }
    void CloseAudio() override { inner_.CloseAudio(); }
    void SoundAtRest(bool rest) override { inner_.SoundAtRest(rest); }
    HostTime AudioLatency() const override { return inner_.AudioLatency(); }
    bool HasPointer() const override { return inner_.HasPointer(); }
    bool HasSvga() const override { return inner_.HasSvga(); }
    void ModeChanged(const DisplayTiming& timing) override { inner_.ModeChanged(timing); }
    bool BeatFromFirstWait() const override { return inner_.BeatFromFirstWait(); }
    void PointerPlaced(int x, int y) override { inner_.PointerPlaced(x, y); }
    void AwaitDiskFile(std::string_view name) override { inner_.AwaitDiskFile(name); }
    void SetFilesInUse(const FilesInUse* files) override {
        Host::SetFilesInUse(files);
        inner_.SetFilesInUse(files);
    }

  private:
    Host& inner_;
    SafeOutput out_;
    std::string pending_;
    std::string error_;
    void Flush();
};

}  // namespace quilvan
