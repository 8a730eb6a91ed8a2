// The 640x480 interface after the music has started: the two title pictures,
// the main screen and the loop that turns clicks and keys into actions.
#include "archive/archive.h"
#include "control/screen.h"
#include "effects/effects.h"
#include "hires/hires.h"
#include "music/music.h"

namespace quilvan {

namespace {

const char* const kPlayMenuTitle = "          Play Menu          ";
// Both pause labels are 14 characters: text cells are opaque, so the shorter
// one must blank out what the longer one left behind.
const char* const kPauseLabel = "Pause music   ";
const char* const kResumeLabel = "Resume music  ";
constexpr std::int16_t kMenuX = 10;
constexpr std::int16_t kRightButton = -255;
constexpr int kTitleFrames = 300;

void DrawPlayMenu(Program& p) {
    State& s = p.state;
    DrawMenuBox(p, kPlayMenuTitle, s.EntryCount,
                static_cast<std::int16_t>(243 + (s.EntryCount + 1) * s.RowHeight),
                s.MenuLabels.data(), kMenuX);
}

void ShowTitlePicture(Program& p, std::int16_t item) {
    ExtractItem(p, item);
    LoadPcxPalette(p, kTempFile);
    SavePalette(p, kSaveToBlack);
    ShowPcxFile(p, kTempFile, 0, 0, kDrawCopy);
    FadePalette(p, kFadeInFromBlack);
    for (int i = 0; i < kTitleFrames; ++i) WaitFrame(p);
    FadePalette(p, kFadeOutToBlack);
}

// A 320x200 screen runs in the card's standard BIOS mode, with the kit's
// mouse handler removed and the kit's text mode set on the way down.
// Coming back, installing the handler resets the mouse driver: the 3-pixel
// margin of the start is not set again, so the pointer has the whole screen.
template <typename Screen>
void ShowLowResScreen(Program& p, Screen screen) {
    Machine& m = p.machine;
    m.gfx.MouseExit();
    m.gfx.SetTextMode();
    m.SetVideoMode(VideoMode::Vga320x200);
    screen();
    m.SetVideoMode(VideoMode::Text80x25);
    m.gfx.SetMode640();
    m.gfx.MouseEnter();
    ShowMainScreen(p);
}

void ShowPlasmaScreen(Program& p, PlasmaDensity density) {
    ShowLowResScreen(p, [&] { ShowPlasma(p, density); });
}

// A key ends the wait like a click but never chooses the entry under the
// pointer. Gives false when the loop is to end (Esc).
bool ActOnKey(Program& p, const std::string& key) {
    if (key == "\x1b") return false;
    if (key.size() != 2 || key[0] != '\0') return true;
    switch (static_cast<std::uint8_t>(key[1])) {
        case scan::kF1:
            ShowLowResScreen(p, [&] { LevelMetersLow(p); });
            break;
        case scan::kF3:
            ShowPlasmaScreen(p, PlasmaForCpu(p.state.CpuType));
            break;
        case scan::kF4:
            ShowPlasmaScreen(p, PlasmaDensity::PlasmaMedium);
            break;
        case scan::kF5:
            ShowPlasmaScreen(p, PlasmaDensity::PlasmaSparse);
            break;
        case scan::kF10:
            QuitProgram(p);
        default:
            break;
    }
    return true;
}

// Gives true when the screen needs its menu, window and icon drawn again.
bool ActOnChoice(Program& p, std::int16_t choice) {
    State& s = p.state;
    const std::int16_t quit = s.EntryCount, pause = s.EntryCount - 2, scrollDown = s.EntryCount - 4,
                       scrollUp = s.EntryCount - 5;
    if (choice == quit) QuitProgram(p);
    if (choice == pause) {
        if (s.MusicPaused) {
            ResumeMusic(p);
            s.MenuLabels[pause] = kPauseLabel;
        } else {
            PauseMusic(p);
            s.MenuLabels[pause] = kResumeLabel;
        }
        s.MusicPaused = static_cast<std::int16_t>(~s.MusicPaused);
        DrawStateIcon(p);
        return false;
    }
    if (choice == scrollDown) {
        ++s.InfoScroll;
        DrawInfoWindow(p, s.CurrentEntry, 0);
        return false;
    }
    if (choice == scrollUp) {
        // No lower limit here: drawing the window puts a negative value back to 0.
        --s.InfoScroll;
        DrawInfoWindow(p, s.CurrentEntry, 0);
        return false;
    }
    if (choice >= 1 && choice <= s.EntryCount && !Trim(s.EntryTable[choice].caption).empty()) {
        s.CurrentEntry = choice;
        s.PlayingEntry = choice;
        LoadSong(p, s.EntryTable[choice].module, 1);
        return true;
    }
    return false;
}

}  // namespace

void StartHighResolution(Program& p) {
    GraphicsKit& g = p.machine.gfx;
    g.FillScreen(0);
    g.MouseRange(3, 3, 636, 476);
    ShowTitlePicture(p, 8);
    g.FillScreen(0);
    ShowTitlePicture(p, 9);
    PlayMenuHigh(p);
}

void ShowMainScreen(Program& p) {
    ShowMainBackdrop(p, "QUILVAN.006", kSaveToBlack);
    DrawPlayMenu(p);
    DrawInfoWindow(p, p.state.CurrentEntry, 1);
    DrawStateIcon(p);
    FadePalette(p, kFadeInFromBlack);
}

void PlayMenuHigh(Program& p) {
    State& s = p.state;
    ShowMainBackdrop(p, "QUILVAN.006", kSaveToBlack);
    DrawPlayMenu(p);
    s.CurrentEntry = 1;
    DrawInfoWindow(p, s.CurrentEntry, 1);
    DrawStateIcon(p);
    FadePalette(p, kFadeInFromBlack);

    bool redrawPending = false;
    for (;;) {
        if (redrawPending) {
            DrawPlayMenu(p);
            DrawInfoWindow(p, s.CurrentEntry, 1);
            DrawStateIcon(p);
            redrawPending = false;
        }
        int mouseX = 0, mouseY = 0;
        std::string key;
        s.MenuWaiting = kMainMenuWaiting;
        const std::int16_t choice =
            ChooseMenuItem(p, mouseX, mouseY, key, s.EntryCount, s.MenuLabels.data(), kMenuX);
        s.MenuWaiting = kNoMenuWaiting;
        if (choice == kRightButton && s.MusicPaused == 0) {
            LevelMetersHigh(p);
            ShowMainScreen(p);
            continue;
        }
        if (!key.empty()) {
            if (!ActOnKey(p, key)) return;
            continue;
        }
        if (ActOnChoice(p, choice)) redrawPending = true;
    }
}

}  // namespace quilvan
