// The sound kit on libxmp. The driver image only tells the kit which card
// the user has; the card decides the output (rate, mono or stereo, 8 or 16
// bits) that libxmp mixes for and the host's sound device plays. The host
// pulls mixed blocks (its audio thread, or the headless host as its virtual
// clock moves); the program's calls change the state that the next block is
// mixed with. One mutex guards all of it, and no host call is made while it
// is held, since a host may pull from inside OpenAudio or CloseAudio.
#include "platform/sound_impl.h"

#include <algorithm>
#include <cstdio>

#include "platform/machine.h"

namespace quilvan {

using namespace sound_detail;

void SoundKit::Impl::EndSong() {
    if (songOn) xmp_end_player(ctx);
    songOn = false;
    lastHadMusic = false;
}

void SoundKit::Impl::FreeModule() {
    EndSong();
    if (moduleLoaded) xmp_release_module(ctx);
    moduleLoaded = false;
    module = nullptr;
    levelChannel.fill(-1);
}

SoundKit::SoundKit(Machine& machine) : machine_(machine), impl_(std::make_unique<Impl>()) {
    impl_->ctx = xmp_create_context();
    impl_->levelChannel.fill(-1);
    impl_->setLevel.fill(-1);
}

SoundKit::~SoundKit() {
    // The run's end has normally done this already; a machine that is simply
    // destroyed (a test, an exception on the way out) still leaves its file.
    Release(false);
    std::string error;
    if (!FinishRecordingQuietly(error)) machine_.Report(error);
    if (impl_->ctx) xmp_free_context(impl_->ctx);
}

bool SoundKit::FinishRecordingQuietly(std::string& error) {
    Impl& k = *impl_;
    // A recording asked for is there at the end, empty when no driver was ever loaded.
    if (machine_.options.recordPath.empty() || k.recordingFinished) return true;
    k.recordingFinished = true;
    return k.recorder.Open(machine_.options.recordPath, k.format, error,
                           machine_.filesInUse.Paths()) &&
           k.recorder.Close(error);
}

bool SoundKit::RecordingBroke(std::string& error) {
    Impl& k = *impl_;
    std::lock_guard lock(k.mutex);
    if (!k.recorder.IsOpen() || !k.recorder.Failed()) return false;
    k.recordingFinished = true;
    return !k.recorder.Close(error);
}

void SoundKit::FinishRecording() {
    Release(true);
    std::string error;
    if (!FinishRecordingQuietly(error)) machine_.Fail(error);
}

std::int16_t SoundKit::ExpandedMemoryPresent() {
    return machine_.options.noEms ? 0 : -1;
}

void SoundKit::ReleaseSoundDriver() {
    Release(true);
}

void SoundKit::Release(bool fromProgram) {
    Impl& k = *impl_;
    {
        std::lock_guard lock(k.mutex);
        if (!k.driverLoaded) return;
    }
    // The device plays out what was due before it goes.
    hostResting_ = false;
    machine_.host.CloseAudio();
    std::string error;
    bool failed = false;
    {
        std::lock_guard lock(k.mutex);
        k.FreeModule();
        k.mixerOn = false;
        k.driverLoaded = false;
        k.lastHadMusic = false;
        k.mix.clear();
        k.ForgetOutput();
        if (k.recorder.IsOpen()) {
            k.recordingFinished = true;
            failed = !k.recorder.Close(error);
        }
    }
    if (failed) {
        if (fromProgram) machine_.Fail(error);
        machine_.Report(error);
    }
}

std::int32_t SoundKit::StartMixer(std::int16_t channels, std::int16_t amplification) {
    const std::int32_t rate = StartMixerLocked(channels, amplification);
    Settle();
    return rate;
}

std::int32_t SoundKit::StartMixerLocked(std::int16_t /*channels*/, std::int16_t amplification) {
    // libxmp mixes as many voices as the module needs; the count asked for
    // is the program's own business (its level meters).
    Impl& k = *impl_;
    std::lock_guard lock(k.mutex);
    if (!k.driverLoaded) return 0;
    k.mixerOn = true;
    k.amplification = std::clamp<int>(amplification, 0, 3);
    if (k.songOn) xmp_set_player(k.ctx, XMP_PLAYER_AMP, k.amplification);
    return k.format.rate;
}

void SoundKit::StopMixer() {
    std::lock_guard lock(impl_->mutex);
    impl_->mixerOn = false;
}

void SoundKit::StartSong() {
    StartSongLocked();
    Settle();
}

void SoundKit::StartSongLocked() {
    Impl& k = *impl_;
    std::lock_guard lock(k.mutex);
    if (!k.moduleLoaded || !k.driverLoaded) return;
    k.EndSong();
    if (xmp_start_player(k.ctx, k.format.rate, k.format.channels == 1 ? XMP_FORMAT_MONO : 0) != 0)
        return;
    k.songOn = true;
    xmp_set_player(k.ctx, XMP_PLAYER_AMP, k.amplification);
    // Channels sit where the module's panning puts them, hard left is hard left.
    xmp_set_player(k.ctx, XMP_PLAYER_MIX, 100);
}

void SoundKit::StopSong() {
    std::lock_guard lock(impl_->mutex);
    impl_->EndSong();
}

std::uint8_t SoundKit::SetSongVolume(std::uint8_t volume) {
    std::uint8_t now;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->volume = std::min<int>(volume, kFullVolume);
        now = static_cast<std::uint8_t>(impl_->volume);
    }
    Settle();
    return now;
}

void SoundKit::Settle() {
    bool rest;
    {
        const Impl& k = *impl_;
        std::lock_guard lock(k.mutex);
        // A recording takes every block the kit would mix, silent ones too.
        rest = k.driverLoaded && !k.Audible() && k.lastSilent && !k.recorder.IsOpen();
    }
    if (rest == hostResting_) return;
    hostResting_ = rest;
    machine_.host.SoundAtRest(rest);
}

std::uint8_t SoundKit::SongOrderPosition(std::uint8_t position) {
    Impl& k = *impl_;
    std::lock_guard lock(k.mutex);
    if (!k.songOn) return 0;
    if (position != 255 && position < k.module->len) {
        // The levels stay those of what was mixed.
        if (k.lastHadMusic && !k.frameInfoFresh) {
            xmp_get_frame_info(k.ctx, &k.lastFrame);
            k.frameInfoFresh = true;
        }
        xmp_set_position(k.ctx, position);
    }
    xmp_frame_info info;
    xmp_get_frame_info(k.ctx, &info);
    return static_cast<std::uint8_t>(info.pos);
}

AudioFormat SoundKit::Format() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->format;
}

bool SoundKit::DriverLoaded() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->driverLoaded;
}

SoundKit::SongInfo SoundKit::LoadedSong() const {
    std::lock_guard lock(impl_->mutex);
    SongInfo song;
    if (!impl_->moduleLoaded || !impl_->module) return song;
    song.loaded = true;
    song.title = impl_->module->name;
    song.format = impl_->module->type;
    xmp_module_info info{};
    xmp_get_module_info(impl_->ctx, &info);
    if (info.num_sequences > 0 && info.seq_data) song.lengthMs = info.seq_data[0].duration;
    return song;
}

double SoundKit::MusicMixedSeconds() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->musicSeconds;
}

int SoundKit::SongVolume() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->volume;
}

void SoundKit::Pull(std::uint8_t* out, std::size_t bytes) {
    const HostTime now = machine_.host.Now();
    std::lock_guard lock(impl_->mutex);
    impl_->Mix(out, bytes);
    impl_->lastPullAt = now;
}

}  // namespace quilvan
