#pragma once
#include <cstdint>
namespace quilvan {
// Code page 437 glyphs; one byte per row, bit 7 is the leftmost pixel.
extern const std::uint8_t kFont8x8[256][8];
extern const std::uint8_t kFont8x14[256][14];
extern const std::uint8_t kFont8x16[256][16];
}  // namespace quilvan
