/*
 * Paints indexed pictures into a Canvas: colours are claimed first, then shapes and text write
 * palette indices into one row-by-row pixel buffer. Colour and MakeRamp hand out entries from a
 * shared counter, so the order of the claims fixes the palette's layout. A Ramp turns a brightness
 * or position from 0 to 1 into an index, and the gradients, bars, spheres, stars and text shade
 * through it. Later drawing overwrites earlier, so callers paint from back to front.
 */
#include "demo/art.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/font.h"

namespace quilvan::demo {

std::uint8_t Ramp::At(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    // t = 1 would land one past the end, so it is held to the last entry. With 8 entries, 0.5
    // gives base + 4 and 1.0 gives base + 7.
    const int i = std::min(count - 1, static_cast<int>(t * count));
    return static_cast<std::uint8_t>(base + i);
}

std::uint8_t Ramp::operator[](int i) const {
    return static_cast<std::uint8_t>(base + std::clamp(i, 0, count - 1));
}

Canvas::Canvas(int w, int h, std::uint8_t fill)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}

void Canvas::SetEntry(int index, Rgb c) {
    palette[3 * index] = static_cast<std::uint8_t>(std::clamp(c.r, 0, 63));
    palette[3 * index + 1] = static_cast<std::uint8_t>(std::clamp(c.g, 0, 63));
    palette[3 * index + 2] = static_cast<std::uint8_t>(std::clamp(c.b, 0, 63));
}

std::uint8_t Canvas::Colour(Rgb c) {
    // Indices are bytes, so a 257th entry would wrap to 0. Setting nextColour to 256 locks a
    // ready-made palette in the same way.
    if (nextColour > 255) throw std::logic_error("the picture's palette is full");
    const int index = nextColour++;
    SetEntry(index, c);
    return static_cast<std::uint8_t>(index);
}

Ramp Canvas::MakeRamp(const std::vector<Rgb>& stops, int count) {
    Ramp ramp{nextColour, count};
    for (int i = 0; i < count; ++i) {
        const double t = count == 1 ? 0.0 : static_cast<double>(i) / (count - 1);
        const double at = t * static_cast<double>(stops.size() - 1);
        // Keeps k + 1 a valid stop at the end of the ramp. Three stops over 5 entries: entry 1 has
        // at = 0.5 and mixes stops 0 and 1 evenly; entry 4 has at = 2, k = 1 and f = 1, which is
        // stop 2 exactly. With a lone stop, size() - 2 wraps to a huge number and k is 0.
        const std::size_t k = std::min(stops.size() - 2, static_cast<std::size_t>(at));
        const double f = stops.size() == 1 ? 0.0 : at - static_cast<double>(k);
        const Rgb a = stops[k], b = stops.size() == 1 ? stops[0] : stops[k + 1];
        auto mix = [f](int p, int q) { return static_cast<int>(std::lround(p + (q - p) * f)); };
        Colour({mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)});
    }
    return ramp;
}

void Canvas::Set(int x, int y, std::uint8_t c) {
    if (x >= 0 && y >= 0 && x < width && y < height)
        pixels[static_cast<std::size_t>(y) * width + x] = c;
}

std::uint8_t Canvas::Get(int x, int y) const {
    if (x >= 0 && y >= 0 && x < width && y < height)
        return pixels[static_cast<std::size_t>(y) * width + x];
    return 0;
}

void Canvas::Fill(Rect r, std::uint8_t c) {
    for (int y = std::max(r.y0, 0); y <= std::min(r.y1, height - 1); ++y)
        for (int x = std::max(r.x0, 0); x <= std::min(r.x1, width - 1); ++x)
            pixels[static_cast<std::size_t>(y) * width + x] = c;
}

void Canvas::Frame(Rect r, std::uint8_t c) {
    Fill({r.x0, r.y0, r.x1, r.y0}, c);
    Fill({r.x0, r.y1, r.x1, r.y1}, c);
    Fill({r.x0, r.y0, r.x0, r.y1}, c);
    Fill({r.x1, r.y0, r.x1, r.y1}, c);
}

void Canvas::Line(int x0, int y0, int x1, int y1, std::uint8_t c) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // Bresenham's line with dy kept negative, so one error term serves all slopes. From (0,0) to
    // (3,1), err starts at 3 - 1 = 2 and the pixels are (0,0), (1,0), (2,1), (3,1).
    int err = dx + dy;
    for (;;) {
        Set(x0, y0, c);
        if (x0 == x1 && y0 == y1) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void Canvas::Bevel(Rect r, std::uint8_t light, std::uint8_t dark, int thick) {
    // Each pass moves one pixel inwards. Dark goes on after light, so the top-right and
    // bottom-left corners, which both share, end dark.
    for (int i = 0; i < thick; ++i) {
        Fill({r.x0 + i, r.y0 + i, r.x1 - i, r.y0 + i}, light);
        Fill({r.x0 + i, r.y0 + i, r.x0 + i, r.y1 - i}, light);
        Fill({r.x0 + i, r.y1 - i, r.x1 - i, r.y1 - i}, dark);
        Fill({r.x1 - i, r.y0 + i, r.x1 - i, r.y1 - i}, dark);
    }
}

void Canvas::VerticalGradient(Rect r, Ramp ramp, bool reverse) {
    const int h = r.y1 - r.y0 + 1;
    for (int y = r.y0; y <= r.y1; ++y) {
        double t = h <= 1 ? 0.0 : static_cast<double>(y - r.y0) / h;
        // The tiny step back gives each row the entry opposite its forward one. With 4 rows and 4
        // entries, reverse gives 3, 2, 1, 0; without it, 3, 3, 2, 1.
        if (reverse) t = 1.0 - t - 1e-9;
        Fill({r.x0, y, r.x1, y}, ramp.At(t));
    }
}

void Canvas::CopperBar(int centreY, int halfHeight, Ramp ramp, int x0, int x1) {
    if (x1 < 0) x1 = width - 1;
    for (int dy = -halfHeight; dy <= halfHeight; ++dy) {
        // Dividing by halfHeight + 1 keeps the edge rows above t = 0: with halfHeight 3 they get
        // 0.25.
        const double t = 1.0 - static_cast<double>(std::abs(dy)) / (halfHeight + 1);
        Fill({x0, centreY + dy, x1, centreY + dy}, ramp.At(t));
    }
}

namespace {
// Lambert light from the upper left, a little from the front.
double Light(double nx, double ny, double nz) {
    const double lx = -0.45, ly = -0.55, lz = 0.70;
    const double len = std::sqrt(lx * lx + ly * ly + lz * lz);
    return std::max(0.0, (nx * lx + ny * ly + nz * lz) / len);
}
}  // namespace

void Canvas::ShadedSphere(int cx, int cy, int radius, Ramp ramp) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const double nx = static_cast<double>(dx) / radius,
                         ny = static_cast<double>(dy) / radius;
            const double rr = nx * nx + ny * ny;
            if (rr > 1.0) continue;
            const double l = Light(nx, ny, std::sqrt(1.0 - rr));
            // The 0.12 floor lifts the unlit side: entry 2 of 24 rather than 0.
            Set(cx + dx, cy + dy, ramp.At(0.12 + 0.88 * l));
        }
}

void Canvas::CheckerBall(int cx, int cy, int radius, Ramp first, Ramp second, int bands) {
    // A tilted ball: longitude and latitude bands of the rotated normal.
    const double tilt = 0.35, cosT = std::cos(tilt), sinT = std::sin(tilt);
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const double nx = static_cast<double>(dx) / radius,
                         ny = static_cast<double>(dy) / radius;
            const double rr = nx * nx + ny * ny;
            if (rr > 1.0) continue;
            const double nz = std::sqrt(1.0 - rr);
            // Only the pattern turns; Light still gets the unrotated normal, so the highlight
            // stays at the upper left.
            const double rx = nx * cosT - ny * sinT, ry = nx * sinT + ny * cosT;
            const double lat = std::asin(std::clamp(ry, -1.0, 1.0));
            const double lon = std::atan2(rx, nz);
            // The visible half spans -pi/2 to pi/2, so bands counts the stripes across it: with 8,
            // -4..4 becomes 96..104. Adding 100 to both a and b leaves the parity of their sum
            // unchanged.
            const int a = static_cast<int>(std::floor(lon / M_PI * bands + 100.0));
            const int b = static_cast<int>(std::floor(lat / M_PI * bands + 100.0));
            const Ramp& ramp = ((a + b) & 1) ? first : second;
            Set(cx + dx, cy + dy, ramp.At(0.10 + 0.90 * Light(nx, ny, nz)));
        }
}

void Canvas::Stars(Rect area, int count, Ramp ramp, std::uint32_t seed,
                   const std::vector<Rect>& avoid) {
    Dice dice(seed);
    for (int i = 0; i < count; ++i) {
        const int x = area.x0 + dice.Below(area.x1 - area.x0 + 1);
        const int y = area.y0 + dice.Below(area.y1 - area.y0 + 1);
        const int kind = dice.Below(10);  // mostly dim ones, a few bright crosses
        bool blocked = false;
        for (const Rect& r : avoid) blocked = blocked || r.Grown(2).Contains(x, y);
        // A blocked star may skip the throw for its brightness, so changing the avoided areas also
        // changes the stars that follow. The margin of 2 covers a cross's one-pixel arms.
        if (blocked) continue;
        if (kind < 6) {
            Set(x, y, ramp.At(0.2 + 0.05 * dice.Below(6)));
        } else if (kind < 9) {
            Set(x, y, ramp.At(0.6 + 0.05 * dice.Below(4)));
        } else {
            const std::uint8_t mid = ramp.At(0.55), top = ramp.At(1.0);
            Set(x - 1, y, mid);
            Set(x + 1, y, mid);
            Set(x, y - 1, mid);
            Set(x, y + 1, mid);
            Set(x, y, top);
        }
    }
}

std::uint32_t Dice::Next() {
    // Xorshift: a state of 0 would stay 0 for good, which is why the constructor replaces a zero
    // seed by 1.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

int GlyphHeight(FontSize font) {
    return font == FontSize::k8x8 ? 8 : 14;
}

namespace {
bool GlyphBit(FontSize font, unsigned char c, int row, int col) {
    const std::uint8_t bits = font == FontSize::k8x8 ? kFont8x8[c][row] : kFont8x14[c][row];
    return (bits >> (7 - col)) & 1;
}
}  // namespace

int TextWidth(const std::string& text, const TextStyle& s) {
    if (text.empty()) return 0;
    // The last character has no gap after it: two characters with spacing 1 at scaleX 2 are 2 * 9
    // * 2 - 2 = 34 wide.
    return static_cast<int>(text.size()) * (8 + s.spacing) * s.scaleX - s.spacing * s.scaleX;
}

int TextHeight(const TextStyle& s) {
    return GlyphHeight(s.font) * s.scaleY;
}

int DrawText(Canvas& canvas, const std::string& text, int x, int y, const TextStyle& s) {
    const int w = TextWidth(text, s), h = TextHeight(s);
    if (w <= 0) return x;
    // The glyphs' mask first, with a margin for the outline and the shadow.
    const int m = 2 + std::max(0, s.shadowOffset);
    const int mw = w + 2 * m, mh = h + 2 * m;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(mw) * mh, 0);
    auto at = [&](int mx, int my) -> std::uint8_t& {
        return mask[static_cast<std::size_t>(my) * mw + mx];
    };
    // Positions outside the mask count as empty, so the neighbour tests below need no edge cases;
    // at does no such check.
    auto in = [&](int mx, int my) {
        return mx >= 0 && my >= 0 && mx < mw && my < mh && at(mx, my);
    };
    const int rows = GlyphHeight(s.font);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Codes from 0x80 up would be negative as a signed char and index before the font table.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int gx = static_cast<int>(i) * (8 + s.spacing) * s.scaleX;
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < 8; ++col)
                if (GlyphBit(s.font, c, row, col))
                    for (int yy = 0; yy < s.scaleY; ++yy)
                        for (int xx = 0; xx < s.scaleX; ++xx)
                            at(m + gx + col * s.scaleX + xx, m + row * s.scaleY + yy) = 1;
    }
    const int ox = x - m, oy = y - m;
    // Shadow, outline and face are drawn in that order, so the outline covers the shadow where
    // they meet.
    if (s.shadow >= 0)
        for (int my = 0; my < mh; ++my)
            for (int mx = 0; mx < mw; ++mx)
                if (in(mx - s.shadowOffset, my - s.shadowOffset) && !in(mx, my))
                    canvas.Set(ox + mx, oy + my, static_cast<std::uint8_t>(s.shadow));
    if (s.outline >= 0)
        for (int my = 0; my < mh; ++my)
            for (int mx = 0; mx < mw; ++mx) {
                if (in(mx, my)) continue;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) near = in(mx + dx, my + dy);
                if (near) canvas.Set(ox + mx, oy + my, static_cast<std::uint8_t>(s.outline));
            }
    for (int my = m; my < m + h; ++my) {
        // Unlike VerticalGradient, this divides by h - 1, so the bottom row reaches the ramp's
        // last entry.
        const double t = h <= 1 ? 0.0 : static_cast<double>(my - m) / (h - 1);
        const std::uint8_t colour = s.fill.At(t);
        for (int mx = m; mx < m + w; ++mx) {
            if (!in(mx, my)) continue;
            std::uint8_t c = colour;
            if (s.light >= 0 && (!in(mx, my - 1) || !in(mx - 1, my)))
                c = static_cast<std::uint8_t>(s.light);
            // Tested after light, so a pixel on both kinds of edge ends dark.
            if (s.dark >= 0 && (!in(mx, my + 1) || !in(mx + 1, my)))
                c = static_cast<std::uint8_t>(s.dark);
            canvas.Set(ox + mx, oy + my, c);
        }
    }
    // Includes the gap after the last character, so text drawn from the returned x continues the
    // run evenly.
    return x + w + s.spacing * s.scaleX;
}

void DrawTextCentred(Canvas& canvas, const std::string& text, int centreX, int y,
                     const TextStyle& s) {
    // Outline and shadow don't count in the width. Seven 8-pixel characters at scaleX 2 are 112
    // wide, so centred on 80 they start at 24.
    DrawText(canvas, text, centreX - TextWidth(text, s) / 2, y, s);
}

TextStyle Plain(FontSize font, std::uint8_t colour, int scaleX, int scaleY) {
    TextStyle s;
    s.font = font;
    s.scaleX = scaleX;
    s.scaleY = scaleY;
    // A one-entry ramp gives the same colour for every t.
    s.fill = Ramp{colour, 1};
    return s;
}

}  // namespace quilvan::demo
