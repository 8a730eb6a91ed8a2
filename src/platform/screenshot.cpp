#include "platform/screenshot.h"

#include <vector>

#include "platform/png.h"
#include "platform/render.h"

namespace quilvan {

std::string WriteScreenshot(const std::string& path, const Screen& screen,
                            const std::vector<std::filesystem::path>& inputs) {
    if (screen.mode == VideoMode::Text80x25) {
        std::vector<std::uint8_t> rgb;
        Screen plain = screen;
        plain.cursor.visible = false;
        RenderRgb(plain, rgb);
        int w, h;
        RenderedSize(plain, w, h);
        return WriteRgbPng(path, w, h, rgb.data(), inputs, PngPacking::Quick);
    }
    RgbPalette palette;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) palette.colours[i][c] = Widen6((*screen.dac)[i][c]);
    return WriteIndexedPng(path, screen.width, screen.height, screen.pixels, palette, inputs,
                           PngPacking::Quick);
}

}  // namespace quilvan
