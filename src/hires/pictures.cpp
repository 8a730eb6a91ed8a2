// The PCX picture screens of the 640x480 interface and the opening animation,
// in which two tiles cut from a picture grow into a wall on the 320x200 screen,
// slide up and down and shrink again.
#include <algorithm>

#include "archive/archive.h"
#include "control/screen.h"
#include "hires/hires.h"

namespace quilvan {

void LoadPcxPalette(Program& p, const std::string& fileName) {
    State& s = p.state;
    int width = 0, height = 0, colours = 0;
    if (p.machine.gfx.ReadPcxInfo(fileName, width, height, colours, s.PaletteBuffer) != kPcxOk)
        return;
    // PCX files keep 8 bits a component, but some painting programs of the time
    // wrote the DAC's 6-bit values as they were; one value above 63 tells them apart.
    const int bytes = std::min(3 * colours, static_cast<int>(s.PaletteBuffer.size()));
    bool eightBit = false;
    for (int i = 0; i < bytes; ++i) eightBit = eightBit || s.PaletteBuffer[i] > 63;
    if (eightBit)
        for (int i = 0; i < bytes; ++i) s.PaletteBuffer[i] = s.PaletteBuffer[i] / 4;
    p.machine.gfx.SetPaletteRange(s.PaletteBuffer.data(), 0, 255);
}

void ShowPcxFile(Program& p, const std::string& fileName, int x, int y, int mode) {
    p.machine.gfx.ShowPcx(mode, x, y, fileName);
}

void ShowMainBackdrop(Program& p, const std::string& itemName, std::int16_t paletteMode) {
    p.machine.gfx.FillScreen(0);
    ExtractItem(p, ItemOfName(itemName));
    LoadPcxPalette(p, kTempFile);
    SavePalette(p, paletteMode);
    // From the saved copy, so the backdrop's own colours are found while the screen is black.
    PickInterfaceColours(p);
    ShowPcxFile(p, kTempFile, 0, 0, kDrawCopy);
}

namespace {

struct Tiles {
    PixelBlock a, b;          // as cut from the picture, 160x100
    PixelBlock aWall, bWall;  // scaled to the wall's tile size
};

void ScaleTiles(Program& p, Tiles& t, int size) {
    p.machine.gfx.ScaleBlock(size, size, t.a, t.aWall);
    p.machine.gfx.ScaleBlock(size, size, t.b, t.bWall);
}

// Rows of A tiles and rows of B tiles alternate, 33 tiles a row, starting 120
// pixels left of the screen; the kit clips the rest.
void DrawWall(Program& p, const Tiles& t, int size, int shift) {
    GraphicsKit& g = p.machine.gfx;
    for (int y = 0; y <= 32 * size; y += 2 * size)
        for (int x = 0; x <= 32 * size; x += size) {
            g.PutBlock(kDrawCopy, x - 120, y - shift, t.aWall);
            g.PutBlock(kDrawCopy, x - 120, y - shift + size, t.bWall);
        }
}

bool EscDown(Program& p) {
    return p.machine.keyboard.LastScanCode() == scan::kEsc;
}

}  // namespace

void PlayIntroZoom(Program& p) {
    State& s = p.state;
    Machine& m = p.machine;
    GraphicsKit& g = m.gfx;
    ExtractItem(p, 1);
    // The picture is drawn under a black colour table only to cut the tiles from it.
    m.display.Out(0x3C8, 0);
    for (int i = 0; i < 768; ++i) m.display.Out(0x3C9, 0);
    ShowPcxFile(p, kTempFile, 0, 0, kDrawCopy);
    Tiles t;
    g.GetBlock(0, 0, 159, 99, t.a);
    g.GetBlock(160, 0, 319, 99, t.b);
    g.FillScreen(0);
    g.MouseExit();
    g.SetMode320();
    LoadPcxPalette(p, kTempFile);
    SavePalette(p, kSaveOnly);
    g.WaitRetrace(30);

    ScaleTiles(p, t, 25);
    DrawWall(p, t, 25, 0);
    g.WaitRetrace(36);
    // The slower the processor, the larger the step and the fewer the frames.
    const int step = s.CpuType == 386 ? 5 : s.CpuType == 486 ? 2 : 1;
    // Esc, seen by the keyboard controller after any frame, stops the animation
    // without the fade. The key stays in the buffer; the next menu discards it.
    bool stopped = false;
    for (int size = 25; size <= 200 && !stopped; size += step) {
        WaitFrame(p);
        ScaleTiles(p, t, size);
        DrawWall(p, t, size, 0);
        stopped = EscDown(p);
    }
    // The slides use the tiles as last scaled: 199 pixels wide when the step is 2.
    for (int shift = 1; shift <= 200 && !stopped; shift += step) {
        WaitFrame(p);
        DrawWall(p, t, 200, shift);
        stopped = EscDown(p);
    }
    if (!stopped) g.WaitRetrace(36);
    for (int shift = 200; shift >= 1 && !stopped; shift -= step) {
        WaitFrame(p);
        DrawWall(p, t, 200, shift);
        stopped = EscDown(p);
    }
    for (int size = 200; size >= 25 && !stopped; size -= step) {
        WaitFrame(p);
        ScaleTiles(p, t, size);
        DrawWall(p, t, size, 0);
        stopped = EscDown(p);
    }
    if (!stopped) FadePalette(p, kFadeOutToBlack);
    g.SetMode640();
    g.MouseEnter();
}

}  // namespace quilvan
