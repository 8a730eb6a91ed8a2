#pragma once
// The picture scaled by quilvan straight into the window's own pixels, for
// desktops without a graphics processor: cheaper than a rasteriser emulating
// one. Only what changed is converted, scaled and sent to the desktop.

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "host/changed_rows.h"
#include "platform/display.h"

namespace quilvan {

class SurfacePainter {
  public:
    // A fresh frame: painted by the next Paint(true).
    void Take(const Screen& screen);
    // Scales into the window's pixels the rows of the fresh frame that
    // changed or, again, all of what is shown.
    void Paint(SDL_Window* window, bool fresh);

    // Changed rows this close together go to the desktop as one band: a
    // request a band costs more than sending a few unchanged rows with it.
    static constexpr int kJoinGap = 8;

  private:
    ChangedRows frame_;
    const std::vector<std::uint8_t>* rows_ = nullptr;
    std::vector<std::uint32_t> scaled_;
    int paintedWidth_ = 0, paintedHeight_ = 0;
};

}  // namespace quilvan
