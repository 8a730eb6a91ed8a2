#pragma once
// Sound-device driver images, as they lie in the driver collection (archive
// item 7). The original kit shipped one real-mode driver per card; ours are
// small descriptors of the card that the sound kit recognises and takes its
// output format from. The musicdisk itself never looks inside them: it only
// knows each image's offset in the collection.
//
// Layout of one image (all numbers little-endian):
//
//   offset  size  field
//   0       5     signature "QVDRV"
//   5       1     format version, 1
//   6       1     card id: the card-menu row 1..6 (1 Sound Blaster 1.xx,
//                 2 Sound Blaster 2.xx, 3 Sound Blaster Pro, 4 Sound Blaster 16,
//                 5 Gravis Ultrasound, 6 Pro Audio Spectrum 16)
//   7       1     output channels, 1 (mono) or 2 (stereo)
//   8       1     bits per output sample, 8 or 16
//   9       2     highest output rate in Hz
//   11      2     length L of the whole image in bytes, this header included
//   13      1     length N of the card name, 1..32
//   14      N     the card name, spelled as the card menu shows it
//   14+N    1     0
//   L-2     2     checksum: the sum of bytes 0..L-3, modulo 65536
//
// An image is recognised only when every field holds: signature, version, a
// card id 1..6, the output format and name of that card, a length that fits
// the bytes at hand, and the checksum. Bytes after the image (the padding up
// to the next one) are not part of it.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quilvan {

constexpr char kDriverSignature[] = "QVDRV";
constexpr int kDriverSignatureLength = 5;
constexpr int kDriverImageVersion = 1;
constexpr int kDriverCardCount = 6;

struct DriverCard {
    const char* name;  // as in the card menu
    int channels;      // 1 mono, 2 stereo
    int bits;          // 8 or 16
    int rate;          // highest output rate, Hz
};

// By card-menu row; entry 0 is unused.
extern const DriverCard kDriverCards[kDriverCardCount + 1];

// Where each card's image lies in the collection, by card-menu row; 0 for
// none. The kit takes an image it does not recognise for the card of the row
// whose place it has, and reads no image past the start of the next.
constexpr std::array<std::int32_t, kDriverCardCount + 1> kDriverOffsets = {
    0, 34830, 45260, 55707, 23414, 0, 12278};

// What an image says about its card.
struct DriverImageInfo {
    int cardRow = 0;
    int channels = 0;
    int bits = 0;
    int rate = 0;
    std::string name;
    int length = 0;  // bytes of the image itself
};

// The image of the card in card-menu row cardRow (1..6); empty for any other row.
std::vector<std::uint8_t> MakeDriverImage(int cardRow);

// True when bytes start with a valid image; cardRow gets its card id.
bool IdentifyDriverImage(std::span<const std::uint8_t> bytes, int& cardRow);

// The same check, giving every field, or the reason the image was refused.
bool ReadDriverImage(std::span<const std::uint8_t> bytes, DriverImageInfo& info,
                     std::string& error);

}  // namespace quilvan
