#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/png.h"

namespace quilvan {

// What a screenshot shows: in graphics modes the frame buffer itself, one
// pixel per pixel, with the colour table widened to 8 bits as its palette; in
// text mode the rendered 80x25 screen in RGB. Never the cursor.
struct ScreenshotPicture {
    int width = 0, height = 0;
    bool indexed = false;
    const std::uint8_t* indexedPixels = nullptr;  // the screen's own, while it lasts
    std::vector<std::uint8_t> rgb;
    RgbPalette palette;

    const std::uint8_t* Pixels() const { return indexed ? indexedPixels : rgb.data(); }
};
ScreenshotPicture PictureOfScreen(const Screen& screen);

// Graphics modes: an indexed PNG of the frame buffer (one pixel per pixel, the
// colour table widened to 8 bits as its palette, no cursor). Text mode: the
// rendered 80x25 screen. Returns an empty string or what went wrong; a path
// that is one of inputs (the files the run uses) is refused. Written quickly
// rather than small (PngPacking::Quick): a tour takes one every few seconds.
std::string WriteScreenshot(const std::string& path, const Screen& screen,
                            const std::vector<std::filesystem::path>& inputs = {});

}  // namespace quilvan
