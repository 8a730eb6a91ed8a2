#pragma once
// The VGA as the musicdisk saw it: an 80x25 text screen, the 320x200x256 and
// 640x480x256 frame buffers, and the 256-entry colour table (DAC) behind its
// three ports. Only one mode is active at a time; switching clears the screen.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quilvan {

enum class VideoMode { Text80x25, Vga320x200, Svga640x480 };

struct TextCell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
};

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr int kMaxPixels = 640 * 480;

using Dac = std::array<std::array<std::uint8_t, 3>, 256>;

struct Cursor {
    bool visible = false;
    int x = 0, y = 0;
};

// One finished frame, as the host gets it.
struct Screen {
    VideoMode mode = VideoMode::Text80x25;
    int width = 0, height = 0;  // pixels; 80x25 in text mode
    const std::uint8_t* pixels = nullptr;
    const TextCell* cells = nullptr;
    const Dac* dac = nullptr;
    Cursor cursor;
    // Which display frame it was presented in: the mode set it belongs to
    // (counted from the machine's start) and the frame of that mode's clock.
    int modeSet = 0;
    std::int64_t frame = 0;
};

// The standard text attribute colours 0..15 sit at these DAC entries, so that
// fading the colour table fades the text screen as on the real card.
constexpr std::array<std::uint8_t, 16> kTextAttributeDac = {0,  1,  2,  3,  4,  5,  20, 7,
                                                             56, 57, 58, 59, 60, 61, 62, 63};

class Display {
public:
    Display();

    void SetMode(VideoMode mode);
    VideoMode Mode() const { return mode_; }
    // Inline: the graphics kit asks for them at every pixel it clips.
    int Width() const {
        switch (mode_) {
            case VideoMode::Text80x25: return kTextColumns;
            case VideoMode::Vga320x200: return 320;
            case VideoMode::Svga640x480: return 640;
        }
        return 0;
    }
    int Height() const {
        switch (mode_) {
            case VideoMode::Text80x25: return kTextRows;
            case VideoMode::Vga320x200: return 200;
            case VideoMode::Svga640x480: return 480;
        }
        return 0;
    }
    // Frame rate of the current mode's refresh, in frames per second.
    int RefreshRate() const { return mode_ == VideoMode::Svga640x480 ? 60 : 70; }

    // Port I/O on the colour table: 0x3C7 read index, 0x3C8 write index, 0x3C9
    // data. Out is inline: a fade writes 768 bytes a frame through it.
    void Out(std::uint16_t port, std::uint8_t value) {
        switch (port) {
            case 0x3C7:
                readIndex_ = value;
                readComponent_ = 0;
                break;
            case 0x3C8:
                writeIndex_ = value;
                writeComponent_ = 0;
                break;
            case 0x3C9:
                // The DAC takes six bits per component and commits an entry on its
                // third write. The two held back are kept as ints: copied as two
                // adjacent bytes, they would be read back as one word just after
                // being stored one byte at a time, which stalls the processor.
                if (writeComponent_ < 2) {
                    pending_[writeComponent_++] = value & 63;
                    break;
                }
                dac_[writeIndex_] = {static_cast<std::uint8_t>(pending_[0]),
                                     static_cast<std::uint8_t>(pending_[1]),
                                     static_cast<std::uint8_t>(value & 63)};
                writeIndex_ = (writeIndex_ + 1) & 255;
                writeComponent_ = 0;
                dirty_ = true;
                break;
            default: break;
        }
    }
    std::uint8_t In(std::uint16_t port);

    // Frame buffer access; out-of-range accesses are ignored (reads give 0).
    std::uint8_t* Frame() { return frame_.data(); }
    const std::uint8_t* Frame() const { return frame_.data(); }
    int FrameSize() const { return Width() * Height(); }
    // Inline, as Width: the 320x200 screens poke pixel by pixel.
    void Poke(int offset, std::uint8_t value) {
        if (offset < 0 || offset >= FrameSize()) return;
        frame_[offset] = value;
        dirty_ = true;
    }
    std::uint8_t Peek(int offset) const {
        if (offset < 0 || offset >= FrameSize()) return 0;
        return frame_[offset];
    }
    void SetPixel(int x, int y, std::uint8_t colour);
    std::uint8_t GetPixel(int x, int y) const;
    void Clear(std::uint8_t colour = 0);
    // Call after writing through Frame() directly.
    void Touch() { dirty_ = true; }

    // The colour table as it stands.
    const Dac& Colours() const { return dac_; }
    void SetColour(int index, std::uint8_t r, std::uint8_t g, std::uint8_t b);

    // Text mode: teletype output with scrolling.
    void TextWrite(std::string_view text, std::uint8_t attr = 0x07);
    void TextNewLine();
    void TextClear();
    std::string TextRow(int row) const;  // characters only, without attributes or trailing blanks

    // BIOS teletype in 320x200: 40x25 cells of 8x8 in a chosen colour.
    void BiosSetColour(std::uint8_t colour) { biosColour_ = colour; }
    void BiosWriteChar(std::uint8_t ch);
    void BiosHome() { biosRow_ = biosColumn_ = 0; }

    bool Dirty() const { return dirty_; }
    void ClearDirty() { dirty_ = false; }
    Screen View(const Cursor& cursor) const;

    // The standard 64-colour text palette in entries 0..63, the rest black.
    void LoadTextPalette();

private:
    VideoMode mode_ = VideoMode::Text80x25;
    std::array<std::uint8_t, kMaxPixels> frame_{};
    std::array<TextCell, kTextColumns * kTextRows> cells_{};
    int textRow_ = 0, textColumn_ = 0;
    Dac dac_{};
    int writeIndex_ = 0, writeComponent_ = 0;
    int readIndex_ = 0, readComponent_ = 0;
    std::array<int, 2> pending_{};  // the entry's first two components
    std::uint8_t biosColour_ = 15;
    int biosRow_ = 0, biosColumn_ = 0;
    bool dirty_ = true;
};

}  // namespace quilvan
