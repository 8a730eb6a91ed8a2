#pragma once
// The colour rules of the musicdisk as pure functions over a colour table,
// so that the disk tool sees colours exactly as the program will.

#include <array>
#include <cstdint>

namespace quilvan {

// A colour table as the program saves it: one 6-bit value per component.
using ColourComponents = std::array<std::int16_t, 256>;

// The colour whose components all lie within a window around (r, g, b), the
// window shrinking to each find's distances as the search goes on; 0 when
// none does.
std::int16_t NearestColour(const ColourComponents& red, const ColourComponents& green,
                           const ColourComponents& blue, std::int16_t r, std::int16_t g,
                           std::int16_t b);

// The five colours of the 640x480 screens, in the order the program looks
// them up.
struct InterfaceColour {
    const char* name;
    std::int16_t r, g, b;
};
constexpr std::array<InterfaceColour, 5> kInterfaceColours = {{
    {"box", 40, 40, 40},
    {"text", 0, 0, 0},
    {"title text", 60, 60, 60},
    {"title background", 0, 0, 48},
    {"highlight", 0, 0, 63},
}};

// The ramp palette the Play Menu backdrop is drawn under: red, green and blue
// each rising and falling in 32 steps over colours 0..191, as red, green,
// blue triples; colours 192..255 are left as they are.
constexpr int kRampColours = 192;
std::array<std::uint8_t, 3 * kRampColours> RampPalette();

}  // namespace quilvan
