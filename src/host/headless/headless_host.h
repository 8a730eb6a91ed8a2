#pragma once
// The headless host: a virtual clock that jumps straight to every deadline, a
// virtual display that is only looked at by screenshots, input from a script,
// and sound mixed in step with the virtual clock.

#include <functional>
#include <memory>
#include <vector>

#include "host/script.h"
#include "platform/display.h"
#include "platform/host.h"

namespace quilvan {

class HeadlessHost : public Host {
public:
    explicit HeadlessHost(std::vector<ScriptCommand> script);
    // A host that plays a script on this clock and keeps screenshots its own way.
    HeadlessHost(std::vector<ScriptCommand> script, ScriptPlayer::ShotWriter shot);

    // Sound is pulled in blocks of this many sample frames, the size a sound
    // card's buffer would have, so that levels measured from the last block
    // behave as on a real device.
    static constexpr std::int64_t kBlockFrames = 512;

    // Where screenshots come from: the live screen of the machine.
    void SetScreenSource(std::function<Screen()> source) { screenSource_ = std::move(source); }

    HostTime Now() override { return now_; }
    void SleepUntil(HostTime t) override;
    void Present(const Screen& screen) override;
    void PollEvents(std::vector<HostEvent>& out) override;
    bool Yield(std::optional<HostTime> deadline) override;
    bool OpenAudio(const AudioFormat& format, AudioSource& source) override;
    void CloseAudio() override;
    // Nothing to rest: sound is mixed only as the virtual clock moves on.
    void SoundAtRest(bool) override {}
    // Samples are "heard" as they are mixed, unless a test sets a device's delay.
    HostTime AudioLatency() const override { return audioLatency_; }
    void SetAudioLatency(HostTime latency) { audioLatency_ = latency; }
    bool HasPointer() const override { return true; }
    bool HasSvga() const override { return true; }
    void ModeChanged(const DisplayTiming& timing) override;
    // The machine's beat: a run stays frame for frame what it was.
    bool BeatFromFirstWait() const override { return false; }
    // The script's pointer goes where the script says; nothing to move.
    void PointerPlaced(int, int) override {}
    void SetFilesInUse(const FilesInUse* files) override { Host::SetFilesInUse(files); }

    std::int64_t FramesPresented() const { return presented_; }

protected:
    // The script is used up and the program has waited for input since: a
    // headless run ends here ("script ended", exit code 3).
    virtual void ScriptRanOut();
    // Every block of sound the virtual clock has mixed, as the card made it.
    virtual void BlockMixed(const std::uint8_t* data, std::size_t bytes) {
        (void)data;
        (void)bytes;
    }

private:
    HostTime now_ = 0;
    HostTime audioLatency_ = 0;
    ScriptPlayer player_;
    std::vector<HostEvent> pending_;
    std::function<Screen()> screenSource_;
    std::int64_t presented_ = 0;
    std::optional<HostTime> scriptEndSeen_;

    AudioSource* audio_ = nullptr;
    AudioFormat format_;
    HostTime audioStart_ = 0;
    std::int64_t framesMixed_ = 0;
    std::vector<std::uint8_t> audioBuffer_;

    void AdvanceTo(HostTime t);
    void MixUpTo(HostTime t);
};

}  // namespace quilvan
