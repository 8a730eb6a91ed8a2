// Points, lines, boxes and 8x14 text of the graphics kit. Every operation is
// clipped to the screen and applies its drawing mode pixel by pixel, so an XOR
// box or line drawn twice leaves the screen as it was.
#include <algorithm>
#include <cstdlib>

#include "platform/font.h"
#include "platform/machine.h"

namespace quilvan {

bool GraphicsKit::Drawable() const {
    return machine_.display.Mode() != VideoMode::Text80x25;
}

void GraphicsKit::Plot(int mode, int colour, int x, int y) {
    Display& d = machine_.display;
    if (!Drawable() || x < 0 || y < 0 || x >= d.Width() || y >= d.Height()) return;
    std::uint8_t& pixel = d.Frame()[y * d.Width() + x];
    pixel = ApplyDrawMode(mode, pixel, static_cast<std::uint8_t>(colour));
    d.Touch();
}

void GraphicsKit::DrawPoint(int mode, int colour, int x, int y) {
    Plot(mode, colour, x, y);
}

void GraphicsKit::DrawLine(int mode, int colour, int x1, int y1, int x2, int y2) {
    // Straight across or down, the line is a box one pixel wide or high (the
    // level meters draw hundreds a frame).
    if (x1 == x2 || y1 == y2) {
        FillBox(mode, colour, x1, y1, x2, y2);
        return;
    }
    // Bresenham: both end points included, every pixel of the line visited once.
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        Plot(mode, colour, x1, y1);
        if (x1 == x2 && y1 == y2) break;
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y1 += sy;
        }
    }
}

void GraphicsKit::FillBox(int mode, int colour, int x1, int y1, int x2, int y2) {
    Display& d = machine_.display;
    if (!Drawable() || mode == kDrawNothing) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, d.Width() - 1);
    y2 = std::min(y2, d.Height() - 1);
    if (x1 > x2 || y1 > y2) return;
    const auto c = static_cast<std::uint8_t>(colour);
    const int w = d.Width();
    for (int y = y1; y <= y2; ++y) {
        std::uint8_t* row = d.Frame() + y * w;
        if (mode == kDrawCopy)
            std::fill(row + x1, row + x2 + 1, c);
        else
            for (int x = x1; x <= x2; ++x) row[x] = ApplyDrawMode(mode, row[x], c);
    }
    d.Touch();
}

void GraphicsKit::DrawBox(int mode, int colour, int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Four edges that share no pixel, so that XOR leaves the corners set.
    FillBox(mode, colour, x1, y1, x2, y1);
    if (y2 != y1) FillBox(mode, colour, x1, y2, x2, y2);
    if (y2 - y1 >= 2) {
        FillBox(mode, colour, x1, y1 + 1, x1, y2 - 1);
        if (x2 != x1) FillBox(mode, colour, x2, y1 + 1, x2, y2 - 1);
    }
}

void GraphicsKit::DrawText(int mode, int foreground, int background, std::string_view text, int x,
                           int y) {
    Display& d = machine_.display;
    if (!Drawable() || mode == kDrawNothing) return;
    const int w = d.Width(), h = d.Height();
    const auto fg = static_cast<std::uint8_t>(foreground);
    const auto bg = static_cast<std::uint8_t>(background);
    bool drawn = false;
    for (unsigned char ch : text) {
        if (x < w && x + 8 > 0 && y < h && y + 14 > 0) {
            // Opaque cells: the pixels the glyph leaves clear take the background.
            for (int r = 0; r < 14; ++r) {
                const int py = y + r;
                if (py < 0 || py >= h) continue;
                std::uint8_t* row = d.Frame() + py * w;
                const std::uint8_t bits = kFont8x14[ch][r];
                for (int c = 0; c < 8; ++c) {
                    const int px = x + c;
                    if (px < 0 || px >= w) continue;
                    row[px] = ApplyDrawMode(mode, row[px], (bits & (0x80 >> c)) ? fg : bg);
                }
            }
            drawn = true;
        }
        x += 8;
    }
    if (drawn) d.Touch();
}

}  // namespace quilvan
