#include "host/sdl/sdl_audio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace quilvan {

int BufferFrames(const AudioFormat& format) {
    const int bytesPerFrame = format.BytesPerFrame() > 0 ? format.BytesPerFrame() : 1;
    // At 44100 Hz with 4 bytes a frame the byte limit stops the doubling at 1024; at 11025 Hz with
    // 1 byte the time limit of 551 frames stops it at 512.
    int frames = 1;
    while (frames * 2 * bytesPerFrame <= 4096 && frames * 2 <= format.rate / 20) frames *= 2;
    return frames;
}

// On SDL's audio thread: the sound kit takes its own lock inside Pull. A fed
// device's thread waits here for the block it is to play, holding SDL's lock
// on the device: every call of this class that takes that lock (closing,
// resting) first lets the wait end.
void SdlAudio::Callback(void* user, Uint8* stream, int len) {
    Queue& q = *static_cast<Queue*>(user);
    const auto want = static_cast<std::size_t>(len);
    std::unique_lock lock(q.mutex);
    q.changed.wait(lock, [&] {
        if (q.closing || q.live) return true;
        const std::size_t need = q.started ? want : std::max(want, q.startAt);
        return q.Held() >= need || (q.draining && q.Held() > 0);
    });
    const std::size_t n = std::min(want, q.Held());
    if (n > 0) {
        std::memcpy(stream, q.bytes.data() + q.read, n);
        q.read += n;
        q.started = true;
        if (q.read == q.bytes.size()) {
            q.bytes.clear();
            q.read = 0;
        } else if (q.read >= 65536) {
            q.bytes.erase(q.bytes.begin(), q.bytes.begin() + static_cast<std::ptrdiff_t>(q.read));
            q.read = 0;
        }
        q.changed.notify_all();
    }
    if (n == want) return;
    if (q.live && !q.closing && q.source) {
        AudioSource* source = q.source;
        lock.unlock();
        source->Pull(stream + n, want - n);
        return;
    }
    std::memset(stream + n, q.silence, want - n);
}

bool SdlAudio::Open(const AudioFormat& format, AudioSource& source, std::optional<Fed> fed) {
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "quilvan: no sound device: %s\n", SDL_GetError());
        return false;
    }
    {
        std::lock_guard lock(queue_.mutex);
        queue_.source = &source;
        queue_.bytes.clear();
        queue_.read = queue_.startAt = 0;
        queue_.fed = fed.has_value();
        queue_.live = !fed;
        queue_.started = queue_.draining = queue_.closing = false;
        queue_.silence = format.bits == 8 ? 0x80 : 0;
    }
    format_ = format;
    SDL_AudioSpec want{}, have{};
    want.freq = format.rate;
    want.format = format.bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channels);
    // A fed device plays a block a turn, so that it asks for exactly what was mixed.
    want.samples = static_cast<Uint16>(fed ? fed->blockFrames : BufferFrames(format));
    want.userdata = &queue_;
    want.callback = Callback;
    // No changes allowed: SDL converts to whatever the device really takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        std::fprintf(stderr, "quilvan: cannot open the sound device: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    latency_ = have.freq > 0 ? 2 * HostTime(have.samples) * kSecond / have.freq : 0;
    if (fed) {
        // What the device holds itself counts towards the lead; the rest is
        // held here before it starts, in whole blocks.
        const std::int64_t frames = std::max<HostTime>(0, fed->lead - latency_) * format.rate / kSecond;
        const std::int64_t blocks = (frames + fed->blockFrames - 1) / fed->blockFrames;
        std::lock_guard lock(queue_.mutex);
        queue_.startAt = static_cast<std::size_t>(blocks * fed->blockFrames * format.BytesPerFrame());
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudio::Feed(const std::uint8_t* data, std::size_t bytes) {
    if (device_ == 0) return;
    {
        std::lock_guard lock(queue_.mutex);
        queue_.bytes.insert(queue_.bytes.end(), data, data + bytes);
    }
    queue_.changed.notify_all();
}

void SdlAudio::GoLive() {
    {
        std::lock_guard lock(queue_.mutex);
        queue_.live = true;
    }
    queue_.changed.notify_all();
}

void SdlAudio::Rest(bool rest) {
    if (device_ == 0 || rest == resting_) return;
    {
        std::lock_guard lock(queue_.mutex);
        if (!queue_.live) return;
    }
    if (rest)
        SDL_LockAudioDevice(device_);
    else
        SDL_UnlockAudioDevice(device_);
    resting_ = rest;
}

void SdlAudio::Close() {
    if (device_ == 0) return;
    Rest(false);
    {
        std::unique_lock lock(queue_.mutex);
        if (!queue_.live) {
            // Every block that was fed is heard, the last one too; a device
            // that stopped taking them is not waited for long.
            queue_.draining = true;
            queue_.changed.notify_all();
            const int bpf = std::max(1, format_.BytesPerFrame());
            const auto playing = std::chrono::nanoseconds(
                HostTime(queue_.Held() / static_cast<std::size_t>(bpf)) * kSecond / std::max(1, format_.rate));
            queue_.changed.wait_for(lock, playing + std::chrono::seconds(2), [&] { return queue_.Held() == 0; });
        }
        queue_.closing = true;
    }
    queue_.changed.notify_all();
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace quilvan
