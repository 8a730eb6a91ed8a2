/*
 * Holds the drawing side of the emulated VGA: one byte per pixel in a frame buffer, a separate
 * grid of text cells, and the colour table that gives both their colours. Drawing calls change
 * these in memory and set the dirty flag. View then hands out pointers to them, and the mode set
 * last decides the dimensions and which drawing calls take effect.
 */
#include "platform/display.h"

#include <algorithm>
#include <cstring>

#include "platform/font.h"

namespace quilvan {

Display::Display() {
    LoadTextPalette();
    TextClear();
}

void Display::SetMode(VideoMode mode) {
    mode_ = mode;
    frame_.fill(0);
    // The graphics modes keep the colour table they find; only the text mode below reloads it.
    biosRow_ = biosColumn_ = 0;
    if (mode == VideoMode::Text80x25) {
        // A BIOS mode set reloads the standard colours and clears the screen.
        LoadTextPalette();
        TextClear();
    }
    dirty_ = true;
}

void Display::LoadTextPalette() {
    // The EGA-compatible 64 colours: two bits per component, rgbRGB.
    for (int i = 0; i < 256; ++i) {
        if (i >= 64) {
            dac_[i] = {0, 0, 0};
            continue;
        }
        auto level = [i](int lowBit, int highBit) {
            return static_cast<std::uint8_t>(((i >> highBit) & 1) * 42 + ((i >> lowBit) & 1) * 21);
        };
        // Entry 20 is binary 010100: bit 2 gives red 42, bit 4 gives green 21 and blue stays 0,
        // the brown of text attribute 6.
        dac_[i] = {level(5, 2), level(4, 1), level(3, 0)};
    }
    writeIndex_ = readIndex_ = 0;
    writeComponent_ = readComponent_ = 0;
    dirty_ = true;
}

std::uint8_t Display::In(std::uint16_t port) {
    if (port != 0x3C9) return 0;
    // Three reads deliver red, green and blue of one entry; the index then moves on, from 255 back
    // to 0.
    std::uint8_t v = dac_[readIndex_][readComponent_++];
    if (readComponent_ == 3) {
        readComponent_ = 0;
        readIndex_ = (readIndex_ + 1) & 255;
    }
    return v;
}

void Display::SetColour(int index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    dac_[index & 255] = {static_cast<std::uint8_t>(r & 63), static_cast<std::uint8_t>(g & 63),
                         static_cast<std::uint8_t>(b & 63)};
    dirty_ = true;
}

void Display::SetPixel(int x, int y, std::uint8_t colour) {
    if (mode_ == VideoMode::Text80x25 || x < 0 || y < 0 || x >= Width() || y >= Height()) return;
    frame_[y * Width() + x] = colour;
    dirty_ = true;
}

std::uint8_t Display::GetPixel(int x, int y) const {
    if (mode_ == VideoMode::Text80x25 || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
    return frame_[y * Width() + x];
}

void Display::Clear(std::uint8_t colour) {
    // Fills only the current mode's pixels, 64000 bytes in 320x200; the rest of the buffer keeps
    // its contents.
    std::fill_n(frame_.begin(), FrameSize(), colour);
    dirty_ = true;
}

void Display::TextClear() {
    cells_.fill(TextCell{});
    textRow_ = textColumn_ = 0;
    dirty_ = true;
}

void Display::TextNewLine() {
    textColumn_ = 0;
    if (++textRow_ == kTextRows) {
        std::copy(cells_.begin() + kTextColumns, cells_.end(), cells_.begin());
        std::fill(cells_.end() - kTextColumns, cells_.end(), TextCell{});
        textRow_ = kTextRows - 1;
    }
    dirty_ = true;
}

void Display::TextWrite(std::string_view text, std::uint8_t attr) {
    for (char c : text) {
        if (c == '\n') {
            TextNewLine();
            continue;
        }
        cells_[textRow_ * kTextColumns + textColumn_] = {static_cast<std::uint8_t>(c), attr};
        // Wrapping at once keeps the column below 80, so a newline right after a full row leaves
        // an empty row.
        if (++textColumn_ == kTextColumns) TextNewLine();
    }
    dirty_ = true;
}

std::string Display::TextRow(int row) const {
    std::string text(kTextColumns, ' ');
    for (int c = 0; c < kTextColumns; ++c) text[c] = static_cast<char>(cells_[row * kTextColumns + c].ch);
    // On a blank row the search gives npos, and npos + 1 is 0, so the whole string goes.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

void Display::BiosWriteChar(std::uint8_t ch) {
    // Only the 320x200 mode is served; its 40x25 grid of 8x8 cells wraps at the
    // right edge and stops at the bottom.
    if (mode_ != VideoMode::Vga320x200 || biosRow_ >= 25) return;
    const int x0 = biosColumn_ * 8, y0 = biosRow_ * 8;
    for (int r = 0; r < 8; ++r) {
        const std::uint8_t bits = kFont8x8[ch][r];
        // Clear bits paint colour 0, so a character replaces what its cell held.
        for (int c = 0; c < 8; ++c)
            frame_[(y0 + r) * 320 + x0 + c] = (bits & (0x80 >> c)) ? biosColour_ : 0;
    }
    dirty_ = true;
    if (++biosColumn_ == 40) {
        biosColumn_ = 0;
        ++biosRow_;
    }
}

Screen Display::View(const Cursor& cursor) const {
    Screen s;
    s.mode = mode_;
    s.width = Width();
    s.height = Height();
    // These are pointers, not copies: later drawing shows through them, and they must not outlive
    // this object.
    s.pixels = frame_.data();
    s.cells = cells_.data();
    s.dac = &dac_;
    s.cursor = cursor;
    return s;
}

}  // namespace quilvan
