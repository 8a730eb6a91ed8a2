// The information window of the 640x480 main screen, its framed box, and the
// play/pause icon of both interfaces.
#include "control/screen.h"
#include "hires/hires.h"

namespace quilvan {

void DrawFramedWindow(Program& p, const std::string& title, int x1, int y1, int x2, int y2) {
    const State& s = p.state;
    GraphicsKit& g = p.machine.gfx;
    WaitFrame(p);
    g.FillBox(kDrawCopy, s.BoxColour, x1, y1, x2, y2);
    g.DrawBox(kDrawCopy, s.TextColour, x1, y1, x2, y2);
    // Centres the title by half widths: 29 characters of 8 pixels in 400..635 give 117 - 116 + 400
    // + 1 = 402.
    const int tx = (x2 - x1) / 2 - static_cast<int>(title.size()) * s.CharWidth / 2 + x1 + 1;
    g.DrawText(kDrawCopy, s.TitleTextColour, s.TitleBackColour, title, tx, y1 + 2);
}

// Any withFrame but 1 clears and redraws only the inside, which lets scrolling leave the frame and
// title standing.
void DrawInfoWindow(Program& p, std::int16_t entry, std::int16_t withFrame) {
    State& s = p.state;
    GraphicsKit& g = p.machine.gfx;
    g.FillBox(kDrawCopy, s.BoxColour, 405, 258, 630, 434);
    if (withFrame == 1) DrawFramedWindow(p, "             Info            ", 400, 240, 635, 435);
    if (s.InfoScroll < 0) s.InfoScroll = 0;
    // An entry outside the table leaves the window empty, since the box is already filled.
    if (entry < 0 || entry >= static_cast<int>(s.EntryTable.size())) return;
    const std::string& info = s.EntryTable[entry].info;
    const int first = s.InfoScroll, last = s.InfoScroll + 11;
    int line = 0, penX = 405, penY = 260;
    // Lines are neither wrapped nor cut: a long one runs over the right frame.
    for (std::size_t i = 1; i < info.size(); ++i) {
        const char c = info[i];
        if (c == '#') {
            ++line;
            if (line > first && line <= last) {
                penX = 405;
                penY += 14;
            }
        } else if (line >= first && line <= last) {
            g.DrawText(kDrawCopy, s.TextColour, s.BoxColour, std::string_view(&info[i], 1), penX,
                       penY);
            penX += 8;
        }
    }
}

// The bounds check keeps x = 320 from landing at the start of the next row.
void PlotLowRes(Program& p, int x, int y, int colour) {
    if (x < 0 || x >= 320 || y < 0 || y >= 200) return;
    p.machine.display.Poke(y * 320 + x, static_cast<std::uint8_t>(colour));
}

void DrawStateIcon(Program& p) {
    const State& s = p.state;
    const auto& pattern = s.MusicPaused ? s.PauseIcon : s.PlayIcon;
    if (s.SvgaOk) {
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 42; ++c) {
                // A row shorter than 42 is filled up with '0', so the full rectangle is painted
                // and the previous icon is covered.
                const char digit =
                    c <= static_cast<int>(pattern[r].size()) ? pattern[r][c - 1] : '0';
                const int colour = digit == '1'   ? s.BoxColour
                                   : digit == '2' ? s.HighlightColour
                                                  : s.TitleBackColour;
                p.machine.gfx.DrawPoint(kDrawCopy, colour, 341 + c, 445 + r);
            }
        return;
    }
    // 320x200: the symbol is drawn as a shape over the saved backdrop, shaded by row.
    p.machine.gfx.PutBlock(kDrawCopy, 279, 174, s.IconBackdrop);
    // Only '0' cells are plotted here. The shade rises by 2 a row, from 68 to 116 when paused and
    // from 133 to 181 when playing.
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= static_cast<int>(pattern[r].size()); ++c)
            if (pattern[r][c - 1] == '0')
                PlotLowRes(p, 279 + c, 174 + r, s.MusicPaused ? 66 + 2 * r : 131 + 2 * r);
}

}  // namespace quilvan
