#pragma once
// The window's picture for an encoder: every mode scaled to one size by the
// window's own nearest-neighbour rule, and turned into the encoders' 4:2:0
// BT.709 YUV at TV levels (or kept as 8-bit RGB for the lossless codec).

#include <cstdint>
#include <vector>

namespace quilvan {

// Y at width x height, U and V at half that each way (width and height even).
struct YuvPlanes {
    std::uint8_t* y;
    std::uint8_t* u;
    std::uint8_t* v;
    int yPitch, uPitch, vPitch;
};

class PictureConverter {
  public:
    PictureConverter(int width, int height) : width_(width), height_(height) {}
    // src: srcWidth x srcHeight XRGB pixels, rows packed.
    void ToYuv420(const std::uint32_t* src, int srcWidth, int srcHeight, const YuvPlanes& out);

  private:
    int width_, height_;
    std::vector<std::uint8_t> y_, u_, v_;  // the source picture's own Y, U and V
    std::vector<int> columns_, rows_;      // the source pixel under each target pixel
    int mappedWidth_ = 0, mappedHeight_ = 0;
    void Map(int srcWidth, int srcHeight);
};

// Which source pixel a target pixel shows: the one under its centre, as the window scales.
inline int SourceIndex(int target, int targetSize, int sourceSize) {
    return static_cast<int>((2L * target + 1) * sourceSize / (2L * targetSize));
}

}  // namespace quilvan
