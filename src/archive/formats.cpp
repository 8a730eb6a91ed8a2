/*
 * Turns screen images, palettes and entry texts into bytes and back. ReadScreenImage and
 * ReadPalette return false with a reason instead of repairing their input. Entry text comes in
 * through a line source over memory and the shared ReadEntryText; it goes out with InfoLines
 * splitting the information and PadEntryText bringing the result to the wanted length. No state is
 * kept between calls.
 */
#include "archive/formats.h"
#include "platform/bytes.h"

#include <algorithm>

namespace quilvan {
namespace {

// Lines of a text in memory, read the way DosFile reads a file.
class ByteLines {
  public:
    // Keeps a view, not a copy: the bytes must outlive the object.
    explicit ByteLines(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool AtEnd() const { return pos_ >= bytes_.size(); }
    // The LF is consumed but not returned. The bytes A LF LF B give "A", "" and "B"; a final LF
    // adds no empty line after it, and only one CR is dropped.
    std::optional<std::string> ReadLine() {
        if (AtEnd()) return std::nullopt;
        std::string line;
        while (pos_ < bytes_.size()) {
            const char c = static_cast<char>(bytes_[pos_++]);
            if (c == '\n') break;
            line.push_back(c);
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace

std::vector<std::uint8_t> WriteScreenImage(const ScreenImage& image) {
    std::vector<std::uint8_t> out(kScreenImageHeader + image.pixels.size(), 0);
    out[0] = image.tag;
    PutLeWord(out, 1, image.segment);
    PutLeWord(out, 3, image.offset);
    PutLeWord(out, 5, static_cast<int>(image.pixels.size()));
    std::copy(image.pixels.begin(), image.pixels.end(), out.begin() + kScreenImageHeader);
    return out;
}

bool ReadScreenImage(std::span<const std::uint8_t> bytes, ScreenImage& image, std::string& error) {
    // Must come first: the header words are read below, and the unsigned subtraction of the header
    // size would wrap on a shorter input.
    if (bytes.size() < kScreenImageHeader) {
        error = std::to_string(bytes.size()) + " bytes, too short for the 7-byte header";
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(LeWord(bytes, 5));
    if (bytes.size() != kScreenImageHeader + count) {
        error = "the header counts " + std::to_string(count) + " pixel bytes, the file holds " +
                std::to_string(bytes.size() - kScreenImageHeader);
        return false;
    }
    image.tag = bytes[0];
    image.segment = static_cast<std::uint16_t>(LeWord(bytes, 1));
    image.offset = static_cast<std::uint16_t>(LeWord(bytes, 3));
    image.pixels.assign(bytes.begin() + kScreenImageHeader, bytes.end());
    return true;
}

bool ReadPalette(std::span<const std::uint8_t> bytes, Palette& palette, std::string& error) {
    if (bytes.size() != palette.size()) {
        error = std::to_string(bytes.size()) + " bytes, a palette has 768";
        return false;
    }
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if (bytes[i] > 63) {
            static const char* const kComponent[3] = {"red", "green", "blue"};
            error = "colour " + std::to_string(i / 3) + " has " + kComponent[i % 3] + " " +
                    std::to_string(bytes[i]) + ", above 63";
            return false;
        }
        // Stored as it is checked, so after a false return the palette may be partly overwritten.
        palette[i] = bytes[i];
    }
    return true;
}

Palette PcxPaletteToDac(const std::array<std::uint8_t, 768>& block) {
    Palette dac;
    // Decided once for the whole block: a single 64 makes it eight-bit, and a 63 beside it then
    // becomes 15.
    const bool eightBit =
        std::any_of(block.begin(), block.end(), [](std::uint8_t v) { return v > 63; });
    for (std::size_t i = 0; i < dac.size(); ++i)
        dac[i] = eightBit ? static_cast<std::uint8_t>(block[i] / 4) : block[i];
    return dac;
}

// 63 becomes 255 and 16 becomes 65, but 15 becomes only 60, so a palette with no value above 15
// takes the dark path and is stored unwidened.
std::array<std::uint8_t, 768> DacToPcxPalette(const Palette& palette) {
    std::array<std::uint8_t, 768> block;
    for (std::size_t i = 0; i < block.size(); ++i) {
        const std::uint8_t v = static_cast<std::uint8_t>(std::min<int>(palette[i], 63));
        // The six bits repeated into the low bits, as a VGA's converter widens them;
        // dividing by 4 gives the six bits back.
        block[i] = static_cast<std::uint8_t>((v << 2) | (v >> 4));
    }
    // A block with no value above 63 is read as six-bit colours: a palette that
    // dark is stored as it is, so that the musicdisk shows it unchanged.
    if (std::all_of(block.begin(), block.end(), [](std::uint8_t v) { return v <= 63; }))
        std::copy(palette.begin(), palette.end(), block.begin());
    return block;
}

EntryText ParseEntryText(std::span<const std::uint8_t> bytes) {
    ByteLines lines(bytes);
    return ReadEntryText(lines);
}

std::vector<std::uint8_t> WriteEntryText(const std::vector<EntrySong>& songs, std::size_t padTo) {
    std::string text;
    auto line = [&](const std::string& s) { text += s + "\r\n"; };
    for (const EntrySong& song : songs) {
        line("!" + song.module);
        line(song.caption);
        // InfoLines strips the "#" marks, so each line gets its own back here; an empty info
        // writes no line.
        for (const std::string& info : InfoLines(song.info)) line("#" + info);
    }
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    PadEntryText(bytes, padTo);
    return bytes;
}

// Each byte added is taken off room, so the length comes out exact. From 3 bytes ending in LF to
// 8, room is 5: a blank with CR LF takes 3 and one CR LF the last 2.
void PadEntryText(std::vector<std::uint8_t>& text, std::size_t length) {
    if (length <= text.size()) return;
    std::size_t room = length - text.size();
    auto add = [&](const char* s) {
        for (; *s; ++s, --room) text.push_back(static_cast<std::uint8_t>(*s));
    };
    if (!text.empty() && text.back() != '\n') {
        // CR LF would not fit, so a bare LF ends the line and fills the last byte.
        if (room == 1) {
            add("\n");
            return;
        }
        add("\r\n");
    }
    // CR LF blank lines; an odd remainder makes the first of them one blank long.
    if (room % 2 == 1) add(room >= 3 ? " \r\n" : "\n");
    while (room >= 2) add("\r\n");
}

std::vector<std::string> InfoLines(const std::string& info) {
    std::vector<std::string> lines;
    if (info.empty()) return lines;
    // Only a leading "#" is skipped; each later one splits, so "#a##b" gives "a", "" and "b", and
    // "#" alone gives one empty line.
    std::size_t start = info[0] == '#' ? 1 : 0;
    for (;;) {
        const std::size_t hash = info.find('#', start);
        lines.push_back(
            info.substr(start, hash == std::string::npos ? std::string::npos : hash - start));
        if (hash == std::string::npos) break;
        start = hash + 1;
    }
    return lines;
}

}  // namespace quilvan
