#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "host/frame_log.h"
#include "host/planar_audio.h"
#include "host/viewport.h"
#include "platform/render.h"

// The page's side (web_library.js).
extern "C" {
double quilvan_js_now();
void quilvan_js_wait(double milliseconds, int wakeOnInput);
void quilvan_js_present(const std::uint8_t* rgba, int width, int height);
int quilvan_js_frames_wanted();
void quilvan_js_frame(const char* line);
int quilvan_js_audio_open(int rate, int channels, int blockFrames, int fed);
void quilvan_js_audio_hand(const float* planar, int frames);
double quilvan_js_audio_over();
double quilvan_js_audio_latency();
void quilvan_js_audio_close();
void quilvan_js_audio_rest(int rest);
void quilvan_js_live();
void quilvan_js_script_key(int down, int scan, int ascii);
int quilvan_js_file_coming(const char* name);
void quilvan_js_media(const char* track, const char* title, const char* album, const char* comment, int playing,
                      int paused, int canPlayPause, int canNext, int canPrevious);
}

namespace quilvan {

namespace {
constexpr HostTime kNever = INT64_MAX / 4;
// While a script runs on the virtual clock, the page gets its thread back this
// often (real time), to show the frames and stay responsive.
constexpr HostTime kPageTurn = 16 * kMillisecond;
// The largest block the page mixes at a time (its own queue sets the pace).
constexpr int kAudioBlock = 2048;
}  // namespace

WebHost::WebHost(std::vector<ScriptCommand> script, bool live)
    : HeadlessHost(std::move(script)), live_(live) {
    if (live_) offset_ = -PageNow();
    lastYieldToPage_ = PageNow();
}

WebHost::~WebHost() {
    if (pageAudio_) quilvan_js_audio_close();
}

HostTime WebHost::PageNow() const { return static_cast<HostTime>(quilvan_js_now() * 1e6); }

HostTime WebHost::Now() { return live_ ? PageNow() + offset_ : HeadlessHost::Now(); }

void WebHost::WaitUntil(HostTime t, bool wakeOnInput) {
    const HostTime left = t - Now();
    quilvan_js_wait(left > 0 ? double(left) / 1e6 : 0.0, wakeOnInput ? 1 : 0);
}

void WebHost::ScriptRanOut() {
    // The page's input takes over where the script's time ended.
    const HostTime at = HeadlessHost::Now();
    AudioSource* source = audioSource_;
    if (source) {
        HeadlessHost::CloseAudio();
        if (pageAudio_) quilvan_js_audio_close();
        pageAudio_ = false;
    }
    live_ = true;
    offset_ = at - PageNow();
    queue_.clear();
    if (source) StartPageAudio();
    quilvan_js_live();
}

void WebHost::ModeChanged(const DisplayTiming& timing) {
    HeadlessHost::ModeChanged(timing);
    timing_ = timing;
}

void WebHost::SleepUntil(HostTime t) {
    if (!live_) {
        HeadlessHost::SleepUntil(t);
        PageTurn();
        return;
    }
    if (t > Now()) sleptSinceYield_ = true;
    // Nothing but time ends this wait (a retrace the program waits for comes
    // no earlier than its time).
    do WaitUntil(t, false);
    while (Now() < t);
}

void WebHost::PageTurn() {
    // Before the card opens (and where the page cannot sound) the run goes
    // far ahead of real time; the page still gets its turns.
    const double over = pageAudio_ ? quilvan_js_audio_over() : 0.0;
    if (over > 0) {
        quilvan_js_wait(over, 0);
        lastYieldToPage_ = PageNow();
        return;
    }
    if (PageNow() - lastYieldToPage_ >= kPageTurn) {
        quilvan_js_wait(0, 0);
        lastYieldToPage_ = PageNow();
    }
}

void WebHost::AwaitDiskFile(std::string_view name) {
    const std::string n(name);
    // A wait with no end but the page's word: it wakes the program whenever
    // a file of the disk has come or failed to, and the question is asked again.
    while (quilvan_js_file_coming(n.c_str())) quilvan_js_wait(-1, 0);
}

void WebHost::Present(const Screen& screen) {
    HeadlessHost::Present(screen);
    if (quilvan_js_frames_wanted()) quilvan_js_frame(FrameLogLine(screen).c_str());
    int w, h;
    RenderedSize(screen, w, h);
    rgba_.resize(static_cast<std::size_t>(w) * h * 4);
    RenderRgba(screen, rgba_.data());
    quilvan_js_present(rgba_.data(), w, h);
}

void WebHost::Push(const HostEvent& e) {
    if (!live_) {
        if (takingScriptKey_) scriptKey_.push_back(e);
        return;
    }
    queue_.push_back(e);
    queue_.back().at = Now();
}

void WebHost::PagePointer(double x, double y, double width, double height) {
    HostEvent e;
    e.kind = HostEvent::Kind::PointerMove;
    OutputToMode(PictureRect{0, 0, static_cast<int>(width), static_cast<int>(height)}, x, y, timing_.width,
                 timing_.height, e.x, e.y);
    Push(e);
}

void WebHost::PageButton(bool down, int button) {
    HostEvent e;
    e.kind = down ? HostEvent::Kind::ButtonDown : HostEvent::Kind::ButtonUp;
    e.button = button;
    Push(e);
}

void WebHost::PageKey(bool down, const KeyPress& key, int character) {
    HostEvent e;
    if (!down) {
        e.kind = HostEvent::Kind::KeyUp;
        e.scan = PcScanCode(key.usage);
        if (e.scan) Push(e);
        return;
    }
    const KeyMeaning m = TranslateKeyDown(key);
    if (m.kind == KeyMeaning::Kind::None) return;
    e.kind = HostEvent::Kind::KeyDown;
    e.scan = m.scan;
    e.ascii = m.ascii;
    // The page names the character a key makes at once; only characters the PC
    // could type count, anything else falls back to the key's own.
    if (m.kind == KeyMeaning::Kind::Text && character >= 32 && character < 127)
        e.ascii = static_cast<std::uint8_t>(character);
    Push(e);
}

void WebHost::PageMediaRequest(int request) {
    if (request < int(MediaRequest::PlayPause) || request > int(MediaRequest::Quit)) return;
    mediaRequests_.push_back(static_cast<MediaRequest>(request));
}

void WebHost::TellMedia() {
    if (!media_) return;
    const MediaState m = media_->Current();
    if (mediaShown_ && *mediaShown_ == m) return;
    mediaShown_ = m;
    quilvan_js_media(m.trackId.c_str(), m.title.c_str(), m.album.c_str(), m.comment.c_str(), m.playing, m.paused,
                     m.canPlayPause, m.canNext, m.canPrevious);
}

void WebHost::PollEvents(std::vector<HostEvent>& out) {
    TellMedia();
    if (!live_) {
        mediaRequests_.clear();
        const std::size_t first = out.size();
        HeadlessHost::PollEvents(out);
        std::vector<HostEvent> given(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
        out.resize(first);
        for (const HostEvent& e : given) {
            if (e.kind != HostEvent::Kind::KeyDown && e.kind != HostEvent::Kind::KeyUp) {
                out.push_back(e);
                continue;
            }
            scriptKey_.clear();
            takingScriptKey_ = true;
            quilvan_js_script_key(e.kind == HostEvent::Kind::KeyDown ? 1 : 0, e.scan, e.ascii);
            takingScriptKey_ = false;
            for (HostEvent k : scriptKey_) {
                k.at = e.at;
                out.push_back(k);
            }
        }
        return;
    }
    if (media_) {
        std::vector<HostEvent> inputs;
        for (const MediaRequest r : mediaRequests_) media_->Inputs(r, inputs);
        mediaRequests_.clear();
        media_->Continue(inputs);
        for (const HostEvent& e : inputs) Push(e);
    }
    out.insert(out.end(), queue_.begin(), queue_.end());
    queue_.clear();
}

bool WebHost::Yield(std::optional<HostTime> deadline) {
    if (!live_) {
        // A tour keeps the headless pace, which is never late.
        HeadlessHost::Yield(deadline);
        if (live_) return false;
        PageTurn();
        return false;
    }
    // A program that paces itself by the retrace (the plasma: wait for the
    // retrace, draw, poll the keyboard, wait again) gave the page its thread
    // in that wait: the poll goes on at once, and its wait for the next retrace
    // is the frame's only one. The poll after that waits again, so a program
    // that only polls still sleeps at every poll.
    const bool slept = sleptSinceYield_;
    sleptSinceYield_ = false;
    if (slept && deadline && queue_.empty()) return Now() >= *deadline;
    // The page has its thread back until the machine's next deadline or input,
    // whichever comes first; with no deadline (a menu waiting for the user),
    // only input wakes the program. It wakes a little before the deadline, so
    // that a program that polls and then waits for the retrace still catches
    // that retrace.
    const HostTime now = Now();
    HostTime due = kNever;
    if (deadline) {
        due = *deadline - kMillisecond;
        if (due <= now) due = *deadline;
    }
    if (!queue_.empty()) due = now;
    if (due == kNever) {
        quilvan_js_wait(-1, 1);
        return false;
    }
    WaitUntil(due, queue_.empty());
    // The page gives the thread back when it can: a busy page may do so late.
    return deadline && Now() >= *deadline;
}

bool WebHost::OpenAudio(const AudioFormat& format, AudioSource& source) {
    audioSource_ = &source;
    audioFormat_ = format;
    if (!live_) {
        // The page is handed what the virtual clock mixes.
        pageAudio_ = quilvan_js_audio_open(format.rate, format.channels, kAudioBlock, 1) != 0;
        return HeadlessHost::OpenAudio(format, source);
    }
    StartPageAudio();
    // A page that cannot play sound still runs: the sound kit keeps mixing for
    // the level meters only when someone pulls, so the page pulls when it can.
    return true;
}

void WebHost::StartPageAudio() {
    pageAudio_ = quilvan_js_audio_open(audioFormat_.rate, audioFormat_.channels, kAudioBlock, 0) != 0;
    pageLatency_ = pageAudio_ ? static_cast<HostTime>(quilvan_js_audio_latency() * 1e6) : 0;
    if (pageAudio_ && resting_) quilvan_js_audio_rest(1);
}

HostTime WebHost::AudioLatency() const {
    // The page keeps its output's queue ahead by a fixed time, and names it
    // with what the browser's own output holds.
    if (!live_ || !pageAudio_ || audioFormat_.rate <= 0) return HeadlessHost::AudioLatency();
    return pageLatency_;
}

void WebHost::SoundAtRest(bool rest) {
    HeadlessHost::SoundAtRest(rest);
    resting_ = rest;
    if (live_ && pageAudio_) quilvan_js_audio_rest(rest ? 1 : 0);
}

void WebHost::CloseAudio() {
    if (!live_) HeadlessHost::CloseAudio();
    if (pageAudio_) quilvan_js_audio_close();
    pageAudio_ = false;
    audioSource_ = nullptr;
}

void WebHost::BlockMixed(const std::uint8_t* data, std::size_t bytes) {
    if (live_ || !pageAudio_) return;
    const int frames = static_cast<int>(bytes / static_cast<std::size_t>(audioFormat_.BytesPerFrame()));
    planar_.resize(static_cast<std::size_t>(frames) * 2);
    ToPlanarFloats(audioFormat_, data, frames, planar_.data());
    quilvan_js_audio_hand(planar_.data(), frames);
}

const float* WebHost::PullAudio(int frames) {
    planar_.assign(static_cast<std::size_t>(frames) * 2, 0.0f);
    if (!audioSource_ || !live_ || frames <= 0) return planar_.data();
    const int bpf = audioFormat_.BytesPerFrame();
    mixed_.resize(static_cast<std::size_t>(frames) * bpf);
    audioSource_->Pull(mixed_.data(), mixed_.size());
    ToPlanarFloats(audioFormat_, mixed_.data(), frames, planar_.data());
    return planar_.data();
}

}  // namespace quilvan
