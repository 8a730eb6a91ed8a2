// The keyboard interface on the 320x200 screen: the two title pictures and the
// Play Menu, which runs until the program ends.
#include "control/screen.h"
#include "effects/effects.h"
#include "lores/lores.h"
#include "music/music.h"

namespace quilvan {

namespace {

constexpr int kTitleFrames = 300;
constexpr int kSelectedBase = 0;  // red shades of the ramp palette
constexpr int kLabelBase = 63;    // green shades
constexpr char kEnter = 13;

// A caption by entry number; anything outside the table counts as blank, which
// is what Up on entry 1 and Down on the last entry run into.
const std::string& CaptionAt(const State& s, int entry) {
    static const std::string none;
    if (entry < 1 || entry > s.EntryCount) return none;
    return s.EntryTable[entry].caption;
}

bool Blank(const State& s, int entry) {
    return Trim(CaptionAt(s, entry)).empty();
}

void DiscardWaitingKeys(Program& p) {
    while (!p.machine.ReadKey().empty()) {
    }
}

std::string WaitForKey(Program& p) {
    std::string key;
    while ((key = p.machine.ReadKey()).empty()) {
    }
    return key;
}

void DrawLabels(Program& p, int selected) {
    State& s = p.state;
    for (int i = 1; i <= s.EntryCount; ++i) {
        int x = 1, y = 8 * (i - 1);
        DrawTextLow(p, s.MenuLabels[i], x, y, i == selected ? kSelectedBase : kLabelBase);
    }
}

// After a screen of its own the menu comes back faded in, then gets its text.
void BackToMenu(Program& p, bool& redraw) {
    RebuildPlayMenuScreen(p);
    DrawStateIcon(p);
    DrawInfoLow(p);
    redraw = true;
}

}  // namespace

std::int16_t StepSelection(const State& s, std::int16_t selected, int direction) {
    int next = selected + direction;
    if (Blank(s, next)) next += direction;  // one spacer is stepped over
    // Where the wrap lands is not looked at again.
    if (next < 1) return s.EntryCount;
    if (next > s.EntryCount) return 1;
    return static_cast<std::int16_t>(next);
}

void StartLowResolution(Program& p) {
    ShowPictureLow(p, "QUILVAN.013", "QUILVAN.014");
    for (int i = 0; i < kTitleFrames; ++i) WaitFrame(p);
    FadePalette(p, kFadeOutToBlack);
    ShowPictureLow(p, "QUILVAN.015", "QUILVAN.016");
    for (int i = 0; i < kTitleFrames; ++i) WaitFrame(p);
    FadePalette(p, kFadeOutToBlack);
    PlayMenuLow(p);
}

void PlayMenuLow(Program& p) {
    State& s = p.state;
    const std::int16_t quitEntry = s.EntryCount;
    const std::int16_t pauseEntry = s.EntryCount - 2;
    const std::int16_t scrollDownEntry = s.EntryCount - 4;
    const std::int16_t scrollUpEntry = s.EntryCount - 5;

    s.CurrentEntry = 1;
    BuildPlayMenuScreen(p);
    s.Selected = 1;
    bool redraw = true;

    for (;;) {
        if (redraw) {
            DrawLabels(p, s.Selected);
            redraw = false;
        }
        // Keys typed while a screen was drawn or loaded are thrown away, and a
        // held key gives one action per pass.
        DiscardWaitingKeys(p);
        s.MenuWaiting = kPlayMenuWaiting;
        const std::string key = WaitForKey(p);
        s.MenuWaiting = kNoMenuWaiting;

        if (key == ExtendedKey(scan::kUp)) {
            s.Selected = StepSelection(s, s.Selected, -1);
            redraw = true;
        } else if (key == ExtendedKey(scan::kDown)) {
            s.Selected = StepSelection(s, s.Selected, +1);
            redraw = true;
        } else if (key == ExtendedKey(scan::kF1)) {
            LevelMetersLow(p);
            BackToMenu(p, redraw);
        } else if (key == ExtendedKey(scan::kF2)) {
            ShowPictureLow(p, "QUILVAN.017", "QUILVAN.018");
            DiscardWaitingKeys(p);
            WaitForKey(p);
            FadePalette(p, kFadeOutToBlack);
            BackToMenu(p, redraw);
        } else if (key == ExtendedKey(scan::kF3)) {
            ShowPlasma(p, PlasmaForCpu(s.CpuType));
            BackToMenu(p, redraw);
        } else if (key == ExtendedKey(scan::kF4)) {
            ShowPlasma(p, PlasmaDensity::PlasmaMedium);
            BackToMenu(p, redraw);
        } else if (key == ExtendedKey(scan::kF5)) {
            ShowPlasma(p, PlasmaDensity::PlasmaSparse);
            BackToMenu(p, redraw);
        } else if (key == ExtendedKey(scan::kF10)) {
            QuitProgram(p);
        } else if (key == std::string(1, kEnter)) {
            if (s.Selected == quitEntry) {
                QuitProgram(p);
            } else if (s.Selected == pauseEntry) {
                // Both labels are 12 characters, so each covers the other
                // completely (the table's "Pause music" is one shorter).
                if (s.MusicPaused) {
                    ResumeMusic(p);
                    s.MenuLabels[pauseEntry] = "Pause music ";
                } else {
                    PauseMusic(p);
                    s.MenuLabels[pauseEntry] = "Resume music";
                }
                s.MusicPaused = static_cast<std::int16_t>(~s.MusicPaused);
                DrawStateIcon(p);
                redraw = true;
            } else if (s.Selected == scrollDownEntry) {
                // No upper limit: past the last line the window is simply empty.
                ++s.InfoScroll;
                DrawInfoLow(p);
            } else if (s.Selected == scrollUpEntry) {
                --s.InfoScroll;
                DrawInfoLow(p);
            } else if (!Blank(s, s.Selected)) {
                // InfoScroll is kept: the new song's text shows from the same line.
                s.CurrentEntry = s.Selected;
                DrawInfoLow(p);
                s.PlayingEntry = s.Selected;
                LoadSong(p, s.EntryTable[s.Selected].module, 1);
                redraw = true;
            }
        }
    }
}

}  // namespace quilvan
