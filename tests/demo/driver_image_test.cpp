/*
 * Makes a driver image for the card rows and reads it back through both the identifier and the
 * full reader, then checks the bytes by hand and damages one image to see it refused. The card's
 * row number ties maker, image and card table together.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/driver_image.h"

namespace quilvan {
namespace {

TEST(DriverImage, EveryCardIsRecognisedWithPaddingBehind) {
    for (int row = 1; row <= kDriverCardCount; ++row) {
        std::vector<std::uint8_t> image = MakeDriverImage(row);
        ASSERT_FALSE(image.empty()) << row;
        // The image's own stored length must win over the buffer's size, so 100 zeros behind it
        // change nothing.
        image.resize(image.size() + 100, 0);
        int got = 0;
        ASSERT_TRUE(IdentifyDriverImage(image, got)) << row;
        EXPECT_EQ(got, row);
        DriverImageInfo info;
        std::string error;
        ASSERT_TRUE(ReadDriverImage(image, info, error)) << error;
        EXPECT_EQ(info.name, kDriverCards[row].name);
        EXPECT_EQ(info.length + 100, static_cast<int>(image.size()));
    }
    EXPECT_TRUE(MakeDriverImage(0).empty());
    EXPECT_TRUE(MakeDriverImage(7).empty());
}

TEST(DriverImage, TheLayoutAsDocumented) {
    // Worked out here from the layout, not with the reader's own helpers.
    for (int row = 1; row <= kDriverCardCount; ++row) {
        const std::vector<std::uint8_t> image = MakeDriverImage(row);
        ASSERT_GE(image.size(), 16u) << row;
        const std::size_t length = image[11] | (image[12] << 8);
        ASSERT_EQ(length, image.size()) << row;
        EXPECT_EQ(std::string(image.begin(), image.begin() + 5), "QVDRV");
        EXPECT_EQ(image[6], row);
        // The sum leaves out the last two bytes, since they hold its low 16 bits, low byte first.
        unsigned sum = 0;
        for (std::size_t i = 0; i + 2 < length; ++i) sum += image[i];
        EXPECT_EQ(image[length - 2] | (image[length - 1] << 8), int(sum & 0xFFFF)) << row;
    }
}

TEST(DriverImage, DamageIsRefused) {
    const std::vector<std::uint8_t> good = MakeDriverImage(4);
    int row = -1;
    // Any single changed byte breaks a field or the checksum.
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::vector<std::uint8_t> bad = good;
        // Flipping bits 0 and 6 moves a byte by 63 or 65, so the sum can't come out unchanged.
        bad[i] ^= 0x41;
        EXPECT_FALSE(IdentifyDriverImage(bad, row)) << "byte " << i;
    }
    EXPECT_FALSE(IdentifyDriverImage(std::span(good).first(good.size() - 1), row));
    EXPECT_FALSE(IdentifyDriverImage({}, row));
    // Refusals must leave the caller's row untouched.
    EXPECT_EQ(row, -1);
}

}  // namespace
}  // namespace quilvan
