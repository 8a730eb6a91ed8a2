#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "platform/display.h"

namespace quilvan {

// Graphics modes: an indexed PNG of the frame buffer (one pixel per pixel, the
// colour table widened to 8 bits as its palette, no cursor). Text mode: the
// rendered 80x25 screen. Returns an empty string or what went wrong; a path
// that is one of inputs (the files the run uses) is refused. Written quickly
// rather than small (PngPacking::Quick): a tour takes one every few seconds.
std::string WriteScreenshot(const std::string& path, const Screen& screen,
                            const std::vector<std::filesystem::path>& inputs = {});

}  // namespace quilvan
