#include "host/viewport.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace quilvan {

PictureRect FitPicture(int outputWidth, int outputHeight) {
    PictureRect r;
    if (outputWidth <= 0 || outputHeight <= 0) return r;
    // Whole pixels: the wider of the two sides that fit, the other from 4:3.
    if (static_cast<long>(outputWidth) * 3 >= static_cast<long>(outputHeight) * 4) {
        r.height = outputHeight;
        r.width = static_cast<int>(static_cast<long>(outputHeight) * 4 / 3);
    } else {
        r.width = outputWidth;
        r.height = static_cast<int>(static_cast<long>(outputWidth) * 3 / 4);
    }
    r.x = (outputWidth - r.width) / 2;
    r.y = (outputHeight - r.height) / 2;
    return r;
}

void OutputToMode(const PictureRect& picture, double px, double py, int modeWidth, int modeHeight,
                  int& x, int& y) {
    auto map = [](double p, int origin, int size, int modeSize) {
        if (size <= 0 || modeSize <= 0) return 0;
        const int v = static_cast<int>(std::floor((p - origin) * modeSize / size));
        return v < 0 ? 0 : v >= modeSize ? modeSize - 1 : v;
    };
    x = map(px, picture.x, picture.width, modeWidth);
    y = map(py, picture.y, picture.height, modeHeight);
}

void ScaleNearest(const std::uint32_t* src, int srcWidth, int srcHeight, int srcPitch,
                  std::uint32_t* dst, int dstWidth, int dstHeight, int dstPitch) {
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return;
    std::vector<int> columns(static_cast<std::size_t>(dstWidth));
    for (int x = 0; x < dstWidth; ++x)
        columns[x] = static_cast<int>((2L * x + 1) * srcWidth / (2L * dstWidth));
    int lastRow = -1;
    const std::uint32_t* last = nullptr;
    for (int y = 0; y < dstHeight; ++y) {
        std::uint32_t* out = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
        const int row = static_cast<int>((2L * y + 1) * srcHeight / (2L * dstHeight));
        // Rows that repeat a source row are copies of the row above.
        if (row == lastRow) {
            std::memcpy(out, last, static_cast<std::size_t>(dstWidth) * sizeof *out);
        } else {
            const std::uint32_t* in = src + static_cast<std::ptrdiff_t>(row) * srcPitch;
            for (int x = 0; x < dstWidth; ++x) out[x] = in[columns[x]];
        }
        lastRow = row;
        last = out;
    }
}

int ChooseScale(int desktopWidth, int desktopHeight, int maxScale) {
    // Room is left for a title bar and a panel, so the window is never cut off.
    constexpr int kDecorations = 64;
    int scale = maxScale;
    while (scale > 1 &&
           (kPictureWidth * scale > desktopWidth || kPictureHeight * scale + kDecorations > desktopHeight))
        --scale;
    return scale < 1 ? 1 : scale;
}

}  // namespace quilvan
