#pragma once
// Animated GIF from indexed frames: the README's moving picture, made from
// the screenshots of a headless run. Each frame keeps its own 256 colours
// (the musicdisk fades through its colour table), and only the rectangle
// that changed since the frame before is stored. The same frames always give
// the same bytes.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quilvan::gif {

struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // one colour index a pixel, row by row
    std::array<std::array<std::uint8_t, 3>, 256> colours{};
    int delayCentiseconds = 0;
};

// The file's bytes; every frame must have the first one's size. The
// animation repeats for ever.
std::vector<std::uint8_t> Encode(const std::vector<Frame>& frames);

// The GIF code stream of one picture (min code size 8), without the block
// framing; exposed for the decoder in the tests.
std::vector<std::uint8_t> Compress(const std::uint8_t* pixels, std::size_t count);

}  // namespace quilvan::gif
