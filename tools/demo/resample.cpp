/*
 * Scales an RGB picture and lays it on a grid of fixed size whose pixels need not look square.
 * Place picks a scaled size, gets the pixels from Resample unless the picture is only to be
 * centred, then copies what falls on the grid over a filled background. The result carries both
 * the finished grid and the scaled picture's size and offset.
 */
#include "demo/resample.h"

#include <algorithm>
#include <cmath>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace quilvan::demo {

RgbPicture Resample(const RgbPicture& in, int width, int height) {
    RgbPicture out;
    out.width = width;
    out.height = height;
    out.rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
    // An unchanged size skips the filter, so the pixels come back exactly as they were.
    if (in.width == width && in.height == height) {
        out.rgb = in.rgb;
        return out;
    }
    // STBIR_FILTER_DEFAULT: Mitchell-Netravali down, Catmull-Rom up; the
    // sRGB colour space makes the filter work on light, not on its codes.
    stbir_resize_uint8_generic(in.rgb.data(), in.width, in.height, in.width * 3, out.rgb.data(),
                               width, height, width * 3, 3, STBIR_ALPHA_CHANNEL_NONE, 0,
                               STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_SRGB,
                               nullptr);
    return out;
}

Placed Place(const RgbPicture& in, int gridW, int gridH, int viewW, int viewH, Placement how,
             Rgb8 background) {
    Placed p;
    RgbPicture scaled;
    if (how == Placement::Center) {
        scaled = in;
    } else {
        // The picture's size as seen, then on the grid.
        const double fit = std::min(double(viewW) / in.width, double(viewH) / in.height);
        const double cover = std::max(double(viewW) / in.width, double(viewH) / in.height);
        const double s = how == Placement::Fit ? fit : cover;
        // s maps picture pixels to view pixels; gridW / viewW turns those into grid columns. A
        // 400x400 picture, grid 320x200, view 640x480: Fit has s = 1.2 and gives 240x200, cover
        // has s = 1.6 and gives 320x267.
        int w = static_cast<int>(std::lround(in.width * s * gridW / viewW));
        int h = static_cast<int>(std::lround(in.height * s * gridH / viewH));
        // A very thin picture can round to 0.
        w = std::max(w, 1);
        h = std::max(h, 1);
        // Rounding must not push Fit past the grid, nor leave a covering picture short of its
        // edge.
        if (how == Placement::Fit) w = std::min(w, gridW), h = std::min(h, gridH);
        else w = std::max(w, gridW), h = std::max(h, gridH);
        scaled = Resample(in, w, h);
    }
    p.width = scaled.width;
    p.height = scaled.height;
    // Negative when the picture overhangs: 267 rows on 200 give y = -33, cutting 33 rows above and
    // 34 below.
    p.x = (gridW - scaled.width) / 2;
    p.y = (gridH - scaled.height) / 2;
    p.picture.width = gridW;
    p.picture.height = gridH;
    p.picture.rgb.resize(static_cast<std::size_t>(gridW) * gridH * 3);
    for (std::size_t i = 0; i < static_cast<std::size_t>(gridW) * gridH; ++i) {
        p.picture.rgb[3 * i] = background.r;
        p.picture.rgb[3 * i + 1] = background.g;
        p.picture.rgb[3 * i + 2] = background.b;
    }
    for (int y = 0; y < gridH; ++y) {
        const int sy = y - p.y;
        // Rows outside the picture keep the background.
        if (sy < 0 || sy >= scaled.height) continue;
        for (int x = 0; x < gridW; ++x) {
            const int sx = x - p.x;
            if (sx < 0 || sx >= scaled.width) continue;
            const std::size_t from = (static_cast<std::size_t>(sy) * scaled.width + sx) * 3;
            const std::size_t to = (static_cast<std::size_t>(y) * gridW + x) * 3;
            std::copy_n(scaled.rgb.begin() + static_cast<std::ptrdiff_t>(from), 3,
                        p.picture.rgb.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    return p;
}

}  // namespace quilvan::demo
