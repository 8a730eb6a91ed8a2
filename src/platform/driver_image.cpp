#include "platform/driver_image.h"

#include <cstring>

namespace quilvan {

namespace {
constexpr std::size_t kSignatureLength = sizeof kDriverSignature - 1;
}

std::vector<std::uint8_t> MakeDriverImage(int cardRow) {
    if (cardRow < 1 || cardRow > 6) return {};
    std::vector<std::uint8_t> image(kDriverSignature, kDriverSignature + kSignatureLength);
    image.push_back(1);
    image.push_back(static_cast<std::uint8_t>(cardRow));
    return image;
}

bool IdentifyDriverImage(std::span<const std::uint8_t> bytes, int& cardRow) {
    if (bytes.size() < kSignatureLength + 2) return false;
    if (std::memcmp(bytes.data(), kDriverSignature, kSignatureLength) != 0) return false;
    if (bytes[kSignatureLength] != 1) return false;
    const int row = bytes[kSignatureLength + 1];
    if (row < 1 || row > 6) return false;
    cardRow = row;
    return true;
}

}  // namespace quilvan
