#pragma once
// The sound kit's state, shared by the files that each do one of its jobs:
// the driver (sound_driver.cpp), the module (sound_module.cpp), the mixing
// (sound_mix.cpp), the levels (sound_levels.cpp) and the calls that start,
// stop and look (sound.cpp). Everything here is guarded by the one mutex.

#include <xmp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/sound.h"
#include "platform/wav_recorder.h"

namespace quilvan {

namespace sound_detail {

// LoadSoundDriver's answers.
constexpr std::int16_t kDriverReady = 0, kDeviceSilent = 6, kMixingMemory = 8;
constexpr std::int16_t kBadImage = 10, kImageUnreadable = 11, kFileError = 40;

// How far back from a voice's position its sample is looked at for its level.
constexpr int kLevelWindow = 32;
constexpr int kFullVolume = 63;
// Output kept for the main levels: a good deal more than a display frame and
// a device's buffer, at any rate.
constexpr std::int64_t kHistoryFrames = 16384;

// Reads up to n bytes at pos; got says how many were there. False on a read error.
bool ReadSome(int fd, std::int64_t pos, std::uint8_t* buffer, std::size_t n, std::size_t& got);
bool ReadAll(int fd, std::int64_t pos, std::uint8_t* buffer, std::size_t n);

}  // namespace sound_detail

struct SoundKit::Impl {
    mutable std::mutex mutex;
    xmp_context ctx = nullptr;

    bool driverLoaded = false;
    AudioFormat format;

    bool moduleLoaded = false;
    const xmp_module* module = nullptr;
    // Mixing channel n (1..32) is libxmp channel levelChannel[n], -1 when the module has none.
    std::array<int, 33> levelChannel{};
    bool mixerOn = false;
    bool songOn = false;
    int amplification = 1;
    int volume = sound_detail::kFullVolume;

    // What the last block held.
    std::vector<std::int16_t> mix;
    // The player's state after the last block; fetched when a level is asked
    // for, since nothing but the next block changes it.
    xmp_frame_info lastFrame{};
    bool frameInfoFresh = false;
    bool lastHadMusic = false;
    int lastVolume = 0;
    bool lastSilent = false;  // the last block was silence by the state it was mixed with
    // What went out: the last kHistoryFrames sample frames as mixed (before
    // the card's conversion), at positions counted from the driver's start;
    // and when the newest was handed over. Kept as the samples themselves,
    // a copy per block, and turned into levels only where the meters look:
    // most runs show no meter, and those that do look at a frame's worth.
    std::vector<std::int16_t> outSamples;
    std::int64_t framesOut = 0;
    double musicSeconds = 0;  // what libxmp mixed, over every driver of the run
    HostTime lastPullAt = 0;
    // The stretch that the level calls of one display frame step through.
    HostTime levelFrame = -1;
    std::int64_t levelBegin = 0, levelEnd = 0;
    int levelCall = 0;
    std::array<int, 33> setLevel{};  // levels set by the program, -1 when none

    WavRecorder recorder;
    bool recordingFinished = false;

    bool Playing() const { return driverLoaded && moduleLoaded && mixerOn && songOn; }
    bool Audible() const { return Playing() && volume > 0; }
    void EndSong();
    void FreeModule();
    void Mix(std::uint8_t* out, std::size_t bytes);
    int LevelOf(int channel);
    void ForgetOutput();
    void RecordOutput(std::size_t frames);
    // latency: how long the device holds what it is given before the last
    // of it is heard.
    void OutputLevels(HostTime displayFrame, HostTime now, HostTime latency, int refreshRate,
                      std::uint16_t& left, std::uint16_t& right);
};

}  // namespace quilvan
