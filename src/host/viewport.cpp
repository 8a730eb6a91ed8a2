/*
 * Arithmetic that places a 4:3 picture in an output, maps points back to mode pixels, and picks
 * window sizes, together with the nearest-pixel scaler that fills the picture. The functions keep
 * no state between calls. Dirty rows flow through it in order: RowBands groups flagged source
 * rows, and TargetBands turns those groups into target rows. TargetBands and ScaleNearest must
 * keep the same row formula, or the bands would not match the pixels written.
 */
#include "host/viewport.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace quilvan {

PictureRect FitPicture(int outputWidth, int outputHeight) {
    PictureRect r;
    // An empty output gives an all-zero rectangle, for which OutputToMode answers 0, 0 instead of
    // dividing by zero.
    if (outputWidth <= 0 || outputHeight <= 0) return r;
    // Whole pixels: the wider of the two sides that fit, the other from 4:3.
    if (static_cast<long>(outputWidth) * 3 >= static_cast<long>(outputHeight) * 4) {
        // 1920x1080 comes here (5760 >= 4320): the picture is 1440x1080 at x = 240.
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
        // The far edge needs the clamp: with origin 240, size 1440 and 320 columns, p = 1680 gives
        // 320, which becomes 319.
        return v < 0 ? 0 : v >= modeSize ? modeSize - 1 : v;
    };
    x = map(px, picture.x, picture.width, modeWidth);
    y = map(py, picture.y, picture.height, modeHeight);
}

namespace {

// One target row from one source row: whole-number widenings (2x, 4x: the
// usual window sizes) without a table, anything else through it.
void ScaleRow(const std::uint32_t* in, std::uint32_t* out, int dstWidth, int factor,
              const std::vector<int>& columns) {
    switch (factor) {
        case 1:
            std::memcpy(out, in, static_cast<std::size_t>(dstWidth) * sizeof *out);
            return;
        case 2:
            for (int x = 0; x < dstWidth; x += 2) out[x] = out[x + 1] = in[x >> 1];
            return;
        case 4:
            for (int x = 0; x < dstWidth; x += 4)
                out[x] = out[x + 1] = out[x + 2] = out[x + 3] = in[x >> 2];
            return;
        default:
            for (int x = 0; x < dstWidth; ++x) out[x] = in[columns[x]];
    }
}

}  // namespace

RowSpan ScaleNearest(const std::uint32_t* src, int srcWidth, int srcHeight, int srcPitch,
                     std::uint32_t* dst, int dstWidth, int dstHeight, int dstPitch,
                     const std::vector<std::uint8_t>* rows) {
    RowSpan span;
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return span;
    // Zero means "use the column table". A 3x widening goes that way too, as ScaleRow has loops
    // for 1, 2 and 4 only; those write whole groups, so dstWidth must be an exact multiple.
    int factor = dstWidth % srcWidth == 0 ? dstWidth / srcWidth : 0;
    if (factor != 1 && factor != 2 && factor != 4) factor = 0;
    std::vector<int> columns;
    if (factor == 0) {
        // Doubling both sides keeps the half-pixel centre in integers. From 720 to 640 columns,
        // the last x gives 1279 * 720 / 1280 = 719, still inside the source.
        columns.resize(static_cast<std::size_t>(dstWidth));
        for (int x = 0; x < dstWidth; ++x)
            columns[x] = static_cast<int>((2L * x + 1) * srcWidth / (2L * dstWidth));
    }
    bool any = false;
    int lastRow = -1;
    const std::uint32_t* last = nullptr;
    for (int y = 0; y < dstHeight; ++y) {
        const int row = static_cast<int>((2L * y + 1) * srcHeight / (2L * dstHeight));
        // The flags need an entry for each source row, since row indexes them directly.
        if (rows && !(*rows)[static_cast<std::size_t>(row)]) continue;
        std::uint32_t* out = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
        // Rows that repeat a source row are copies of the row above.
        if (row == lastRow)
            std::memcpy(out, last, static_cast<std::size_t>(dstWidth) * sizeof *out);
        else
            ScaleRow(src + static_cast<std::ptrdiff_t>(row) * srcPitch, out, dstWidth, factor,
                     columns);
        lastRow = row;
        last = out;
        // The span runs from the first to the last written row, so it may enclose rows that were
        // skipped.
        if (!any) span.first = y;
        any = true;
        span.end = y + 1;
    }
    return span;
}

std::vector<RowSpan> RowBands(const std::vector<std::uint8_t>& rows, int joinGap) {
    std::vector<RowSpan> bands;
    const int n = static_cast<int>(rows.size());
    for (int y = 0; y < n; ++y) {
        if (!rows[y]) continue;
        // The difference is the number of unflagged rows between. Flags at 0 and 3 leave two:
        // joinGap 3 gives one band {0, 4}, joinGap 2 gives two.
        if (!bands.empty() && y - bands.back().end < joinGap)
            bands.back().end = y + 1;
        else
            bands.push_back({y, y + 1});
    }
    return bands;
}

// The bands must be in ascending order and not overlap, as one forward pass consumes them. From
// 200 to 400 rows, {10, 12} becomes {20, 24}. When shrinking, a band whose rows are never sampled
// yields nothing.
std::vector<RowSpan> TargetBands(const std::vector<RowSpan>& sourceBands, int srcHeight, int dstHeight) {
    std::vector<RowSpan> out;
    if (srcHeight <= 0 || dstHeight <= 0) return out;
    // The size is no valid band index, so the first match opens a new target band.
    std::size_t band = 0, last = sourceBands.size();
    for (int y = 0; y < dstHeight && band < sourceBands.size(); ++y) {
        // The same source row as ScaleNearest takes; it grows with y.
        const int row = static_cast<int>((2L * y + 1) * srcHeight / (2L * dstHeight));
        while (band < sourceBands.size() && row >= sourceBands[band].end) ++band;
        if (band == sourceBands.size()) break;
        if (row < sourceBands[band].first) continue;
        if (band == last)
            out.back().end = y + 1;
        else
            out.push_back({y, y + 1});
        last = band;
    }
    return out;
}

// Room is left for a title bar and a panel, so the window is never cut off.
constexpr int kDecorations = 64;

// On 1920x1080 with maxScale 4, 4 is too wide, 3 too high (1440 + 64), and 2 fits (960 + 64).
// Scale 1 is returned without a test, so FitWindow checks the room again.
int ChooseScale(int desktopWidth, int desktopHeight, int maxScale) {
    int scale = maxScale;
    while (scale > 1 && (kPictureWidth * scale > desktopWidth ||
                         kPictureHeight * scale + kDecorations > desktopHeight))
        --scale;
    return scale < 1 ? 1 : scale;
}

WindowFit FitWindow(int usableWidth, int usableHeight, int chosenScale) {
    WindowFit fit;
    const int wanted = chosenScale > 0 ? chosenScale : 2;
    fit.scale = ChooseScale(usableWidth, usableHeight, wanted);
    fit.width = kPictureWidth * fit.scale;
    fit.height = kPictureHeight * fit.scale;
    const int roomWidth = usableWidth, roomHeight = usableHeight - kDecorations;
    if (fit.width > roomWidth || fit.height > roomHeight) {
        // Smaller than the picture itself: the 4:3 shape is kept, down to a
        // quarter of the picture, the smallest window the host allows.
        fit.width = std::max(kPictureWidth / 4, std::min(roomWidth, roomHeight * 4 / 3) / 4 * 4);
        // The width was cut to a multiple of 4, so this division is exact: a usable 600x400 leaves
        // 336 rows and gives 448x336.
        fit.height = fit.width * 3 / 4;
    }
    // A chosen scale of 1 cannot drop further, so there the narrower width is what shows that it
    // did not fit.
    fit.lowered = chosenScale > 0 && (fit.scale < chosenScale || fit.width < kPictureWidth);
    return fit;
}

}  // namespace quilvan
