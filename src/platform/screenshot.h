#pragma once
#include <string>

#include "platform/display.h"

namespace quilvan {

// Graphics modes: an indexed PNG of the frame buffer (one pixel per pixel, the
// colour table widened to 8 bits as its palette, no cursor). Text mode: the
// rendered 80x25 screen. Returns an empty string or what went wrong.
std::string WriteScreenshot(const std::string& path, const Screen& screen);

}  // namespace quilvan
