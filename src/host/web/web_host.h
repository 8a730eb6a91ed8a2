#pragma once
// The host in a web page: the frame on a canvas, the page's keyboard and
// mouse, the page's clock (stopped while the tab is hidden), and Web Audio.
// A script given to the page is played as the headless host plays it, on the
// virtual clock (so a tour makes the same pictures and the same sound in the
// browser as on the command line): the sound mixed on that clock is handed to
// the page's output, and the run is held back to the pace the output plays
// it at, so that a person hears the tour. The script's keys reach the
// program the way the visitor's do: the page makes them key events on its
// canvas, and what the page's keyboard gives for them is what the program
// gets. When the script is used up, the page takes over on the real clock.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "host/pc_keys.h"
#include "platform/media.h"

namespace quilvan {

class WebHost : public HeadlessHost {
public:
    // Without a script the page is live from the start.
    WebHost(std::vector<ScriptCommand> script, bool live);
    ~WebHost() override;

    HostTime Now() override;
    void SleepUntil(HostTime t) override;
    void Present(const Screen& screen) override;
    void PollEvents(std::vector<HostEvent>& out) override;
    bool Yield(std::optional<HostTime> deadline) override;
    bool OpenAudio(const AudioFormat& format, AudioSource& source) override;
    void CloseAudio() override;
    void ModeChanged(const DisplayTiming& timing) override;
    HostTime AudioLatency() const override;
    // The page's audio stops asking for blocks while the music is paused.
    void SoundAtRest(bool rest) override;
    // The page fetches the songs while the program runs: a module it is still
    // fetching is waited for (the page's thread is free meanwhile; a script's
    // virtual clock stands still).
    void AwaitDiskFile(std::string_view name) override;

    // From the page. Position in CSS pixels of the canvas, whose shown size is
    // width x height.
    void PagePointer(double x, double y, double width, double height);
    void PageButton(bool down, int button);
    void PageKey(bool down, const KeyPress& key, int character);
    // The sound the page's audio callback asks for: frames of planar floats, left then right.
    const float* PullAudio(int frames);
    // The page's Media Session: what plays is told to the page as it changes,
    // and the page's actions (its MediaRequest numbers) become the inputs
    // the source gives for them.
    void SetMedia(MediaSource* media) { media_ = media; }
    void PageMediaRequest(int request);

protected:
    void ScriptRanOut() override;
    void BlockMixed(const std::uint8_t* data, std::size_t bytes) override;

private:
    bool live_;
    HostTime offset_ = 0;  // live: the page clock plus this is the host clock
    HostTime lastYieldToPage_ = 0;
    bool sleptSinceYield_ = false;  // live: a wait until a later time since the last Yield
    DisplayTiming timing_;
    std::deque<HostEvent> queue_;
    // A script's key on its way through the page: what the page gave for it.
    bool takingScriptKey_ = false;
    std::vector<HostEvent> scriptKey_;
    std::vector<std::uint8_t> rgba_;
    MediaSource* media_ = nullptr;
    std::optional<MediaState> mediaShown_;
    std::vector<MediaRequest> mediaRequests_;
    void TellMedia();

    AudioSource* audioSource_ = nullptr;
    AudioFormat audioFormat_;
    bool pageAudio_ = false;
    bool resting_ = false;  // the sound kit gives silence until told otherwise
    HostTime pageLatency_ = 0;  // what the browser's output holds
    std::vector<std::uint8_t> mixed_;
    std::vector<float> planar_;

    HostTime PageNow() const;
    void Push(const HostEvent& e);
    void WaitUntil(HostTime t, bool wakeOnInput);
    void StartPageAudio();
    // In a script run: the page gets its thread now and then, and the run
    // waits while the output has more than enough sound queued.
    void PageTurn();
};

}  // namespace quilvan
