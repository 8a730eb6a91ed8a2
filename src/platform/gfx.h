#pragma once
// The graphics kit the musicdisk was linked with: mode setting, drawing in
// copy/XOR/OR/AND, 8x14 text, PCX pictures, pixel blocks, the mouse and the
// hardware detection. Coordinates are pixels from the top-left corner,
// rectangles include both corners, and everything is clipped to the screen.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quilvan {

class Machine;

// Drawing modes: 0 nothing, 1 copy, 2 XOR, 3 OR, any other value AND.
constexpr int kDrawNothing = 0, kDrawCopy = 1, kDrawXor = 2, kDrawOr = 3;

// What a pixel becomes when colour is drawn over old in the given mode.
inline std::uint8_t ApplyDrawMode(int mode, std::uint8_t old, std::uint8_t colour) {
    switch (mode) {
        case kDrawNothing:
            return old;
        case kDrawCopy:
            return colour;
        case kDrawXor:
            return old ^ colour;
        case kDrawOr:
            return old | colour;
        default:
            return old & colour;
    }
}

// Results of ReadPcxInfo and ShowPcx.
constexpr int kPcxOk = 1;           // read (and drawn) in full
constexpr int kPcxNoPalette = 2;    // a good picture without the 256-colour block
constexpr int kPcxShortData = 3;    // drawn, but the RLE data ran out (see ShowPcx)
constexpr int kPcxCannotOpen = -1;  // nothing drawn in any of these
constexpr int kPcxNotPcx = -2;
constexpr int kPcxNotRle = -3;

// A pixel block: 16-bit width - 1, 16-bit height - 1, then the pixels row by row.
using PixelBlock = std::vector<std::uint8_t>;
constexpr int kBlockHeader = 4;
// Makes block a width x height block of colour 0, its header written.
void StartBlock(PixelBlock& block, int width, int height);

class GraphicsKit {
public:
    explicit GraphicsKit(Machine& machine) : machine_(machine) {}

    // Modes. The mode sets return 1 when the mode could be set.
    int SetMode640();
    int SetMode320();
    void SetTextMode();
    void WaitRetrace(int count);
    void FillScreen(int colour);

    void DrawPoint(int mode, int colour, int x, int y);
    void DrawLine(int mode, int colour, int x1, int y1, int x2, int y2);
    void DrawBox(int mode, int colour, int x1, int y1, int x2, int y2);
    void FillBox(int mode, int colour, int x1, int y1, int x2, int y2);

    // Text in the built-in 8x14 font, in opaque cells.
    void FontInit();
    void GetFontSize(std::int16_t& width, std::int16_t& height) const;
    void DrawText(int mode, int foreground, int background, std::string_view text, int x, int y);

    // PCX pictures (ZSoft version 5, RLE, 8 bits per pixel). ReadPcxInfo gives
    // kPcxOk only for a readable file with its palette block, and fills the
    // palette only then: callers that load colours on kPcxOk leave the colour
    // table alone for a picture that has none. Size and colour count are filled
    // for kPcxNoPalette too.
    int ReadPcxInfo(const std::string& file, int& width, int& height, int& colours,
                    std::array<std::uint8_t, 768>& palette);
    // Draws the picture with its top-left corner at (x, y). When the RLE data ends
    // early, the lines decoded in full are drawn and the rest of the picture's
    // rectangle gets colour 0, as if the data had run out into zero bytes.
    int ShowPcx(int mode, int x, int y, const std::string& file);
    // DAC entries first..last from palette[3 * entry ..], a whole 256-entry palette.
    void SetPaletteRange(const std::uint8_t* palette, int first, int last);

    // Pixels outside the screen read as 0. Gives 1, or 0 for a block too large
    // for its 16-bit header.
    int GetBlock(int x1, int y1, int x2, int y2, PixelBlock& block);
    // A block shorter than its header says draws nothing.
    void PutBlock(int mode, int x, int y, const PixelBlock& block);
    // Nearest-neighbour scaling of source into dest, newWidth x newHeight. Gives
    // 1, or 0 (dest untouched) for a bad source or size.
    int ScaleBlock(int newWidth, int newHeight, const PixelBlock& source, PixelBlock& dest);

    void MouseEnter();
    void MouseExit();
    void MouseShow();
    void MouseHide();
    // Confines the pointer and puts it at the centre of the range.
    void MouseRange(int x1, int y1, int x2, int y2);
    void MouseStatus(int& x, int& y, int& buttons);

    int DetectCpu();
    int DetectVideoChipset();
    int GetVideoMemory();
    int DetectMouse();

    // Applies a drawing mode to one pixel; exposed for the kit's own pieces.
    void Plot(int mode, int colour, int x, int y);

private:
    Machine& machine_;
    bool Drawable() const;
    // The chipset code the kit reports for the display the host offers.
    static constexpr int kEmulatedChipset = 13;
    int chipset_ = -1;  // remembered after the first detection
    int lastMouseX_ = -1, lastMouseY_ = -1, lastButtons_ = -1;
};

// The processor class DetectCpu reports for a processor signature (the first
// register of processor information leaf 1): family x 100 + 86.
int CpuClassOfSignature(std::uint32_t signature);

}  // namespace quilvan
