// Screenshots in the page: no files to write, the picture goes to the page,
// which keeps it for whoever asks and offers it as a PNG to download.
#include <emscripten.h>

#include <vector>

#include "platform/png.h"
#include "platform/render.h"
#include "platform/screenshot.h"

extern "C" void quilvan_js_shot(const char* name, int width, int height, int indexed, const std::uint8_t* pixels,
                                const std::uint8_t* palette);

namespace quilvan {

// Nothing is written to a file, so no file of the run can be written over.
std::string WriteScreenshot(const std::string& path, const Screen& screen,
                            const std::vector<std::filesystem::path>& /*inputs*/) {
    if (screen.mode == VideoMode::Text80x25) {
        std::vector<std::uint8_t> rgb;
        Screen plain = screen;
        plain.cursor.visible = false;
        RenderRgb(plain, rgb);
        int w, h;
        RenderedSize(plain, w, h);
        quilvan_js_shot(path.c_str(), w, h, 0, rgb.data(), nullptr);
        return {};
    }
    std::uint8_t palette[256 * 3];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) palette[i * 3 + c] = Widen6((*screen.dac)[i][c]);
    quilvan_js_shot(path.c_str(), screen.width, screen.height, 1, screen.pixels, palette);
    return {};
}

}  // namespace quilvan
