/*
 * Builds and checks card descriptors from one shared table, so writer and reader agree by
 * construction. MakeDriverImage serialises a table row and seals it with a checksum.
 * ReadDriverImage runs its tests in an order where each one makes the next read possible, then
 * compares every stored field with the row the image claims. IdentifyDriverImage is the same check
 * with the details dropped.
 */
#include "platform/bytes.h"
#include "platform/driver_image.h"

#include <cstring>

namespace quilvan {

// What each card could put out: the early Blasters are 8-bit mono (the 1.xx
// without the high-speed mode of the 2.xx), the Pro adds 8-bit stereo at half
// the rate, the 16-bit cards play CD quality.
const DriverCard kDriverCards[kDriverCardCount + 1] = {
    {"", 0, 0, 0},
    {"Sound Blaster 1.xx", 1, 8, 22050},
    {"Sound Blaster 2.xx", 1, 8, 44100},
    {"Sound Blaster Pro", 2, 8, 22050},
    {"Sound Blaster 16", 2, 16, 44100},
    {"Gravis Ultrasound", 2, 16, 44100},
    {"Pro Audio Spectrum 16", 2, 16, 44100},
};

namespace {

constexpr int kNameAt = 14;
constexpr int kMaxName = 32;

// The caller keeps the two checksum bytes out of count. Accepted images are at most 49 bytes, so
// the sum stays below 65536 and the mask changes nothing for them.
int Checksum(std::span<const std::uint8_t> b, std::size_t count) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += b[i];
    return static_cast<int>(sum & 0xFFFF);
}

}  // namespace

std::vector<std::uint8_t> MakeDriverImage(int cardRow) {
    if (cardRow < 1 || cardRow > kDriverCardCount) return {};
    const DriverCard& card = kDriverCards[cardRow];
    const std::size_t nameLength = std::strlen(card.name);
    // For "Sound Blaster 16" this is 14 + 16 + 1 + 2 = 33: the name fills bytes 14..29, its
    // terminator is byte 30 and the checksum bytes 31..32.
    const std::size_t length = kNameAt + nameLength + 1 + 2;
    // The zero fill also supplies the terminator after the name, which is not written separately.
    std::vector<std::uint8_t> b(length, 0);
    std::memcpy(b.data(), kDriverSignature, kDriverSignatureLength);
    b[5] = kDriverImageVersion;
    b[6] = static_cast<std::uint8_t>(cardRow);
    b[7] = static_cast<std::uint8_t>(card.channels);
    b[8] = static_cast<std::uint8_t>(card.bits);
    PutLeWord(b, 9, card.rate);
    PutLeWord(b, 11, static_cast<int>(length));
    b[13] = static_cast<std::uint8_t>(nameLength);
    std::memcpy(b.data() + kNameAt, card.name, nameLength);
    // Must come last, since it sums every byte written above.
    PutLeWord(b, length - 2, Checksum(b, length - 2));
    return b;
}

bool ReadDriverImage(std::span<const std::uint8_t> b, DriverImageInfo& info, std::string& error) {
    // Guarantees that the fixed header, bytes 0..13, can be read below.
    if (b.size() < kNameAt + 1 + 2) {
        error = "too short for a driver image";
        return false;
    }
    if (std::memcmp(b.data(), kDriverSignature, kDriverSignatureLength) != 0) {
        error = "no driver signature";
        return false;
    }
    if (b[5] != kDriverImageVersion) {
        error = "driver image version " + std::to_string(b[5]) + ", expected " +
                std::to_string(kDriverImageVersion);
        return false;
    }
    const int row = b[6];
    if (row < 1 || row > kDriverCardCount) {
        error = "card id " + std::to_string(row) + " is not 1..6";
        return false;
    }
    const std::size_t length = static_cast<std::size_t>(LeWord(b, 11));
    const std::size_t nameLength = b[13];
    // Exact equality ties length to 18..49, so length - 2 below cannot wrap around.
    if (nameLength < 1 || nameLength > kMaxName || length != kNameAt + nameLength + 1 + 2) {
        error = "inconsistent name and image lengths";
        return false;
    }
    // Has to precede the checksum and the name, which read up to length.
    if (length > b.size()) {
        error = "image of " + std::to_string(length) + " bytes, only " + std::to_string(b.size()) +
                " at hand";
        return false;
    }
    if (LeWord(b, length - 2) != Checksum(b, length - 2)) {
        error = "checksum does not match";
        return false;
    }
    const DriverCard& card = kDriverCards[row];
    const std::string name(reinterpret_cast<const char*>(b.data()) + kNameAt, nameLength);
    if (name != card.name || b[kNameAt + nameLength] != 0) {
        error = "card id " + std::to_string(row) + " with the name \"" + name + "\"";
        return false;
    }
    if (b[7] != card.channels || b[8] != card.bits || LeWord(b, 9) != card.rate) {
        error = "output format does not match the card " + std::string(card.name);
        return false;
    }
    // Filled only after every test, so a refused image leaves info as it was.
    info.cardRow = row;
    info.channels = card.channels;
    info.bits = card.bits;
    info.rate = card.rate;
    info.name = name;
    info.length = static_cast<int>(length);
    return true;
}

// On failure cardRow keeps its old value and the reason is discarded.
bool IdentifyDriverImage(std::span<const std::uint8_t> bytes, int& cardRow) {
    DriverImageInfo info;
    std::string error;
    if (!ReadDriverImage(bytes, info, error)) return false;
    cardRow = info.cardRow;
    return true;
}

}  // namespace quilvan
