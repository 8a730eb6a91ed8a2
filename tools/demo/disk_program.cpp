#include "demo/disk_program.h"

#include "control/colours.h"

namespace quilvan::demo {

Palette ProgramRampPalette() {
    Palette palette{};
    const auto ramp = RampPalette();
    std::copy(ramp.begin(), ramp.end(), palette.begin());
    return palette;
}

int ProgramFindColour(const Palette& palette, int r, int g, int b) {
    ColourComponents red{}, green{}, blue{};
    // The search takes three separate tables, so the packed triples are split: entry 2 comes from
    // bytes 6, 7 and 8.
    for (int i = 0; i < 256; ++i) {
        red[i] = palette[3 * i];
        green[i] = palette[3 * i + 1];
        blue[i] = palette[3 * i + 2];
    }
    return NearestColour(red, green, blue, static_cast<std::int16_t>(r),
                         static_cast<std::int16_t>(g), static_cast<std::int16_t>(b));
}

namespace {
constexpr const char* kMainScreens = "the main screen and the 640x480 sound-card menu";
}

std::vector<PaletteNeed> PaletteNeeds(int item) {
    if (item != 6) return {};
    std::vector<PaletteNeed> needs;
    // Before the card menu the 640x480 screen is empty, that is colour 0.
    needs.push_back({"the black the sound-card menu is drawn on", "the 640x480 sound-card menu", 0,
                     0, 0, 0});
    static const char* const kWhat[] = {"the box colour", "the text colour",
                                        "the title text colour", "the title background colour",
                                        "the highlight colour"};
    for (std::size_t i = 0; i < kInterfaceColours.size(); ++i) {
        const InterfaceColour& ic = kInterfaceColours[i];
        needs.push_back({kWhat[i], kMainScreens, -1, ic.r, ic.g, ic.b});
    }
    return needs;
}

std::vector<std::pair<int, int>> PaletteContrasts(int item) {
    if (item != 6) return {};
    // Indices into PaletteNeeds: 1 box, 2 text, 3 title text, 4 title
    // background, 5 highlight. Text and highlight on the box, the title on its
    // bar, and the state icon's highlighted shape on the title background.
    return {{2, 1}, {3, 4}, {5, 1}, {5, 4}};
}

}  // namespace quilvan::demo
