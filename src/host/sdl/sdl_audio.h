#pragma once
// The sound device: SDL's audio thread pulls the sound kit's mix, or plays
// out the blocks the program's thread mixed on a script's clock.

#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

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

    // How the device gets its samples: by pulling them from the source on its
    // own thread as it needs them, or fed from the program's thread (a script
    // on a virtual clock mixes every block at its moment there): a fed
    // device buffers blocks of blockFrames, starts to play once it holds
    // lead, and never plays a sample twice or leaves one out. When it has
    // played all it was fed and nothing more comes, it waits for more,
    // silent: it pulls only once told it is live.
    struct Fed {
        int blockFrames = 512;
        HostTime lead = 0;
    };
    // Says on stderr why when the device cannot be had.
    bool Open(const AudioFormat& format, AudioSource& source, std::optional<Fed> fed = std::nullopt);
    // Returns once a pull in progress has finished; a fed device first plays
    // out what it was fed.
    void Close();
    // Blocks for a fed device, in order.
    void Feed(const std::uint8_t* data, std::size_t bytes);
    // A fed device pulls from its source once it has played what it was fed.
    void GoLive();
    // While the source gives only silence, SDL's audio thread is held at the
    // device's lock: a paused SDL device would still wake it for every block
    // of silence. The device runs dry meanwhile, which is what silence is.
    // Only for a device that pulls (one that is live).
    void Rest(bool rest);
    // From a pull to the moment the last of it is heard: SDL hands each block
    // to a device that holds about two of them.
    HostTime Latency() const { return latency_; }

  private:
    SDL_AudioDeviceID device_ = 0;
    AudioFormat format_;
    HostTime latency_ = 0;
    bool resting_ = false;

    // Shared with SDL's audio thread, under its mutex.
    struct Queue {
        std::mutex mutex;
        std::condition_variable changed;
        AudioSource* source = nullptr;
        std::vector<std::uint8_t> bytes;
        std::size_t read = 0;      // bytes before this have been played
        std::size_t startAt = 0;   // bytes held before the device first plays
        bool fed = false, started = false, live = true, draining = false, closing = false;
        std::uint8_t silence = 0;
        std::size_t Held() const { return bytes.size() - read; }
    } queue_;
    static void Callback(void* user, Uint8* stream, int len);
};

}  // namespace quilvan
