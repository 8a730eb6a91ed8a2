#pragma once
// Quilvan's icon, drawn rather than stored: a plasma tile, as the musicdisk's
// F3 screen shows one, under a play triangle. The window uses it, and the
// build writes it out as the PNGs that the desktop installs.

#include <cstdint>
#include <vector>

namespace quilvan {

// size x size pixels of RGBA, row by row.
std::vector<std::uint8_t> DrawAppIcon(int size);

}  // namespace quilvan
