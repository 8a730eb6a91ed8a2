#pragma once
// PNG files through libpng: screenshots, and the pictures of the disk tools.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quilvan {

struct RgbPalette {
    std::array<std::array<std::uint8_t, 3>, 256> colours{};
    int count = 256;
};

// All return an empty string on success, otherwise what went wrong. The file
// is written as every output is (SafeOutput): never over a device, a pipe or
// one of inputs, and never half.
//
// How hard zlib works: Small (its default level, libpng's choice of row
// filters) for pictures made once, such as the disk tools'; Quick for
// screenshots, taken while the program runs: level 3 and no row filters,
// about a third the time for files some 30 % larger. The pixels are the
// same either way.
using InputFiles = std::vector<std::filesystem::path>;
enum class PngPacking { Small, Quick };
std::string WriteIndexedPng(const std::string& path, int width, int height,
                            const std::uint8_t* pixels, const RgbPalette& palette,
                            const InputFiles& inputs = {}, PngPacking packing = PngPacking::Small);
std::string WriteRgbPng(const std::string& path, int width, int height, const std::uint8_t* rgb,
                        const InputFiles& inputs = {}, PngPacking packing = PngPacking::Small);
std::string WriteRgbaPng(const std::string& path, int width, int height, const std::uint8_t* rgba,
                         const InputFiles& inputs = {});

struct PngImage {
    int width = 0, height = 0;
    bool indexed = false;
    std::vector<std::uint8_t> pixels;  // indices when indexed, else RGB triples
    RgbPalette palette;
};
// Reads any PNG; palette images keep their indices. Empty string on success.
std::string ReadPng(const std::string& path, PngImage& image);

// The DAC's six bits widened to eight, as a VGA's converter does.
inline std::uint8_t Widen6(std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

}  // namespace quilvan
