// Fixture disks for the tests (kept in a *_test.cpp so the test binary picks it up).
#include <gtest/gtest.h>

#include "archive/items.h"
#include "support/disk_fixture.h"
#include "support/rig.h"

namespace quilvan::test {

// Builds the parts of a test disk in memory and writes them out as one archive file. The item
// makers turn pictures, raw pixels or text lines into byte blocks; WriteArchive starts from a
// zeroed buffer of the full archive size and copies each block to the offset its item number has
// in kArchiveItems. A block that is too long fails the test, yet the copy is still cut at the
// item's length, so it can't spill into the item behind it.
void WriteArchive(const std::filesystem::path& dir, const std::map<int, Bytes>& items) {
    Bytes archive(kArchiveSize, 0);
    for (const auto& [item, bytes] : items) {
        const ArchiveItem& a = kArchiveItems.at(item);
        EXPECT_LE(bytes.size(), static_cast<std::size_t>(a.length)) << "item " << item;
        std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), a.length),
                    archive.begin() + a.offset);
    }
    WriteFile(dir / "QUILVAN.DAT", archive);
}

Bytes PcxItem(int item, const PcxImage& image) {
    return EncodePcx(image, static_cast<std::size_t>(kArchiveItems.at(item).length));
}

PcxImage MakeImage(int width, int height, int (*colour)(int x, int y),
                   int (*palette)(int index, int component)) {
    PcxImage image;
    image.width = width;
    image.height = height;
    // Pixels lie row by row, so (x, y) is at y * width + x.
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint8_t>(colour(x, y));
    image.hasPalette = true;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            image.palette[3 * i + c] = static_cast<std::uint8_t>(palette(i, c));
    return image;
}

Bytes ScreenImageItem(const std::vector<std::uint8_t>& pixels) {
    Bytes item(kScreenImageHeader + kScreenImageBytes, 0);
    // After the tag come three little-endian words: segment A000, offset 0 and length FA00, which
    // is 64,000.
    const std::uint8_t header[kScreenImageHeader] = {
        kScreenImageTag, 0x00, 0xA0, 0x00, 0x00, 0x00, 0xFA};
    std::copy_n(header, kScreenImageHeader, item.begin());
    // Too few pixels leave the rest of the screen zero; extra ones are dropped.
    std::copy_n(pixels.begin(), std::min<std::size_t>(pixels.size(), kScreenImageBytes),
                item.begin() + kScreenImageHeader);
    return item;
}

Bytes EntryTextItem(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    const std::size_t length = kArchiveItems[19].length;
    // The 3 spare bytes are one dash and the filler's CR LF.
    EXPECT_LE(text.size() + 3, length);
    // With an item of 100 bytes and 40 of text, 58 dashes and CR LF make up the other 60.
    const std::string filler = std::string(length - text.size() - 2, '-') + "\r\n";
    text = filler + text;
    return Bytes(text.begin(), text.end());
}

PcxImage BackdropImage() {
    // Far from every interface colour except at the five chosen entries, whose
    // 8-bit components are the 6-bit targets times four.
    return MakeImage(
        640, 480, [](int x, int y) { return (x / 40 + y / 40) % 2 == 0 ? 200 : 201; },
        [](int i, int c) {
            static const int targets[5][3] = {
                {40, 40, 40}, {0, 0, 0}, {60, 60, 60}, {0, 0, 48}, {0, 0, 63}};
            // Entry 43, for example, takes row 3 and becomes (0, 0, 192). The backdrop's pixels
            // use only entries 200 and 201, which both fall through to the green below.
            if (i >= kFixtureBox && i <= kFixtureHighlight) return targets[i - kFixtureBox][c] * 4;
            return c == 1 ? 252 : 100;  // green-heavy: nothing near the greys or the blues
        });
}

}  // namespace quilvan::test
