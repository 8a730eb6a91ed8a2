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
    // Draws again what is shown.
    void Redraw();
    // What is shown is to be drawn again (after an expose, a resize): with the
    // next picture, or by Settle, whichever comes first.
    void AskRedraw() { redrawAsked_ = true; }
    // Before the host sleeps: a redraw asked for and, once the first picture
    // is shown, full screen when asked for, the window's icon and least size,
    // which nothing before it needs.
    void Settle();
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
    bool redrawAsked_ = false;
    // Full screen asked for on the command line and not entered yet.
    bool fullscreenAsked_ = false;
    void EnterAskedFullscreen();
    bool shown_ = false, decorated_ = false;
};

}  // namespace quilvan
