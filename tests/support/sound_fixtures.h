#pragma once
// Small sound fixtures: tiny modules, a data file that holds the driver
// collection, and a reader for the recordings the sound kit writes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quilvan::test {

// A GDM of `channels` channels, each playing a looped square wave at full
// volume from the first row of every pattern (except silentChannel, 0-based,
// which gets no events but stays in the panning map). Each of the `orders`
// order entries lasts 8 rows at speed 2: 0.32 s.
std::vector<std::uint8_t> TinyGdm(int channels = 2, int orders = 4, int silentChannel = -1);

// A four-channel Protracker module with notes on channels 1 and 3 only.
std::vector<std::uint8_t> TinyMod();

// A QUILVAN.DAT of the right size with our driver images in item 7, at the
// offsets of their card-menu rows; everything else zero.
std::vector<std::uint8_t> DriverDisk();

struct Wav {
    bool ok = false;
    std::string error;  // what is wrong with the file, when not ok
    int channels = 0, rate = 0, bits = 0;
    std::vector<std::uint8_t> data;
    std::size_t Frames() const {
        return bits && channels ? data.size() / (bits / 8 * channels) : 0;
    }
    // The sample of frame f, channel c, on the 16-bit scale (8-bit samples shifted up).
    int Sample(std::size_t f, int c) const;
    // The largest magnitude in frames [from, to).
    int Peak(std::size_t from, std::size_t to) const;
};

// Reads a PCM WAV and checks that its header's sizes agree with the file.
Wav ReadWav(const std::filesystem::path& path);

}  // namespace quilvan::test
