#pragma once
// ZSoft PCX version 5 as the graphics kit reads it and the disk tools write it:
// run-length encoded, 8 bits per pixel in one plane, and the 256-colour palette
// after the marker byte 12 at the end of the file.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quilvan {

constexpr int kPcxHeaderSize = 128;
constexpr int kPcxPaletteBlock = 769;  // the marker 12 and 768 bytes

struct PcxHeader {
    int width = 0, height = 0;
    int bitsPerPixel = 0, planes = 0, bytesPerLine = 0;
    int version = 0, encoding = 0;
    int xMin = 0, yMin = 0;
};

struct PcxImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // width x height, row by row
    bool hasPalette = false;
    std::array<std::uint8_t, 768> palette{};  // as stored: 8-bit (or 6-bit) components
    std::size_t dataEnd = 0;  // file offset just after the last line's RLE data (set by DecodePcx)
};

// Reads and checks the header; false with a reason for anything that is not an
// RLE 8-bit single-plane PCX of a sane size.
bool ParsePcxHeader(std::span<const std::uint8_t> file, PcxHeader& header, std::string& error);

// Decodes a whole file. A truncated RLE stream is an error, unless
// allowShortData is set, in which case the missing pixels stay 0.
bool DecodePcx(std::span<const std::uint8_t> file, PcxImage& image, std::string& error,
               bool allowShortData = false);

// The palette block, if the file ends in one.
bool PcxPalette(std::span<const std::uint8_t> file, std::array<std::uint8_t, 768>& palette);

// Encodes an image; padTo > 0 inserts zero bytes between the pixel data and the
// palette block so that the file has exactly that length (decoders stop after
// the last line, so the padding is never read as pixels).
std::vector<std::uint8_t> EncodePcx(const PcxImage& image, std::size_t padTo = 0);

}  // namespace quilvan
