#include "platform/font.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <span>
#include <vector>

namespace quilvan {
namespace {

struct Font {
    const char* name;
    int height;
    const std::uint8_t* rows;  // 256 glyphs of `height` rows each
};

const Font kFonts[] = {
    {"8x8", 8, &kFont8x8[0][0]},
    {"8x14", 14, &kFont8x14[0][0]},
    {"8x16", 16, &kFont8x16[0][0]},
};

std::span<const std::uint8_t> Glyph(const Font& font, int code) {
    return {font.rows + code * font.height, static_cast<std::size_t>(font.height)};
}

bool IsBlankCode(int code) {
    return code == 0x00 || code == 0x20 || code == 0xFF;
}

// The first column of each run of lit pixels in a row.
std::vector<int> Runs(std::uint8_t row) {
    std::vector<int> starts;
    for (int x = 0; x < 8; ++x) {
        bool on = row >> (7 - x) & 1;
        bool left = x > 0 && (row >> (8 - x) & 1);
        if (on && !left) starts.push_back(x);
    }
    return starts;
}

TEST(FontTest, BlankCodesAreEmptyAndAllOthersDrawSomething) {
    for (const Font& font : kFonts) {
        for (int code = 0; code < 256; ++code) {
            int pixels = 0;
            for (std::uint8_t row : Glyph(font, code)) pixels += std::popcount(row);
            if (IsBlankCode(code)) {
                EXPECT_EQ(pixels, 0) << font.name << " code " << code;
            } else {
                EXPECT_GT(pixels, 0) << font.name << " code " << code;
            }
        }
    }
}

// No two characters of the code page look alike, so a shared glyph means a
// font stood one character in for another (arrows for triangles, single box
// lines for double ones).
TEST(FontTest, NoTwoCodesShareAGlyph) {
    for (const Font& font : kFonts) {
        std::map<std::vector<std::uint8_t>, int> owner;
        for (int code = 0; code < 256; ++code) {
            if (IsBlankCode(code)) continue;
            auto glyph = Glyph(font, code);
            auto [it, fresh] = owner.emplace(std::vector(glyph.begin(), glyph.end()), code);
            EXPECT_TRUE(fresh) << font.name << " codes " << it->second << " and " << code;
        }
    }
}

TEST(FontTest, BlockElementsFillTheirPart) {
    for (const Font& font : kFonts) {
        SCOPED_TRACE(font.name);
        auto full = Glyph(font, 0xDB), lower = Glyph(font, 0xDC), left = Glyph(font, 0xDD),
             right = Glyph(font, 0xDE), upper = Glyph(font, 0xDF);
        int upper_rows = 0;
        for (int y = 0; y < font.height; ++y) {
            EXPECT_EQ(full[y], 0xFF) << "row " << y;
            EXPECT_EQ(left[y], 0xF0) << "row " << y;
            EXPECT_EQ(right[y], 0x0F) << "row " << y;
            // The halves tile the cell, the upper one from the top down.
            ASSERT_TRUE(upper[y] == 0 || upper[y] == 0xFF) << "row " << y;
            EXPECT_EQ(upper[y] ^ lower[y], 0xFF) << "row " << y;
            if (upper[y]) {
                EXPECT_EQ(upper_rows, y) << "upper half has a gap";
                ++upper_rows;
            }
        }
        // The VGA face splits its 16 rows 7 and 9; none strays further.
        EXPECT_LE(std::abs(2 * upper_rows - font.height), 2);
    }
}

// Box lines have to meet those of the neighbouring cells: every vertical line
// runs through all rows at the columns of its plain form, and every
// horizontal line spans the cell on the rows of its plain form.
TEST(FontTest, BoxLinesMeetAcrossCells) {
    for (const Font& font : kFonts) {
        auto single_v = Glyph(font, 0xB3);  // │
        auto double_v = Glyph(font, 0xBA);  // ║
        auto single_h = Glyph(font, 0xC4);  // ─
        auto double_h = Glyph(font, 0xCD);  // ═
        SCOPED_TRACE(font.name);

        for (int y = 0; y < font.height; ++y) {
            ASSERT_EQ(single_v[y], single_v[0]);
            ASSERT_EQ(double_v[y], double_v[0]);
        }
        EXPECT_EQ(Runs(single_v[0]).size(), 1u);
        EXPECT_EQ(Runs(double_v[0]).size(), 2u);

        std::vector<int> single_rows, double_rows;
        for (int y = 0; y < font.height; ++y) {
            ASSERT_TRUE(single_h[y] == 0 || single_h[y] == 0xFF) << y;
            ASSERT_TRUE(double_h[y] == 0 || double_h[y] == 0xFF) << y;
            if (single_h[y]) single_rows.push_back(y);
            if (double_h[y]) double_rows.push_back(y);
        }
        ASSERT_FALSE(single_rows.empty());
        ASSERT_EQ(double_rows.size(), 2u);
        EXPECT_GT(double_rows[1] - double_rows[0], 1) << "the two lines of ═ run together";

        // Crossings, by which plain forms they join: vertical above and below,
        // horizontal left and right.
        struct Crossing {
            int code;
            std::span<const std::uint8_t> vertical, horizontal;
        };
        const Crossing crossings[] = {
            {0xC5, single_v, single_h},  // ┼
            {0xCE, double_v, double_h},  // ╬
            {0xD7, double_v, single_h},  // ╫
            {0xD8, single_v, double_h},  // ╪
        };
        for (const Crossing& c : crossings) {
            auto glyph = Glyph(font, c.code);
            EXPECT_EQ(glyph[0], c.vertical[0]) << "code " << c.code;
            EXPECT_EQ(glyph[font.height - 1], c.vertical[0]) << "code " << c.code;
            for (int y = 0; y < font.height; ++y) {
                if (c.horizontal[y]) {
                    EXPECT_EQ(glyph[y] & 0x81, 0x81) << "code " << c.code << " row " << y;
                }
            }
        }
    }
}

// A capital A: mirror-symmetric about its own middle, a crossbar across its
// full width below the apex, and an apex narrower than its feet.
TEST(FontTest, CapitalAHasItsShape) {
    for (const Font& font : kFonts) {
        SCOPED_TRACE(font.name);
        auto glyph = Glyph(font, 'A');
        std::uint8_t all = 0;
        for (std::uint8_t row : glyph) all |= row;
        int left = std::countl_zero(all);
        int right = 7 - std::countr_zero(all);
        int first = -1, last = -1, crossbar = -1;
        for (int y = 0; y < font.height; ++y) {
            std::uint8_t row = glyph[y];
            std::uint8_t mirrored = 0;
            for (int x = left; x <= right; ++x) {
                if (row >> (7 - x) & 1) mirrored |= 1 << (7 - (left + right - x));
            }
            EXPECT_EQ(row, mirrored) << "row " << y;
            if (!row) continue;
            if (first < 0) first = y;
            last = y;
            if (row == all) crossbar = y;
        }
        ASSERT_GE(first, 0);
        EXPECT_GT(crossbar, first);
        EXPECT_LT(crossbar, last);
        EXPECT_LT(std::popcount(glyph[first]), std::popcount(glyph[last]));
    }
}

}  // namespace
}  // namespace quilvan
