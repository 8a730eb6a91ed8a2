#include "host/app_icon.h"

#include <algorithm>
#include <cmath>

namespace quilvan {
namespace {

// Signed distance-like test of the rounded square the icon sits in, in units of the icon.
bool InsideTile(double x, double y) {
    constexpr double kRadius = 0.16, kMargin = 0.03;
    const double lo = kMargin + kRadius, hi = 1.0 - kMargin - kRadius;
    const double cx = std::clamp(x, lo, hi), cy = std::clamp(y, lo, hi);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= kRadius * kRadius;
}

// The play triangle, pointing right, and a border around it.
double TriangleEdge(double x, double y) {
    // Distance inside the triangle (positive) or outside it (negative).
    const double ax = 0.36, ay = 0.26, by = 0.74, cx = 0.76, cy = 0.5;
    const double left = x - ax;
    auto side = [&](double x1, double y1, double x2, double y2) {
        const double nx = y2 - y1, ny = x1 - x2;
        const double len = std::sqrt(nx * nx + ny * ny);
        return ((x - x1) * nx + (y - y1) * ny) / len;
    };
    const double upper = side(cx, cy, ax, ay), lower = side(ax, by, cx, cy);
    return std::min({left, upper, lower});
}

}  // namespace

std::vector<std::uint8_t> DrawAppIcon(int size) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4, 0);
    constexpr int kSub = 4;  // supersampling per axis, for smooth edges at small sizes
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    const double x = (px + (sx + 0.5) / kSub) / size;
                    const double y = (py + (sy + 0.5) / kSub) / size;
                    if (!InsideTile(x, y)) continue;
                    // The plasma: a sum of waves, mapped onto a blue-to-magenta ramp.
                    const double v = (std::sin(x * 13.0) + std::sin(y * 11.0 + x * 5.0) +
                                      std::sin(std::hypot(x - 0.3, y - 0.8) * 21.0) + 3.0) /
                                     6.0;
                    double cr = 40 + 150 * v * v, cg = 20 + 60 * v, cb = 110 + 120 * v;
                    const double edge = TriangleEdge(x, y);
                    if (edge > 0.035)
                        cr = cg = cb = 250;
                    else if (edge > 0.0)
                        cr = cg = cb = 16;
                    r += cr, g += cg, b += cb, a += 255;
                }
            const double n = kSub * kSub;
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(py) * size + px) * 4];
            // Colours are averaged over the covered samples only; coverage is alpha.
            const double covered = a / 255.0;
            if (covered > 0) {
                p[0] = static_cast<std::uint8_t>(r / covered);
                p[1] = static_cast<std::uint8_t>(g / covered);
                p[2] = static_cast<std::uint8_t>(b / covered);
            }
            p[3] = static_cast<std::uint8_t>(a / n);
        }
    return rgba;
}

}  // namespace quilvan
