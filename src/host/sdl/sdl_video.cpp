#include "host/sdl/sdl_video.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/app_icon.h"
#include "host/viewport.h"

namespace quilvan {
namespace {

// Whether a graphics processor is there to draw with, decided before any
// window exists: a renderer created only to find it runs on a software
// rasteriser costs tens of megabytes of libraries and threads for the whole
// run, and SDL re-creates the window for it. SDL's own hints decide first;
// otherwise a GPU needs a render node of a kernel graphics driver, which a
// desktop without one (Xvfb, a plain framebuffer) does not have.
bool UseGpuRenderer() {
    if (SDL_GetHint(SDL_HINT_RENDER_DRIVER)) return true;
    if (const char* accel = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION))
        return std::strcmp(accel, "0") != 0 && std::strcmp(accel, "software") != 0;
#if defined(__linux__)
    if (const char* soft = std::getenv("LIBGL_ALWAYS_SOFTWARE");
        soft && std::strcmp(soft, "0") != 0)
        return false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    return false;
#else
    return true;
#endif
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
                                              std::to_string(fit.width) + "x" +
                                              std::to_string(fit.height) + ")"
                                        : "a " + std::to_string(fit.width) + "x" +
                                              std::to_string(fit.height) + " window";
            std::fprintf(
                stderr,
                "quilvan: --scale %d makes a %dx%d window, more than the display's usable %dx%d "
                "leaves room for; using %s\n",
                scale, kPictureWidth * scale, kPictureHeight * scale, usable.w, usable.h,
                now.c_str());
        }
    } else if (scale > 0) {
        fit.scale = scale;
        fit.width = kPictureWidth * scale;
        fit.height = kPictureHeight * scale;
    }
    fullscreen_ = fullscreen;
    const bool gpu = UseGpuRenderer();
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    // Full screen is entered once the first picture is shown (see Settle):
    // SDL maps the window as an ordinary one either way, and then waits up to
    // a tenth of a second for a window manager to make it full screen.
    fullscreenAsked_ = fullscreen_;
#if defined(__linux__)
    // The renderer SDL picks first here is OpenGL; a window made for it is
    // never made again when the renderer arrives.
    if (gpu && !SDL_GetHint(SDL_HINT_RENDER_DRIVER)) flags |= SDL_WINDOW_OPENGL;
#endif
    window_.reset(SDL_CreateWindow("Quilvan", SDL_WINDOWPOS_CENTERED_DISPLAY(kDisplay),
                                   SDL_WINDOWPOS_CENTERED_DISPLAY(kDisplay), fit.width, fit.height,
                                   flags));
    if (!window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    // No vsync: the frame clock sets the beat, and the monitor's rate is rarely 70 Hz.
    if (gpu) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    if (!renderer_) {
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
    // Nothing is drawn yet: the first picture follows at once, and paints the
    // whole window (the desktop's expose waits for it, see AskRedraw).
    return true;
}

void SdlVideo::EnterAskedFullscreen() {
    if (!fullscreenAsked_) return;
    fullscreenAsked_ = false;
    SDL_SetWindowFullscreen(window_.get(), SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlVideo::Settle() {
    if (shown_) EnterAskedFullscreen();
    if (redrawAsked_) Redraw();
    if (shown_ && !decorated_) {
        decorated_ = true;
        SDL_SetWindowMinimumSize(window_.get(), kPictureWidth / 4, kPictureHeight / 4);
        std::vector<std::uint8_t> icon = DrawAppIcon(64);
        if (SdlSurfacePtr surface{SDL_CreateRGBSurfaceWithFormatFrom(
                icon.data(), 64, 64, 32, 64 * 4, SDL_PIXELFORMAT_RGBA32)})
            SDL_SetWindowIcon(window_.get(), surface.get());
    }
}

std::string SdlVideo::PathName() const {
    if (painter_) return "window surface, scaled by quilvan";
    SDL_RendererInfo info{};
    if (renderer_) SDL_GetRendererInfo(renderer_.get(), &info);
    return info.name ? info.name : "?";
}

void SdlVideo::Show(const Screen& screen) {
    shown_ = true;
    if (painter_) {
        painter_->Take(screen);
        painter_->Paint(window_.get(), !redrawAsked_);
        redrawAsked_ = false;
        return;
    }
    const std::vector<std::uint8_t>& changed = rows_.Update(screen);
    const int width = rows_.Width(), height = rows_.Height();
    bool fresh = false;
    if (!texture_ || width != textureWidth_ || height != textureHeight_) {
        texture_.reset();
        texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_XRGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, width, height));
        textureWidth_ = width;
        textureHeight_ = height;
        fresh = true;
    }
    if (!texture_) return;
    // Only the bands that changed go up to the graphics processor.
    const std::vector<RowSpan> bands =
        fresh ? std::vector<RowSpan>{{0, height}} : RowBands(changed, SurfacePainter::kJoinGap);
    if (bands.empty()) return;
    for (const RowSpan& b : bands) {
        const SDL_Rect band{0, b.first, width, b.end - b.first};
        SDL_UpdateTexture(texture_.get(), &band,
                          rows_.Frame().data() + static_cast<std::size_t>(b.first) * width, width * 4);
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
    redrawAsked_ = false;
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
    EnterAskedFullscreen();
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_.get(), fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    Redraw();
}

}  // namespace quilvan
