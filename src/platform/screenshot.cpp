/*
 * Takes a picture of the screen and hands it to the PNG writer that fits its pixels, passing that
 * writer's result back unchanged.
 */
#include "platform/screenshot.h"

#include <vector>

#include "platform/png.h"

namespace quilvan {

std::string WriteScreenshot(const std::string& path, const Screen& screen,
                            const std::vector<std::filesystem::path>& inputs) {
    const ScreenshotPicture picture = PictureOfScreen(screen);
    // Only the indexed form needs the palette; RGB pixels already carry their colours.
    if (!picture.indexed)
        return WriteRgbPng(path, picture.width, picture.height, picture.Pixels(), inputs,
                           PngPacking::Quick);
    return WriteIndexedPng(path, picture.width, picture.height, picture.Pixels(), picture.palette,
                           inputs, PngPacking::Quick);
}

}  // namespace quilvan
