#pragma once
// The picture scaled by quilvan straight into the window's own pixels, for
// desktops without a graphics processor: cheaper than a rasteriser emulating
// one. Only what changed is scaled and sent to the desktop.

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/display.h"

namespace quilvan {

class SurfacePainter {
  public:
    // A fresh frame: converted here, painted by the next Paint(true).
    void Take(const Screen& screen);
    // Scales into the window's pixels the fresh frame (only the rows that
    // changed) or, again, all of what is shown.
    void Paint(SDL_Window* window, bool fresh);

  private:
    std::vector<std::uint32_t> frame_, shown_, scaled_;
    std::vector<std::uint8_t> rows_;
    int frameWidth_ = 0, frameHeight_ = 0, shownWidth_ = 0;
};

}  // namespace quilvan
