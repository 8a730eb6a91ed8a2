// Drawing, text, PCX and blocks of the graphics kit: still to come.
#include "platform/machine.h"

namespace quilvan {
// The void calls here have empty bodies: they ignore their arguments and leave the display as it
// was.
void GraphicsKit::Plot(int, int, int, int) {}
void GraphicsKit::DrawPoint(int, int, int, int) {}
void GraphicsKit::DrawLine(int, int, int, int, int, int) {}
void GraphicsKit::DrawBox(int, int, int, int, int, int) {}
void GraphicsKit::FillBox(int, int, int, int, int, int) {}
void GraphicsKit::DrawText(int, int, int, std::string_view, int, int) {}
// Returns 0 without writing to its reference arguments, so the caller's variables keep the values
// they had before the call.
int GraphicsKit::ReadPcxInfo(const std::string&, int&, int&, int&, std::array<std::uint8_t, 768>&) { return 0; }
int GraphicsKit::ShowPcx(int, int, int, const std::string&) { return 0; }
void GraphicsKit::SetPaletteRange(const std::uint8_t*, int, int) {}
// Returns 0 and leaves the block as the caller passed it, as ScaleBlock does with its destination.
int GraphicsKit::GetBlock(int, int, int, int, PixelBlock&) { return 0; }
void GraphicsKit::PutBlock(int, int, int, const PixelBlock&) {}
int GraphicsKit::ScaleBlock(int, int, const PixelBlock&, PixelBlock&) { return 0; }
}  // namespace quilvan
