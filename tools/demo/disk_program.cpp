/*
 * Gives the tools the musicdisk's colours by calling the program's own ramp and nearest-colour
 * routines.
 */
#include "demo/disk_program.h"

#include "control/colours.h"

namespace quilvan::demo {

Palette ProgramRampPalette() {
    Palette palette{};
    const auto ramp = RampPalette();
    std::copy(ramp.begin(), ramp.end(), palette.begin());
    return palette;
}

int ProgramFindColour(const Palette& palette, int r, int g, int b) {
    ColourComponents red{}, green{}, blue{};
    // The search takes three separate tables, so the packed triples are split: entry 2 comes from
    // bytes 6, 7 and 8.
    for (int i = 0; i < 256; ++i) {
        red[i] = palette[3 * i];
        green[i] = palette[3 * i + 1];
        blue[i] = palette[3 * i + 2];
    }
    return NearestColour(red, green, blue, static_cast<std::int16_t>(r),
                         static_cast<std::int16_t>(g), static_cast<std::int16_t>(b));
}

}  // namespace quilvan::demo
