#pragma once
// Turning a presented screen into RGB pixels: the graphics modes through the
// colour table, the text mode through the 8x16 font and the attribute colours.

#include <cstdint>
#include <vector>

#include "platform/display.h"

namespace quilvan {

// Size of the rendered picture: the frame itself, or 640x400 for text mode.
void RenderedSize(const Screen& screen, int& width, int& height);
// RGB triples, row by row; the cursor is drawn when the screen says it is visible.
void RenderRgb(const Screen& screen, std::vector<std::uint8_t>& rgb);
// The same into 32-bit XRGB pixels, for a streaming texture.
void RenderXrgb(const Screen& screen, std::uint32_t* out, int pitchPixels);
// The same as R, G, B, 255 bytes, row by row: a canvas's image data.
void RenderRgba(const Screen& screen, std::uint8_t* out);
// Only the rows of a graphics mode's picture flagged in rows (one flag a row,
// at least the screen's height of them), into the same places of out; the
// rest of out stays as it was.
void RenderXrgbRows(const Screen& screen, std::uint32_t* out, int pitchPixels,
                    const std::vector<std::uint8_t>& rows);
// The mouse cursor: 0 transparent, 1 black outline, 2 white body.
constexpr int kCursorWidth = 11, kCursorHeight = 16;
extern const char* const kCursorShape[kCursorHeight];

}  // namespace quilvan
