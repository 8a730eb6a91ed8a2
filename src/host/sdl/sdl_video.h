#pragma once
// The window and the way pictures reach it: a streaming texture on a GPU
// renderer, or the window's own pixels scaled by quilvan.

#include <SDL.h>

#include <optional>
#include <string>

#include "host/sdl/sdl_handles.h"
#include "host/sdl/surface_painter.h"
#include "platform/display.h"

namespace quilvan {

class SdlVideo {
  public:
    // SDL's video must be up. On failure says why in error.
    bool Open(int scale, bool fullscreen, std::string& error);

    void Show(const Screen& screen);
    // Draws again what is shown (after an expose, a resize).
    void Redraw();
    void ToggleFullscreen();
    // The size of the drawable in output pixels (more than the window's units
    // on a high-density display).
    void OutputSize(int& width, int& height);
    SDL_Window* Window() const { return window_.get(); }
    // For --stats: which path draws the picture.
    std::string PathName() const;

  private:
    SdlWindowPtr window_;
    SdlRendererPtr renderer_;
    SdlTexturePtr texture_;
    int textureWidth_ = 0, textureHeight_ = 0;
    // The texture path's frame: only changed rows are converted and uploaded.
    ChangedRows rows_;
    // Without a graphics processor the picture is scaled here, straight into
    // the window's own pixels: cheaper than a rasteriser emulating one.
    std::optional<SurfacePainter> painter_;
    bool fullscreen_ = false;
};

}  // namespace quilvan
