/*
 * Feeds a run of screens to a ChangedRows and checks which rows each update flags, then compares
 * the frame it keeps with one converted whole by RenderXrgb. Every update is measured against the
 * one before, so the order of the calls decides the result. The screens only point at pixels,
 * colours and cells owned by the test, which alters those in place between updates. The last test
 * holds RenderRgba to RenderXrgb byte by byte.
 */
#include "host/changed_rows.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/render.h"

namespace quilvan::test {
namespace {

// A 320x200 frame with its own pixels and colour table, as the machine presents one.
struct Frame {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(320 * 200);
    Dac dac{};
    Cursor cursor;
    Frame() {
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>(i * 7);
        // Red repeats every 64 entries and green tells the repeats apart: entry 3 is {3, 0, 9},
        // entry 67 is {3, 16, 9}.
        for (int i = 0; i < 256; ++i)
            dac[i] = {std::uint8_t(i & 63), std::uint8_t((i >> 2) & 63), 9};
    }
    // The screen borrows pixels and dac, so the Frame must outlive it; the cursor is copied, so a
    // moved one shows only in a new View.
    Screen View() const {
        Screen s;
        s.mode = VideoMode::Vga320x200;
        s.width = 320;
        s.height = 200;
        s.pixels = pixels.data();
        s.dac = &dac;
        s.cursor = cursor;
        return s;
    }
};

std::vector<int> Flagged(const std::vector<std::uint8_t>& rows) {
    std::vector<int> out;
    for (std::size_t y = 0; y < rows.size(); ++y)
        if (rows[y]) out.push_back(static_cast<int>(y));
    return out;
}

std::vector<int> Range(int first, int end) {
    std::vector<int> out;
    for (int y = first; y < end; ++y) out.push_back(y);
    return out;
}

TEST(ChangedRows, OnlyTheRowsThatDifferAreConvertedAndTheFrameMatchesAWholeConversion) {
    struct Case {
        const char* what;
        std::function<void(Frame&)> change;
        std::vector<int> rows;
    };
    // The changes pile up on one frame, so each list holds the rows that differ from the case
    // before. One colour flags all 200 rows, as the pixel pattern puts it in every row.
    const Case cases[] = {
        {"nothing", [](Frame&) {}, {}},
        {"one pixel", [](Frame& f) { f.pixels[57 * 320 + 319] ^= 1; }, {57}},
        {"two rows", [](Frame& f) { f.pixels[0] ^= 1, f.pixels[199 * 320] ^= 1; }, {0, 199}},
        {"the cursor appears",
         [](Frame& f) {
             // The cursor is 16 rows high, so from 190 it would reach 205, and the screen's end
             // cuts it at 199.
             f.cursor = {true, 10, 190};
         },
         Range(190, 200)},
        {"the cursor moves",
         [](Frame& f) {
             // The old place is flagged along with the new one, because the pixels the cursor
             // covered there have to come back.
             f.cursor = {true, 10, 20};
         },
         [] {
             std::vector<int> r = Range(20, 36);
             for (int y : Range(190, 200)) r.push_back(y);
             return r;
         }()},
        {"one colour", [](Frame& f) { f.dac[3][1] ^= 1; }, Range(0, 200)},
    };
    ChangedRows rows;
    Frame f;
    EXPECT_EQ(Flagged(rows.Update(f.View())), Range(0, 200)) << "the first frame is all new";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(f);
        EXPECT_EQ(Flagged(rows.Update(f.View())), c.rows);
        std::vector<std::uint32_t> whole(320 * 200);
        RenderXrgb(f.View(), whole.data(), 320);
        // Rows that were not flagged count here too: they must still hold what an earlier update
        // converted.
        EXPECT_EQ(rows.Frame(), whole);
    }
}

TEST(ChangedRows, ANewModeIsConvertedWhole) {
    ChangedRows rows;
    Frame f;
    rows.Update(f.View());
    std::vector<TextCell> cells(kTextColumns * kTextRows);
    Screen text;
    text.mode = VideoMode::Text80x25;
    text.width = kTextColumns;
    text.height = kTextRows;
    text.cells = cells.data();
    text.dac = &f.dac;
    EXPECT_EQ(Flagged(rows.Update(text)).size(), 400u);
    EXPECT_EQ(rows.Width(), 640);
    EXPECT_TRUE(Flagged(rows.Update(text)).empty());
    // One cell out of 2000 flags all 400 rows: text is converted whole on any change, not row by
    // row.
    cells[5].ch = 'A';
    EXPECT_EQ(Flagged(rows.Update(text)).size(), 400u);
    std::vector<std::uint32_t> whole(640 * 400);
    RenderXrgb(text, whole.data(), 640);
    EXPECT_EQ(rows.Frame(), whole);
    // These pixels are the ones of the first update, yet the text shown in between makes every row
    // new again.
    EXPECT_EQ(Flagged(rows.Update(f.View())).size(), 200u);
}

// The web page's bytes are the window's pixels: R, G, B and an opaque alpha,
// row after row, the pointer included; for a graphics mode and for text.
TEST(ChangedRows, TheRgbaRenderingIsTheXrgbOneAsBytes) {
    Frame f;
    f.cursor = {true, 310, 195};  // cut off at both edges
    std::vector<TextCell> cells(kTextColumns * kTextRows);
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = {std::uint8_t('A' + i % 26), std::uint8_t(i * 13)};
    Screen text;
    text.mode = VideoMode::Text80x25;
    text.width = kTextColumns;
    text.height = kTextRows;
    text.cells = cells.data();
    text.dac = &f.dac;
    for (const Screen& s : {f.View(), text}) {
        int w, h;
        RenderedSize(s, w, h);
        std::vector<std::uint32_t> xrgb(std::size_t(w) * h);
        RenderXrgb(s, xrgb.data(), w);
        // The filler 7 makes an alpha byte left unwritten differ from the 255 wanted.
        std::vector<std::uint8_t> rgba(xrgb.size() * 4, 7);
        RenderRgba(s, rgba.data());
        std::vector<std::uint8_t> want;
        for (const std::uint32_t c : xrgb)
            want.insert(want.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c), 255});
        EXPECT_EQ(rgba, want) << w << "x" << h;
    }
}

}  // namespace
}  // namespace quilvan::test
