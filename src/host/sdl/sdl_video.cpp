#include "host/sdl/sdl_video.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/app_icon.h"
#include "host/viewport.h"
#include "platform/render.h"

namespace quilvan {
namespace {

// Whether a renderer draws with the processor: SDL's own software renderer,
// or OpenGL on Mesa's rasterisers (a desktop without a graphics driver, Xvfb).
bool RendersOnProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
    if (!info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int kGlRenderer = 0x1F01;
    const char* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
    if (!name) return false;
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (std::strstr(name, soft)) return true;
    return false;
}

}  // namespace

bool SdlVideo::Open(int scale, bool fullscreen, std::string& error) {
    // The window opens centred on the first display, and no larger than its
    // usable area (without panels and docks) leaves room for.
    constexpr int kDisplay = 0;
    WindowFit fit;
    if (SDL_Rect usable; SDL_GetDisplayUsableBounds(kDisplay, &usable) == 0) {
        fit = FitWindow(usable.w, usable.h, scale);
        if (fit.lowered) {
            const std::string now = fit.width == kPictureWidth * fit.scale
                                        ? "--scale " + std::to_string(fit.scale) + " (" +
                                              std::to_string(fit.width) + "x" + std::to_string(fit.height) + ")"
                                        : "a " + std::to_string(fit.width) + "x" + std::to_string(fit.height) +
                                              " window";
            std::fprintf(stderr,
                         "quilvan: --scale %d makes a %dx%d window, more than the display's usable %dx%d "
                         "leaves room for; using %s\n",
                         scale, kPictureWidth * scale, kPictureHeight * scale, usable.w, usable.h, now.c_str());
        }
    } else if (scale > 0) {
        fit.scale = scale;
        fit.width = kPictureWidth * scale;
        fit.height = kPictureHeight * scale;
    }
    fullscreen_ = fullscreen;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_.reset(SDL_CreateWindow("Quilvan", SDL_WINDOWPOS_CENTERED_DISPLAY(kDisplay),
                                   SDL_WINDOWPOS_CENTERED_DISPLAY(kDisplay), fit.width, fit.height, flags));
    if (!window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_.get(), kPictureWidth / 4, kPictureHeight / 4);
    std::vector<std::uint8_t> icon = DrawAppIcon(64);
    if (SdlSurfacePtr surface{SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), 64, 64, 32, 64 * 4,
                                                                 SDL_PIXELFORMAT_RGBA32)})
        SDL_SetWindowIcon(window_.get(), surface.get());
    // No vsync: the frame clock sets the beat, and the monitor's rate is rarely 70 Hz.
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    const bool chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (!renderer_ || (!chosen && RendersOnProcessor(renderer_.get()))) {
        renderer_.reset();
        // The window's pixels themselves, not a texture of some renderer.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!SDL_GetWindowSurface(window_.get())) {
            error = std::string("cannot draw in the window: ") + SDL_GetError();
            return false;
        }
        painter_.emplace();
    }
    // The machine draws its own mouse cursor where the program shows one.
    SDL_ShowCursor(SDL_DISABLE);
    Redraw();
    return true;
}

std::string SdlVideo::PathName() const {
    if (painter_) return "window surface, scaled by quilvan";
    SDL_RendererInfo info{};
    if (renderer_) SDL_GetRendererInfo(renderer_.get(), &info);
    return info.name ? info.name : "?";
}

void SdlVideo::Show(const Screen& screen) {
    if (painter_) {
        painter_->Take(screen);
        painter_->Paint(window_.get(), true);
        return;
    }
    int width, height;
    RenderedSize(screen, width, height);
    if (!texture_ || width != textureWidth_ || height != textureHeight_) {
        texture_.reset();
        texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_XRGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, width, height));
        textureWidth_ = width;
        textureHeight_ = height;
    }
    if (!texture_) return;
    void* pixels;
    int pitch;
    if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) == 0) {
        RenderXrgb(screen, static_cast<std::uint32_t*>(pixels), pitch / 4);
        SDL_UnlockTexture(texture_.get());
    }
    Redraw();
}

void SdlVideo::OutputSize(int& width, int& height) {
    width = height = 0;
    if (renderer_) {
        SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
    } else if (SDL_Surface* surface = SDL_GetWindowSurface(window_.get())) {
        width = surface->w;
        height = surface->h;
    }
}

void SdlVideo::Redraw() {
    if (painter_) {
        painter_->Paint(window_.get(), false);
        return;
    }
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    if (texture_) {
        int w, h;
        OutputSize(w, h);
        const PictureRect r = FitPicture(w, h);
        const SDL_Rect target{r.x, r.y, r.width, r.height};
        SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target);
    }
    SDL_RenderPresent(renderer_.get());
}

void SdlVideo::ToggleFullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_.get(), fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    Redraw();
}

}  // namespace quilvan
