// Frame wait, the saved palette and its fades, colour search, the ramp
// palette and the 320x200 set-up with the capture of its 8x8 font.
#include "control/screen.h"

#include "control/colours.h"

namespace quilvan {

void WaitFrame(Program& p) {
    p.machine.WaitRetraceStart();
}

void SavePalette(Program& p, std::int16_t mode) {
    Display& d = p.machine.display;
    State& s = p.state;
    d.Out(0x3C7, 0);
    for (int i = 0; i < 256; ++i) {
        s.PalR[i] = d.In(0x3C9);
        s.PalG[i] = d.In(0x3C9);
        s.PalB[i] = d.In(0x3C9);
    }
    d.Out(0x3C8, 0);
    if (mode == kSaveToBlack || mode == kSaveToWhite) {
        const std::uint8_t v = mode == kSaveToBlack ? 0 : 63;
        for (int i = 0; i < 768; ++i) d.Out(0x3C9, v);
    }
}

void FadePalette(Program& p, std::int16_t mode) {
    if (mode < kFadeInFromBlack || mode > kFadeOutToWhite) return;
    Display& d = p.machine.display;
    const State& s = p.state;
    const bool fromBlack = mode == kFadeInFromBlack || mode == kFadeOutToBlack;
    const bool inwards = mode == kFadeInFromBlack || mode == kFadeInFromWhite;
    for (int n = 0; n < 64; ++n) {
        const int step = inwards ? 63 - n : n;
        d.Out(0x3C8, 0);
        WaitFrame(p);
        for (int i = 0; i < 256; ++i) {
            for (std::int16_t saved : {s.PalR[i], s.PalG[i], s.PalB[i]}) {
                const int v = fromBlack ? (saved - step > 0 ? saved - step : 0)
                                        : (saved > step ? saved : step);
                d.Out(0x3C9, static_cast<std::uint8_t>(v));
            }
        }
    }
}

std::int16_t FindColour(Program& p, std::int16_t r, std::int16_t g, std::int16_t b) {
    const State& s = p.state;
    return NearestColour(s.PalR, s.PalG, s.PalB, r, g, b);
}

void PickInterfaceColours(Program& p) {
    State& s = p.state;
    std::int16_t* const targets[kInterfaceColours.size()] = {
        &s.BoxColour, &s.TextColour, &s.TitleTextColour, &s.TitleBackColour, &s.HighlightColour};
    for (std::size_t i = 0; i < kInterfaceColours.size(); ++i) {
        const InterfaceColour& c = kInterfaceColours[i];
        *targets[i] = FindColour(p, c.r, c.g, c.b);
    }
}

void SetRampPalette(Program& p) {
    Display& d = p.machine.display;
    d.Out(0x3C8, 0);
    for (std::uint8_t v : RampPalette()) d.Out(0x3C9, v);
}

void SetLowResMode(Program& p) {
    Machine& m = p.machine;
    Display& d = m.display;
    // The standard BIOS mode, not the graphics kit's mode set.
    m.SetVideoMode(VideoMode::Vga320x200);
    d.Out(0x3C8, 0);
    for (int i = 0; i < 768; ++i) d.Out(0x3C9, 0);
    // The BIOS draws its 8x8 characters; reading them back gives the font,
    // which the 320x200 text routine then shades row by row.
    d.BiosSetColour(1);
    d.BiosHome();
    for (int i = 0; i < 256; ++i) d.BiosWriteChar(static_cast<std::uint8_t>(i < 32 ? ' ' : i));
    for (int i = 0; i < 256; ++i) {
        const int x0 = (i % 40) * 8, y0 = (i / 40) * 8;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                p.state.FontPixels[i][r * 8 + c] =
                    static_cast<std::int16_t>(d.GetPixel(x0 + c, y0 + r) != 0 ? r * 7 + 10 : 0);
    }
}

}  // namespace quilvan
