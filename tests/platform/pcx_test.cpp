/*
 * Checks DecodePcx and EncodePcx on small images built in memory. Header makes a valid 8-bit,
 * one-plane header, and the tests append run-length data to it, or damage the result, before
 * decoding. The round trip works on pixels and a palette made in code instead.
 */
#include <gtest/gtest.h>

#include "platform/pcx.h"

namespace quilvan::test {
namespace {

std::vector<std::uint8_t> Header(int width, int height, int bytesPerLine) {
    std::vector<std::uint8_t> f(kPcxHeaderSize, 0);
    f[0] = 10, f[1] = 5, f[2] = 1, f[3] = 8;
    // The maxima are inclusive, so width 4 is stored as 3; only the low bytes are set, which
    // limits both sizes to 256.
    f[8] = static_cast<std::uint8_t>(width - 1);
    f[10] = static_cast<std::uint8_t>(height - 1);
    f[65] = 1;
    f[66] = static_cast<std::uint8_t>(bytesPerLine);
    return f;
}

TEST(Pcx, ARunMayCrossTheEndOfALine) {
    auto f = Header(4, 3, 4);
    // Six bytes of 7 cover line 0 and half of line 1; two of 9 finish it; line 2 literal.
    for (std::uint8_t b : {0xC6, 7, 0xC2, 9, 1, 2, 0xC1, 0xC0, 4}) f.push_back(b);
    PcxImage image;
    std::string error;
    ASSERT_TRUE(DecodePcx(f, image, error)) << error;
    // The pair 0xC1 0xC0 is a run of one: a pixel with both top bits set would itself read as a
    // count.
    const std::vector<std::uint8_t> expected = {7, 7, 7, 7, 7, 7, 9, 9, 1, 2, 0xC0, 4};
    EXPECT_EQ(image.pixels, expected);
    EXPECT_FALSE(image.hasPalette);
}

TEST(Pcx, EncodeDecodeRoundTripWithPaddingAndHighBytes) {
    PcxImage in;
    in.width = 37;  // odd: lines are stored one byte longer
    in.height = 5;
    for (int i = 0; i < in.width * in.height; ++i)
        in.pixels.push_back(static_cast<std::uint8_t>(i < 80 ? 0xC7 : (i * 37) & 255));
    for (int i = 0; i < 768; ++i) in.palette[i] = static_cast<std::uint8_t>(i & 255);
    // The five lines take 38 bytes each before packing, and the decoder must drop the padding byte
    // to give 185 pixels again.
    const auto bytes = EncodePcx(in, 4000);
    EXPECT_EQ(bytes.size(), 4000u);
    PcxImage out;
    std::string error;
    ASSERT_TRUE(DecodePcx(bytes, out, error)) << error;
    EXPECT_EQ(out.width, 37);
    EXPECT_EQ(out.pixels, in.pixels);
    EXPECT_TRUE(out.hasPalette);
    EXPECT_EQ(out.palette, in.palette);
}

TEST(Pcx, DamagedHeadersAndDataAreRefused) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"wrong manufacturer", [](auto& f) { f[0] = 9; }},
        {"not RLE", [](auto& f) { f[2] = 0; }},
        {"4 bits", [](auto& f) { f[3] = 4; }},
        {"three planes", [](auto& f) { f[65] = 3; }},
        {"zero width", [](auto& f) { f[8] = 0xFF, f[9] = 0xFF; }},
        {"huge height", [](auto& f) { f[10] = 0xFF, f[11] = 0x7F; }},
        {"bytes per line below the width", [](auto& f) { f[66] = 2; }},
        {"truncated data", [](auto& f) { f.resize(f.size() - 3); }},
        {"only half a header", [](auto& f) { f.resize(60); }},
    };
    for (const Case& c : cases) {
        auto f = Header(4, 2, 4);
        // Values 0 to 7 stand for themselves, so these are exactly the 4x2 pixels; cutting three
        // leaves five of eight.
        for (int i = 0; i < 8; ++i) f.push_back(static_cast<std::uint8_t>(i));
        c.damage(f);
        PcxImage image;
        std::string error;
        EXPECT_FALSE(DecodePcx(f, image, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

}  // namespace
}  // namespace quilvan::test
