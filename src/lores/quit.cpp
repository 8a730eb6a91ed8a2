// The ending shared by both interfaces: the farewell picture, the music and
// the screen fading out together, text mode, and the temporary file removed.
#include "archive/archive.h"
#include "control/screen.h"
#include "lores/lores.h"
#include "music/music.h"

namespace quilvan {

namespace {
constexpr int kFarewellFrames = 200;
}

void QuitProgram(Program& p) {
    State& s = p.state;
    Machine& m = p.machine;
    // From here the music's fade-out takes the screen's colours down with it.
    s.FadeScreenWithMusic = kTrue;
    SavePalette(p, kSaveOnly);
    FadePalette(p, kFadeOutToBlack);
    // Every file of the program is closed by the routine that opened it, so no
    // file is open at this point.

    if (HighResolution(p)) {
        m.gfx.MouseExit();
        m.gfx.FillScreen(0);
        ExtractItem(p, 10);
        LoadPcxPalette(p, kTempFile);
        SavePalette(p, kSaveToBlack);
        ShowPcxFile(p, kTempFile, 0, 0, kDrawCopy);
        FadePalette(p, kFadeInFromBlack);
    } else {
        ShowPictureLow(p, "QUILVAN.011", "QUILVAN.012");
    }
    for (int i = 0; i < kFarewellFrames; ++i) WaitFrame(p);

    // Safe before any music exists: quitting from the 640x480 card menu comes here too.
    if (s.MusicLoaded == 1) StopAllMusic(p);
    m.gfx.SetTextMode();
    if (s.TempFileExists) m.dos.Delete(kTempFile);
    m.Exit(kExitNormal);
}

}  // namespace quilvan
