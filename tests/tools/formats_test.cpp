// The item formats: what is written reads back the same, and what breaks the
// rules is refused with its reason.
#include <gtest/gtest.h>

#include "archive/formats.h"
#include "platform/pcx.h"

namespace quilvan {
namespace {

// Checks the disk's item formats by writing values, comparing known bytes or sizes, and reading
// them back, then by damaging the input and looking for the reason in the error text. It covers
// raw screen images, six-bit palettes, PCX files with their palette block, and the entry text that
// lists the songs. The readers for screens, palettes and PCX files return false and fill an error
// string, while ParseEntryText refuses nothing and reports the lines it could not use.
TEST(ScreenImageFormat, RoundTripAndHeader) {
    ScreenImage image;
    image.segment = 0xA000;
    image.offset = 0x0123;
    // Multiples of 7 cut to a byte run through all 256 values before repeating, so a shifted or
    // lost pixel shows up.
    for (int i = 0; i < kScreenImageBytes; ++i)
        image.pixels.push_back(static_cast<std::uint8_t>(i * 7));
    const std::vector<std::uint8_t> bytes = WriteScreenImage(image);
    // Seven header bytes come before the 64000 pixels: a marker, then segment, offset and count of
    // two bytes each, low byte first.
    ASSERT_EQ(bytes.size(), 64007u);
    EXPECT_EQ(bytes[0], 0xFD);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0xA0);
    EXPECT_EQ(bytes[3], 0x23);
    EXPECT_EQ(bytes[4], 0x01);
    // 64000 is 0xFA00, so the file holds 0x00 and then 0xFA.
    EXPECT_EQ(bytes[5] | (bytes[6] << 8), 64000);
    ScreenImage back;
    std::string error;
    ASSERT_TRUE(ReadScreenImage(bytes, back, error)) << error;
    EXPECT_EQ(back.segment, 0xA000);
    EXPECT_EQ(back.offset, 0x0123);
    EXPECT_EQ(back.pixels, image.pixels);
}

TEST(ScreenImageFormat, WrongByteCountsAreRefused) {
    ScreenImage image;
    image.pixels.assign(kScreenImageBytes, 1);
    std::vector<std::uint8_t> bytes = WriteScreenImage(image);
    ScreenImage back;
    std::string error;
    // One pixel byte is dropped while the header still counts 64000.
    std::vector<std::uint8_t> shortFile(bytes.begin(), bytes.end() - 1);
    EXPECT_FALSE(ReadScreenImage(shortFile, back, error));
    EXPECT_NE(error.find("counts 64000"), std::string::npos) << error;
    std::vector<std::uint8_t> longFile = bytes;
    longFile.push_back(0);
    EXPECT_FALSE(ReadScreenImage(longFile, back, error)) << "a byte more than the header counts";
    EXPECT_NE(error.find("the file holds 64001"), std::string::npos) << error;
    // Only the low byte changes, so 0xFA00 becomes 0xFAFF, or 64255, more than the 64000 pixel
    // bytes present.
    bytes[5] = 0xFF;  // the header now counts 65535
    EXPECT_FALSE(ReadScreenImage(bytes, back, error));
    // Three bytes cannot hold even the seven-byte header.
    EXPECT_FALSE(ReadScreenImage(std::vector<std::uint8_t>(3), back, error));
}

TEST(PaletteFormat, RoundTripAndRange) {
    std::vector<std::uint8_t> bytes(768);
    // The remainder keeps each value within 0..63, the range a six-bit palette allows.
    for (int i = 0; i < 768; ++i) bytes[i] = static_cast<std::uint8_t>(i % 64);
    Palette p;
    std::string error;
    ASSERT_TRUE(ReadPalette(bytes, p, error)) << error;
    EXPECT_TRUE(std::equal(p.begin(), p.end(), bytes.begin()));
    // Byte 301 is 3 * 100 + 1, the green of colour 100, and 64 is the first value out of range.
    bytes[301] = 64;
    EXPECT_FALSE(ReadPalette(bytes, p, error));
    EXPECT_NE(error.find("colour 100 has green 64"), std::string::npos) << error;
    bytes.pop_back();
    EXPECT_FALSE(ReadPalette(bytes, p, error));
}

// A PCX block with no value above 63 is read as six-bit. A dark palette reaching only 15 would
// widen to about 60 and could be mistaken for one, coming back four times too bright, so the
// writer and the reader have to agree on this case.
TEST(PcxPaletteBlock, SixBitColoursSurviveBothWays) {
    Palette bright{}, dark{};
    for (int i = 0; i < 768; ++i) {
        bright[i] = static_cast<std::uint8_t>(i % 64);
        dark[i] = static_cast<std::uint8_t>(i % 16);  // no eight-bit value would pass 63
    }
    for (const Palette& p : {bright, dark}) {
        const auto block = DacToPcxPalette(p);
        EXPECT_EQ(PcxPaletteToDac(block), p);
    }
    EXPECT_EQ(DacToPcxPalette(bright)[63], 255);  // 63 widened as a VGA's converter does
}

TEST(PcxPaletteBlock, OneValueAbove63MakesTheWholeBlockEightBit) {
    std::array<std::uint8_t, 768> block{};
    block[0] = 63;
    block[1] = 40;
    // With 63 as the largest value the block counts as six-bit, and 40 stays 40.
    EXPECT_EQ(PcxPaletteToDac(block)[1], 40);
    // A single 64 in the last byte changes how the first ones are read: each value is now divided
    // by four, so 63 gives 15, 40 gives 10 and 64 gives 16.
    block[767] = 64;
    const Palette dac = PcxPaletteToDac(block);
    EXPECT_EQ(dac[0], 15);
    EXPECT_EQ(dac[1], 10);
    EXPECT_EQ(dac[767], 16);
}

TEST(PcxPadding, PaddedFileDecodesToTheSamePicture) {
    PcxImage image;
    image.width = 37;  // odd: every line is padded to an even length
    image.height = 11;
    // Runs of five equal bytes do not fit evenly into 37, so some cross a line end. Values such as
    // 212 have both top bits set, which PCX also uses to mark a run count, so they must be
    // escaped.
    for (int i = 0; i < 37 * 11; ++i)
        image.pixels.push_back(static_cast<std::uint8_t>((i / 5) * 53));
    image.hasPalette = true;
    // The picture's palette uses the full eight-bit range, 255 down to 0, three times over.
    for (int i = 0; i < 768; ++i) image.palette[i] = static_cast<std::uint8_t>(255 - i % 256);
    const std::vector<std::uint8_t> plain = EncodePcx(image);
    // The second argument is the total file size wanted, not the number of bytes to add.
    const std::vector<std::uint8_t> padded = EncodePcx(image, plain.size() + 1000);
    ASSERT_EQ(padded.size(), plain.size() + 1000);
    for (const auto* file : {&plain, &padded}) {
        PcxImage back;
        std::string error;
        ASSERT_TRUE(DecodePcx(*file, back, error)) << error;
        EXPECT_EQ(back.pixels, image.pixels);
        EXPECT_TRUE(back.hasPalette);
        EXPECT_EQ(back.palette, image.palette);
        // The pixel data ends at the same place in both files, so the padding must come after it.
        EXPECT_EQ(back.dataEnd, plain.size() - kPcxPaletteBlock);
    }
}

// Lines that LoadEntryTable and the tools read alike.
std::vector<std::uint8_t> Bytes(const std::string& s) {
    // The braces choose the iterator-range constructor, as string iterators cannot convert to
    // bytes.
    return {s.begin(), s.end()};
}

TEST(EntryTextFormat, WriteThenReadGivesTheSongsBack) {
    const std::vector<EntrySong> songs = {
        {"A.GDM", "First song", "#line one##line three", 0},
        {"B.GDM", "Second, no text", "", 0},
        {"C.GDM", "", "#after a blank caption", 0},
    };
    const std::vector<std::uint8_t> bytes = WriteEntryText(songs, 3685);
    ASSERT_EQ(bytes.size(), 3685u);
    const std::string text(bytes.begin(), bytes.end());
    // These 24 characters show the layout: "!" and the module, the caption, then the "#" lines,
    // each ended by CR LF.
    EXPECT_EQ(text.substr(0, 24), "!A.GDM\r\nFirst song\r\n#lin");
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            ASSERT_EQ(text[i - 1], '\r') << "bare LF at " << i;
        }
    const EntryText back = ParseEntryText(bytes);
    ASSERT_EQ(back.songs.size(), 3u);
    for (std::size_t i = 0; i < songs.size(); ++i) {
        EXPECT_EQ(back.songs[i].module, songs[i].module);
        EXPECT_EQ(back.songs[i].caption, songs[i].caption);
        EXPECT_EQ(back.songs[i].info, songs[i].info);
    }
    EXPECT_EQ(back.songs[1].line, 6);
    // Padding may come back as lines passed over, but these must be empty or hold only spaces.
    for (const EntryTextLine& l : back.passedOver)
        EXPECT_EQ(l.text.find_first_not_of(' '), std::string::npos);
    // Info is stored as "#" lines joined without a separator, so "##" in the middle stands for an
    // empty line.
    EXPECT_EQ(InfoLines(songs[0].info), (std::vector<std::string>{"line one", "", "line three"}));
}

// A CR LF pair takes two bytes, so an odd remainder cannot be filled with line ends alone. The
// padding must also stay out of the last song's info.
TEST(EntryTextFormat, OddPaddingStillEndsOnALineEnd) {
    for (std::size_t extra : {1u, 2u, 3u, 4u, 5u}) {
        const std::vector<std::uint8_t> plain = WriteEntryText({{"A.GDM", "A", "#a", 0}});
        const std::vector<std::uint8_t> bytes =
            WriteEntryText({{"A.GDM", "A", "#a", 0}}, plain.size() + extra);
        ASSERT_EQ(bytes.size(), plain.size() + extra);
        EXPECT_EQ(bytes.back(), '\n');
        EXPECT_EQ(ParseEntryText(bytes).songs.at(0).info, "#a");
    }
}

TEST(EntryTextFormat, TheEndOfFileRuleAndStrayLines) {
    // lastInfo belongs to the last song found, and passedOver is a count. lastLine tells whether a
    // final line was set apart; such a line is not counted in passedOver, as the "!B" case shows
    // with 0 and true.
    struct Case {
        std::string text;
        std::vector<std::string> modules;
        std::string lastInfo;
        int passedOver;
        bool lastLine;
    };
    const Case cases[] = {
        // A "#" line that is the last line belongs to its song.
        {"!A\r\ncap\r\n#x\r\n#last", {"A"}, "#x#last", 0, false},
        // A "!" line that is the last line starts no song.
        {"!A\r\ncap\r\n!B", {"A"}, "", 0, true},
        // A blank line after the "#" lines ends the song; the next "#" lines are passed over.
        {"!A\r\ncap\r\n#x\r\n\r\n#y\r\n!B\r\nb\r\n", {"A", "B"}, "", 2, false},
        // Text before the first song.
        {"hello\r\n!A\r\ncap\r\n", {"A"}, "", 1, false},
        // LF alone ends lines as well.
        {"!A\ncap\n#x\r\n\n", {"A"}, "#x", 0, true},
        {"", {}, "", 0, false},
        {"!A", {}, "", 0, true},
    };
    for (const Case& c : cases) {
        const EntryText t = ParseEntryText(Bytes(c.text));
        std::vector<std::string> modules;
        for (const EntrySong& s : t.songs) modules.push_back(s.module);
        EXPECT_EQ(modules, c.modules) << c.text;
        // Cases without a song have no last element, and calling back() on an empty vector is
        // undefined.
        if (!t.songs.empty()) {
            EXPECT_EQ(t.songs.back().info, c.lastInfo) << c.text;
        }
        EXPECT_EQ(static_cast<int>(t.passedOver.size()), c.passedOver) << c.text;
        EXPECT_EQ(t.lastLine.has_value(), c.lastLine) << c.text;
    }
}

}  // namespace
}  // namespace quilvan
