// The two sound-card screens: a mouse menu on the 640x480 screen, a picture
// answered with a number key on the 320x200 one. Both leave DriverOffset set.
#include "archive/archive.h"
#include "archive/items.h"
#include "control/screen.h"
#include "hires/hires.h"
#include "lores/lores.h"
#include "music/music.h"

namespace quilvan {
namespace {

const char* const kNoCard = "Sorry, a sound card is required to run this musicdisk.. (duh!)";

}  // namespace

void SelectSoundCardHigh(Program& p) {
    State& s = p.state;
    Machine& m = p.machine;
    const std::string title = "             SOUND CARD SELECT             ";
    // Only the backdrop's colours are used here; its picture comes later.
    ExtractItem(p, 6);
    LoadPcxPalette(p, kTempFile);
    SavePalette(p, kSaveToBlack);
    PickInterfaceColours(p);
    DrawMenuBox(p, title, 8, static_cast<std::int16_t>(9 * s.RowHeight + 243), s.CardNames.data(),
                0);
    FadePalette(p, kFadeInFromBlack);
    // The original ignored the action after one that chose nothing (row 7, a
    // click beside the rows, the right button); here every action counts.
    for (;;) {
        int mouseX = 0, mouseY = 0;
        std::string key;
        const std::int16_t row = ChooseMenuItem(p, mouseX, mouseY, key, 8, s.CardNames.data(), 0);
        if (!key.empty()) {
            if (key == ExtendedKey(scan::kF1)) QuitProgram(p);
            if (key == "\x1b") {
                m.gfx.MouseExit();
                m.gfx.SetTextMode();
                m.Exit(kExitNormal);
            }
            continue;
        }
        if (row >= 1 && row <= 6) {
            s.DriverOffset = kDriverOffsets[row];
            break;
        }
        if (row == 8) {
            m.gfx.MouseExit();
            m.gfx.SetTextMode();
            m.dos.PrintLine(kNoCard);
            m.Exit(kExitFatalMessage);
        }
    }
    SavePalette(p, kSaveOnly);
    FadePalette(p, kFadeOutToBlack);
}

void SelectSoundCardLow(Program& p) {
    State& s = p.state;
    Machine& m = p.machine;
    Display& d = m.display;
    d.Clear(0);
    d.Out(0x3C8, 0);
    ExtractItem(p, 4);
    {
        DosFile file = m.dos.Open(kTempFile, OpenMode::Read);
        std::uint8_t palette[768] = {};
        file.ReadAt(0, palette, sizeof palette);
        for (std::uint8_t v : palette) d.Out(0x3C9, v);
    }
    SavePalette(p, kSaveToBlack);
    // The picture says everything the user reads here; the program draws no text.
    ExtractItem(p, 3);
    LoadScreenImage(p, kTempFile, 0);
    FadePalette(p, kFadeInFromBlack);
    while (!m.ReadKey().empty()) {
    }
    std::string key;
    while ((key = m.ReadKey()).empty()) {
    }
    // The numeric value of the key's text: only the digits 1 to 6 name a card.
    const int card = key.size() == 1 && key[0] >= '1' && key[0] <= '6' ? key[0] - '0' : 0;
    if (card == 0) {
        m.SetVideoMode(VideoMode::Text80x25);
        m.dos.PrintLine(kNoCard);
        m.Exit(kExitFatalMessage);
    }
    s.DriverOffset = kDriverOffsets[card];
    FadePalette(p, kFadeOutToBlack);
    d.Clear(0);
}

}  // namespace quilvan
