// The PCX reader: the codec in memory, then the graphics kit's ReadPcxInfo
// and ShowPcx with the program's LoadPcxPalette and ShowPcxFile on both
// graphics screens, as the pictures of the archive reach them.
#include <algorithm>

#include "demo/disk.h"
#include "hires/hires.h"
#include "platform/pcx.h"
#include "readers.h"

namespace quilvan::fuzz {

namespace {

constexpr const char* kPicture = "PICTURE.PCX";

// After FillScreen(0) and ShowPcx at (x, y): the picture's pixels where it
// lies on the screen, colour 0 everywhere else.
void CheckDrawn(const Display& d, const PcxImage& image, int x, int y) {
    const int w = d.Width(), h = d.Height();
    Bytes want(static_cast<std::size_t>(w));
    for (int sy = 0; sy < h; ++sy) {
        std::fill(want.begin(), want.end(), 0);
        const int py = sy - y;
        if (py >= 0 && py < image.height) {
            // Only columns on the screen are copied: with x = -498 and a width of 700 on a
            // 640-wide screen, sx runs from 0 to 201 and starts at picture column 498. A picture
            // wholly to one side leaves the loop empty.
            const int from = std::max(x, 0), to = std::min(x + image.width, w);
            for (int sx = from; sx < to; ++sx)
                want[sx] = image.pixels[static_cast<std::size_t>(py) * image.width + (sx - x)];
        }
        QUILVAN_FUZZ_CHECK(std::equal(want.begin(), want.end(), d.Frame() + std::size_t(sy) * w),
                           "ShowPcx drew another picture");
    }
}

}  // namespace

// Decodes the input in memory first, then holds the graphics kit to those results: headerOk,
// complete and block say what it must answer, and part is the picture it must draw. An input with
// a bad header goes through the kit as well, to show that it changes neither colours nor screen.
void FuzzPcx(Input in) {
    ClearWorkDirectory();
    PcxHeader header;
    std::string error;
    const bool headerOk = ParsePcxHeader(in, header, error);
    if (headerOk) {
        QUILVAN_FUZZ_CHECK(header.width >= 1 && header.width <= 4096, "width out of range");
        QUILVAN_FUZZ_CHECK(header.height >= 1 && header.height <= 4096, "height out of range");
        QUILVAN_FUZZ_CHECK(header.bytesPerLine >= header.width, "short lines accepted");
    }
    PcxImage whole, part;
    // Strict decoding fails on data that ends early; with allowShortData a good header is enough.
    // Where the strict one succeeds, both must agree on every pixel.
    const bool complete = DecodePcx(in, whole, error);
    const bool drawable = DecodePcx(in, part, error, /*allowShortData=*/true);
    QUILVAN_FUZZ_CHECK(drawable == headerOk, "a good header must give a picture");
    if (complete) {
        QUILVAN_FUZZ_CHECK(whole.pixels.size() == std::size_t(header.width) * header.height,
                           "pixel count");
        QUILVAN_FUZZ_CHECK(whole.pixels == part.pixels, "short-data decoding differs");
    }
    std::array<std::uint8_t, 768> block{};
    const bool hasPalette = PcxPalette(in, block);

    WriteWorkFile(kPicture, in);
    FuzzMachine fm;
    Machine& m = fm.machine;
    State& s = fm.s();

    // The kit's answer for the palette, and the program's use of it.
    m.gfx.SetMode640();
    int width = 0, height = 0, colours = 0;
    std::array<std::uint8_t, 768> palette{};
    const int info = m.gfx.ReadPcxInfo(kPicture, width, height, colours, palette);
    QUILVAN_FUZZ_CHECK(
        info == kPcxOk || info == kPcxNoPalette || info == kPcxNotPcx || info == kPcxNotRle,
        "ReadPcxInfo result");
    QUILVAN_FUZZ_CHECK((info == kPcxOk || info == kPcxNoPalette) == headerOk, "ReadPcxInfo header");
    if (info == kPcxOk) {
        QUILVAN_FUZZ_CHECK(hasPalette && palette == block, "ReadPcxInfo palette");
        QUILVAN_FUZZ_CHECK(width == header.width && height == header.height, "ReadPcxInfo size");
    }
    // The effect of LoadPcxPalette is read from the display, so the colours are copied before the
    // call.
    const Dac before = m.display.Colours();
    LoadPcxPalette(fm.p(), kPicture);
    if (info != kPcxOk) {
        QUILVAN_FUZZ_CHECK(m.display.Colours() == before,
                           "no palette must leave the colours alone");
    } else {
        // Colour c takes bytes 3c to 3c + 2, so colour 2 is bytes 6 to 8. A VGA DAC has six bits
        // per component, hence the limit of 63.
        for (int c = 0; c < 256; ++c)
            for (int k = 0; k < 3; ++k)
                QUILVAN_FUZZ_CHECK(m.display.Colours()[c][k] == s.PaletteBuffer[3 * c + k] &&
                                       s.PaletteBuffer[3 * c + k] <= 63,
                                   "LoadPcxPalette gave the DAC other colours");
    }

    // The picture on both screens: at the corner as the program draws it, and
    // moved by an amount of the input's own so that every edge gets clipped.
    const int shift = static_cast<int>(in.size() % 997) - 498;
    for (VideoMode mode : {VideoMode::Svga640x480, VideoMode::Vga320x200}) {
        if (mode == VideoMode::Svga640x480)
            m.gfx.SetMode640();
        else
            m.gfx.SetMode320();
        // An input of 1000 bytes gives shift = -495 and the place (-495, 247), below the last line
        // of the 320x200 mode, where the screen must then stay empty. With 498 bytes shift is 0
        // and the corner is drawn twice.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{shift, -shift / 2}}) {
            // CheckDrawn expects colour 0 around the picture, so the previous drawing has to go
            // first.
            m.gfx.FillScreen(0);
            if (x == 0 && y == 0)
                ShowPcxFile(fm.p(), kPicture, 0, 0, kDrawCopy);
            else
                QUILVAN_FUZZ_CHECK(m.gfx.ShowPcx(kDrawCopy, x, y, kPicture) ==
                                       (!headerOk  ? (info == kPcxNotRle ? kPcxNotRle : kPcxNotPcx)
                                        : complete ? kPcxOk
                                                   : kPcxShortData),
                                   "ShowPcx result");
            // The measure is part, not whole, because a file that ends early is still drawn.
            if (headerOk) {
                CheckDrawn(m.display, part, x, y);
            } else {
                const std::uint8_t* f = m.display.Frame();
                QUILVAN_FUZZ_CHECK(std::all_of(f, f + m.display.FrameSize(),
                                               [](std::uint8_t b) { return b == 0; }),
                                   "an unusable picture must draw nothing");
            }
        }
    }
}

std::vector<Seed> PcxSeeds() {
    std::vector<Seed> seeds;
    auto image = [](int w, int h, int kind) {
        PcxImage im;
        im.width = w;
        im.height = h;
        im.pixels.resize(std::size_t(w) * h);
        // Kind 0 has runs of equal pixels up to eight long. Kind 2 uses 0xFF and 0xC1, whose top
        // two bits are set: PCX reads such a byte as a run count, so even one such pixel must be
        // stored as a run.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                im.pixels[std::size_t(y) * w + x] =
                    static_cast<std::uint8_t>(kind == 0   ? (x / 8 + y / 8)
                                              : kind == 1 ? (x * y) ^ 0xC5
                                                          : (x < w / 2 ? 0xFF : 0xC1));
        // Kind 1 keeps palette bytes at 63 or below; the others wrap at 256 and use the full byte
        // range.
        for (int i = 0; i < 768; ++i)
            im.palette[i] = static_cast<std::uint8_t>(kind == 1 ? i % 64 : i * 7);
        return im;
    };
    // The demo's opening-animation picture and second title, as the archive holds them.
    for (int item : {1, 9})
        seeds.push_back(
            {"demo-item-" + std::to_string(item) + ".pcx", demo::TheDemoDisk().items[item]});
    seeds.push_back({"one-pixel.pcx", EncodePcx(image(1, 1, 0))});
    seeds.push_back({"odd-width.pcx", EncodePcx(image(33, 7, 2))});
    seeds.push_back({"six-bit-palette.pcx", EncodePcx(image(64, 40, 1))});
    seeds.push_back({"wide.pcx", EncodePcx(image(700, 3, 0))});
    seeds.push_back({"tall.pcx", EncodePcx(image(2, 500, 1))});
    Bytes padded = EncodePcx(image(160, 100, 0), 20000);
    seeds.push_back({"padded.pcx", padded});
    Bytes cut = EncodePcx(image(80, 60, 1));
    // Half the file loses the palette at the end and part of the pixel data too.
    cut.resize(cut.size() / 2);
    seeds.push_back({"cut-short.pcx", cut});
    Bytes noPalette = EncodePcx(image(20, 20, 2));
    // The palette block is the last 769 bytes, one marker and 768 of colours, so the pixel data
    // stays complete.
    noPalette.resize(noPalette.size() - 769);
    seeds.push_back({"no-palette.pcx", noPalette});
    return seeds;
}

}  // namespace quilvan::fuzz
