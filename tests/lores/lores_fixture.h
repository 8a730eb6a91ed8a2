#pragma once
// A small 320x200 world for the tests of the keyboard interface: a data file of
// the full size whose screen images and palettes tell which item they are, and
// a rig in the 320x200 mode with its font captured.

#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/items.h"
#include "control/screen.h"
#include "control/startup.h"
#include "host/script.h"
#include "platform/pcx.h"
#include "support/rig.h"

namespace quilvan::test {

inline std::uint8_t ImagePixel(int item, int i) {
    return static_cast<std::uint8_t>((item * 37 + i * 7 + i / 320 * 3) & 255);
}
inline std::uint8_t PaletteByte(int item, int k) {
    return static_cast<std::uint8_t>((item * 5 + k) % 64);
}

// The 640x480 farewell picture of the fake disk: a small PCX with its own palette.
constexpr int kFarewellPcxWidth = 64, kFarewellPcxHeight = 48;
inline std::uint8_t FarewellPcxPixel(int x, int y) {
    return static_cast<std::uint8_t>((x / 8 + y / 8 * 8) + 16);
}
inline std::uint8_t FarewellPcxPaletteByte(int k) {
    return static_cast<std::uint8_t>((k * 3) % 64 * 4);
}

inline std::vector<std::uint8_t> FakeArchive() {
    std::vector<std::uint8_t> bytes(kArchiveSize, 0);
    for (int item = 1; item <= kItemCount; ++item) {
        const ArchiveItem& it = kArchiveItems[item];
        std::uint8_t* at = bytes.data() + it.offset;
        if (it.kind == ItemKind::ScreenImage) {
            const std::uint8_t header[kScreenImageHeader] = {
                kScreenImageTag, 0x00, 0xA0, 0, 0, 0x00, 0xFA};
            std::copy(header, header + kScreenImageHeader, at);
            for (int i = 0; i < kScreenImageBytes; ++i)
                at[kScreenImageHeader + i] = ImagePixel(item, i);
        } else if (it.kind == ItemKind::Palette) {
            for (int k = 0; k < 768; ++k) at[k] = PaletteByte(item, k);
        }
    }
    PcxImage farewell;
    farewell.width = kFarewellPcxWidth;
    farewell.height = kFarewellPcxHeight;
    for (int y = 0; y < farewell.height; ++y)
        for (int x = 0; x < farewell.width; ++x) farewell.pixels.push_back(FarewellPcxPixel(x, y));
    farewell.hasPalette = true;
    for (int k = 0; k < 768; ++k) farewell.palette[k] = FarewellPcxPaletteByte(k);
    const auto pcx = EncodePcx(farewell, kArchiveItems[10].length);
    std::copy(pcx.begin(), pcx.end(), bytes.begin() + kArchiveItems[10].offset);
    return bytes;
}

// Three songs (the third with a blank caption), the seven commands after them.
inline void FillEntries(State& s) {
    const std::vector<Entry> songs = {
        {"ONE.GDM", "Song one", "#Alpha#Bravo#Charlie#Delta#Echo#Foxtrot#Golf#Hotel#India#Juliet"},
        {"TWO.GDM", "Song two", "#Kilo#Lima"},
        {"THREE.GDM", "   ", "#Mike"},
    };
    const char* const commands[7] = {
        "", "Scroll up info window", "Scroll down info window", "", "Pause music", "", "Quit"};
    int n = 0;
    for (const Entry& e : songs) s.EntryTable[++n] = e;
    for (int i = 0; i < 7; ++i) s.EntryTable[n + 1 + i] = Entry{"", commands[i], ""};
    s.EntryCount = static_cast<std::int16_t>(n + 7);
    for (int i = 1; i <= s.EntryCount; ++i) s.MenuLabels[i] = s.EntryTable[i].caption;
}

struct LowResWorld {
    TempDir dir;
    std::unique_ptr<Rig> rig;
    explicit LowResWorld(const std::string& script = "") {
        WriteFile(dir / kDataFile, FakeArchive());
        MachineOptions o;
        o.directory = dir.path();
        rig = std::make_unique<Rig>(o, Script(script));
        SetLowResMode(rig->p());
        BuildIconPatterns(rig->p());
        FillEntries(rig->s());
    }
    Program& p() { return rig->p(); }
    State& s() { return rig->s(); }
    Display& display() { return rig->machine.display; }
};

// The value DrawTextLow gives pixel (j, k) of character c.
inline std::uint8_t CellValue(const State& s, std::uint8_t c, int j, int k, int base) {
    return static_cast<std::uint8_t>((s.FontPixels[c][j * 8 + k] + base) & 255);
}

// Whether text lies on the screen at (x, y) exactly as DrawTextLow draws it with
// this base (no wrapping).
inline bool TextAt(const Display& d, const State& s, const std::string& text, int x, int y,
                   int base) {
    for (std::size_t n = 0; n < text.size(); ++n)
        for (int j = 0; j < 8; ++j)
            for (int k = 0; k < 8; ++k)
                if (d.GetPixel(x + 8 * int(n) + k, y + j) !=
                    CellValue(s, static_cast<std::uint8_t>(text[n]), j, k, base))
                    return false;
    return true;
}

}  // namespace quilvan::test
