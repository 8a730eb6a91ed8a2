// The channel level meters: bars and boxes fed from the sound kit's levels,
// on the 640x480 screen (graphics kit, right button) or the 320x200 screen
// (frame buffer, any key).
#include "control/screen.h"
#include "effects/effects.h"
#include "effects/meters.h"

#include <algorithm>
#include <cmath>

namespace quilvan {

const MeterLayout kMetersHigh{.withKit = true,
                              .barSpacing = 10,
                              .rightOffset = 330,
                              .foot = 127,
                              .scale = 2,
                              .leftBox = {20, 220, 300, 243},
                              .rightBox = {340, 220, 620, 243},
                              .stripWidth = 640,
                              .stripTop = 400,
                              .stripBottom = 440};
const MeterLayout kMetersLow{.withKit = false,
                             .barSpacing = 5,
                             .rightOffset = 160,
                             .foot = 63,
                             .scale = 1,
                             .leftBox = {5, 110, 155, 120},
                             .rightBox = {165, 110, 315, 120},
                             .stripWidth = 320,
                             .stripTop = 165,
                             .stripBottom = 190};

namespace {

constexpr int kLowWidth = 320, kLowHeight = 200;

// The factors were single-precision constants on the original, multiplied on
// the coprocessor in extended precision and rounded to the even neighbour on a
// tie; the single 1.26 is what makes line 175 of the 320x200 band colour 31.
int Nearest(long double value) {
    return static_cast<int>(std::lrintl(value));
}
constexpr float kTopBandFactor = 0.666f;
constexpr float kBottomBandFactor = 1.26f;

// Drawing into the 320x200 frame buffer, clipped to the screen as the kit clips.
void FillLow(Display& d, int x1, int y1, int x2, int y2, int colour) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, 0), y1 = std::max(y1, 0);
    x2 = std::min(x2, kLowWidth - 1), y2 = std::min(y2, kLowHeight - 1);
    if (x1 > x2 || y1 > y2) return;
    std::uint8_t* frame = d.Frame();
    for (int y = y1; y <= y2; ++y)
        std::fill(frame + y * kLowWidth + x1, frame + y * kLowWidth + x2 + 1,
                  static_cast<std::uint8_t>(colour));
    d.Touch();
}

void Line(Program& p, const MeterLayout& l, int x1, int y1, int x2, int y2, int colour) {
    if (l.withKit)
        p.machine.gfx.DrawLine(kDrawCopy, colour, x1, y1, x2, y2);
    else
        FillLow(p.machine.display, x1, y1, x2, y2, colour);  // only straight lines here
}

void Box(Program& p, const MeterLayout& l, int x1, int y1, int x2, int y2, int colour) {
    if (l.withKit)
        p.machine.gfx.FillBox(kDrawCopy, colour, x1, y1, x2, y2);
    else
        FillLow(p.machine.display, x1, y1, x2, y2, colour);
}

void DrawBandsHigh(Program& p) {
    GraphicsKit& g = p.machine.gfx;
    for (int y = 32; y <= 128; ++y)
        g.DrawLine(kDrawCopy, Nearest((y - 32) * static_cast<long double>(kTopBandFactor) + 64), 0,
                   y, 639, y);
    for (int y = 388; y <= 452; ++y) g.DrawLine(kDrawCopy, y - 388, 0, y, 639, y);
    for (int x = 0; x <= 319; ++x) {
        const int colour = Nearest(x / 5.0L + 128);
        g.DrawLine(kDrawCopy, colour, x, 200, x, 263);
        g.DrawLine(kDrawCopy, colour, 639 - x, 200, 639 - x, 263);
    }
}

void DrawBandsLow(Program& p) {
    Display& d = p.machine.display;
    for (int y = 0; y <= 63; ++y) FillLow(d, 0, y, 319, y, y + 64);
    for (int y = 150; y <= 199; ++y)
        FillLow(d, 0, y, 319, y, Nearest((y - 150) * static_cast<long double>(kBottomBandFactor)));
    for (int x = 0; x <= 159; ++x) {
        const int colour = Nearest(x / 2.5L + 128);
        FillLow(d, x, 100, x, 132, colour);
        FillLow(d, 319 - x, 100, 319 - x, 132, colour);
    }
}

// ChannelPeaks has room for the 32 channels a module can use.
int MeteredChannels(const State& s) {
    return std::clamp<int>(s.ChannelsInUse, 0, 32);
}

// Entry of both variants up to the test for playing music; true when music plays.
bool EnterMeters(Program& p, const MeterLayout& l) {
    Display& d = p.machine.display;
    State& s = p.state;
    FadePalette(p, kFadeOutToBlack);
    if (l.withKit)
        p.machine.gfx.FillScreen(0);
    else
        d.Clear(0);
    // Green, red and blue ramps of 64; the top quarter of the table is left
    // black from the fade.
    constexpr int kRampComponent[3] = {1, 0, 2};
    d.Out(0x3C8, 0);
    for (int component : kRampComponent)
        for (int i = 0; i < 64; ++i)
            for (int c = 0; c < 3; ++c)
                d.Out(0x3C9, static_cast<std::uint8_t>(c == component ? i : 0));
    SavePalette(p, kSaveOnly);
    for (int ch = 1; ch <= MeteredChannels(s); ++ch) s.ChannelPeaks[ch] = 0;
    return s.MusicLoaded == 1 && s.MusicPaused == 0;
}

bool RightButtonDown(Program& p) {
    int x = 0, y = 0, buttons = 0;
    p.machine.gfx.MouseStatus(x, y, buttons);
    return (buttons & 2) != 0;
}

void WaitRightButtonReleased(Program& p) {
    while (RightButtonDown(p)) {
    }
}

}  // namespace

void DrawMeterFrame(Program& p, LevelSource& levels, const MeterLayout& l) {
    State& s = p.state;
    auto drawBar = [&](int x, int held) {
        const int top = l.foot - l.scale * held;
        // top - 1 stays as it was: a bar that fell by one step leaves one
        // pixel of its old top until it falls further.
        Line(p, l, x, 0, x, top - 2, 0);
        Line(p, l, x, top, x, l.foot, 127);
    };
    for (int i = 1; i <= 31; ++i) {
        std::uint16_t left = 0, right = 0;
        levels.MainOutputLevels(left, right);
        const auto leftLevel = static_cast<std::int16_t>(left / 1024);
        const auto rightLevel = static_cast<std::int16_t>(right / 1024);
        std::int16_t& heldLeft = s.MainPeaksLeft[i];
        std::int16_t& heldRight = s.MainPeaksRight[i];
        if (heldLeft < leftLevel) heldLeft = leftLevel;
        if (heldRight < rightLevel) heldRight = rightLevel;
        if (heldLeft > 1) --heldLeft;
        if (heldRight > 1) --heldRight;
        drawBar(l.barSpacing * i, heldLeft);
        drawBar(l.barSpacing * i + l.rightOffset, heldRight);
    }
    Box(p, l, l.leftBox.x1, l.leftBox.y1, l.leftBox.x2, l.leftBox.y2, s.MainPeaksLeft[1] + 127);
    Box(p, l, l.rightBox.x1, l.rightBox.y1, l.rightBox.x2, l.rightBox.y2,
        s.MainPeaksRight[1] + 127);

    const int channels = MeteredChannels(s);
    if (channels == 0) return;  // a module without channels gets no channel boxes
    const int columnWidth = l.stripWidth / channels;
    const int half = columnWidth / 2;
    for (int ch = 1; ch <= channels; ++ch) {
        const int x = (ch - 1) * columnWidth + half / 2;
        // Twice the level is the colour: 0..63 runs through the green and red
        // ramps. A driver reporting more would reach the blue ramp and the
        // unwritten top of the table, past 127 even beyond it; such a channel
        // shows the brightest red instead.
        const int h = std::min(2 * levels.ChannelLevel(ch), 127);
        std::int16_t& held = s.ChannelPeaks[ch];
        if (held < h) held = static_cast<std::int16_t>(h);
        if (held > 1) {
            --held;
            Box(p, l, x, l.stripTop, x + half, l.stripBottom, held);
        }
    }
}

void LevelMetersHigh(Program& p, LevelSource& levels) {
    p.machine.gfx.MouseHide();
    if (!EnterMeters(p, kMetersHigh)) return;
    WaitRightButtonReleased(p);  // the click that opened the screen
    DrawBandsHigh(p);
    for (;;) {
        const bool leave = RightButtonDown(p);
        p.machine.WaitRetraceEnd();
        DrawMeterFrame(p, levels, kMetersHigh);
        if (leave) break;
    }
    WaitRightButtonReleased(p);
}

void LevelMetersLow(Program& p, LevelSource& levels) {
    if (EnterMeters(p, kMetersLow)) {
        DrawBandsLow(p);
        do {
            p.machine.WaitRetraceEnd();
            DrawMeterFrame(p, levels, kMetersLow);
        } while (p.machine.ReadKey().empty());
    }
    FadePalette(p, kFadeOutToBlack);
}

void LevelMetersHigh(Program& p) {
    KitLevels levels(p.machine.sound);
    LevelMetersHigh(p, levels);
}

void LevelMetersLow(Program& p) {
    KitLevels levels(p.machine.sound);
    LevelMetersLow(p, levels);
}

}  // namespace quilvan
