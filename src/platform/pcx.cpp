/*
 * Turns PCX files into 8-bit indexed pictures and back. DecodePcx lets ParsePcxHeader vet the
 * sizes first, takes the palette from the file's tail through PcxPalette, then expands the
 * run-length data line by line; its buffers and copies rely on the limits that header check
 * enforces. EncodePcx builds a whole file in memory, from the header to the palette block. The
 * functions share no state.
 */
#include "platform/bytes.h"
#include "platform/pcx.h"

#include <algorithm>

namespace quilvan {
namespace {

}  // namespace

bool ParsePcxHeader(std::span<const std::uint8_t> f, PcxHeader& h, std::string& error) {
    if (f.size() < kPcxHeaderSize) {
        error = "too short for a PCX header";
        return false;
    }
    if (f[0] != 10) {
        error = "not a PCX file";
        return false;
    }
    h.version = f[1];
    h.encoding = f[2];
    h.bitsPerPixel = f[3];
    h.xMin = LeWord(f, 4);
    h.yMin = LeWord(f, 6);
    const int xMax = LeWord(f, 8), yMax = LeWord(f, 10);
    h.planes = f[65];
    h.bytesPerLine = LeWord(f, 66);
    // The corners are inclusive, hence the + 1: xMin 0 and xMax 639 make 640. A maximum below the
    // minimum gives 0 or less, which the size check below turns away.
    h.width = xMax - h.xMin + 1;
    h.height = yMax - h.yMin + 1;
    if (h.encoding != 1) {
        error = "not run-length encoded";
        return false;
    }
    if (h.bitsPerPixel != 8 || h.planes != 1) {
        error = "not 8 bits per pixel in one plane";
        return false;
    }
    // The kit draws at most a 640x480 screen; anything far larger is damage.
    if (h.width < 1 || h.height < 1 || h.width > 4096 || h.height > 4096) {
        error = "impossible picture size " + std::to_string(h.width) + "x" + std::to_string(h.height);
        return false;
    }
    // Padding after the pixels is allowed, a shorter line is not: DecodePcx copies width bytes out
    // of a buffer of bytesPerLine.
    if (h.bytesPerLine < h.width) {
        error = "bytes per line smaller than the width";
        return false;
    }
    return true;
}

bool PcxPalette(std::span<const std::uint8_t> f, std::array<std::uint8_t, 768>& palette) {
    if (f.size() < kPcxHeaderSize + kPcxPaletteBlock) return false;
    // The block is found by counting back from the end of the file, not from where the pixels
    // stop. Without the marker the caller's palette stays untouched.
    const std::size_t at = f.size() - kPcxPaletteBlock;
    if (f[at] != 12) return false;
    for (int i = 0; i < 768; ++i) palette[i] = f[at + 1 + i];
    return true;
}

bool DecodePcx(std::span<const std::uint8_t> f, PcxImage& image, std::string& error,
               bool allowShortData) {
    PcxHeader h;
    if (!ParsePcxHeader(f, h, error)) return false;
    image.width = h.width;
    image.height = h.height;
    image.pixels.assign(static_cast<std::size_t>(h.width) * h.height, 0);
    image.hasPalette = PcxPalette(f, image.palette);
    std::size_t pos = kPcxHeaderSize;
    std::vector<std::uint8_t> line(h.bytesPerLine);
    int carry = 0;  // what is left of a run that crossed the end of the last line
    std::uint8_t carried = 0;
    for (int y = 0; y < h.height; ++y) {
        // Runs may cross line ends in files of some encoders; decode the stream
        // as one and cut it into lines of bytesPerLine.
        int filled = 0;
        for (; carry > 0 && filled < h.bytesPerLine; --carry) line[filled++] = carried;
        while (filled < h.bytesPerLine) {
            if (pos >= f.size()) {
                if (allowShortData) {
                    // The line being filled has not been copied yet, so its whole row stays 0, as
                    // do the rows below it.
                    image.dataEnd = f.size();
                    return true;
                }
                error = "RLE data ends in line " + std::to_string(y);
                return false;
            }
            std::uint8_t b = f[pos++];
            int count = 1;
            // Two set top bits mark a count in the low six: C5 07 stands for five 7s, while 07
            // alone is one pixel. A count of 0 adds nothing and the loop reads on.
            if ((b & 0xC0) == 0xC0) {
                count = b & 0x3F;
                if (pos >= f.size()) {
                    if (allowShortData) {
                        image.dataEnd = f.size();
                        return true;
                    }
                    error = "RLE data ends in line " + std::to_string(y);
                    return false;
                }
                b = f[pos++];
            }
            // With 4 bytes per line and 2 filled, a run of 6 puts 2 here and carries 4, which fill
            // the next line before another byte is read.
            const int here = std::min(count, h.bytesPerLine - filled);
            std::fill_n(line.begin() + filled, here, b);
            filled += here;
            carry = count - here;
            carried = b;
        }
        std::copy_n(line.begin(), h.width, image.pixels.begin() + static_cast<std::size_t>(y) * h.width);
    }
    image.dataEnd = pos;
    return true;
}

std::vector<std::uint8_t> EncodePcx(const PcxImage& image, std::size_t padTo) {
    const int bytesPerLine = image.width + (image.width & 1);  // lines are an even length
    std::vector<std::uint8_t> out(kPcxHeaderSize, 0);
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    PutLeWord(out, 8, image.width - 1);
    PutLeWord(out, 10, image.height - 1);
    PutLeWord(out, 12, 72);
    PutLeWord(out, 14, 72);
    out[65] = 1;
    PutLeWord(out, 66, bytesPerLine);
    PutLeWord(out, 68, 1);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        int x = 0;
        while (x < bytesPerLine) {
            const std::uint8_t v = x < image.width ? row[x] : 0;
            // A run stops at 63, the most six bits hold, and at the line's end, so the decoder has
            // nothing to carry.
            int run = 1;
            while (x + run < bytesPerLine && run < 63 && (x + run < image.width ? row[x + run] : 0) == v) ++run;
            // A single value of 0xC0 or more would read as a count, so it gets a count of 1: C5 is
            // written as C1 C5.
            if (run > 1 || (v & 0xC0) == 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | run));
            out.push_back(v);
            x += run;
        }
    }
    // With 1000 bytes so far and padTo 2000, out grows to 1231 and the 769-byte block completes
    // it. A padTo too small for the data changes nothing.
    if (padTo > out.size() + kPcxPaletteBlock) out.resize(padTo - kPcxPaletteBlock, 0);
    out.push_back(12);
    out.insert(out.end(), image.palette.begin(), image.palette.end());
    return out;
}

}  // namespace quilvan
