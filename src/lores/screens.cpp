// The drawing side of the 320x200 interface: screen images and raw palettes
// from the archive, the picture routine, the Play Menu screen with its
// information window, and the shaded 8x8 text.
#include <array>
#include <cstdio>

#include "archive/archive.h"
#include "archive/items.h"
#include "control/screen.h"
#include "lores/lores.h"
#include "platform/bytes.h"
#include "platform/native_file.h"

namespace quilvan {

namespace {

constexpr int kLowResWidth = 320;
constexpr int kLowResPixels = 320 * 200;
constexpr int kFrameBufferAddress = kFrameBufferSegment * 16;

// The state icon's corner of the Play Menu screen, saved before the icon is drawn.
constexpr int kIconX1 = 279, kIconY1 = 174, kIconX2 = 319, kIconY2 = 199;

// The information window and where its text starts.
constexpr int kInfoX1 = 0, kInfoY1 = 128, kInfoX2 = 240, kInfoY2 = 192;
constexpr int kInfoTextX = 2, kInfoTextY = 130;
constexpr int kInfoLines = 8;
constexpr int kInfoBase = 128;  // blue shades of the ramp palette

std::string Hex4(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

}  // namespace

std::int16_t ItemOfName(const std::string& itemName) {
    // Only the last two characters count; the stem and the first digit are
    // never looked at. A tail that is not two digits names no item, which
    // ExtractItem answers by leaving no temporary file at all.
    if (itemName.size() < 2) return 0;
    const char tens = itemName[itemName.size() - 2], ones = itemName[itemName.size() - 1];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return 0;
    return static_cast<std::int16_t>((tens - '0') * 10 + (ones - '0'));
}

void LoadScreenImage(Program& p, const std::string& file, int offset, int item) {
    Display& d = p.machine.display;
    DosFile in = p.machine.dos.Open(file, OpenMode::Read);
    // Header bytes the file does not have read as zero: a count of 0 loads nothing.
    std::array<std::uint8_t, kScreenImageHeader> header{};
    in.ReadAt(0, header.data(), header.size());
    const int segment = LeWord(header, 1), loadOffset = LeWord(header, 3), count = LeWord(header, 5);

    int start = offset;
    if (offset < 0) {
        // The header holds a real-mode address. The old loader copied to it
        // blindly, so anything but the frame buffer would have overwritten DOS
        // memory; here such an image is refused before a byte is written. An
        // address inside the frame buffer (any segment:offset pair that names
        // it) loads there.
        start = segment * 16 + loadOffset - kFrameBufferAddress;
        // A copy of an item is named by the item of the data file it came from.
        const std::string what =
            item > 0 ? native::Utf8Of(p.machine.dos.PathOf(p.machine.dos.FindName(kDataFile))) + ": item " +
                           std::to_string(item)
                     : native::Utf8Of(p.machine.dos.PathOf(file));
        if (start < 0 || start >= kLowResPixels)
            p.machine.Fail(what + ": the screen image is to be loaded at " + Hex4(segment) + ":" +
                           Hex4(loadOffset) +
                           ", which is not in the 320x200 frame buffer (A000:0000 to A000:F9FF)");
    }

    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(count));
    const std::size_t got = in.ReadAt(kScreenImageHeader, pixels.data(), pixels.size());
    in.Close();
    // Whatever would fall past the last pixel of the 320x200 frame buffer is dropped.
    for (std::size_t i = 0; i < got; ++i) {
        const long at = long(start) + long(i);
        if (at >= kLowResPixels) break;
        d.Poke(static_cast<int>(at), pixels[i]);
    }
}

void ShowPictureLow(Program& p, const std::string& imageName, const std::string& paletteName) {
    Display& d = p.machine.display;
    p.machine.gfx.FillScreen(0);

    ExtractItem(p, ItemOfName(paletteName));
    {
        DosFile in = p.machine.dos.Open(kTempFile, OpenMode::Read);
        std::array<std::uint8_t, 768> palette{};
        in.ReadAt(0, palette.data(), palette.size());
        in.Close();
        d.Out(0x3C8, 0);
        for (std::uint8_t component : palette) d.Out(0x3C9, component);
    }
    SavePalette(p, kSaveToBlack);

    ExtractItem(p, ItemOfName(imageName));
    LoadScreenImage(p, kTempFile, 0);
    FadePalette(p, kFadeInFromBlack);
}

void BuildPlayMenuScreen(Program& p) {
    SetRampPalette(p);
    SavePalette(p, kSaveToBlack);
    ExtractItem(p, 5);
    LoadScreenImage(p, kTempFile, -1, 5);
    p.machine.gfx.GetBlock(kIconX1, kIconY1, kIconX2, kIconY2, p.state.IconBackdrop);
    DrawInfoLow(p);
    DrawStateIcon(p);
    FadePalette(p, kFadeInFromBlack);
}

void RebuildPlayMenuScreen(Program& p) {
    p.machine.gfx.FillScreen(0);
    SetRampPalette(p);
    SavePalette(p, kSaveToBlack);
    ExtractItem(p, 5);
    // Unlike the first build, the backdrop goes to the start of the frame
    // buffer without asking its header.
    LoadScreenImage(p, kTempFile, 0);
    p.machine.gfx.GetBlock(kIconX1, kIconY1, kIconX2, kIconY2, p.state.IconBackdrop);
    DrawStateIcon(p);
    FadePalette(p, kFadeInFromBlack);
}

void DrawInfoLow(Program& p) {
    State& s = p.state;
    if (s.InfoScroll < 0) s.InfoScroll = 0;
    const int first = s.InfoScroll, last = first + kInfoLines - 1;
    p.machine.gfx.FillBox(kDrawCopy, 0, kInfoX1, kInfoY1, kInfoX2, kInfoY2);

    const std::string& text = s.EntryTable[s.CurrentEntry].info;
    int x = kInfoTextX, y = kInfoTextY, line = 0;
    // The "#" that opens line 0 is skipped; every later "#" starts a line.
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '#') {
            ++line;
            if (first < line && line <= last) {
                x = kInfoTextX;
                y += 8;
            }
        } else if (first <= line && line <= last) {
            DrawTextLow(p, std::string(1, text[i]), x, y, kInfoBase);
        }
    }
}

void DrawTextLow(Program& p, const std::string& text, int& x, int& y, int base) {
    Display& d = p.machine.display;
    for (char ch : text) {
        const auto c = static_cast<std::uint8_t>(ch);
        const auto& glyph = p.state.FontPixels[c];
        // Offsets are computed as the old code did, 320 to a line and no
        // clipping at the right edge: a cell that sticks out on the right comes
        // in again on the left one line lower. Only offsets outside the frame
        // buffer are left alone.
        for (int j = 0; j < 8; ++j)
            for (int k = 0; k < 8; ++k) {
                const long at = long(y + j) * kLowResWidth + long(x + k);
                if (at < 0 || at >= kLowResPixels) continue;
                d.Poke(static_cast<int>(at),
                       static_cast<std::uint8_t>((glyph[j * 8 + k] + base) & 255));
            }
        x += 8;
        if (x > 315) {
            x = 0;
            y += 9;
        }
        if (c == 13) {
            x = 0;
            y += 9;
        }
    }
}

}  // namespace quilvan
