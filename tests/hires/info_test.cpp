/*
 * Draws the information window and the state icon on a simulated display and reads the result back
 * pixel by pixel. InfoRig prepares the 640-wide mode and gives each part of the window its own
 * colour number, so a pixel's value tells what was drawn there. Text is checked by counting
 * character cells with CellsAt, using the lines of known length that Lines builds. The low
 * resolution tests use a plain Rig with SetLowResMode instead.
 */
#include <gtest/gtest.h>

#include "control/screen.h"
#include "control/startup.h"
#include "hires/hires.h"
#include "support/rig.h"

namespace quilvan::test {
namespace {

constexpr int kBox = 1, kText = 2, kTitleText = 3, kTitleBack = 4, kHighlight = 5;

// Sets the state the drawing code works from directly, without a startup: cell size, colours and
// flags. The tests clear to 9, which is none of the five colours, so untouched pixels can be told
// apart.
struct InfoRig {
    Rig rig;
    InfoRig() {
        rig.machine.gfx.SetMode640();
        State& s = rig.s();
        s.RowHeight = 14;
        s.CharWidth = 8;
        s.BoxColour = kBox;
        s.TextColour = kText;
        s.TitleTextColour = kTitleText;
        s.TitleBackColour = kTitleBack;
        s.HighlightColour = kHighlight;
        s.SvgaOk = kTrue;
        s.MouseOk = kTrue;
    }
    int At(int x, int y) const { return rig.machine.display.GetPixel(x, y); }
    // Characters drawn in the text line whose cells start at (405, y): cells with
    // any pixel in the text colour, counted until the first empty one.
    int CellsAt(int y) const {
        // The count stops at the first gap, so it suits text without spaces. For the row at y 428
        // the limit of 434 leaves seven pixel lines to look at.
        int n = 0;
        for (;; ++n) {
            bool any = false;
            // Within the text area: the window's bottom frame is in the text colour too.
            for (int r = 0; r < 14 && y + r <= 434; ++r)
                for (int c = 0; c < 8; ++c) any = any || At(405 + 8 * n + c, y + r) == kText;
            if (!any) return n;
        }
    }
};

// Line k of the text is k + 1 letters X, so a line's length tells which it is.
std::string Lines(int count) {
    std::string info;
    for (int k = 0; k < count; ++k) info += "#" + std::string(k + 1, 'X');
    return info;
}

TEST(DrawInfoWindow, ScrolledByThreeShowsLinesThreeToFourteen) {
    InfoRig r;
    r.rig.s().EntryTable[2].info = Lines(20);
    r.rig.s().InfoScroll = 3;
    DrawInfoWindow(r.rig.p(), 2, 1);
    for (int row = 0; row < 12; ++row)
        EXPECT_EQ(r.CellsAt(260 + 14 * row), 3 + row + 1) << "row " << row;
    EXPECT_EQ(r.CellsAt(260 + 14 * 12), 0) << "line 15 is not drawn";
    EXPECT_EQ(r.CellsAt(246), 0);
    EXPECT_EQ(r.rig.s().InfoScroll, 3);
}

TEST(DrawInfoWindow, PastTheEndIsEmptyAndBelowZeroIsCorrected) {
    InfoRig r;
    r.rig.s().EntryTable[1].info = Lines(5);
    // Five lines are numbered 0 to 4, so a scroll of 5 leaves nothing to show, and the value is
    // not negative, so it needs no correction.
    r.rig.s().InfoScroll = 5;
    DrawInfoWindow(r.rig.p(), 1, 1);
    EXPECT_EQ(r.CellsAt(260), 0);
    r.rig.s().InfoScroll = -4;
    DrawInfoWindow(r.rig.p(), 1, 0);
    // The corrected value is written back to the state, not just used for drawing.
    EXPECT_EQ(r.rig.s().InfoScroll, 0);
    EXPECT_EQ(r.CellsAt(260), 1);
    EXPECT_EQ(r.CellsAt(260 + 14 * 4), 5);
}

TEST(DrawInfoWindow, FrameAndTitleOnlyWithFrameOne) {
    InfoRig r;
    r.rig.machine.display.Clear(9);
    r.rig.s().EntryTable[1].info = "#Hello";
    // The calls without a frame come first, because a frame once drawn would stay on screen and
    // hide whether the later calls drew one.
    DrawInfoWindow(r.rig.p(), 1, 0);
    EXPECT_EQ(r.At(400, 240), 9) << "no frame without withFrame = 1";
    EXPECT_EQ(r.At(402, 245), 9);
    EXPECT_EQ(r.At(405, 258), kBox);
    EXPECT_EQ(r.At(630, 434), kBox);
    // Without the frame the filled area ends at x 630, so the pixel beside it keeps the cleared
    // colour.
    EXPECT_EQ(r.At(631, 434), 9);
    EXPECT_EQ(r.CellsAt(260), 5);

    DrawInfoWindow(r.rig.p(), 1, 2);
    EXPECT_EQ(r.At(400, 240), 9) << "only 1 means with frame";
    DrawInfoWindow(r.rig.p(), 1, 1);
    EXPECT_EQ(r.At(400, 240), kText);
    EXPECT_EQ(r.At(635, 435), kText);
    EXPECT_EQ(r.At(636, 435), 9);
    EXPECT_EQ(r.At(401, 241), kBox);
    // The title bar runs from x 402 to 633 at y 242.
    for (int x : {402, 633})
        for (int y : {242, 255}) {
            // A corner of the bar may be covered by a letter of the title, so either title colour
            // is accepted.
            const int c = r.At(x, y);
            EXPECT_TRUE(c == kTitleBack || c == kTitleText) << x << "," << y;
        }
    EXPECT_EQ(r.At(401, 242), kBox);
    EXPECT_EQ(r.At(634, 242), kBox);
    EXPECT_EQ(r.At(402, 256), kBox);
    EXPECT_EQ(r.CellsAt(260), 5);
}

TEST(DrawInfoWindow, EmptyOrOneCharacterInfoDrawsNothing) {
    for (const char* info : {"", "#", "X"}) {
        InfoRig r;
        r.rig.s().EntryTable[1].info = info;
        DrawInfoWindow(r.rig.p(), 1, 1);
        int text = 0;
        // The area scanned lies inside the frame, whose lines have the text colour and would
        // otherwise be counted.
        for (int y = 256; y <= 434; ++y)
            for (int x = 402; x <= 634; ++x) text += r.At(x, y) == kText;
        EXPECT_EQ(text, 0) << '"' << info << '"';
    }
}

TEST(DrawInfoWindow, LongLinesRunOverTheFrame) {
    InfoRig r;
    r.rig.s().EntryTable[1].info = "#" + std::string(30, 'X');
    DrawInfoWindow(r.rig.p(), 1, 1);
    // Cell 29 starts at 405 + 8 * 29 = 637, so three of its columns are still on the screen and it
    // counts as drawn.
    EXPECT_EQ(r.CellsAt(260), 30);  // cells up to x 644, clipped at the screen's edge
}

TEST(DrawStateIcon, HighResolutionDrawsEveryCellOfThePattern) {
    for (std::int16_t paused : {kFalse, kTrue}) {
        InfoRig r;
        r.rig.machine.display.Clear(9);
        // The patterns must be built before the icon is drawn, and the expected colours are read
        // from the same tables.
        BuildIconPatterns(r.rig.p());
        r.rig.s().MusicPaused = paused;
        DrawStateIcon(r.rig.p());
        const auto& pattern = paused ? r.rig.s().PauseIcon : r.rig.s().PlayIcon;
        for (int row = 1; row <= 25; ++row)
            for (int col = 1; col <= 42; ++col) {
                // Rows count from 1 but the characters in a row from 0, hence col - 1. Cell (1, 1)
                // is drawn at x 342, y 446.
                const char d = pattern[row][col - 1];
                const int expected = d == '1' ? kBox : d == '2' ? kHighlight : kTitleBack;
                ASSERT_EQ(r.At(341 + col, 445 + row), expected) << row << "," << col;
            }
        // The 42 by 25 cells cover x 342 to 383 and y 446 to 470; the ring of pixels around them
        // must keep the cleared colour.
        for (int y = 445; y <= 471; ++y) {
            EXPECT_EQ(r.At(341, y), 9);
            EXPECT_EQ(r.At(384, y), 9);
        }
        for (int x = 341; x <= 384; ++x) {
            EXPECT_EQ(r.At(x, 445), 9);
            EXPECT_EQ(r.At(x, 471), 9);
        }
    }
}

TEST(DrawStateIcon, LowResolutionShadesTheSymbolOverTheBackdrop) {
    for (std::int16_t paused : {kFalse, kTrue}) {
        Rig rig;
        SetLowResMode(rig.p());
        Display& d = rig.machine.display;
        BuildIconPatterns(rig.p());
        State& s = rig.s();
        s.SvgaOk = kFalse;
        s.MusicPaused = paused;
        // The backdrop as the Play Menu screen saved it, then something else on screen.
        for (int y = 174; y < 200; ++y)
            for (int x = 279; x < 320; ++x)
                d.SetPixel(x, y, static_cast<std::uint8_t>(200 + (x + y) % 50));
        rig.machine.gfx.GetBlock(279, 174, 319, 199, s.IconBackdrop);
        // Clearing after the block is saved means the backdrop can reach the screen again only
        // from IconBackdrop.
        d.Clear(7);
        DrawStateIcon(rig.p());
        const auto& pattern = paused ? s.PauseIcon : s.PlayIcon;
        // The pattern has 42 columns, but column 40 is already x 319, the last on the screen.
        for (int row = 1; row <= 25; ++row)
            for (int col = 1; col <= 40; ++col) {
                const int x = 279 + col, y = 174 + row;
                // A '0' cell gets a shade that grows by 2 a row, from 68 to 116 when paused and
                // from 133 to 181 when playing. Other cells show the backdrop.
                const int expected = pattern[row][col - 1] == '0' ? (paused ? 66 : 131) + 2 * row
                                                                  : 200 + (x + y) % 50;
                ASSERT_EQ(d.GetPixel(x, y), expected) << row << "," << col;
            }
        EXPECT_EQ(d.GetPixel(279, 174), 200 + (279 + 174) % 50) << "the backdrop's own corner";
        // Columns 41 and 42 would be x 320 and 321: off the screen, and nothing
        // wraps round to the start of the next line.
        for (int y = 174; y < 200; ++y) {
            EXPECT_EQ(d.GetPixel(0, y), 7);
            EXPECT_EQ(d.GetPixel(1, y), 7);
        }
        EXPECT_EQ(d.GetPixel(278, 180), 7);
    }
}

TEST(PlotLowRes, OnlyOnTheScreen) {
    Rig rig;
    SetLowResMode(rig.p());
    Display& d = rig.machine.display;
    d.Clear(0);
    PlotLowRes(rig.p(), 319, 199, 33);
    EXPECT_EQ(d.GetPixel(319, 199), 33);
    // Taken as plain offsets y * 320 + x, the first two points would be 320 and 319, both inside
    // the picture, so the bounds must be checked on x and y separately. The sweep over the 64000
    // pixels finds such a stray 44 wherever it lands.
    for (auto [x, y] : {std::pair{320, 0}, {-1, 1}, {0, 200}, {5, -1}})
        PlotLowRes(rig.p(), x, y, 44);
    for (int i = 0; i < 64000; ++i) ASSERT_NE(d.Peek(i), 44) << i;
}

}  // namespace
}  // namespace quilvan::test
