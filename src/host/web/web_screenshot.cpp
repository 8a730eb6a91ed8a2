// Screenshots in the page: no files to write, the picture goes to the page,
// which keeps it for whoever asks and offers it as a PNG to download.
#include <emscripten.h>

#include <vector>

#include "platform/png.h"
#include "platform/screenshot.h"

extern "C" void quilvan_js_shot(const char* name, int width, int height, int indexed, const std::uint8_t* pixels,
                                const std::uint8_t* palette);

namespace quilvan {

// Nothing is written to a file, so no file of the run can be written over.
std::string WriteScreenshot(const std::string& path, const Screen& screen,
                            const std::vector<std::filesystem::path>& /*inputs*/) {
    const ScreenshotPicture picture = PictureOfScreen(screen);
    quilvan_js_shot(path.c_str(), picture.width, picture.height, picture.indexed ? 1 : 0,
                    picture.Pixels(), picture.indexed ? &picture.palette.colours[0][0] : nullptr);
    return {};
}

}  // namespace quilvan
