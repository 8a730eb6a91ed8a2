// Pixel blocks of the graphics kit: 16-bit width - 1, 16-bit height - 1 (both
// little-endian, as the kit stored them in a BASIC integer array), then the
// pixels row by row.
#include <algorithm>
#include <vector>

#include "platform/bytes.h"
#include "platform/machine.h"

namespace quilvan {
namespace {

constexpr int kMaxBlockSide = 65536;

bool BlockSize(const PixelBlock& block, int& width, int& height) {
    if (block.size() < kBlockHeader) return false;
    width = LeWord(block, 0) + 1;
    height = LeWord(block, 2) + 1;
    return block.size() >= kBlockHeader + static_cast<std::size_t>(width) * height;
}

}  // namespace

void StartBlock(PixelBlock& block, int width, int height) {
    block.assign(kBlockHeader + static_cast<std::size_t>(width) * height, 0);
    PutLeWord(block, 0, static_cast<std::uint32_t>(width - 1));
    PutLeWord(block, 2, static_cast<std::uint32_t>(height - 1));
}

int GraphicsKit::GetBlock(int x1, int y1, int x2, int y2, PixelBlock& block) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const long width = long(x2) - x1 + 1, height = long(y2) - y1 + 1;
    if (width > kMaxBlockSide || height > kMaxBlockSide) return 0;
    StartBlock(block, static_cast<int>(width), static_cast<int>(height));
    const Display& d = machine_.display;
    std::uint8_t* out = block.data() + kBlockHeader;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) *out++ = d.GetPixel(x, y);
    return 1;
}

void GraphicsKit::PutBlock(int mode, int x, int y, const PixelBlock& block) {
    int width = 0, height = 0;
    if (mode == kDrawNothing || !BlockSize(block, width, height)) return;
    Display& d = machine_.display;
    // Clip the rectangle once, first: the opening animation puts hundreds of
    // blocks a frame, most of them wholly off the screen.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right =
        static_cast<int>(std::min<std::int64_t>(std::int64_t(x) + width - 1, d.Width() - 1));
    const int bottom =
        static_cast<int>(std::min<std::int64_t>(std::int64_t(y) + height - 1, d.Height() - 1));
    if (left > right || top > bottom || !Drawable()) return;
    const std::uint8_t* pixels = block.data() + kBlockHeader;
    const int screenWidth = d.Width();
    for (int py = top; py <= bottom; ++py) {
        const std::uint8_t* in = pixels + static_cast<std::size_t>(py - y) * width + (left - x);
        std::uint8_t* out = d.Frame() + py * screenWidth + left;
        if (mode == kDrawCopy) {
            std::copy(in, in + (right - left + 1), out);
        } else {
            for (int px = left; px <= right; ++px, ++in, ++out)
                *out = ApplyDrawMode(mode, *out, *in);
        }
    }
    d.Touch();
}

int GraphicsKit::ScaleBlock(int newWidth, int newHeight, const PixelBlock& source,
                            PixelBlock& dest) {
    int width = 0, height = 0;
    if (!BlockSize(source, width, height)) return 0;
    if (newWidth < 1 || newHeight < 1 || newWidth > kMaxBlockSide || newHeight > kMaxBlockSide)
        return 0;
    // Into dest, keeping its memory, unless it is the source: then aside.
    PixelBlock aside;
    PixelBlock& scaled = &dest == &source ? aside : dest;
    // Every pixel is written below, so the block is sized but not cleared
    // first: clearing it took as long again as the scaling.
    scaled.resize(kBlockHeader + static_cast<std::size_t>(newWidth) * newHeight);
    PutLeWord(scaled, 0, static_cast<std::uint32_t>(newWidth - 1));
    PutLeWord(scaled, 2, static_cast<std::uint32_t>(newHeight - 1));
    const std::uint8_t* in = source.data() + kBlockHeader;
    std::uint8_t* out = scaled.data() + kBlockHeader;
    // The source column of every target column, worked out once for all rows.
    std::vector<int> columns(static_cast<std::size_t>(newWidth));
    for (int i = 0; i < newWidth; ++i) columns[i] = static_cast<int>(std::int64_t(i) * width / newWidth);
    int lastSourceRow = -1;
    for (int j = 0; j < newHeight; ++j, out += newWidth) {
        const int sourceRow = static_cast<int>(std::int64_t(j) * height / newHeight);
        // Growing, a source row gives several rows in a row: the copy of the last.
        if (sourceRow == lastSourceRow) {
            std::copy(out - newWidth, out, out);
            continue;
        }
        lastSourceRow = sourceRow;
        const std::uint8_t* row = in + static_cast<std::size_t>(sourceRow) * width;
        for (int i = 0; i < newWidth; ++i) out[i] = row[columns[i]];
    }
    if (&scaled == &aside) dest = std::move(aside);
    return 1;
}

}  // namespace quilvan
