/*
 * Opens one SDL audio device whose thread pulls samples straight from the given source, and holds
 * that thread back by keeping the device locked. Open closes an earlier device first. The source
 * must outlive the open device, because the callback keeps only its address.
 */
#include "host/sdl/sdl_audio.h"

#include <cstdio>

namespace quilvan {

int BufferFrames(const AudioFormat& format) {
    const int bytesPerFrame = format.BytesPerFrame() > 0 ? format.BytesPerFrame() : 1;
    // At 44100 Hz with 4 bytes a frame the byte limit stops the doubling at 1024; at 11025 Hz with
    // 1 byte the time limit of 551 frames stops it at 512.
    int frames = 1;
    while (frames * 2 * bytesPerFrame <= 4096 && frames * 2 <= format.rate / 20) frames *= 2;
    return frames;
}

bool SdlAudio::Open(const AudioFormat& format, AudioSource& source) {
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "quilvan: no sound device: %s\n", SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = format.rate;
    want.format = format.bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = static_cast<Uint16>(BufferFrames(format));
    want.userdata = &source;
    // On SDL's audio thread: the sound kit takes its own lock inside Pull.
    want.callback = [](void* user, Uint8* stream, int len) {
        static_cast<AudioSource*>(user)->Pull(stream, static_cast<std::size_t>(len));
    };
    // No changes allowed: SDL converts to whatever the device really takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        std::fprintf(stderr, "quilvan: cannot open the sound device: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    latency_ = have.freq > 0 ? 2 * HostTime(have.samples) * kSecond / have.freq : 0;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudio::Rest(bool rest) {
    if (device_ == 0 || rest == resting_) return;
    if (rest)
        SDL_LockAudioDevice(device_);
    else
        SDL_UnlockAudioDevice(device_);
    resting_ = rest;
}

void SdlAudio::Close() {
    if (device_ == 0) return;
    // Closing waits for the audio thread, which would hang on a lock still held here.
    Rest(false);
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace quilvan
