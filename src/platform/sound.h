#pragma once
// The sound kit the musicdisk was linked with: a sound-device driver loaded
// from an image in a file, GDM modules (and whatever else libxmp plays) mixed
// in the background, volume, order position and levels. One libxmp context,
// guarded by one mutex: the audio sink's pull and every call of the program
// take it, do their work and return at once.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/host.h"

namespace quilvan {

class Machine;

constexpr int kModuleHeaderSize = 158;
using ModuleHeaderBytes = std::array<std::uint8_t, kModuleHeaderSize>;

// The largest module the kit takes: more than any expanded-memory board held.
constexpr std::int64_t kMaxModuleBytes = 64 << 20;

// Module load results (the options word after LoadModule).
constexpr int kLoadOk = 0, kLoadCorrupt = 1, kLoadUnknownType = 2, kLoadBadFormatId = 3,
              kLoadOutOfMemory = 4;

class SoundKit : public AudioSource {
  public:
    explicit SoundKit(Machine& machine);
    ~SoundKit() override;

    std::int16_t ExpandedMemoryPresent();

    // Loads the driver image at offset of file (a name in the current directory)
    // and opens the host's sound device for its card, mixing at the rate asked
    // for in kHz up to the card's best. port, irq and dma are written back with
    // what was "detected". Gives 0 when ready; 40 + the system error number
    // when the file cannot be opened or positioned; 10 when no image is there;
    // 11 when it cannot be read; 6 when the sound device cannot be opened.
    std::int16_t LoadSoundDriver(const std::string& file, std::int32_t offset, std::int16_t rate,
                                 std::int16_t bufferSize, std::int16_t& port, std::uint8_t& irq,
                                 std::uint8_t& dma);
    void ReleaseSoundDriver();
    // The run's end: releases the driver and closes the recording (made, empty,
    // if no driver was ever loaded). A recording that cannot be finished stops
    // the program like any failed write.
    void FinishRecording();
    // A recording that stopped being written (a full disk, a size limit) is
    // closed at once, as far as it got; true with the reason then, once.
    bool RecordingBroke(std::string& error);

    // Loads the module at offset of the open file with this handle. options is
    // 1 (keep in expanded memory) on the way in and the load result on the way out.
    void LoadModule(int handle, std::int32_t offset, std::int16_t& options,
                    ModuleHeaderBytes& header);
    void ReleaseModule();
    // Starts the output; amplification 0..3 as libxmp's. Gives the output rate.
    std::int32_t StartMixer(std::int16_t channels, std::int16_t amplification);
    void StopMixer();
    void StartSong();
    void StopSong();
    // 0..63, from the next sample mixed on. Gives the volume now in effect.
    std::uint8_t SetSongVolume(std::uint8_t volume);
    // 255 reports the order position; any other value moves playback to the
    // start of that order entry, when the song has it. Gives the position.
    std::uint8_t SongOrderPosition(std::uint8_t position);
    // The level (0..63) of mixing channel 1..32 (the channels the module
    // header's panning map marks, in map order) in what was mixed last. 255
    // only reads it; any other value is what the channel reads until the next
    // block is mixed. Gives the level the channel had.
    std::uint8_t ChannelLevel(int channel, std::uint8_t value);
    // The main output as it sounds, left and right, 0..65535. On the card the
    // output moved on while the meters drew a column, so the calls of one
    // display frame step through the output heard over the last frame, in
    // kOutputSlices slices: call k of the frame gives the peak of slice k
    // (later calls repeat the last slice), and the next frame starts again
    // with its own stretch.
    static constexpr int kOutputSlices = 31;
    void MainOutputLevels(std::uint16_t& left, std::uint16_t& right);

    // The output format of the loaded driver's card.
    AudioFormat Format() const;
    // What a test or a host may look at without changing anything.
    bool DriverLoaded() const;
    int SongVolume() const;
    // How much music libxmp has mixed in this run, in seconds of sound (the
    // run's --stats, and what its cost is measured against).
    double MusicMixedSeconds() const;
    // The loaded module as a desktop's player names it: its own title, the
    // tracker it was written with, and its length where the player knows it.
    struct SongInfo {
        bool loaded = false;
        std::string title, format;
        std::int64_t lengthMs = 0;
    };
    SongInfo LoadedSong() const;
    // AudioSource: mixed samples in Format(); silence when nothing plays.
    void Pull(std::uint8_t* out, std::size_t bytes) override;
    // Tells the host whether the device may rest: when nothing audible plays
    // and the last block mixed was silent already (the levels read zero).
    // The machine calls it when the program polls; the kit's own calls that
    // make sound again wake the device at once.
    void Settle();

  private:
    struct Impl;
    Machine& machine_;
    std::unique_ptr<Impl> impl_;
    bool hostResting_ = false;
    void Release(bool fromProgram);
    bool FinishRecordingQuietly(std::string& error);
    std::int32_t StartMixerLocked(std::int16_t channels, std::int16_t amplification);
    void StartSongLocked();
};

}  // namespace quilvan
