// The spine of the musicdisk: the start-up phases in their fixed order, the
// branch into one of the two interfaces, and the Esc end of the 640x480 one.
#include "control/screen.h"
#include "control/startup.h"
#include "hires/hires.h"
#include "lores/lores.h"
#include "music/music.h"

#include <cmath>

namespace quilvan {

std::string Trim(const std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

void BuildWaveTable(Program& p) {
    // 6.28318 as a single, not 2 pi; nearest integer with halves to even.
    const float twoPi = 6.28318f;
    for (int i = 0; i < 256; ++i)
        p.state.WaveTable[i] = static_cast<std::int16_t>(
            std::nearbyint(std::cos(double(i) * double(twoPi) / 128.0) * 24.0));
    p.state.WaveTable[256] = 0;
}

void RunMusicdisk(Program& p) {
    State& s = p.state;
    Machine& m = p.machine;
    CheckEnvironment(p);
    s.FadeScreenWithMusic = 0;
    PrintReport(p);
    DecideMode(p);
    LoadEntryTable(p);
    BuildIconPatterns(p);
    BuildWaveTable(p);
    m.gfx.WaitRetrace(30);
    SavePalette(p, kSaveOnly);
    FadePalette(p, kFadeOutToBlack);
    m.display.TextClear();

    if (HighResolution(p)) {
        m.gfx.SetMode640();
        SavePalette(p, kSaveOnly);
        if (s.MouseOk) m.gfx.MouseEnter();
        m.gfx.FontInit();
        m.gfx.GetFontSize(s.CharWidth, s.RowHeight);
        SelectSoundCardHigh(p);
        PlayIntroZoom(p);
    } else {
        SetLowResMode(p);
        SelectSoundCardLow(p);
    }
    LoadDriverForCard(p);
    LoadSong(p, "QUILVAN.GDM", 1);

    if (!HighResolution(p)) {
        StartLowResolution(p);  // ends only through QuitProgram
    }
    StartHighResolution(p);
    m.gfx.MouseExit();
    m.gfx.SetTextMode();
    m.gfx.SetTextMode();
    m.Exit(kExitNormal);
}

}  // namespace quilvan
