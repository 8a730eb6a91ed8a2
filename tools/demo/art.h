#pragma once
// A small paint box for the demo disk's pictures: an indexed canvas with its
// six-bit palette, palette ramps, gradients, copper bars, starfields, shaded
// spheres and text in the musicdisk's own 8x8 and 8x14 fonts, plain or scaled
// up into logos. Everything is drawn by rule from fixed seeds, so the pictures
// come out the same on every build.

#include <cstdint>
#include <string>
#include <vector>

#include "archive/formats.h"

namespace quilvan::demo {

struct Rgb {
    int r = 0, g = 0, b = 0;  // 0..63
};

struct Rect {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // both corners inclusive
    bool Contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    Rect Grown(int by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
};

// A run of palette entries: base, base + 1, .., base + count - 1.
struct Ramp {
    int base = 0;
    int count = 1;
    // Entry for t in 0..1 (clamped).
    std::uint8_t At(double t) const;
    std::uint8_t operator[](int i) const;
};

class Canvas {
  public:
    Canvas(int width, int height, std::uint8_t fill = 0);

    int width, height;
    std::vector<std::uint8_t> pixels;
    Palette palette{};   // six-bit red, green, blue
    int nextColour = 0;  // first palette entry not handed out yet

    // --- palette
    std::uint8_t Colour(Rgb c);  // one new entry
    // count new entries running through the stops at even spacing.
    Ramp MakeRamp(const std::vector<Rgb>& stops, int count);
    void SetEntry(int index, Rgb c);

    // --- pixels (all clipped to the canvas)
    void Set(int x, int y, std::uint8_t c);
    std::uint8_t Get(int x, int y) const;
    void Fill(Rect r, std::uint8_t c);
    void Frame(Rect r, std::uint8_t c);
    void Line(int x0, int y0, int x1, int y1, std::uint8_t c);
    // A frame of light top-left and dark bottom-right edges, width thick.
    void Bevel(Rect r, std::uint8_t light, std::uint8_t dark, int thick = 1);
    // Rows from ramp start to end over the rectangle.
    void VerticalGradient(Rect r, Ramp ramp, bool reverse = false);
    // A horizontal bar bright in its middle row, fading to both edges.
    void CopperBar(int centreY, int halfHeight, Ramp ramp, int x0 = 0, int x1 = -1);
    // Disc filled by a lit-sphere shading from the ramp (dark .. light).
    void ShadedSphere(int cx, int cy, int radius, Ramp ramp);
    // The bouncing-ball sphere: a checker of two ramps mapped on a ball.
    void CheckerBall(int cx, int cy, int radius, Ramp first, Ramp second, int bands);
    // Stars in three brightnesses (ramp from dim to bright), kept out of the avoided areas.
    void Stars(Rect area, int count, Ramp ramp, std::uint32_t seed,
               const std::vector<Rect>& avoid = {});
};

enum class FontSize { k8x8, k8x14 };

struct TextStyle {
    FontSize font = FontSize::k8x8;
    int scaleX = 1, scaleY = 1;
    Ramp fill;         // glyph rows shaded from ramp start (top) to end (bottom)
    int outline = -1;  // colour around the glyphs, -1 for none
    int shadow = -1;   // drop shadow colour, -1 for none
    int shadowOffset = 2;
    int light = -1, dark = -1;  // bevel edges inside the glyphs, -1 for none
    int spacing = 0;            // extra pixels between characters (before scaling)
};

int GlyphHeight(FontSize font);
int TextWidth(const std::string& text, const TextStyle& style);
int TextHeight(const TextStyle& style);
// Draws the text with its left edge at x; returns the x after it.
int DrawText(Canvas& canvas, const std::string& text, int x, int y, const TextStyle& style);
// Centred on centreX.
void DrawTextCentred(Canvas& canvas, const std::string& text, int centreX, int y,
                     const TextStyle& style);
// One colour, no effects.
TextStyle Plain(FontSize font, std::uint8_t colour, int scaleX = 1, int scaleY = 1);

// A fixed-seed generator, so that the pictures are the same on every build.
class Dice {
  public:
    explicit Dice(std::uint32_t seed) : state_(seed ? seed : 1) {}
    std::uint32_t Next();
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
    double Unit() { return (Next() >> 8) / 16777216.0; }

  private:
    std::uint32_t state_;
};

}  // namespace quilvan::demo
