// The screen-image loader: a 320x200 memory image of any length and any
// header, loaded at the start of the frame buffer (the pictures) and at the
// header's own address (the Play Menu backdrop).
#include <algorithm>

#include "archive/items.h"
#include "demo/disk.h"
#include "lores/lores.h"
#include "readers.h"

namespace quilvan::fuzz {

namespace {

constexpr const char* kImage = "QUILVAN.005";
constexpr int kPixels = 320 * 200;

// Little-endian word; a byte past the end counts as 0, so a three-byte input still has a segment,
// with offset and count 0.
int Word(Input in, std::size_t at) {
    const int lo = at < in.size() ? in[at] : 0, hi = at + 1 < in.size() ? in[at + 1] : 0;
    return lo | hi << 8;
}

}  // namespace

// Predicts from the header where the pixels should land, loads the file at both places and
// compares the entire frame, so a stray byte anywhere in it fails the check.
void FuzzScreenImage(Input in) {
    ClearWorkDirectory();
    WriteWorkFile(kImage, in);
    const std::size_t data =
        in.size() > std::size_t(kScreenImageHeader) ? in.size() - kScreenImageHeader : 0;
    // The header's count is only a ceiling: with 0xFFFF counted and 1000 bytes present, 1000 are
    // expected.
    const std::size_t count = std::min<std::size_t>(Word(in, 5), data);
    // Segment times 16 plus offset makes 0x9FFF:0x0010 and 0xA000:0x0000 the same place. The
    // result is signed because an address below the frame buffer must come out negative.
    const long address = long(Word(in, 1)) * 16 + Word(in, 3) - long(kFrameBufferSegment) * 16;

    for (const bool atHeader : {false, true}) {
        // A new machine for each pass, so that pixels from the first load can't show up in the
        // second comparison.
        FuzzMachine fm;
        Display& d = fm.machine.display;
        fm.machine.SetVideoMode(VideoMode::Vga320x200);
        const int code = ExitCodeOf([&] { LoadScreenImage(fm.p(), kImage, atHeader ? -1 : 0); });
        const long start = atHeader ? address : 0;
        if (start < 0 || start >= kPixels) {
            QUILVAN_FUZZ_CHECK(code == kExitMachineStopped,
                               "an address outside the frame buffer must stop");
            QUILVAN_FUZZ_CHECK(
                std::all_of(d.Frame(), d.Frame() + kPixels, [](std::uint8_t b) { return b == 0; }),
                "a refused image must write nothing");
            continue;
        }
        QUILVAN_FUZZ_CHECK(code == -1, "a loadable image must not stop the program");
        Bytes want(kPixels, 0);
        // Pixels past the end of the frame are dropped, not wrapped: a start of 0xF000 (61440)
        // leaves room for 2560 of 8192.
        const std::size_t loaded = std::min<std::size_t>(count, std::size_t(kPixels - start));
        std::copy_n(in.begin() + kScreenImageHeader, loaded, want.begin() + start);
        QUILVAN_FUZZ_CHECK(std::equal(want.begin(), want.end(), d.Frame()),
                           "pixels loaded to the wrong place");
    }
}

std::vector<Seed> ScreenImageSeeds() {
    auto image = [](int segment, int offset, int count, std::size_t pixels) {
        Bytes b = {kScreenImageTag,
                   std::uint8_t(segment & 255),
                   std::uint8_t(segment >> 8),
                   std::uint8_t(offset & 255),
                   std::uint8_t(offset >> 8),
                   std::uint8_t(count & 255),
                   std::uint8_t(count >> 8)};
        // Neighbours differ by 31 and bytes one row apart by 193 (modulo 256), so a load shifted
        // by a pixel or a row doesn't match.
        for (std::size_t i = 0; i < pixels; ++i)
            b.push_back(static_cast<std::uint8_t>(i * 31 + i / 320));
        return b;
    };
    return {
        {"demo-item-5.img", demo::TheDemoDisk().items[5]},
        {"full.img", image(0xA000, 0, kScreenImageBytes, kScreenImageBytes)},
        {"header-only.img", image(0xA000, 0, kScreenImageBytes, 0)},
        {"count-zero.img", image(0xA000, 0, 0, 100)},
        {"count-beyond-file.img", image(0xA000, 0, 0xFFFF, 1000)},
        {"late-start.img", image(0xA000, 0xF000, 0x2000, 0x2000)},
        {"aliased-address.img", image(0x9FFF, 0x0010, 320, 320)},
        {"text-memory.img", image(0xB800, 0, 4000, 4000)},
        {"short-header.img", Bytes{kScreenImageTag, 0x00, 0xA0}},
    };
}

}  // namespace quilvan::fuzz
