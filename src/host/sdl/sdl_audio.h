#pragma once
// The sound device: SDL's audio thread pulls the sound kit's mix.

#include <SDL.h>

#include "platform/host.h"

namespace quilvan {

// The sound card's buffer held at most 4096 bytes; a whole number of sample
// frames, a power of two as SDL prefers, and no more than about 50 ms so the
// level meters follow what is heard.
int BufferFrames(const AudioFormat& format);

class SdlAudio {
  public:
    SdlAudio() = default;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;
    ~SdlAudio() { Close(); }

    // Says on stderr why when the device cannot be had.
    bool Open(const AudioFormat& format, AudioSource& source);
    // Returns once a pull in progress has finished.
    void Close();
    // While the source gives only silence, SDL's audio thread is held at the
    // device's lock: a paused SDL device would still wake it for every block
    // of silence. The device runs dry meanwhile, which is what silence is.
    void Rest(bool rest);
    // From a pull to the moment the last of it is heard: SDL hands each block
    // to a device that holds about two of them.
    HostTime Latency() const { return latency_; }

  private:
    SDL_AudioDeviceID device_ = 0;
    HostTime latency_ = 0;
    bool resting_ = false;
};

}  // namespace quilvan
