#pragma once
// GDM ("General Digital Music") modules, the format the musicdisk's sound kit
// plays: a model of one module, the writer the disk tool makes its songs with,
// and a reader of the header, for the verifier that checks a finished disk.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quilvan::demo {

constexpr int kGdmRows = 64;
constexpr int kGdmMaxChannels = 32;
constexpr int kGdmOctaves = 8;
constexpr int kGdmHeaderSize = 157;
constexpr int kGdmSampleHeaderSize = 62;
constexpr std::uint8_t kGdmUnusedChannel = 255;
constexpr std::uint8_t kGdmSurround = 16;

// Effect numbers of the format (the parameter's meaning follows the tracker
// the module claims to come from, see GdmModule::originalFormat).
enum GdmCommand : std::uint8_t {
    kGdmNoEffect = 0x00,
    kGdmPortaUp = 0x01,
    kGdmPortaDown = 0x02,
    kGdmTonePorta = 0x03,
    kGdmVibrato = 0x04,
    kGdmTonePortaVolSlide = 0x05,
    kGdmVibratoVolSlide = 0x06,
    kGdmTremolo = 0x07,
    kGdmTremor = 0x08,
    kGdmSampleOffset = 0x09,
    kGdmVolumeSlide = 0x0A,
    kGdmJumpToOrder = 0x0B,
    kGdmSetVolume = 0x0C,
    kGdmPatternBreak = 0x0D,
    kGdmExtended = 0x0E,
    kGdmSetSpeed = 0x0F,
    kGdmArpeggio = 0x10,
    kGdmRetrigger = 0x12,
    kGdmGlobalVolume = 0x13,
    kGdmFineVibrato = 0x14,
    kGdmSpecial = 0x1E,
    kGdmSetTempo = 0x1F,
};

struct GdmEffect {
    std::uint8_t command = kGdmNoEffect;
    std::uint8_t parameter = 0;

    bool operator==(const GdmEffect&) const = default;
};

// Notes count semitones from C of octave 0: octave * 12 + semitone.
constexpr int GdmNote(int octave, int semitone) { return octave * 12 + semitone; }

struct GdmEvent {
    int note = -1;    // GdmNote(), -1 for none
    int sample = 0;   // 1-based, 0 for none
    int volume = -1;  // 0..64, stored as a set-volume effect; -1 for none
    // The format has two effect slots and the volume takes one of them, so
    // with a volume only the first of these may be used.
    std::array<GdmEffect, 2> effects{};

    bool Empty() const;
    bool operator==(const GdmEvent&) const = default;
};

struct GdmPattern {
    std::array<std::array<GdmEvent, kGdmMaxChannels>, kGdmRows> rows{};

    GdmEvent& At(int row, int channel) { return rows.at(row).at(channel); }
    const GdmEvent& At(int row, int channel) const { return rows.at(row).at(channel); }
    bool operator==(const GdmPattern&) const = default;
};

struct GdmSample {
    std::string name;      // up to 32 characters
    std::string fileName;  // 8.3, up to 12 characters
    std::vector<std::uint8_t> data;  // 8-bit unsigned, 0x80 is silence
    bool looped = false;
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;  // one past the last looped byte
    std::uint16_t c4Rate = 8363;  // the playback rate of C-4
    int volume = 64;   // 0..64, -1 for none
    int panning = -1;  // 0..15, -1 for none
};

struct GdmModule {
    std::string title;     // up to 32 characters
    std::string composer;  // up to 32 characters
    // Channels 0..channels-1 are the module's; only they get an entry in the
    // panning map, since players take the channel count from the patterns.
    int channels = 4;
    std::array<std::uint8_t, kGdmMaxChannels> panning{};  // 0 left..15 right, 16 surround
    int masterVolume = 64;
    int speed = 6;    // ticks per row
    int tempo = 125;  // BPM, ticks at tempo * 2 / 5 per second
    // 1 MOD or 3 S3M: which tracker's rules the players follow. S3M keeps a
    // set volume and another effect on the same row apart, MOD does not.
    std::uint16_t originalFormat = 3;
    std::vector<GdmSample> samples;
    std::vector<GdmPattern> patterns;
    std::vector<std::uint8_t> orders;  // pattern numbers, all played in turn
    std::string message;
};

// The file image of the module. Throws std::invalid_argument for a module the
// format cannot hold, or one the players would read differently (pattern
// numbers 254 and 255 in the order list, which some take for markers).
std::vector<std::uint8_t> WriteGdm(const GdmModule& module);

struct GdmHeaderInfo {
    std::string title;
    std::string composer;
    std::array<std::uint8_t, kGdmMaxChannels> panning{};
    int masterVolume = 0, speed = 0, tempo = 0, originalFormat = 0;
    int orderCount = 0, patternCount = 0, sampleCount = 0;
    std::uint32_t orderOffset = 0, patternOffset = 0;
    std::uint32_t sampleHeaderOffset = 0, sampleDataOffset = 0;
    std::uint32_t messageOffset = 0, messageLength = 0;

    // The channels the panning map marks as used.
    int UsedChannels() const;
};

// Reads the header of a GDM image. False when the image is not a GDM module
// or any of its parts (orders, patterns, sample headers and data, message)
// would lie outside it.
bool ReadGdmHeader(std::span<const std::uint8_t> image, GdmHeaderInfo& info);

}  // namespace quilvan::demo
