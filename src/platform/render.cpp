#include "platform/render.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/font.h"
#include "platform/png.h"

namespace quilvan {

// A classic arrow: '#' outline, '.' body.
const char* const kCursorShape[kCursorHeight] = {
    "#          ", "##         ", "#.#        ", "#..#       ", "#...#      ", "#....#     ",
    "#.....#    ", "#......#   ", "#.......#  ", "#........# ", "#.....#####", "#..#..#    ",
    "#.# #..#   ", "##  #..#   ", "#    #..#  ", "     ###   ",
};

void RenderedSize(const Screen& screen, int& width, int& height) {
    if (screen.mode == VideoMode::Text80x25) {
        width = kTextColumns * 8;
        height = kTextRows * 16;
    } else {
        width = screen.width;
        height = screen.height;
    }
}

namespace {

// Every pixel of a graphics row through put, for the formats with no row of their own.
template <typename Put>
auto PixelByPixel(Put put) {
    return [put](int y, const std::uint8_t* in, int w, const std::uint32_t* colours) {
        for (int x = 0; x < w; ++x) put(x, y, colours[in[x]]);
    };
}

// One XRGB pixel (text, the cursor) into out.
auto XrgbPixel(std::uint32_t* out, int pitchPixels) {
    return [out, pitchPixels](int x, int y, std::uint32_t c) {
        out[static_cast<std::ptrdiff_t>(y) * pitchPixels + x] = c;
    };
}

// XRGB rows straight through the colour table: the window's path, every frame.
auto XrgbRows(std::uint32_t* out, int pitchPixels) {
    return [out, pitchPixels](int y, const std::uint8_t* in, int w, const std::uint32_t* colours) {
        std::uint32_t* row = out + static_cast<std::ptrdiff_t>(y) * pitchPixels;
        for (int x = 0; x < w; ++x) row[x] = colours[in[x]];
    };
}

// put draws one pixel (text, the cursor); putRow one row of a graphics mode.
// With rows (one flag a row), only the flagged rows of a graphics mode are drawn.
template <typename Put, typename Row>
void Render(const Screen& screen, Put put, Row putRow, const std::uint8_t* rows = nullptr) {
    const Dac& dac = *screen.dac;
    std::uint32_t colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = (std::uint32_t(Widen6(dac[i][0])) << 16) | (std::uint32_t(Widen6(dac[i][1])) << 8) |
                     Widen6(dac[i][2]);
    if (screen.mode == VideoMode::Text80x25) {
        for (int row = 0; row < kTextRows; ++row)
            for (int col = 0; col < kTextColumns; ++col) {
                const TextCell cell = screen.cells[row * kTextColumns + col];
                const std::uint32_t fg = colours[kTextAttributeDac[cell.attr & 15]];
                const std::uint32_t bg = colours[kTextAttributeDac[(cell.attr >> 4) & 7]];
                for (int r = 0; r < 16; ++r) {
                    const std::uint8_t bits = kFont8x16[cell.ch][r];
                    for (int c = 0; c < 8; ++c)
                        put(col * 8 + c, row * 16 + r, (bits & (0x80 >> c)) ? fg : bg);
                }
            }
        return;
    }
    const int w = screen.width, h = screen.height;
    for (int y = 0; y < h; ++y)
        if (!rows || rows[y]) putRow(y, screen.pixels + static_cast<std::ptrdiff_t>(y) * w, w, colours);
    if (!screen.cursor.visible) return;
    for (int r = 0; r < kCursorHeight; ++r)
        for (int c = 0; c < kCursorWidth; ++c) {
            const char p = kCursorShape[r][c];
            const int x = screen.cursor.x + c, y = screen.cursor.y + r;
            if (p == ' ' || x >= w || y >= h || (rows && !rows[y])) continue;
            put(x, y, p == '#' ? 0x000000u : 0xFFFFFFu);
        }
}

}  // namespace

void RenderRgb(const Screen& screen, std::vector<std::uint8_t>& rgb) {
    int w, h;
    RenderedSize(screen, w, h);
    rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
    auto put = [&](int x, int y, std::uint32_t c) {
        std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
        p[0] = c >> 16;
        p[1] = (c >> 8) & 255;
        p[2] = c & 255;
    };
    Render(screen, put, PixelByPixel(put));
}

void RenderXrgb(const Screen& screen, std::uint32_t* out, int pitchPixels) {
    Render(screen, XrgbPixel(out, pitchPixels), XrgbRows(out, pitchPixels));
}

void RenderRgba(const Screen& screen, std::uint8_t* out) {
    int w, h;
    RenderedSize(screen, w, h);
    auto put = [&](int x, int y, std::uint32_t c) {
        std::uint8_t* p = out + (static_cast<std::size_t>(y) * w + x) * 4;
        p[0] = c >> 16;
        p[1] = (c >> 8) & 255;
        p[2] = c & 255;
        p[3] = 255;
    };
    // The web page's path, every frame: a graphics row in one loop of its
    // own, a pixel one copy of its four bytes from a table made once a frame
    // (a call a pixel was most of what a plasma frame cost the page).
    const std::uint32_t* tableOf = nullptr;
    std::uint32_t table[256];
    auto rows = [&](int y, const std::uint8_t* in, int n, const std::uint32_t* colours) {
        if (tableOf != colours) {
            for (int i = 0; i < 256; ++i) {
                const std::uint8_t bytes[4] = {std::uint8_t(colours[i] >> 16), std::uint8_t(colours[i] >> 8),
                                               std::uint8_t(colours[i]), 255};
                std::memcpy(&table[i], bytes, 4);
            }
            tableOf = colours;
        }
        std::uint8_t* p = out + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < n; ++x, p += 4) std::memcpy(p, &table[in[x]], 4);
    };
    Render(screen, put, rows);
}

void RenderXrgbRows(const Screen& screen, std::uint32_t* out, int pitchPixels,
                    const std::vector<std::uint8_t>& rows) {
    Render(screen, XrgbPixel(out, pitchPixels), XrgbRows(out, pitchPixels), rows.data());
}

}  // namespace quilvan
