/*
 * Draws the picture into the window's own surface on the CPU. Take converts a screen and notes
 * which rows changed; Paint fits the picture to the surface, scales all of it or just those rows,
 * and presents what it touched. A Paint that is not fresh repeats the last frame taken, borders
 * included.
 */
#include "host/sdl/surface_painter.h"

#include "host/viewport.h"

namespace quilvan {

void SurfacePainter::Take(const Screen& screen) {
    // A pointer to the list Update returns, not a copy, so it is only good while that list lives.
    rows_ = &frame_.Update(screen);
}

void SurfacePainter::Paint(SDL_Window* window, bool fresh) {
    // Asked for on every paint, since SDL invalidates the surface when the window is resized.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return;
    const PictureRect r = FitPicture(surface->w, surface->h);
    const int width = frame_.Width(), height = frame_.Height();
    // A whole redraw (after a resize, an expose, a new mode) shows all of
    // what is shown; a fresh frame sends only the rows that changed.
    const bool whole = !fresh || !rows_ || width != paintedWidth_ || height != paintedHeight_;
    if (whole) {
        const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
        // Top and bottom span the full width, left and right only the picture's height, so the
        // strips do not overlap. With a surface 1000 wide, r.x 20 and r.width 960, the right strip
        // starts at 980 and is 20 wide.
        const SDL_Rect borders[4] = {{0, 0, surface->w, r.y},
                                     {0, r.y + r.height, surface->w, surface->h - r.y - r.height},
                                     {0, r.y, r.x, r.height},
                                     {r.x + r.width, r.y, surface->w - r.x - r.width, r.height}};
        for (const SDL_Rect& b : borders)
            if (b.w > 0 && b.h > 0) SDL_FillRect(surface, &b, black);
    }
    // The bands of the window that change, in window rows.
    std::vector<RowSpan> bands;
    if (!frame_.Frame().empty() && r.width > 0 && r.height > 0) {
        // Null stands for every row.
        const std::vector<std::uint8_t>* rows = whole ? nullptr : rows_;
        const std::uint32_t* source = frame_.Frame().data();
        const Uint32 format = surface->format->format;
        const bool direct =
            format == SDL_PIXELFORMAT_XRGB8888 || format == SDL_PIXELFORMAT_ARGB8888;
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        std::uint8_t* corner = static_cast<std::uint8_t*>(surface->pixels) +
                               static_cast<std::ptrdiff_t>(r.y) * surface->pitch +
                               static_cast<std::ptrdiff_t>(r.x) * surface->format->BytesPerPixel;
        bands = rows ? TargetBands(RowBands(*rows, kJoinGap), height, r.height)
                     : std::vector<RowSpan>{{0, r.height}};
        if (direct) {
            // The stride is counted in pixels, the pitch in bytes: a pitch of 2560 is 640 pixels.
            ScaleNearest(source, width, height, width, reinterpret_cast<std::uint32_t*>(corner), r.width,
                         r.height, surface->pitch / 4, rows);
        } else {
            // Scaled in 32 bits, then only the rows written are converted.
            const std::size_t size = static_cast<std::size_t>(r.width) * r.height;
            // A newly sized buffer holds zeros, so scaling only the changed rows would leave the
            // rest black; the whole picture is scaled and converted instead.
            if (scaled_.size() != size) {
                scaled_.assign(size, 0);
                rows = nullptr;
                bands = {{0, r.height}};
            }
            ScaleNearest(source, width, height, width, scaled_.data(), r.width, r.height, r.width, rows);
            for (const RowSpan& band : bands)
                SDL_ConvertPixels(r.width, band.end - band.first, SDL_PIXELFORMAT_XRGB8888,
                                  scaled_.data() + static_cast<std::size_t>(band.first) * r.width,
                                  r.width * 4, format,
                                  corner + static_cast<std::ptrdiff_t>(band.first) * surface->pitch,
                                  surface->pitch);
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        paintedWidth_ = width;
        paintedHeight_ = height;
    }
    if (whole) {
        SDL_UpdateWindowSurface(window);
    } else if (!bands.empty()) {
        std::vector<SDL_Rect> changed;
        // Bands count from the picture's top: with r.y 30, band 20 to 24 becomes a rectangle at y
        // 50, 4 high.
        for (const RowSpan& band : bands)
            changed.push_back({r.x, r.y + band.first, r.width, band.end - band.first});
        SDL_UpdateWindowSurfaceRects(window, changed.data(), static_cast<int>(changed.size()));
    }
}

}  // namespace quilvan
