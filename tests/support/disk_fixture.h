#pragma once
// Small musicdisks for tests: a QUILVAN.DAT of full size with only the items
// a test needs in place (the rest zero), made from pictures and texts.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/pcx.h"

namespace quilvan::test {

using Bytes = std::vector<std::uint8_t>;

// A machine that runs in dir.
inline MachineOptions OptionsIn(const std::filesystem::path& dir) {
    MachineOptions options;
    options.directory = dir;
    return options;
}

// Writes QUILVAN.DAT into dir with each item's bytes at its offset; an item's
// bytes must fit its length.
void WriteArchive(const std::filesystem::path& dir, const std::map<int, Bytes>& items);

// A picture item: the PCX padded to the item's length, as the archive holds it.
Bytes PcxItem(int item, const PcxImage& image);
// An image of width x height filled by colour(x, y), with a palette of 8-bit
// components made by palette(index, component).
PcxImage MakeImage(int width, int height, int (*colour)(int x, int y),
                   int (*palette)(int index, int component));

// A 320x200 memory image item: the 7-byte header (A000:0000, 64,000 bytes) and the pixels.
Bytes ScreenImageItem(const std::vector<std::uint8_t>& pixels);

// The entry text item: text with CR LF line ends, made exactly the item's length
// by a filler line in front (not an entry header, so it is passed over); the
// text's own last line stays the item's last line.
Bytes EntryTextItem(const std::vector<std::string>& lines);

// A card-menu palette in which the five interface colours have exact matches at
// known entries, so the menu's colours are predictable.
constexpr int kFixtureBox = 40, kFixtureText = 41, kFixtureTitleText = 42, kFixtureTitleBack = 43,
              kFixtureHighlight = 44;
PcxImage BackdropImage();

}  // namespace quilvan::test
