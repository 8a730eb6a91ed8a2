// PCX pictures and the colour table of the graphics kit. A picture the kit
// cannot use is no error for the program: it simply draws nothing, and the
// musicdisk never looks at the result.
#include <algorithm>

#include "platform/machine.h"
#include "platform/pcx.h"

namespace quilvan {
namespace {

int ResultOfHeader(std::span<const std::uint8_t> bytes, PcxHeader& header) {
    std::string error;
    if (ParsePcxHeader(bytes, header, error)) return kPcxOk;
    if (bytes.size() >= kPcxHeaderSize && bytes[0] == 10 && bytes[2] != 1) return kPcxNotRle;
    return kPcxNotPcx;
}

}  // namespace

int GraphicsKit::ReadPcxInfo(const std::string& file, int& width, int& height, int& colours,
                             std::array<std::uint8_t, 768>& palette) {
    int error = 0;
    DosFile f = machine_.dos.TryOpen(file, OpenMode::Read, error);
    if (!f.IsOpen()) return kPcxCannotOpen;
    // Only the header and the palette block at the end are needed.
    std::vector<std::uint8_t> header(kPcxHeaderSize);
    header.resize(f.ReadAt(0, header.data(), header.size()));
    PcxHeader h;
    const int result = ResultOfHeader(header, h);
    if (result != kPcxOk) return result;
    width = h.width;
    height = h.height;
    colours = 1 << (h.bitsPerPixel * h.planes);
    const std::int64_t size = f.Size();
    if (size < kPcxHeaderSize + kPcxPaletteBlock) return kPcxNoPalette;
    std::vector<std::uint8_t> tail(kPcxPaletteBlock);
    if (f.ReadAt(size - kPcxPaletteBlock, tail.data(), tail.size()) != tail.size() || tail[0] != 12)
        return kPcxNoPalette;
    std::copy(tail.begin() + 1, tail.end(), palette.begin());
    return kPcxOk;
}

int GraphicsKit::ShowPcx(int mode, int x, int y, const std::string& file) {
    int error = 0;
    DosFile f = machine_.dos.TryOpen(file, OpenMode::Read, error);
    if (!f.IsOpen()) return kPcxCannotOpen;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(f.Size()));
    bytes.resize(f.ReadAt(0, bytes.data(), bytes.size()));
    f.Close();
    PcxHeader h;
    const int result = ResultOfHeader(bytes, h);
    if (result != kPcxOk) return result;

    PcxImage image;
    std::string decodeError;
    const bool complete = DecodePcx(bytes, image, decodeError);
    if (!complete && !DecodePcx(bytes, image, decodeError, /*allowShortData=*/true))
        return kPcxNotPcx;

    // The picture goes out as a block, with the same clipping.
    PixelBlock block;
    StartBlock(block, image.width, image.height);
    std::copy(image.pixels.begin(), image.pixels.end(), block.begin() + kBlockHeader);
    PutBlock(mode, x, y, block);
    return complete ? kPcxOk : kPcxShortData;
}

void GraphicsKit::SetPaletteRange(const std::uint8_t* palette, int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, 255);
    for (int i = first; i <= last; ++i)
        machine_.display.SetColour(i, palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
}

}  // namespace quilvan
