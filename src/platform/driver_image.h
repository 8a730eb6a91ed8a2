#pragma once
// Sound-device driver images as they lie in the driver collection (archive
// item 7): a signature and the card-menu row of the card the image drives.

#include <cstdint>
#include <span>
#include <vector>

namespace quilvan {

constexpr char kDriverSignature[] = "QVDRV";

// The image of the card in card-menu row cardRow (1..6); empty for any other row.
std::vector<std::uint8_t> MakeDriverImage(int cardRow);

// True when bytes start with a valid image; cardRow gets its card.
bool IdentifyDriverImage(std::span<const std::uint8_t> bytes, int& cardRow);

}  // namespace quilvan
