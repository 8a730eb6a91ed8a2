/*
 * Calls the drawing and loading routines of the 320x200 mode one at a time and checks what they
 * write, pixel by pixel. The frame buffer is usually filled with a marker value first, so a stray
 * write or a missing one stands out against it. Expected text comes from the captured font plus
 * the base colour, and expected pictures from the fixture's formulas or a byte pattern written
 * here. DrawInfoLow is tested after DrawTextLow because its line positions follow from the
 * wrapping rules checked there.
 */
#include <gtest/gtest.h>

#include "lores/lores.h"
#include "lores/lores_fixture.h"

namespace quilvan::test {
namespace {

constexpr int kPixels = 64000;

// Both of the last two characters have to be digits, or the result is 0. So "QUILVAN.118" gives
// 18, while "QUILVAN. 3" gives 0 because a space does not count as a digit, and "7" is too short.
TEST(ItemOfName, TheLastTwoCharactersCount) {
    const std::pair<const char*, int> cases[] = {
        {"QUILVAN.013", 13}, {"QUILVAN.005", 5}, {"QUILVAN.118", 18},
        {"XYZ.919", 19},     {"07", 7},          {"QUILVAN.A13", 13},
        {"QUILVAN.01A", 0},  {"QUILVAN.0A3", 0}, {"QUILVAN. 3", 0},
        {"QUILVAN.", 0},     {"7", 0},           {"", 0},
    };
    for (auto [name, item] : cases) EXPECT_EQ(ItemOfName(name), item) << '"' << name << '"';
}

// A screen image file with the given header and count data bytes of pattern.
void WriteImage(const std::filesystem::path& path, int segment, int offset, int count,
                int dataBytes) {
    // The header is the tag and three words, low byte first: segment, offset and count. The count
    // is written as given even when fewer data bytes follow, which is how a file shorter than its
    // count is made.
    std::vector<std::uint8_t> bytes = {
        kScreenImageTag,         std::uint8_t(segment),     std::uint8_t(segment >> 8),
        std::uint8_t(offset),    std::uint8_t(offset >> 8), std::uint8_t(count),
        std::uint8_t(count >> 8)};
    // Because 13 is odd, 256 neighbouring bytes all have different values, so data that lands a
    // few bytes off cannot match by chance.
    for (int i = 0; i < dataBytes; ++i) bytes.push_back(std::uint8_t(i * 13 + 1));
    WriteFile(path, bytes);
}

TEST(LoadScreenImage, WritesTheFrameBufferAndNothingBeyond) {
    struct Case {
        const char* what;
        int segment, headerOffset, count, dataBytes;
        int given;        // -1: the header's address
        int expectStart;  // frame offset of the first byte
    };
    // An address is segment * 16 + offset, so 0x9FFF:0x10 is 0x9FFF0 + 0x10 = 0xA0000, the same
    // byte as 0xA000:0. A given offset of 0 or more takes the place of both header words.
    const Case cases[] = {
        {"the header names the frame buffer", 0xA000, 0, 64000, 64000, -1, 0},
        {"the same bytes by another segment", 0x9FFF, 0x10, 64000, 64000, -1, 0},
        {"a header address one line down loses the last line", 0xA000, 320, 64000, 64000, -1, 320},
        {"a given offset ignores the header", 0x1234, 0x5678, 64000, 64000, 0, 0},
        {"a given offset near the end", 0xA000, 0, 64000, 64000, 63990, 63990},
        {"a count larger than the screen", 0xA000, 0, 65535, 65535, 0, 0},
        {"a file shorter than its count", 0xA000, 0, 64000, 1000, -1, 0},
        {"a given offset past the end writes nothing", 0xA000, 0, 64000, 64000, 64000, 64000},
    };
    for (const Case& c : cases) {
        LowResWorld w;
        Display& d = w.display();
        // The buffer goes on past the 64000 pixels of this mode. Filling all of it makes a write
        // beyond the screen visible.
        std::fill_n(d.Frame(), kMaxPixels, std::uint8_t(0xEE));
        WriteImage(w.dir / "IMAGE.BIN", c.segment, c.headerOffset, c.count, c.dataBytes);
        // ExitCodeOf gives -1 when the routine returns without ending the program, so clipped and
        // short pictures are not errors.
        ASSERT_EQ(ExitCodeOf([&] { LoadScreenImage(w.p(), "IMAGE.BIN", c.given); }), -1) << c.what;
        // The smaller of count and file length limits the data, and the screen limits the end.
        // From 63990 only ten bytes are written; from 64000 the range is empty.
        const int end = std::min(kPixels, c.expectStart + std::min(c.count, c.dataBytes));
        for (int at = 0; at < kMaxPixels; ++at) {
            const std::uint8_t want = at >= c.expectStart && at < end
                                          ? std::uint8_t((at - c.expectStart) * 13 + 1)
                                          : 0xEE;
            if (d.Frame()[at] != want) {
                ADD_FAILURE() << c.what << ": byte " << at << " is " << int(d.Frame()[at])
                              << ", not " << int(want);
                // One report for each case is enough, since a shifted picture would differ in
                // thousands of bytes.
                break;
            }
        }
    }
}

// The addresses include both edges: 0x9FFF:0x000F is one byte before the frame buffer and
// 0xA000:0xFA00 is the first byte after its 64000. Unlike a given offset of 64000, which quietly
// writes nothing, such a header stops the program with a message naming the file, before a pixel
// has changed.
TEST(LoadScreenImage, AHeaderAddressOutsideTheFrameBufferIsRefused) {
    for (auto [segment, offset] :
         {std::pair{0xB800, 0}, {0xA000, 0xFA00}, {0x0000, 0x0000}, {0x9FFF, 0x000F}}) {
        LowResWorld w;
        Display& d = w.display();
        d.Clear(0x11);
        WriteImage(w.dir / "IMAGE.BIN", segment, offset, 64000, 64000);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ExitCodeOf([&] { LoadScreenImage(w.p(), "IMAGE.BIN", -1); }),
                  kExitMachineStopped);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("IMAGE.BIN"), std::string::npos) << err;
        EXPECT_NE(err.find("not in the 320x200 frame buffer"), std::string::npos) << err;
        for (int at = 0; at < kPixels; ++at) ASSERT_EQ(d.Frame()[at], 0x11) << at;
    }
}

TEST(ShowPictureLow, ThePictureFadesInWithItsOwnPalette) {
    LowResWorld w;
    Display& d = w.display();
    // The picture comes up from black.
    std::vector<std::array<std::uint8_t, 3>> firstFrameDac;
    // Only the first wait is kept; later ones return at once because the copy is no longer empty.
    // It has to be all black, so the picture is never seen in the colours that were set before.
    w.rig->host.onSleep = [&] {
        if (!firstFrameDac.empty()) return;
        firstFrameDac.assign(d.Colours().begin(), d.Colours().end());
    };
    d.Clear(0x33);
    ShowPictureLow(w.p(), "QUILVAN.017", "QUILVAN.018");
    ASSERT_EQ(firstFrameDac.size(), 256u);
    for (const auto& c : firstFrameDac) EXPECT_EQ(c, (std::array<std::uint8_t, 3>{0, 0, 0}));
    for (int i = 0; i < kPixels; ++i) ASSERT_EQ(d.Frame()[i], ImagePixel(17, i)) << i;
    for (int c = 0; c < 256; ++c) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(d.Colours()[c][k], PaletteByte(18, 3 * c + k)) << c;
        // The state keeps the full palette as well as the display, in the same 6-bit values.
        EXPECT_EQ(w.s().PalR[c], PaletteByte(18, 3 * c));
        EXPECT_EQ(w.s().PalB[c], PaletteByte(18, 3 * c + 2));
    }
}

TEST(DrawTextLow, EveryPixelOfTheCellIsGlyphPlusBase) {
    // Base 250 makes the sum pass 255 and wrap: a top row pixel of 10 becomes 260 & 255 = 4.
    for (int base : {0, 63, 128, 250}) {
        LowResWorld w;
        Display& d = w.display();
        d.Clear(0xEE);
        // The position is passed by reference and moved on, here by two cells of 8, so the caller
        // can go on from where the text ended.
        int x = 16, y = 24;
        DrawTextLow(w.p(), "A#", x, y, base);
        EXPECT_EQ(x, 32);
        EXPECT_EQ(y, 24);
        EXPECT_TRUE(TextAt(d, w.s(), "A#", 16, 24, base)) << base;
        // Shaded by row: the top row of a glyph is entry 10, the bottom one 59.
        bool sawTop = false;
        for (int k = 0; k < 8; ++k)
            if (w.s().FontPixels['A'][k] != 0) {
                EXPECT_EQ(d.GetPixel(16 + k, 24), (10 + base) & 255);
                sawTop = true;
            }
        // Without this the loop above could pass without having compared a single pixel.
        EXPECT_TRUE(sawTop);
        // The pixels just left, right, above and below the two cells still hold the marker.
        EXPECT_EQ(d.GetPixel(15, 24), 0xEE);
        EXPECT_EQ(d.GetPixel(32, 24), 0xEE);
        EXPECT_EQ(d.GetPixel(16, 23), 0xEE);
        EXPECT_EQ(d.GetPixel(16, 32), 0xEE);
    }
}

TEST(DrawTextLow, WrapsPastX315AndOnCharacter13) {
    struct Case {
        const char* what;
        std::string text;
        int x, y;
        int endX, endY;
    };
    // After a cell x grows by 8, and a value above 315 sets x to 0 and adds 9 to y. Character 13
    // does the same once more after its own cell: from x 308, y 10 the cell passes the edge and
    // gives y 19, then the character itself gives y 28. Thirty-nine characters from x 2 end at 2 +
    // 312 = 314 and stay on the line.
    const Case cases[] = {
        {"x 308 + 8 passes 315", "W", 308, 0, 0, 9},
        {"x 307 + 8 stays at 315", "W", 307, 0, 315, 0},
        {"character 13 after its cell", "\r", 100, 10, 0, 19},
        {"character 13 at the right edge wraps twice", "\r", 308, 10, 0, 28},
        {"forty characters from x 2", std::string(40, 'x'), 2, 130, 0, 139},
        {"thirty-nine characters from x 2", std::string(39, 'x'), 2, 130, 314, 130},
    };
    for (const Case& c : cases) {
        LowResWorld w;
        int x = c.x, y = c.y;
        DrawTextLow(w.p(), c.text, x, y, 63);
        EXPECT_EQ(x, c.endX) << c.what;
        EXPECT_EQ(y, c.endY) << c.what;
    }

    // A cell at x 315 runs over the right edge into the start of the next line.
    LowResWorld w;
    Display& d = w.display();
    d.Clear(0xEE);
    int x = 315, y = 0;
    DrawTextLow(w.p(), "M", x, y, 63);
    for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 8; ++k) {
            // The buffer is read by its linear address, since columns 5 to 7 of the cell lie at x
            // 320 to 322, which are the first pixels of the next line.
            const int at = j * 320 + 315 + k;
            ASSERT_EQ(d.Frame()[at], CellValue(w.s(), 'M', j, k, 63)) << j << "," << k;
        }
    // Character 13 draws its blank cell.
    x = 100, y = 50;
    DrawTextLow(w.p(), "\r", x, y, 128);
    for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 8; ++k) ASSERT_EQ(d.GetPixel(100 + k, 50 + j), 128);
}

TEST(DrawTextLow, NothingOutsideTheFrameBuffer) {
    LowResWorld w;
    Display& d = w.display();
    std::fill_n(d.Frame(), kMaxPixels, std::uint8_t(0xEE));
    int x = 312, y = 196;  // the cell's last row and column are beyond the last pixel
    DrawTextLow(w.p(), "B", x, y, 63);
    x = 0, y = -4;
    DrawTextLow(w.p(), "B", x, y, 63);
    for (int at = kPixels; at < kMaxPixels; ++at) ASSERT_EQ(d.Frame()[at], 0xEE) << at;
    // At y 196 the upper four rows of the glyph are on the screen, and at y -4 the lower four, so
    // the second check reads glyph row j + 4.
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(d.GetPixel(312 + k, 196 + j), CellValue(w.s(), 'B', j, k, 63));
            EXPECT_EQ(d.GetPixel(k, j), CellValue(w.s(), 'B', j + 4, k, 63));
        }
}

// The first characters of the lines in FillEntries' first song.
const char* const kLineStarts = "ABCDEFGHIJ";

TEST(DrawInfoLow, EightLinesFromInfoScroll) {
    for (int scroll : {-3, 0, 1, 2, 3, 9, 10, 25}) {
        LowResWorld w;
        Display& d = w.display();
        d.Clear(0xEE);
        w.s().CurrentEntry = 1;
        w.s().InfoScroll = static_cast<std::int16_t>(scroll);
        DrawInfoLow(w.p());
        // A negative scroll is raised to 0 and written back to the state. Ten lines exist, so a
        // scroll of 2 still fills all eight rows, 9 shows only "Juliet", and 10 or 25 show none.
        const int first = scroll < 0 ? 0 : scroll;
        EXPECT_EQ(w.s().InfoScroll, first);
        const std::string lines[10] = {"Alpha",   "Bravo", "Charlie", "Delta", "Echo",
                                       "Foxtrot", "Golf",  "Hotel",   "India", "Juliet"};
        // Marks the pixels that text cells cover. The eighth line runs from y 186 to 193, one row
        // below the cleared window, so these marks are needed outside the window too.
        std::vector<bool> covered(kPixels, false);
        for (int row = 0; row < 8; ++row) {
            const int line = first + row;
            if (line >= 10) break;
            const int y = 130 + 8 * row;
            EXPECT_TRUE(TextAt(d, w.s(), lines[line], 2, y, 128))
                << "scroll " << scroll << " row " << row;
            EXPECT_EQ(lines[line][0], kLineStarts[line]);
            for (int j = 0; j < 8; ++j)
                for (int k = 0; k < 8 * int(lines[line].size()); ++k)
                    covered[(y + j) * 320 + 2 + k] = true;
        }
        // The rest of the window is cleared to 0; outside it nothing changes.
        for (int yy = 120; yy < 200; ++yy)
            for (int xx = 0; xx < 320; ++xx) {
                if (covered[yy * 320 + xx]) continue;
                const bool inside = xx <= 240 && yy >= 128 && yy <= 192;
                ASSERT_EQ(d.GetPixel(xx, yy), inside ? 0 : 0xEE)
                    << "scroll " << scroll << " at " << xx << "," << yy;
            }
    }
}

TEST(DrawInfoLow, ALongLineWrapsAfterItsFortiethCharacter) {
    LowResWorld w;
    Display& d = w.display();
    // The fortieth character starts at x 314 and ends at 322, past 315, so "yz" goes on at x 0, y
    // 139. The check reads only 39 because the last cell runs over the right edge.
    w.s().EntryTable[2].info = "#" + std::string(40, 'x') + "yz#next";
    w.s().CurrentEntry = 2;
    DrawInfoLow(w.p());
    EXPECT_TRUE(TextAt(d, w.s(), std::string(39, 'x'), 2, 130, 128));
    EXPECT_TRUE(TextAt(d, w.s(), "yz", 0, 139, 128));
    // The next line starts 8 pixels below where the wrapped line went on.
    EXPECT_TRUE(TextAt(d, w.s(), "next", 2, 147, 128));
}

TEST(DrawInfoLow, AnEmptyTextOnlyClearsTheWindow) {
    for (const char* info : {"", "#"}) {
        LowResWorld w;
        Display& d = w.display();
        d.Clear(0xEE);
        w.s().EntryTable[2].info = info;
        w.s().CurrentEntry = 2;
        DrawInfoLow(w.p());
        int drawn = 0;
        // Text here is drawn with base 128, so even the cell of a space would count as drawn.
        for (int yy = 128; yy <= 192; ++yy)
            for (int xx = 0; xx <= 240; ++xx) drawn += d.GetPixel(xx, yy) != 0;
        EXPECT_EQ(drawn, 0) << '"' << info << '"';
    }
}

}  // namespace
}  // namespace quilvan::test
