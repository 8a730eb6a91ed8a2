// PNG files: what is written reads back, and a damaged file gives a message,
// never a crash or a leak (the sanitizer build sees leaks).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>

#include "platform/png.h"

namespace quilvan {
namespace {

// Call this from a running test only, since current_test_info() is null elsewhere. The test name
// keeps directories apart, and the removal clears what a run left behind when an ASSERT returned
// before its cleanup.
std::filesystem::path TempDir() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("quilvan-png-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                      "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Pixels that do not compress to nothing, so that a cut lands inside the image data.
std::vector<std::uint8_t> Noise(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    std::uint32_t x = 12345;
    for (auto& b : v) {
        // Unsigned arithmetic wraps, and the fixed seed gives the same bytes on each run. Bits 16
        // to 23 are taken because the lowest bits of such a generator repeat after a few steps.
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return v;
}

// Either packing: zlib's effort and the row filters change the bytes, never the pixels.
TEST(Png, IndexedAndRgbReadBackAsWritten) {
    for (const PngPacking packing : {PngPacking::Small, PngPacking::Quick}) {
        SCOPED_TRACE(packing == PngPacking::Small ? "small" : "quick");
        const auto dir = TempDir();
        const int w = 300, h = 7;  // wider than 256: both bytes of the width matter
        RgbPalette palette;
        for (int i = 0; i < 256; ++i)
            palette.colours[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                  static_cast<std::uint8_t>(i * 7)};
        const auto indices = Noise(std::size_t(w) * h);
        ASSERT_EQ(WriteIndexedPng((dir / "i.png").string(), w, h, indices.data(), palette, {}, packing),
                  "");
        PngImage image;
        ASSERT_EQ(ReadPng((dir / "i.png").string(), image), "");
        EXPECT_TRUE(image.indexed);
        EXPECT_EQ(image.width, w);
        EXPECT_EQ(image.height, h);
        EXPECT_EQ(image.pixels, indices);
        EXPECT_EQ(image.palette.colours, palette.colours);

        // Rows alike and rows of noise, so that a row filter would have had work.
        std::vector<std::uint8_t> rgb = Noise(std::size_t(w) * h * 3);
        std::fill(rgb.begin(), rgb.begin() + w * 3 * 2, 0x55);
        ASSERT_EQ(WriteRgbPng((dir / "c.png").string(), w, h, rgb.data(), {}, packing), "");
        ASSERT_EQ(ReadPng((dir / "c.png").string(), image), "");
        EXPECT_FALSE(image.indexed);
        EXPECT_EQ(image.pixels, rgb);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2)
            << "a hidden file was left";
        std::filesystem::remove_all(dir);
    }
}

TEST(Png, PicturesLargerThan8192EitherWayAreRefused) {
    const auto dir = TempDir();
    RgbPalette palette;
    // One pixel over the limit in each direction, then exactly on it. The writer accepts all
    // three; only the reader refuses.
    const std::pair<int, int> sizes[] = {{8193, 1}, {1, 8193}, {8192, 2}};
    for (const auto& [w, h] : sizes) {
        const std::vector<std::uint8_t> pixels(std::size_t(w) * h, 1);
        const auto path = (dir / "big.png").string();
        ASSERT_EQ(WriteIndexedPng(path, w, h, pixels.data(), palette), "");
        PngImage image;
        const bool fits = w <= 8192 && h <= 8192;
        EXPECT_EQ(ReadPng(path, image), fits ? "" : path + ": picture too large") << w << "x" << h;
    }
    std::filesystem::remove_all(dir);
}

TEST(Png, ACutFileIsDamagedWhereverItEnds) {
    const auto dir = TempDir();
    const int w = 64, h = 64;
    RgbPalette palette;
    const auto indices = Noise(std::size_t(w) * h);
    const auto whole = dir / "whole.png";
    ASSERT_EQ(WriteIndexedPng(whole.string(), w, h, indices.data(), palette), "");
    std::vector<char> bytes;
    {
        // Closed before the directory goes: Windows removes no open file.
        std::ifstream in(whole, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 2000u);
    const std::size_t cuts[] = {4, 8, 20, 40, bytes.size() / 2, bytes.size() - 13};
    for (std::size_t cut : cuts) {
        const auto part = dir / ("cut-" + std::to_string(cut) + ".png");
        std::ofstream(part, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(cut));
        PngImage image;
        const std::string error = ReadPng(part.string(), image);
        const std::string expected =
            part.string() + (cut < 8 ? ": not a PNG file" : ": damaged PNG file");
        EXPECT_EQ(error, expected) << "cut at " << cut;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quilvan
