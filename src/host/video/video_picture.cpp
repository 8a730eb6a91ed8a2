/*
 * Turns a 32-bit RGB picture into YUV planes of the output size, with chroma at half width and
 * height. ToYuv420 first has Map find the source column and row for each target pixel, then
 * converts the source at its own size into y_, u_ and v_, and last fills the output planes through
 * the maps. The colour arithmetic therefore does not grow with the scale, and target rows that
 * repeat a source row are copied from the line above.
 */
#include "host/video/video_picture.h"

#include <cstring>

namespace quilvan {

void PictureConverter::Map(int srcWidth, int srcHeight) {
    // Only a new source size rebuilds the maps; a change of width_ or height_ would not be noticed
    // here.
    if (srcWidth == mappedWidth_ && srcHeight == mappedHeight_) return;
    columns_.resize(static_cast<std::size_t>(width_));
    rows_.resize(static_cast<std::size_t>(height_));
    for (int x = 0; x < width_; ++x) columns_[x] = SourceIndex(x, width_, srcWidth);
    for (int y = 0; y < height_; ++y) rows_[y] = SourceIndex(y, height_, srcHeight);
    mappedWidth_ = srcWidth;
    mappedHeight_ = srcHeight;
}

void PictureConverter::ToYuv420(const std::uint32_t* src, int srcWidth, int srcHeight,
                                const YuvPlanes& out) {
    Map(srcWidth, srcHeight);
    const std::size_t n = static_cast<std::size_t>(srcWidth) * srcHeight;
    y_.resize(n);
    u_.resize(n);
    v_.resize(n);
    // BT.709 from full-range RGB to 16..235 and 16..240, in 16-bit fixed
    // point. A picture of a 256-colour card has long runs of one colour: a
    // pixel like the one before it costs a comparison.
    std::uint32_t last = ~src[0];
    // last starts as the complement of the first pixel, so the first comparison always differs and
    // these zeros are never stored. The source must have at least one pixel.
    std::uint8_t ly = 0, lu = 0, lv = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (src[i] != last) {
            last = src[i];
            const int r = (last >> 16) & 255, g = (last >> 8) & 255, b = last & 255;
            // Adding 32768, half of 65536, rounds to nearest. White sums to 15433764, which shifts
            // down to 235, and black to 1081344, which gives 16; any grey has chroma 128 because
            // the chroma weights add up to zero.
            ly = static_cast<std::uint8_t>(
                (11966 * r + 40254 * g + 4064 * b + (16 << 16) + 32768) >> 16);
            lu = static_cast<std::uint8_t>(
                (-6597 * r - 22187 * g + 28784 * b + (128 << 16) + 32768) >> 16);
            lv = static_cast<std::uint8_t>(
                (28784 * r - 26148 * g - 2636 * b + (128 << 16) + 32768) >> 16);
        }
        y_[i] = ly;
        u_[i] = lu;
        v_[i] = lv;
    }
    // No source row is -1, so the first line is always built and the copy from the line above
    // never reaches before the plane.
    int lastRow = -1;
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* line = out.y + static_cast<std::ptrdiff_t>(y) * out.yPitch;
        const int row = rows_[y];
        if (row == lastRow) {
            std::memcpy(line, line - out.yPitch, static_cast<std::size_t>(width_));
            continue;
        }
        const std::uint8_t* s = &y_[static_cast<std::size_t>(row) * srcWidth];
        // At exactly double width each source pixel fills two neighbours, with no lookup in
        // columns_.
        if (width_ == 2 * srcWidth) {
            for (int x = 0; x < srcWidth; ++x) line[2 * x] = line[2 * x + 1] = s[x];
        } else {
            for (int x = 0; x < width_; ++x) line[x] = s[columns_[x]];
        }
        lastRow = row;
    }
    // Each chroma sample is the mean of the four target pixels it covers.
    int lastA = -1, lastB = -1;
    // The halves take width_ and height_ to be even.
    const int cw = width_ / 2, ch = height_ / 2;
    for (int cy = 0; cy < ch; ++cy) {
        std::uint8_t* lu = out.u + static_cast<std::ptrdiff_t>(cy) * out.uPitch;
        std::uint8_t* lv = out.v + static_cast<std::ptrdiff_t>(cy) * out.vPitch;
        // A chroma line covers two target rows, which can come from different source rows, so it
        // repeats only when both match. Rows enlarged four times give the pairs 0,0 and 0,0, and
        // the second is copied; three times gives 0,0 then 0,1 then 1,1, and none is.
        const int a = rows_[2 * cy], b = rows_[2 * cy + 1];
        if (a == lastA && b == lastB) {
            std::memcpy(lu, lu - out.uPitch, static_cast<std::size_t>(cw));
            std::memcpy(lv, lv - out.vPitch, static_cast<std::size_t>(cw));
            continue;
        }
        const std::uint8_t* ua = &u_[static_cast<std::size_t>(a) * srcWidth];
        const std::uint8_t* ub = &u_[static_cast<std::size_t>(b) * srcWidth];
        const std::uint8_t* va = &v_[static_cast<std::size_t>(a) * srcWidth];
        const std::uint8_t* vb = &v_[static_cast<std::size_t>(b) * srcWidth];
        if (cw == srcWidth && a == b) {
            // Each chroma sample covers one source pixel (640 wide at scale 2).
            std::memcpy(lu, ua, static_cast<std::size_t>(cw));
            std::memcpy(lv, va, static_cast<std::size_t>(cw));
            lastA = a;
            lastB = b;
            continue;
        }
        for (int cx = 0; cx < cw; ++cx) {
            const int c0 = columns_[2 * cx], c1 = columns_[2 * cx + 1];
            // Adding 2 rounds the mean: 100, 100, 101 and 101 sum to 402, and 404 >> 2 is 101.
            lu[cx] = static_cast<std::uint8_t>((ua[c0] + ua[c1] + ub[c0] + ub[c1] + 2) >> 2);
            lv[cx] = static_cast<std::uint8_t>((va[c0] + va[c1] + vb[c0] + vb[c1] + 2) >> 2);
        }
        lastA = a;
        lastB = b;
    }
}

}  // namespace quilvan
