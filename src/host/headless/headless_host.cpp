#include "host/headless/headless_host.h"

#include <cstdio>

#include "platform/screenshot.h"

namespace quilvan {

HeadlessHost::HeadlessHost(std::vector<ScriptCommand> script)
    : player_(std::move(script), [this](const std::string& path) {
          if (!screenSource_) return;
          const std::string error = WriteScreenshot(path, screenSource_(), FilesInUsePaths());
          // A script's screenshot is what the run is for: one that cannot be
          // written ends the run as a failed write of the machine does.
          if (!error.empty()) {
              std::fprintf(stderr, "quilvan: screenshot %s\n", EscapeForTerminal(error).c_str());
              std::fflush(stderr);
              throw ProgramExit{kExitMachineStopped};
          }
      }) {}

HeadlessHost::HeadlessHost(std::vector<ScriptCommand> script, ScriptPlayer::ShotWriter shot)
    : player_(std::move(script), std::move(shot)) {}

void HeadlessHost::ModeChanged(const DisplayTiming& timing) { player_.SetFrameRate(timing.rate); }

void HeadlessHost::AdvanceTo(HostTime t) {
    // Script commands due on the way are run at their own moments.
    for (;;) {
        player_.Run(now_, pending_);
        std::optional<HostTime> deadline = player_.Deadline();
        if (!deadline || *deadline > t) break;
        if (*deadline > now_) {
            MixUpTo(*deadline);
            now_ = *deadline;
        }
    }
    if (t > now_) {
        MixUpTo(t);
        now_ = t;
    }
    player_.Run(now_, pending_);
}

void HeadlessHost::SleepUntil(HostTime t) {
    player_.Busy();
    AdvanceTo(t);
}

void HeadlessHost::Present(const Screen&) { ++presented_; }

void HeadlessHost::PollEvents(std::vector<HostEvent>& out) {
    if (pending_.empty()) return;
    player_.GotInput();
    out.insert(out.end(), pending_.begin(), pending_.end());
    pending_.clear();
}

// The virtual clock moves on by a millisecond a poll whatever the machine's
// deadline: the runs and their screenshots stay as they always were. That step
// is this host's pace, never a late wake-up.
bool HeadlessHost::Yield(std::optional<HostTime> /*deadline*/) {
    // The script has run out: the program gets a moment to act on the last event,
    // then nothing will ever answer it.
    if (player_.Finished() && pending_.empty() && !scriptEndSeen_) scriptEndSeen_ = now_;
    if (scriptEndSeen_ && now_ - *scriptEndSeen_ >= ScriptPlayer::kIdleQuiet) {
        ScriptRanOut();
        return false;
    }
    player_.Polled(now_);
    AdvanceTo(now_ + kMillisecond);
    return false;
}

void HeadlessHost::ScriptRanOut() {
    std::fprintf(stderr, "script ended\n");
    std::fflush(stderr);
    throw ProgramExit{kExitScriptEnded};
}

bool HeadlessHost::OpenAudio(const AudioFormat& format, AudioSource& source) {
    audio_ = &source;
    format_ = format;
    audioStart_ = now_;
    framesMixed_ = 0;
    return true;
}

void HeadlessHost::CloseAudio() {
    MixUpTo(now_);
    audio_ = nullptr;
}

void HeadlessHost::MixUpTo(HostTime t) {
    if (!audio_) return;
    const std::int64_t due = (t - audioStart_) * format_.rate / kSecond;
    const int bpf = format_.BytesPerFrame();
    while (framesMixed_ + kBlockFrames <= due) {
        audioBuffer_.resize(static_cast<std::size_t>(kBlockFrames * bpf));
        audio_->Pull(audioBuffer_.data(), audioBuffer_.size());
        framesMixed_ += kBlockFrames;
        BlockMixed(audioBuffer_.data(), audioBuffer_.size());
    }
}

}  // namespace quilvan
