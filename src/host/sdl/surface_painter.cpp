#include "host/sdl/surface_painter.h"

#include <cstring>

#include "host/viewport.h"
#include "platform/render.h"

namespace quilvan {

void SurfacePainter::Take(const Screen& screen) {
    int width, height;
    RenderedSize(screen, width, height);
    frame_.resize(static_cast<std::size_t>(width) * height);
    frameWidth_ = width;
    frameHeight_ = height;
    RenderXrgb(screen, frame_.data(), width);
}

void SurfacePainter::Paint(SDL_Window* window, bool fresh) {
    bool whole = !fresh;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return;
    const PictureRect r = FitPicture(surface->w, surface->h);
    // A whole redraw (after a resize, an expose) shows what was shown; a new
    // frame is compared with it row by row and then takes its place.
    whole = whole || shown_.size() != frame_.size() || shownWidth_ != frameWidth_;
    const std::vector<std::uint32_t>& source = fresh ? frame_ : shown_;
    if (whole) {
        const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
        const SDL_Rect borders[4] = {{0, 0, surface->w, r.y},
                                     {0, r.y + r.height, surface->w, surface->h - r.y - r.height},
                                     {0, r.y, r.x, r.height},
                                     {r.x + r.width, r.y, surface->w - r.x - r.width, r.height}};
        for (const SDL_Rect& b : borders)
            if (b.w > 0 && b.h > 0) SDL_FillRect(surface, &b, black);
    }
    RowSpan span;
    if (!source.empty() && r.width > 0 && r.height > 0) {
        // Only the rows that differ from what the window shows are scaled and
        // sent: a menu under a moving pointer changes a few rows, not all.
        rows_.assign(static_cast<std::size_t>(frameHeight_), 1);
        if (!whole)
            for (int y = 0; y < frameHeight_; ++y) {
                const std::size_t at = static_cast<std::size_t>(y) * frameWidth_;
                rows_[y] =
                    std::memcmp(&frame_[at], &shown_[at], frameWidth_ * sizeof frame_[0]) != 0;
            }
        const Uint32 format = surface->format->format;
        const bool direct =
            format == SDL_PIXELFORMAT_XRGB8888 || format == SDL_PIXELFORMAT_ARGB8888;
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        std::uint8_t* corner = static_cast<std::uint8_t*>(surface->pixels) +
                               static_cast<std::ptrdiff_t>(r.y) * surface->pitch +
                               static_cast<std::ptrdiff_t>(r.x) * surface->format->BytesPerPixel;
        if (direct) {
            span = ScaleNearest(source.data(), frameWidth_, frameHeight_, frameWidth_,
                                reinterpret_cast<std::uint32_t*>(corner), r.width, r.height,
                                surface->pitch / 4, &rows_);
        } else {
            scaled_.resize(static_cast<std::size_t>(r.width) * r.height);
            ScaleNearest(source.data(), frameWidth_, frameHeight_, frameWidth_, scaled_.data(),
                         r.width, r.height, r.width);
            SDL_ConvertPixels(r.width, r.height, SDL_PIXELFORMAT_XRGB8888, scaled_.data(),
                              r.width * 4, format, corner, surface->pitch);
            span = {0, r.height};
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        if (fresh) {
            shown_.swap(frame_);
            shownWidth_ = frameWidth_;
        }
    }
    if (whole) {
        SDL_UpdateWindowSurface(window);
    } else if (span.end > span.first) {
        const SDL_Rect changed{r.x, r.y + span.first, r.width, span.end - span.first};
        SDL_UpdateWindowSurfaceRects(window, &changed, 1);
    }
}

}  // namespace quilvan
