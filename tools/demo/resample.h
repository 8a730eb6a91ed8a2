#pragma once
// Pictures of any size brought to the size of a screen: scaled in linear
// light with a cubic filter (stb_image_resize: Mitchell when shrinking,
// Catmull-Rom when enlarging), and placed on the screen's grid as it is
// seen. The 320x200 screens are shown on a 4:3 monitor, so their pixels are
// taller than wide: a 4:3 picture becomes 320x200 to look right there.

#include <cstdint>
#include <string>
#include <vector>

namespace quilvan::demo {

enum class Placement {
    Fit,     // scaled to fit inside, its aspect kept, the rest in the background colour
    Fill,    // scaled to cover the screen, its aspect kept, cut around its centre
    Center,  // not scaled: centred, on the background colour or cut around its centre
};

struct Rgb8 {
    std::uint8_t r = 0, g = 0, b = 0;
};

// An RGB picture, 8 bits per component, row by row.
struct RgbPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// The picture scaled to width x height (sRGB in and out, filtered in linear light).
RgbPicture Resample(const RgbPicture& in, int width, int height);

// Where a placed picture went on the grid (for the maker's message).
struct Placed {
    RgbPicture picture;     // grid width x grid height
    int x = 0, y = 0;       // where the scaled picture's top left lies (negative when cut)
    int width = 0, height = 0;  // the scaled picture's size on the grid
};

// The picture placed on a grid of gridW x gridH pixels that is seen as
// viewW x viewH (square pixels: the same; the 320x200 screens: 320x240).
Placed Place(const RgbPicture& in, int gridW, int gridH, int viewW, int viewH, Placement how,
             Rgb8 background);

}  // namespace quilvan::demo
