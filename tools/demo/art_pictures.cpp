#include "demo/art_pictures.h"

#include <algorithm>
#include <cmath>

#include "demo/disk_program.h"

namespace quilvan::demo {
namespace {

constexpr int kHiW = 640, kHiH = 480, kLoW = 320, kLoH = 200;

// --- Motifs shared by several pictures.

// The chrome of every logo: sky above the horizon line, warm ground below.
Ramp ChromeRamp(Canvas& c, int count) {
    return c.MakeRamp({{63, 63, 63},
                       {40, 52, 63},
                       {16, 28, 54},
                       {4, 8, 26},
                       {36, 18, 4},
                       {60, 42, 14},
                       {63, 60, 40}},
                      count);
}

Ramp GoldRamp(Canvas& c, int count) {
    return c.MakeRamp({{63, 63, 44}, {63, 50, 12}, {46, 24, 4}}, count);
}

TextStyle LogoStyle(Ramp fill, std::uint8_t outline, std::uint8_t shadow, FontSize font, int sx,
                    int sy, int shadowOffset) {
    TextStyle s;
    s.font = font;
    s.scaleX = sx;
    s.scaleY = sy;
    s.fill = fill;
    s.outline = outline;
    s.shadow = shadow;
    s.shadowOffset = shadowOffset;
    return s;
}

// A floor of squares running to the horizon; the far rows melt into the haze
// colour instead of flickering into single pixels.
void CheckerFloor(Canvas& c, int horizon, int bottom, Ramp a, Ramp b, std::uint8_t haze,
                  double cell, int vanishX, double hazeDepth) {
    const double rows = bottom - horizon;
    for (int y = horizon + 1; y <= bottom; ++y) {
        const double t = (y - horizon) / rows;  // 0 far .. 1 near
        if (t < hazeDepth) {
            c.Fill({0, y, c.width - 1, y}, haze);
            continue;
        }
        const double z = 1.0 / t;
        const int row = static_cast<int>(std::floor(z * 3.0));
        const double light = (t - hazeDepth) / (1.0 - hazeDepth);
        for (int x = 0; x < c.width; ++x) {
            const int col = static_cast<int>(std::floor((x - vanishX) * z / cell + 1000.0));
            const Ramp& r = ((row + col) & 1) ? a : b;
            c.Set(x, y, r.At(0.08 + 0.92 * light));
        }
    }
}

// A setting sun, cut by gaps that widen towards its foot.
void StripedSun(Canvas& c, int cx, int cy, int radius, Ramp ramp, int bottomClip) {
    const int start = -radius / 5;
    const int period = std::max(5, radius / 6);
    for (int dy = -radius; dy <= radius; ++dy) {
        const int y = cy + dy;
        if (y > bottomClip) break;
        if (dy > start) {
            const int d = dy - start;
            const int gap = 1 + d * (period * 2 / 3) / (radius - start);
            if (d % period >= period - gap) continue;
        }
        const int half =
            static_cast<int>(std::sqrt(static_cast<double>(radius * radius - dy * dy)));
        c.Fill({cx - half, y, cx + half, y},
               ramp.At(static_cast<double>(dy + radius) / (2 * radius + 1)));
    }
}

// A ridge of sine hills, filled down to the horizon.
void Mountains(Canvas& c, int horizon, int height, Ramp ramp, double seed) {
    for (int x = 0; x < c.width; ++x) {
        const double u = static_cast<double>(x) / c.width;
        const double h = 0.55 + 0.25 * std::sin(u * 7.1 + seed) +
                         0.15 * std::sin(u * 17.3 + 2 * seed) +
                         0.05 * std::sin(u * 41.0 + 3 * seed);
        const int top = horizon - static_cast<int>(h * height);
        for (int y = top; y <= horizon; ++y)
            c.Set(x, y, ramp.At(static_cast<double>(y - top) / (horizon - top + 1)));
    }
}

// The sea below a sunset: the sky mirrored in bands, and the sun's glitter as
// dashes around the middle.
void Sea(Canvas& c, int horizon, int bottom, Ramp water, Ramp glitter, int cx, int sunRadius) {
    for (int y = horizon + 1; y <= bottom; ++y) {
        const double t = static_cast<double>(y - horizon) / (bottom - horizon);
        c.Fill({0, y, c.width - 1, y}, water.At(t));
        const int row = y - horizon;
        const int half =
            static_cast<int>(sunRadius * (0.9 - 0.5 * t) * (0.6 + 0.4 * std::sin(row * 1.7)));
        if (row % 3 == 0 && half > 2) {
            const int shift = static_cast<int>(10 * std::sin(row * 0.9));
            c.Fill({cx - half + shift, y, cx + half + shift, y}, glitter.At(1.0 - t));
        }
    }
}

// A recessed panel for the interface to sit in: dark inside, lit lower edge.
void Panel(Canvas& c, Rect r, std::uint8_t inside, std::uint8_t dark, std::uint8_t light) {
    c.Fill(r, inside);
    c.Bevel(r, dark, light, 2);
}

// "TITLE ....... COMPOSER" in a line of the given width (characters).
}  // namespace

namespace {

// THE REST is left out of both pictures when it does not fit the 320x200
// one under the songs (rows of at least 9 pixels from y 70 to 190).
bool RestFits(const Credits& credits) {
    if (credits.rest.empty()) return false;
    return 70 + 9 * static_cast<int>(credits.music.size() + credits.rest.size()) + 20 <= 190;
}

}  // namespace

std::string CreditText(const CreditLine& line, std::size_t width) {
    std::string l = line.title, r = line.composer;
    if (l.size() > width) l.resize(width);
    if (l.size() + r.size() + 2 > width) r.clear();
    if (r.empty()) return l;
    std::string dots(width - l.size() - r.size(), '.');
    dots.front() = ' ';
    dots.back() = ' ';
    return l + dots + r;
}

// Item 1: the two tiles of the opening zoom. Each 160x100 tile is stretched to
// a square on the wall, so the letters are drawn flat to come out upright.
Canvas IntroTilesPicture() {
    Canvas c(320, 100);
    c.Colour({0, 0, 0});
    const Ramp blue = c.MakeRamp({{2, 4, 20}, {6, 14, 40}, {2, 4, 20}}, 24);
    const Ramp wine = c.MakeRamp({{18, 2, 14}, {40, 6, 26}, {18, 2, 14}}, 24);
    const Ramp chrome = ChromeRamp(c, 20);
    const Ramp gold = GoldRamp(c, 12);
    const Ramp copper = c.MakeRamp({{10, 2, 0}, {63, 40, 10}}, 8);
    const Ramp ice = c.MakeRamp({{0, 8, 20}, {30, 60, 63}}, 8);
    const std::uint8_t black = 0, light = c.Colour({40, 44, 63}), dark = c.Colour({2, 2, 10});
    const std::uint8_t lightB = c.Colour({63, 30, 50}), darkB = c.Colour({10, 0, 8});

    // Tile A: the name between two copper lines.
    c.VerticalGradient({0, 0, 159, 99}, blue);
    c.CopperBar(20, 3, ice, 4, 155);
    c.CopperBar(79, 3, ice, 4, 155);
    DrawTextCentred(c, "QUILVAN", 80, 36, LogoStyle(chrome, black, dark, FontSize::k8x8, 2, 3, 2));
    c.Bevel({0, 0, 159, 99}, light, dark, 2);

    // Tile B: what it is.
    c.VerticalGradient({160, 0, 319, 99}, wine);
    c.CopperBar(50, 5, copper, 164, 315);
    DrawTextCentred(c, "MUSIC", 240, 18, LogoStyle(gold, black, darkB, FontSize::k8x8, 2, 2, 1));
    DrawTextCentred(c, "DISK", 240, 66, LogoStyle(gold, black, darkB, FontSize::k8x8, 2, 2, 1));
    c.Bevel({160, 0, 319, 99}, lightB, darkB, 2);
    return c;
}

// Item 2: read by no screen; a small emblem, so that whoever looks finds a picture.
Canvas SparePicture() {
    Canvas c(160, 100);
    c.Colour({0, 0, 0});
    const Ramp sky = c.MakeRamp({{0, 0, 8}, {12, 0, 24}}, 16);
    const Ramp ball = c.MakeRamp({{4, 6, 20}, {20, 40, 63}, {60, 63, 63}}, 24);
    const Ramp chrome = ChromeRamp(c, 16);
    c.VerticalGradient({0, 0, 159, 99}, sky);
    c.ShadedSphere(80, 44, 34, ball);
    DrawTextCentred(c, "Q", 80, 23, LogoStyle(chrome, 0, 0, FontSize::k8x14, 3, 3, 0));
    DrawTextCentred(c, "QUILVAN", 80, 86, Plain(FontSize::k8x8, chrome[3]));
    return c;
}

// Item 3: the 320x200 sound-card screen. The program writes nothing on it, so
// the picture itself tells which key picks which card.
Canvas SoundCardPicture() {
    Canvas c(kLoW, kLoH);
    c.Colour({0, 0, 0});
    const Ramp sky = c.MakeRamp({{0, 0, 4}, {4, 0, 16}, {10, 2, 22}}, 32);
    const Ramp stars = c.MakeRamp({{10, 10, 20}, {63, 63, 63}}, 8);
    const Ramp chrome = ChromeRamp(c, 14);
    const Ramp bar = c.MakeRamp({{0, 0, 10}, {20, 40, 63}, {60, 63, 63}}, 12);
    const Ramp red = c.MakeRamp({{10, 0, 4}, {63, 20, 10}, {63, 50, 30}}, 12);
    const Ramp key = c.MakeRamp({{48, 48, 54}, {30, 30, 38}}, 8);
    const std::uint8_t keyLight = c.Colour({63, 63, 63}), keyDark = c.Colour({12, 12, 18});
    const std::uint8_t keyText = c.Colour({4, 4, 16});
    const std::uint8_t name = c.Colour({54, 60, 63}), dim = c.Colour({30, 36, 50});
    const std::uint8_t warn = c.Colour({63, 44, 18}), shadow = c.Colour({1, 0, 6});

    c.VerticalGradient({0, 0, kLoW - 1, kLoH - 1}, sky);
    c.Stars({0, 0, kLoW - 1, kLoH - 1}, 160, stars, 3, {{8, 40, 312, 138}});
    c.CopperBar(5, 3, bar);
    DrawTextCentred(c, "SOUND CARD SELECT", 160, 11,
                    LogoStyle(chrome, 0, shadow, FontSize::k8x8, 2, 2, 1));
    c.CopperBar(33, 2, red);

    // One key cap and one card name a row, in the card menu's order.
    static const char* const kCards[6] = {"Sound Blaster 1.xx", "Sound Blaster 2.xx",
                                          "Sound Blaster Pro",  "Sound Blaster 16",
                                          "Gravis Ultrasound",  "Pro Audio Spectrum 16"};
    for (int i = 0; i < 6; ++i) {
        const int y = 44 + i * 16;
        const Rect cap{52, y - 2, 65, y + 10};
        c.VerticalGradient(cap, key);
        c.Bevel(cap, keyLight, keyDark, 1);
        DrawText(c, std::string(1, static_cast<char>('1' + i)), 55, y,
                 Plain(FontSize::k8x8, keyText));
        DrawText(c, "\x1A", 76, y, Plain(FontSize::k8x8, dim));
        TextStyle s = Plain(FontSize::k8x8, name);
        s.shadow = shadow;
        s.shadowOffset = 1;
        DrawText(c, kCards[i], 92, y, s);
    }
    c.CopperBar(148, 2, red);
    TextStyle hint = Plain(FontSize::k8x8, name);
    hint.shadow = shadow;
    hint.shadowOffset = 1;
    DrawTextCentred(c, "Press the key of your card.", 160, 158, hint);
    hint.fill = Ramp{warn, 1};
    DrawTextCentred(c, "Any other key: no sound card", 160, 174, hint);
    DrawTextCentred(c, "(and the musicdisk ends)", 160, 186, Plain(FontSize::k8x8, dim));
    return c;
}

// Item 5: the Play Menu backdrop, in the program's ramp palette (red, green and
// blue ramps up and down, the rest black). The labels are drawn from the top
// left in 8-pixel rows, the information window fills (0,128)-(240,192) and the
// state icon's symbol is plotted into (279,174)-(319,199): the list and the
// window stay black, framed; the icon gets a dark button; the show is in the
// column on the right.
Canvas PlayMenuBackdrop() {
    Canvas c(kLoW, kLoH);
    c.palette = ProgramRampPalette();
    c.nextColour = 256;
    const Ramp redUp{0, 32}, greenUp{64, 32}, blueUp{128, 32};
    // A ramp rising from black to its brightest: a copper bar when mirrored.
    auto bar = [&](int y, int half, Ramp up, int x0, int x1) {
        for (int dy = -half; dy <= half; ++dy) {
            const double t = 1.0 - static_cast<double>(std::abs(dy)) / (half + 1);
            c.Fill({x0, y + dy, x1, y + dy}, up.At(t * 0.999));
        }
    };
    const int left = 246, right = kLoW - 1, cx = (left + right) / 2;

    // The column: a dark blue panel between copper bars.
    c.VerticalGradient({left, 0, right, 171}, Ramp{129, 7}, true);
    bar(3, 3, blueUp, left, right);
    TextStyle logo = Plain(FontSize::k8x8, 0, 2, 2);
    logo.fill = Ramp{8, 24};  // red, brightening down the letters
    logo.outline = 0;
    logo.shadow = 0;
    logo.shadowOffset = 2;
    DrawTextCentred(c, "QUIL", cx, 10, logo);
    DrawTextCentred(c, "VAN", cx, 28, logo);
    bar(50, 3, redUp, left, right);
    static const char* const kHelp[7] = {"\x18\x19 CHOOSE", "\x11\xD9 PLAY", "F1 METER", "F2 PIC",
                                         "F3 PLASMA",       "F4 F5 FX",      "F10 QUIT"};
    for (int i = 0; i < 7; ++i) {
        TextStyle help = Plain(FontSize::k8x8, 0);
        help.fill = Ramp{84, 10};
        help.shadow = 0;
        help.shadowOffset = 1;
        DrawText(c, kHelp[i], left + 2, 58 + i * 11, help);
    }
    bar(139, 3, greenUp, left, right);
    // A little spectrum: green bars that turn red at the top.
    static const int kHeights[9] = {14, 20, 17, 24, 12, 19, 22, 9, 15};
    for (int i = 0; i < 9; ++i) {
        const int x0 = left + 3 + i * 8;
        for (int k = 0; k < kHeights[i]; k += 2) {
            const int y = 168 - k;
            const std::uint8_t colour = k >= 18 ? redUp[28] : k >= 12 ? redUp[20] : greenUp[16 + k];
            c.Fill({x0, y - 1, x0 + 5, y}, colour);
        }
    }

    // A blue rule down the list's side, double red frames around the window.
    for (int y = 0; y < kLoH; ++y) c.Set(243, y, blueUp.At(0.3 + 0.6 * std::sin(M_PI * y / kLoH)));
    c.Frame({0, 126, 242, 194}, 12);
    c.Frame({1, 127, 241, 193}, 26);
    bar(197, 2, redUp, 0, 242);
    // The button the icon sits on: its outline falls on the icon's frame rows.
    c.Fill({left, 172, right, kLoH - 1}, 0);
    c.Frame({280, 175, 319, 199}, 18);
    c.Frame({279, 174, 319, 199}, 8);
    return c;
}

// Item 6: the main screen. The play menu box (x 8..243 from y 240), the
// information window (400,240)-(635,435) and the state icon (342..383,
// 446..470) go on calm, flat panels; the show is in the top half.
Canvas MainBackdropPicture() {
    Canvas c(kHiW, kHiH);
    // Black at 0 as everywhere, then the interface colours exactly as the
    // program looks them up.
    c.Colour({0, 0, 0});
    for (const InterfaceColour& ic : kInterfaceColours)
        if (ic.r + ic.g + ic.b > 0) c.Colour({ic.r, ic.g, ic.b});
    const Ramp space = c.MakeRamp({{0, 0, 6}, {6, 0, 18}, {16, 2, 28}}, 40);
    const Ramp stars = c.MakeRamp({{12, 12, 24}, {63, 63, 63}}, 10);
    const Ramp chrome = ChromeRamp(c, 28);
    const Ramp gold = GoldRamp(c, 14);
    const Ramp ice = c.MakeRamp({{0, 4, 20}, {20, 44, 63}, {56, 63, 63}}, 12);
    const Ramp fire = c.MakeRamp({{16, 0, 6}, {60, 16, 8}, {63, 52, 24}}, 12);
    const Ramp red = c.MakeRamp({{14, 2, 2}, {63, 14, 10}, {63, 50, 44}}, 20);
    const Ramp white = c.MakeRamp({{14, 14, 22}, {50, 50, 58}, {63, 63, 63}}, 20);
    const std::uint8_t floor = c.Colour({6, 6, 14});
    const std::uint8_t panel = c.Colour({3, 3, 10});
    const std::uint8_t edgeDark = c.Colour({1, 1, 4}), edgeLight = c.Colour({22, 22, 36});
    const std::uint8_t help = c.Colour({34, 40, 58}), helpKey = c.Colour({63, 56, 30});
    const std::uint8_t shadow = c.Colour({1, 0, 5}), ballShadow = c.Colour({2, 2, 7});
    const std::uint8_t note = c.Colour({24, 26, 40});

    // Top: deep space, stars, two copper bars, the logo.
    c.VerticalGradient({0, 0, kHiW - 1, 231}, space);
    c.Stars({0, 0, kHiW - 1, 226}, 420, stars, 6);
    c.CopperBar(14, 6, ice);
    const TextStyle logo = LogoStyle(chrome, 0, shadow, FontSize::k8x14, 9, 5, 5);
    DrawTextCentred(c, "QUILVAN", 320, 34, logo);
    c.CopperBar(122, 6, fire);
    DrawTextCentred(c, "- THE MUSICDISK -", 320, 140,
                    LogoStyle(gold, 0, shadow, FontSize::k8x14, 2, 1, 2));

    // What the mouse and keys do, in two short lines.
    auto helpLine = [&](int y, const std::vector<std::pair<std::string, bool>>& parts) {
        int w = 0;
        for (const auto& p : parts) w += static_cast<int>(p.first.size()) * 8;
        int x = 320 - w / 2;
        for (const auto& p : parts)
            x = DrawText(c, p.first, x, y, Plain(FontSize::k8x8, p.second ? helpKey : help));
    };
    helpLine(178, {{"LEFT BUTTON", true},
                   {" plays a song   ", false},
                   {"RIGHT BUTTON", true},
                   {" level meters", false}});
    helpLine(194, {{"F1", true},
                   {" meters  ", false},
                   {"F3 F4 F5", true},
                   {" plasma  ", false},
                   {"F10", true},
                   {" quit  ", false},
                   {"ESC", true},
                   {" leave", false}});
    c.CopperBar(228, 3, ice);

    // Bottom: the desk. Flat panels under the menu and the window.
    c.Fill({0, 232, kHiW - 1, kHiH - 1}, floor);
    Panel(c, {2, 235, 249, 477}, panel, edgeDark, edgeLight);
    Panel(c, {394, 235, 639, 441}, panel, edgeDark, edgeLight);
    Panel(c, {336, 440, 389, 476}, panel, edgeDark, edgeLight);

    // Between them the checkered ball over its shadow.
    for (int dy = -6; dy <= 6; ++dy) {
        const int half = static_cast<int>(46 * std::sqrt(1.0 - dy * dy / 36.0));
        c.Fill({322 - half, 396 + dy, 322 + half, 396 + dy}, ballShadow);
    }
    c.CheckerBall(322, 322, 54, red, white, 8);
    DrawTextCentred(c, "QUILVAN", 322, 416, Plain(FontSize::k8x8, note));
    DrawTextCentred(c, "a musicdisk", 516, 452, Plain(FontSize::k8x8, note));
    DrawTextCentred(c, "made entirely in code", 516, 464, Plain(FontSize::k8x8, note));
    return c;
}

// Item 8: the first title picture, after the music has started.
Canvas TitlePictureHigh() {
    Canvas c(kHiW, kHiH);
    c.Colour({0, 0, 0});
    const Ramp sky = c.MakeRamp({{0, 0, 4}, {4, 0, 16}, {20, 2, 30}, {40, 8, 34}}, 48);
    const Ramp stars = c.MakeRamp({{12, 12, 24}, {63, 63, 63}}, 10);
    const Ramp chrome = ChromeRamp(c, 32);
    const Ramp gold = GoldRamp(c, 16);
    const Ramp bar1 = c.MakeRamp({{0, 6, 20}, {16, 40, 63}, {58, 63, 63}}, 12);
    const Ramp bar2 = c.MakeRamp({{18, 0, 16}, {56, 10, 40}, {63, 46, 60}}, 12);
    const Ramp bar3 = c.MakeRamp({{20, 8, 0}, {63, 36, 6}, {63, 60, 40}}, 12);
    const Ramp tileA = c.MakeRamp({{6, 0, 14}, {44, 8, 50}}, 16);
    const Ramp tileB = c.MakeRamp({{0, 4, 12}, {10, 40, 56}}, 16);
    const std::uint8_t haze = c.Colour({34, 8, 34});
    const std::uint8_t horizon = c.Colour({63, 40, 60});
    const std::uint8_t shadow = c.Colour({2, 0, 8});
    const std::uint8_t small = c.Colour({44, 50, 63});

    const int h = 300;
    c.VerticalGradient({0, 0, kHiW - 1, h}, sky);
    c.Stars({0, 0, kHiW - 1, h - 40}, 380, stars, 8);
    c.CopperBar(70, 8, bar1);
    c.CopperBar(118, 8, bar2);
    c.CopperBar(166, 8, bar3);
    DrawTextCentred(c, "QUILVAN", 320, 64, LogoStyle(chrome, 0, shadow, FontSize::k8x14, 10, 7, 6));
    c.Fill({0, h, kHiW - 1, h}, horizon);
    CheckerFloor(c, h, kHiH - 1, tileA, tileB, haze, 60.0, 320, 0.10);
    DrawTextCentred(c, "THE MUSICDISK", 320, 200,
                    LogoStyle(gold, 0, shadow, FontSize::k8x14, 3, 2, 3));
    DrawTextCentred(c, "five tunes, pictures and plasma, all made by code", 320, 252,
                    Plain(FontSize::k8x8, small));
    return c;
}

// Item 9: the second title picture, the credits.
Canvas CreditsPictureHigh(const Credits& credits) {
    Canvas c(kHiW, kHiH);
    c.Colour({0, 0, 0});
    const Ramp back = c.MakeRamp({{0, 0, 8}, {2, 4, 20}, {0, 0, 8}}, 32);
    const Ramp chrome = ChromeRamp(c, 24);
    const Ramp bar = c.MakeRamp({{0, 6, 20}, {16, 40, 63}, {58, 63, 63}}, 10);
    const Ramp warm = c.MakeRamp({{20, 6, 0}, {63, 36, 6}, {63, 60, 40}}, 10);
    const Ramp text = c.MakeRamp({{63, 63, 63}, {36, 48, 63}}, 8);
    const std::uint8_t shadow = c.Colour({0, 0, 3}), heading = c.Colour({63, 52, 20});
    const std::uint8_t dim = c.Colour({30, 36, 52});

    c.VerticalGradient({0, 0, kHiW - 1, kHiH - 1}, back);
    c.CopperBar(30, 6, bar);
    DrawTextCentred(c, "CREDITS", 320, 52, LogoStyle(chrome, 0, shadow, FontSize::k8x14, 6, 4, 4));
    c.CopperBar(124, 5, warm);

    TextStyle head = Plain(FontSize::k8x14, heading, 2, 1);
    head.shadow = shadow;
    TextStyle line = Plain(FontSize::k8x14, 0);
    line.fill = text;
    line.shadow = shadow;
    line.shadowOffset = 1;
    // Rows of 20 pixels, closer when many songs must fit above the bar at 452.
    const bool rest = RestFits(credits);
    const int rows = static_cast<int>(credits.music.size() + (rest ? credits.rest.size() : 0));
    const int step = std::clamp((440 - 172 - (rest ? 36 : 0)) / std::max(rows, 1), 15, 20);
    DrawTextCentred(c, "THE MUSIC", 320, 146, head);
    int y = 172;
    for (const CreditLine& t : credits.music) {
        DrawTextCentred(c, CreditText(t, kCreditWidthHigh), 320, y, line);
        y += step;
    }
    if (rest) {
        y += 10;
        DrawTextCentred(c, "THE REST", 320, y, head);
        y += 26;
        for (const CreditLine& t : credits.rest) {
            DrawTextCentred(c, CreditText(t, kCreditWidthHigh), 320, y, line);
            y += step;
        }
    }
    c.CopperBar(452, 5, bar);
    DrawTextCentred(c, "the play menu follows", 320, 466, Plain(FontSize::k8x8, dim));
    return c;
}

// Item 10: the farewell picture, a sunset over the sea.
Canvas FarewellPictureHigh() {
    Canvas c(kHiW, kHiH);
    c.Colour({0, 0, 0});
    const Ramp sky = c.MakeRamp({{2, 0, 12}, {14, 2, 30}, {34, 4, 40}, {56, 14, 40}}, 40);
    const Ramp sun = c.MakeRamp({{63, 63, 30}, {63, 40, 10}, {60, 10, 30}}, 24);
    const Ramp water = c.MakeRamp({{30, 6, 30}, {6, 0, 16}, {0, 0, 6}}, 24);
    const Ramp glitter = c.MakeRamp({{40, 10, 30}, {63, 50, 20}}, 8);
    const Ramp hills = c.MakeRamp({{10, 0, 16}, {3, 0, 8}}, 6);
    const Ramp chrome = ChromeRamp(c, 24);
    const std::uint8_t shadow = c.Colour({6, 0, 10});

    const int horizon = 330;
    c.VerticalGradient({0, 0, kHiW - 1, horizon}, sky);
    StripedSun(c, 320, 250, 110, sun, horizon);
    Mountains(c, horizon, 34, hills, 1.3);
    Sea(c, horizon, kHiH - 1, water, glitter, 320, 110);
    DrawTextCentred(c, "THANKS FOR", 320, 28,
                    LogoStyle(chrome, 0, shadow, FontSize::k8x14, 5, 3, 4));
    DrawTextCentred(c, "LISTENING", 320, 82,
                    LogoStyle(chrome, 0, shadow, FontSize::k8x14, 5, 3, 4));
    DrawTextCentred(c, "see you in the next one", 320, 440,
                    LogoStyle(GoldRamp(c, 8), 0, shadow, FontSize::k8x8, 2, 2, 2));
    return c;
}

// Item 11: the farewell picture of the 320x200 interface.
Canvas FarewellPictureLow() {
    Canvas c(kLoW, kLoH);
    c.Colour({0, 0, 0});
    const Ramp sky = c.MakeRamp({{2, 0, 12}, {14, 2, 30}, {34, 4, 40}, {56, 14, 40}}, 48);
    const Ramp sun = c.MakeRamp({{63, 63, 30}, {63, 40, 10}, {60, 10, 30}}, 32);
    const Ramp water = c.MakeRamp({{30, 6, 30}, {6, 0, 16}, {0, 0, 6}}, 32);
    const Ramp glitter = c.MakeRamp({{40, 10, 30}, {63, 50, 20}}, 12);
    const Ramp hills = c.MakeRamp({{10, 0, 16}, {3, 0, 8}}, 8);
    const Ramp chrome = ChromeRamp(c, 20);
    const std::uint8_t shadow = c.Colour({6, 0, 10}), small = c.Colour({63, 56, 44});

    const int horizon = 138;
    c.VerticalGradient({0, 0, kLoW - 1, horizon}, sky);
    StripedSun(c, 160, 110, 44, sun, horizon);
    Mountains(c, horizon, 16, hills, 4.1);
    Sea(c, horizon, kLoH - 1, water, glitter, 160, 52);
    DrawTextCentred(c, "THANKS FOR", 160, 4,
                    LogoStyle(chrome, 0, shadow, FontSize::k8x14, 2, 2, 2));
    DrawTextCentred(c, "LISTENING", 160, 34,
                    LogoStyle(chrome, 0, shadow, FontSize::k8x14, 2, 2, 2));
    TextStyle s = Plain(FontSize::k8x8, small);
    s.shadow = shadow;
    s.shadowOffset = 1;
    DrawTextCentred(c, "see you in the next one", 160, 186, s);
    return c;
}

// Item 13: the first title picture of the 320x200 interface.
Canvas TitlePictureLow() {
    Canvas c(kLoW, kLoH);
    c.Colour({0, 0, 0});
    const Ramp sky = c.MakeRamp({{0, 0, 4}, {4, 0, 16}, {20, 2, 30}, {40, 8, 34}}, 40);
    const Ramp stars = c.MakeRamp({{12, 12, 24}, {63, 63, 63}}, 8);
    const Ramp chrome = ChromeRamp(c, 24);
    const Ramp gold = GoldRamp(c, 12);
    const Ramp bar1 = c.MakeRamp({{0, 6, 20}, {16, 40, 63}, {58, 63, 63}}, 8);
    const Ramp bar2 = c.MakeRamp({{18, 0, 16}, {56, 10, 40}, {63, 46, 60}}, 8);
    const Ramp tileA = c.MakeRamp({{6, 0, 14}, {44, 8, 50}}, 16);
    const Ramp tileB = c.MakeRamp({{0, 4, 12}, {10, 40, 56}}, 16);
    const std::uint8_t haze = c.Colour({34, 8, 34}), horizon = c.Colour({63, 40, 60});
    const std::uint8_t shadow = c.Colour({2, 0, 8}), small = c.Colour({44, 50, 63});

    const int h = 128;
    c.VerticalGradient({0, 0, kLoW - 1, h}, sky);
    c.Stars({0, 0, kLoW - 1, h - 10}, 150, stars, 13);
    c.CopperBar(30, 4, bar1);
    c.CopperBar(58, 4, bar2);
    DrawTextCentred(c, "QUILVAN", 160, 22, LogoStyle(chrome, 0, shadow, FontSize::k8x14, 5, 3, 3));
    c.Fill({0, h, kLoW - 1, h}, horizon);
    CheckerFloor(c, h, kLoH - 1, tileA, tileB, haze, 30.0, 160, 0.12);
    DrawTextCentred(c, "THE MUSICDISK", 160, 78,
                    LogoStyle(gold, 0, shadow, FontSize::k8x14, 2, 1, 1));
    DrawTextCentred(c, "five tunes made by code", 160, 104, Plain(FontSize::k8x8, small));
    return c;
}

// Item 15: the credits in 320x200.
Canvas CreditsPictureLow(const Credits& credits) {
    Canvas c(kLoW, kLoH);
    c.Colour({0, 0, 0});
    const Ramp back = c.MakeRamp({{0, 0, 8}, {2, 4, 20}, {0, 0, 8}}, 40);
    const Ramp chrome = ChromeRamp(c, 16);
    const Ramp bar = c.MakeRamp({{0, 6, 20}, {16, 40, 63}, {58, 63, 63}}, 8);
    const Ramp warm = c.MakeRamp({{20, 6, 0}, {63, 36, 6}, {63, 60, 40}}, 8);
    const Ramp text = c.MakeRamp({{63, 63, 63}, {36, 48, 63}}, 8);
    const std::uint8_t shadow = c.Colour({0, 0, 3}), heading = c.Colour({63, 52, 20});

    c.VerticalGradient({0, 0, kLoW - 1, kLoH - 1}, back);
    c.CopperBar(4, 3, bar);
    DrawTextCentred(c, "CREDITS", 160, 12, LogoStyle(chrome, 0, shadow, FontSize::k8x14, 3, 2, 2));
    c.CopperBar(46, 3, warm);
    TextStyle head = Plain(FontSize::k8x8, heading);
    head.shadow = shadow;
    head.shadowOffset = 1;
    TextStyle line = Plain(FontSize::k8x8, 0);
    line.fill = text;
    line.shadow = shadow;
    line.shadowOffset = 1;
    // Rows of 11 pixels, down to 9 when many songs must fit above the bar at 195.
    const bool rest = RestFits(credits);
    const int rows = static_cast<int>(credits.music.size() + (rest ? credits.rest.size() : 0));
    const int step = std::clamp((190 - 70 - (rest ? 20 : 0)) / std::max(rows, 1), 9, 11);
    DrawTextCentred(c, "THE MUSIC", 160, 56, head);
    int y = 70;
    for (const CreditLine& t : credits.music) {
        DrawTextCentred(c, CreditText(t, kCreditWidthLow), 160, y, line);
        y += step;
    }
    if (rest) {
        y += 6;
        DrawTextCentred(c, "THE REST", 160, y, head);
        y += 14;
        for (const CreditLine& t : credits.rest) {
            DrawTextCentred(c, CreditText(t, kCreditWidthLow), 160, y, line);
            y += step;
        }
    }
    c.CopperBar(195, 3, bar);
    return c;
}

// Item 17: the F2 picture of the Play Menu, shown until a key is pressed.
Canvas ExtraPictureLow() {
    Canvas c(kLoW, kLoH);
    c.Colour({0, 0, 0});
    const Ramp sky = c.MakeRamp({{0, 0, 6}, {10, 0, 24}, {36, 4, 36}, {63, 20, 30}}, 40);
    const Ramp stars = c.MakeRamp({{12, 12, 24}, {63, 63, 63}}, 8);
    const Ramp sun = c.MakeRamp({{63, 60, 20}, {63, 30, 20}, {50, 0, 40}}, 32);
    const Ramp far = c.MakeRamp({{20, 4, 34}, {8, 0, 20}}, 10);
    const Ramp nearHills = c.MakeRamp({{8, 0, 18}, {2, 0, 8}}, 10);
    const Ramp gridA = c.MakeRamp({{4, 0, 10}, {12, 0, 24}}, 16);
    const Ramp gridB = c.MakeRamp({{10, 2, 20}, {60, 10, 56}}, 16);
    const Ramp chrome = ChromeRamp(c, 20);
    const std::uint8_t haze = c.Colour({24, 4, 30}), line = c.Colour({63, 30, 63});
    const std::uint8_t shadow = c.Colour({2, 0, 6}), small = c.Colour({50, 40, 63});

    const int horizon = 126;
    c.VerticalGradient({0, 0, kLoW - 1, horizon}, sky);
    c.Stars({0, 0, kLoW - 1, 70}, 120, stars, 17, {{100, 30, 220, 126}});
    StripedSun(c, 160, 92, 44, sun, horizon);
    Mountains(c, horizon, 26, far, 0.4);
    Mountains(c, horizon, 12, nearHills, 2.9);
    c.Fill({0, horizon, kLoW - 1, horizon}, line);
    CheckerFloor(c, horizon, kLoH - 1, gridA, gridB, haze, 24.0, 160, 0.10);
    DrawTextCentred(c, "QUILVAN", 160, 8, LogoStyle(chrome, 0, shadow, FontSize::k8x14, 4, 2, 2));
    TextStyle s = Plain(FontSize::k8x8, small);
    s.shadow = shadow;
    s.shadowOffset = 1;
    DrawTextCentred(c, "press any key", 160, 188, s);
    return c;
}

}  // namespace quilvan::demo
