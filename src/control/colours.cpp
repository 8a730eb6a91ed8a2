// The colour search and the ramp palette, over plain tables.
#include "control/colours.h"

#include <cstdlib>

namespace quilvan {

// Searches a colour table for a match and builds a ramp palette, from arguments and constants
// alone. The search is one pass over colours 0 to 255, under a window for each component that
// starts 15 wide on either side. The two functions share no state.
std::int16_t NearestColour(const ColourComponents& red, const ColourComponents& green,
                           const ColourComponents& blue, std::int16_t r, std::int16_t g,
                           std::int16_t b) {
    int dr = 15, dg = 15, db = 15;
    std::int16_t answer = 0;
    auto inside = [](int value, int wanted, int tolerance) {
        const int low = wanted - tolerance < 0 ? 0 : wanted - tolerance;
        const int high = wanted + tolerance > 63 ? 63 : wanted + tolerance;
        return value >= low && value <= high;
    };
    for (int i = 0; i < 256; ++i) {
        if (inside(red[i], r, dr) && inside(green[i], g, dg) && inside(blue[i], b, db)) {
            // Wanted red 40 found at 44 cuts dr to 4, so later reds must lie in 36..44. The bounds
            // are inclusive: a later colour at equal distances replaces this one.
            answer = static_cast<std::int16_t>(i);
            dr = std::abs(r - red[i]);
            dg = std::abs(g - green[i]);
            db = std::abs(b - blue[i]);
        }
    }
    return answer;
}

std::array<std::uint8_t, 3 * kRampColours> RampPalette() {
    std::array<std::uint8_t, 3 * kRampColours> out{};
    std::size_t n = 0;
    auto ramp = [&](int channel, bool rising) {
        for (int i = 0; i < 32; ++i) {
            // Rising runs 0, 2 .. 62 and falling 63, 61 .. 1, within the 6-bit range.
            const int v = rising ? 2 * i : 63 - 2 * i;
            for (int c = 0; c < 3; ++c) out[n++] = static_cast<std::uint8_t>(c == channel ? v : 0);
        }
    };
    for (int channel = 0; channel < 3; ++channel) {
        ramp(channel, true);
        ramp(channel, false);
    }
    return out;
}

}  // namespace quilvan
