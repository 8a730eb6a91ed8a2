#pragma once
// The window's picture for an encoder: every mode scaled to the picture's
// place in the frame by the window's own nearest-neighbour rule (every
// source pixel a block of whole pixels, its edges sharp), black around it,
// and turned into the encoders' BT.709 YUV at TV levels (or kept as 8-bit
// RGB for the lossless codec).

#include <cstdint>
#include <vector>

#include "host/viewport.h"

namespace quilvan {

// Y at the frame's size; U and V at half that each way (4:2:0: the frame's
// sides and the picture's place even) or at the full size (4:4:4).
struct YuvPlanes {
    std::uint8_t* y;
    std::uint8_t* u;
    std::uint8_t* v;
    int yPitch, uPitch, vPitch;
};

class PictureConverter {
  public:
    PictureConverter(int width, int height, PictureRect picture, bool chroma444 = false);
    PictureConverter(int width, int height)
        : PictureConverter(width, height, {0, 0, width, height}) {}
    // src: srcWidth x srcHeight XRGB pixels, rows packed. A chroma sample
    // is the colour of the one source pixel under its centre, never a blend
    // of two: a 320x200 row is 4.8 target rows high, and a chroma row that
    // straddled two source rows would smear the plasma's colours and tint
    // the edges of single-pixel text.
    void ToYuv(const std::uint32_t* src, int srcWidth, int srcHeight, const YuvPlanes& out);
    // The same place and rule, in XRGB (the lossless codec's own pixels).
    void ToXrgb(const std::uint32_t* src, int srcWidth, int srcHeight, std::uint32_t* out,
                int pitch) const;

  private:
    int width_, height_;
    PictureRect picture_;
    bool chroma444_;
    std::vector<std::uint8_t> y_, u_, v_;  // the source picture's own Y, U and V
    std::vector<int> columns_, rows_;      // the source pixel under each target pixel
    std::vector<int> chromaColumns_, chromaRows_;  // and under each chroma sample
    int mappedWidth_ = 0, mappedHeight_ = 0;
    void Map(int srcWidth, int srcHeight);
};

// Which source pixel a target pixel shows: the one under its centre, as the window scales.
inline int SourceIndex(int target, int targetSize, int sourceSize) {
    return static_cast<int>((2L * target + 1) * sourceSize / (2L * targetSize));
}

}  // namespace quilvan
