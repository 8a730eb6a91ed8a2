/*
 * Converts a source picture of XRGB pixels into a frame with black bars, either as YUV planes or
 * as XRGB. For YUV, each source pixel is converted at the source's own size first, and the three
 * planes are then enlarged through index tables, so the colour arithmetic does not grow with the
 * frame. The tables and planes stay in the converter between calls, so two YUV conversions must
 * not run on one converter at once. The XRGB path uses neither and scales directly.
 */
#include "host/video/video_picture.h"

#include <cstring>

namespace quilvan {
namespace {

// The black around the picture, at TV levels.
constexpr std::uint8_t kBlackY = 16, kBlackC = 128;

// A chroma sample's centre in source pixels: the sample covers two target
// pixels, so its centre is the edge between them.
int ChromaSource(int sample, int pictureSize, int sourceSize) {
    // With 200 source rows shown on 960, sample 2 covers target rows 4 and 5; its centre is edge
    // 5, and 5 * 200 / 960 gives source row 1.
    const long at = (2L * sample + 1) * sourceSize / pictureSize;
    return static_cast<int>(at < sourceSize ? at : sourceSize - 1);
}

}  // namespace

PictureConverter::PictureConverter(int width, int height, PictureRect picture, bool chroma444)
    : width_(width), height_(height), picture_(picture), chroma444_(chroma444) {}

void PictureConverter::Map(int srcWidth, int srcHeight) {
    // The picture's place is fixed at construction, so the source size alone decides whether the
    // tables still hold.
    if (srcWidth == mappedWidth_ && srcHeight == mappedHeight_) return;
    const int pw = picture_.width, ph = picture_.height;
    columns_.resize(static_cast<std::size_t>(pw));
    rows_.resize(static_cast<std::size_t>(ph));
    for (int x = 0; x < pw; ++x) columns_[x] = SourceIndex(x, pw, srcWidth);
    // For 200 rows on 960, target row 4 gives 1800 / 1920 = 0 and row 5 gives 2200 / 1920 = 1, so
    // source row 0 fills five lines; others fill four.
    for (int y = 0; y < ph; ++y) rows_[y] = SourceIndex(y, ph, srcHeight);
    if (chroma444_) {
        chromaColumns_ = columns_;
        chromaRows_ = rows_;
    } else {
        chromaColumns_.resize(static_cast<std::size_t>(pw / 2));
        chromaRows_.resize(static_cast<std::size_t>(ph / 2));
        for (int x = 0; x < pw / 2; ++x) chromaColumns_[x] = ChromaSource(x, pw, srcWidth);
        for (int y = 0; y < ph / 2; ++y) chromaRows_[y] = ChromaSource(y, ph, srcHeight);
    }
    mappedWidth_ = srcWidth;
    mappedHeight_ = srcHeight;
}

namespace {

// One plane: the picture's rows from the source's values, the bars around it.
void FillPlane(std::uint8_t* plane, int pitch, int width, int height, int x0, int y0,
               const std::vector<int>& columns, const std::vector<int>& rows,
               const std::uint8_t* source, int srcWidth, std::uint8_t black) {
    // The picture's size is taken from the tables, which lets one function fill both full-size and
    // halved planes.
    const int pw = static_cast<int>(columns.size()), ph = static_cast<int>(rows.size());
    // At exactly twice the width the table would hold x / 2, so the loop below can write pairs
    // without looking it up; equal widths likewise reduce to a plain copy.
    const bool doubled = pw == 2 * srcWidth;
    int lastRow = -1;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* line = plane + static_cast<std::ptrdiff_t>(y) * pitch;
        if (y < y0 || y >= y0 + ph) {
            std::memset(line, black, static_cast<std::size_t>(width));
            lastRow = -1;
            continue;
        }
        const int row = rows[y - y0];
        // The line above already holds this source row with its side bars, so the whole width is
        // copied. The start value -1 matches no row, so the first picture line is always built.
        if (row == lastRow) {
            std::memcpy(line, line - pitch, static_cast<std::size_t>(width));
            continue;
        }
        if (x0 > 0) std::memset(line, black, static_cast<std::size_t>(x0));
        if (x0 + pw < width)
            std::memset(line + x0 + pw, black, static_cast<std::size_t>(width - x0 - pw));
        const std::uint8_t* s = source + static_cast<std::size_t>(row) * srcWidth;
        std::uint8_t* d = line + x0;
        if (pw == srcWidth) {
            std::memcpy(d, s, static_cast<std::size_t>(pw));
        } else if (doubled) {
            for (int x = 0; x < srcWidth; ++x) d[2 * x] = d[2 * x + 1] = s[x];
        } else {
            for (int x = 0; x < pw; ++x) d[x] = s[columns[x]];
        }
        lastRow = row;
    }
}

}  // namespace

void PictureConverter::ToYuv(const std::uint32_t* src, int srcWidth, int srcHeight,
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
    // These zeros never reach a plane: last starts as the complement of the first pixel, which
    // forces a conversion at once. The source must therefore have at least one pixel.
    std::uint8_t ly = 0, lu = 0, lv = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (src[i] != last) {
            last = src[i];
            const int r = (last >> 16) & 255, g = (last >> 8) & 255, b = last & 255;
            // Adding 32768 rounds to nearest. Black gives 16, and white gives 15433764 >> 16 =
            // 235.
            ly = static_cast<std::uint8_t>(
                (11966 * r + 40254 * g + 4064 * b + (16 << 16) + 32768) >> 16);
            // The weights of U sum to zero, as do those of V, so every grey lands on 128; the
            // offset keeps the sum positive before the shift.
            lu = static_cast<std::uint8_t>(
                (-6597 * r - 22187 * g + 28784 * b + (128 << 16) + 32768) >> 16);
            lv = static_cast<std::uint8_t>(
                (28784 * r - 26148 * g - 2636 * b + (128 << 16) + 32768) >> 16);
        }
        y_[i] = ly;
        u_[i] = lu;
        v_[i] = lv;
    }
    FillPlane(out.y, out.yPitch, width_, height_, picture_.x, picture_.y, columns_, rows_,
              y_.data(), srcWidth, kBlackY);
    // Plane size, picture offset and chroma tables must shrink by the same divisor, or colour
    // would shift against brightness.
    const int d = chroma444_ ? 1 : 2;
    FillPlane(out.u, out.uPitch, width_ / d, height_ / d, picture_.x / d, picture_.y / d,
              chromaColumns_, chromaRows_, u_.data(), srcWidth, kBlackC);
    FillPlane(out.v, out.vPitch, width_ / d, height_ / d, picture_.x / d, picture_.y / d,
              chromaColumns_, chromaRows_, v_.data(), srcWidth, kBlackC);
}

void PictureConverter::ToXrgb(const std::uint32_t* src, int srcWidth, int srcHeight,
                              std::uint32_t* out, int pitch) const {
    for (int y = 0; y < height_; ++y) {
        // Here pitch counts pixels, whereas the YUV pitches count bytes.
        std::uint32_t* line = out + static_cast<std::ptrdiff_t>(y) * pitch;
        if (y < picture_.y || y >= picture_.y + picture_.height) {
            std::memset(line, 0, static_cast<std::size_t>(width_) * 4);
            continue;
        }
        // Only the side bars are cleared on these lines, since the scaler fills the rest; a bar of
        // no width clears nothing.
        std::memset(line, 0, static_cast<std::size_t>(picture_.x) * 4);
        const int right = picture_.x + picture_.width;
        std::memset(line + right, 0, static_cast<std::size_t>(width_ - right) * 4);
    }
    ScaleNearest(src, srcWidth, srcHeight, srcWidth,
                 out + static_cast<std::ptrdiff_t>(picture_.y) * pitch + picture_.x,
                 picture_.width, picture_.height, pitch);
}

}  // namespace quilvan
