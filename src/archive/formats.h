#pragma once
// The formats of the archive's items other than PCX (platform/pcx.h): the
// 320x200 screen image, the raw 768-byte palette and the entry text. The disk
// tool writes and checks all three through these functions. The musicdisk
// shares only the entry-text reader: it reads screen images and palettes
// itself (lores/screens.cpp), as leniently as the original did (a short file
// gives what it has, a count of 0 loads nothing), where the checks here are
// strict so that the tool finds what the musicdisk would pass over.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/items.h"

namespace quilvan {

// --- Screen image: tag, load segment, load offset, byte count, then the pixels.

struct ScreenImage {
    std::uint8_t tag = kScreenImageTag;
    std::uint16_t segment = kFrameBufferSegment;
    std::uint16_t offset = 0;
    std::vector<std::uint8_t> pixels;  // the byte count's worth, normally 320 x 200
};

// 7 + pixels.size() bytes.
std::vector<std::uint8_t> WriteScreenImage(const ScreenImage& image);

// Reads the header and the pixel bytes it counts. Strict: the file must be the
// header plus exactly the counted bytes. False with the reason otherwise.
bool ReadScreenImage(std::span<const std::uint8_t> bytes, ScreenImage& image, std::string& error);

// --- Raw palette: red, green, blue (six bits each) of colours 0..255.

using Palette = std::array<std::uint8_t, 768>;

// Exactly 768 bytes, every value 0..63.
bool ReadPalette(std::span<const std::uint8_t> bytes, Palette& palette, std::string& error);

// A PCX palette block as LoadPcxPalette takes it: when any value is above 63
// the block holds eight-bit values and every value is divided by 4.
Palette PcxPaletteToDac(const std::array<std::uint8_t, 768>& block);
// Six-bit colours for a PCX palette block, in the eight-bit form other readers
// expect, unless the palette is so dark that no eight-bit value would exceed 63.
std::array<std::uint8_t, 768> DacToPcxPalette(const Palette& palette);

// --- Entry text: "!module", the caption line, then "#" information lines.

struct EntrySong {
    std::string module;
    std::string caption;
    std::string info;  // the "#" lines joined, each keeping its "#"
    int line = 0;      // line number (from 1) of the "!" line
};

// A line that the reader passed over, with its number (from 1).
struct EntryTextLine {
    int line = 0;
    std::string text;
};

struct EntryText {
    std::vector<EntrySong> songs;           // every song, in file order, even past the table's room
    std::vector<EntryTextLine> passedOver;  // text where a "!" line should have been
    std::optional<EntryTextLine> lastLine;  // a last line never looked at (the end-of-file rule)
};

// The musicdisk's table has 20 entries, seven of which are the commands.
constexpr int kMaxSongs = 13;
constexpr int kMaxCaptionLength = 29;   // the play-menu box's width in characters
constexpr int kMaxInfoLineLength = 28;  // what fits in the information window

// Reads an entry text from any line source with the file reader's two calls:
// std::optional<std::string> ReadLine() (the next line without its CR LF,
// nullopt at the end) and bool AtEnd(). The end-of-file test comes before a
// line is looked at: a "!" line that is the last line starts no entry, a "#"
// line that is the last one still belongs to its entry. Lines where an entry
// should start that do not begin with "!" are passed over, so the entries
// after them still count.
template <class LineSource>
EntryText ReadEntryText(LineSource& source) {
    EntryText text;
    int number = 0;
    auto next = [&]() {
        std::optional<std::string> l = source.ReadLine();
        if (l) ++number;
        return l;
    };
    std::optional<std::string> line = next();
    while (line && !source.AtEnd()) {
        if (line->empty() || (*line)[0] != '!') {
            text.passedOver.push_back({number, *line});
            line = next();
            continue;
        }
        EntrySong song;
        song.module = line->substr(1);
        song.line = number;
        song.caption = next().value_or("");
        line.reset();
        while (!source.AtEnd()) {
            line = next();
            if (line->empty() || (*line)[0] != '#') break;
            song.info += *line;
            line.reset();
        }
        text.songs.push_back(std::move(song));
        if (!line) break;
    }
    if (line) text.lastLine = EntryTextLine{number, *line};
    return text;
}

// The same reading over bytes in memory, split into lines as the file reader
// splits them (LF ends a line, a CR right before it is dropped).
EntryText ParseEntryText(std::span<const std::uint8_t> bytes);

// Writes songs as an entry text with CR LF line ends. With padTo, blank lines
// are added up to exactly that length (a text that is already longer is left
// as it is; the caller compares the size).
std::vector<std::uint8_t> WriteEntryText(const std::vector<EntrySong>& songs,
                                         std::size_t padTo = 0);

// Pads a text with blank lines (CR LF) to exactly length bytes; a last line
// without its line end gets one first, so that the padding never joins it.
// A text already that long or longer is left as it is.
void PadEntryText(std::vector<std::uint8_t>& text, std::size_t length);

// The information lines of an info text (without their "#").
std::vector<std::string> InfoLines(const std::string& info);

}  // namespace quilvan
