/*
 * Draws with the graphics kit on an emulated machine and checks the result pixel by pixel: drawing
 * modes, clipping, text cells, pixel blocks, palette ranges and PCX pictures, and besides them the
 * mouse calls and the processor class. The drawing tests build a GfxRig, which owns a temporary
 * directory and a machine set to a video mode; they call the kit through g and read the display
 * back through d. Picture tests first write their files into the rig's directory, then pass the
 * kit bare file names. A test that needs an untouched screen makes another rig rather than
 * clearing up after itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/font.h"
#include "support/disk_fixture.h"
#include "support/rig.h"

namespace quilvan::test {
namespace {

// The order of the members matters: rig is built from the path of dir, and g and d are references
// into rig, so each must come after what it uses. Destruction runs the other way, so the machine
// is gone before its directory.
struct GfxRig {
    TempDir dir;
    Rig rig{OptionsIn(dir.path())};
    GraphicsKit& g = rig.machine.gfx;
    Display& d = rig.machine.display;
    explicit GfxRig(VideoMode mode = VideoMode::Svga640x480) { rig.machine.SetVideoMode(mode); }
    int At(int x, int y) const { return d.GetPixel(x, y); }
};

TEST(GraphicsKit, EveryOperationAppliesTheDrawingMode) {
    // Old pixel 1100b under colour 1010b.
    const std::pair<int, int> modes[] = {{0, 12}, {1, 10}, {2, 6}, {3, 14},
                                         {4, 8},  {9, 8},  {-1, 8}};
    using Op = void (*)(GraphicsKit&, int mode);
    // Each operation is arranged to put colour 10 on (5, 5) once, so one table of expected values
    // serves them all. The lambdas capture nothing, which is what lets them convert to the plain
    // function pointer Op.
    const std::pair<const char*, Op> ops[] = {
        {"DrawPoint", [](GraphicsKit& g, int m) { g.DrawPoint(m, 10, 5, 5); }},
        {"DrawLine", [](GraphicsKit& g, int m) { g.DrawLine(m, 10, 5, 5, 5, 5); }},
        {"FillBox", [](GraphicsKit& g, int m) { g.FillBox(m, 10, 5, 5, 5, 5); }},
        {"DrawBox", [](GraphicsKit& g, int m) { g.DrawBox(m, 10, 5, 5, 9, 9); }},
        // The space's cell is all background: the background colour is drawn in the mode.
        {"DrawText", [](GraphicsKit& g, int m) { g.DrawText(m, 3, 10, " ", 5, 5); }},
        {"PutBlock",
         [](GraphicsKit& g, int m) {
             // The four zero bytes are width - 1 and height - 1, so this is a block of one pixel
             // with value 10.
             g.PutBlock(m, 5, 5, PixelBlock{0, 0, 0, 0, 10});
         }},
    };
    for (auto [name, op] : ops)
        for (auto [mode, expected] : modes) {
            // The modes combine with the old pixel, so each pair needs a fresh screen of 12. From
            // 1100b and 1010b, mode 0 keeps 12, 1 copies 10, 2 gives 0110b by XOR, 3 gives 1110b
            // by OR, and 4 gives 1000b by AND. Numbers outside 0 to 4, here 9 and -1, act like
            // AND.
            GfxRig r;
            r.d.Clear(12);
            op(r.g, mode);
            EXPECT_EQ(r.At(5, 5), expected) << name << " mode " << mode;
            EXPECT_EQ(r.At(4, 4), 12) << name << " mode " << mode;
        }
}

TEST(GraphicsKit, BoxesIncludeBothCornersAndAreClipped) {
    GfxRig r;
    r.g.FillBox(kDrawCopy, 5, 3, 2, -10, -10);  // corners in either order
    EXPECT_EQ(r.At(0, 0), 5);
    EXPECT_EQ(r.At(3, 2), 5);
    EXPECT_EQ(r.At(4, 2), 0);
    EXPECT_EQ(r.At(3, 3), 0);
    r.g.FillBox(kDrawCopy, 6, 630, 470, 700, 900);
    EXPECT_EQ(r.At(639, 479), 6);
    EXPECT_EQ(r.At(629, 479), 0);
    // Clipped at the right edge, nothing spills into the start of the next line.
    for (VideoMode mode : {VideoMode::Svga640x480, VideoMode::Vga320x200}) {
        GfxRig e(mode);
        const int w = e.d.Width();
        // With w = 640 the box asks for columns 637 to 690 and only 637 to 639 exist. The other 51
        // would run on into the next line if the frame were written without clipping.
        e.g.FillBox(kDrawCopy, 9, w - 3, 10, w + 50, 12);
        EXPECT_EQ(e.At(w - 1, 10), 9);
        EXPECT_EQ(e.At(w - 1, 12), 9);
        for (int y = 10; y <= 13; ++y) EXPECT_EQ(e.At(0, y), 0) << w << " wide, line " << y;
        EXPECT_EQ(e.d.Frame()[13 * w], 0);
    }

    GfxRig b;
    b.g.DrawBox(kDrawCopy, 7, 10, 20, 14, 23);
    // The scan reaches one pixel beyond the outline on every side, so it catches a box that is too
    // large as well as a filled interior.
    for (int y = 19; y <= 24; ++y)
        for (int x = 9; x <= 15; ++x) {
            const bool edge = (x == 10 || x == 14) && y >= 20 && y <= 23;
            const bool rim = (y == 20 || y == 23) && x >= 10 && x <= 14;
            EXPECT_EQ(b.At(x, y), edge || rim ? 7 : 0) << x << "," << y;
        }
    // XOR puts every pixel of the outline once: the corners are set, and a
    // second box takes the whole outline away again.
    GfxRig x;
    x.g.DrawBox(kDrawXor, 7, 10, 20, 14, 23);
    EXPECT_EQ(x.At(10, 20), 7);
    EXPECT_EQ(x.At(14, 23), 7);
    x.g.DrawBox(kDrawXor, 7, 10, 20, 14, 23);
    for (int y = 20; y <= 23; ++y)
        for (int xx = 10; xx <= 14; ++xx) EXPECT_EQ(x.At(xx, y), 0);
    // A box of one row or one pixel is still drawn once under XOR.
    x.g.DrawBox(kDrawXor, 7, 30, 30, 33, 30);
    x.g.DrawBox(kDrawXor, 7, 40, 40, 40, 40);
    x.g.DrawBox(kDrawXor, 7, 50, 40, 50, 44);  // one column: its side too
    // In a box one row high the top and bottom edges are the same pixels. Drawn as two edges they
    // would go 0 to 7 and back to 0, so a 7 here shows that the row was drawn once.
    EXPECT_EQ(x.At(31, 30), 7);
    EXPECT_EQ(x.At(40, 40), 7);
    for (int y = 40; y <= 44; ++y) EXPECT_EQ(x.At(50, y), 7) << y;
}

TEST(GraphicsKit, LinesIncludeTheirEndsAndVisitEachPixelOnce) {
    struct Case {
        int x1, y1, x2, y2, pixels;
    };
    // The expected count is the longer of the two distances plus one, less what falls off the
    // screen. From (10, 10) to (1, 4) that is 9 + 1 = 10; from (-5, -5) to (5, 5) it is 11 less
    // the 5 points with negative coordinates.
    for (const Case c : {Case{0, 0, 9, 0, 10}, Case{3, 3, 3, -2, 4}, Case{0, 0, 5, 5, 6},
                         Case{10, 10, 1, 4, 10}, Case{-5, -5, 5, 5, 6}, Case{635, 0, 645, 2, 5},
                         Case{645, 5, 630, 5, 10}, Case{7, 485, 7, 470, 10}, Case{8, 8, 8, 8, 1}}) {
        GfxRig r;
        // XOR with colour 1 on a black screen makes the sum of the frame a count of pixels visited
        // an odd number of times. A pixel visited twice returns to 0 and leaves the sum short.
        r.g.DrawLine(kDrawXor, 1, c.x1, c.y1, c.x2, c.y2);
        int set = 0;
        for (int i = 0; i < r.d.FrameSize(); ++i) set += r.d.Peek(i);
        EXPECT_EQ(set, c.pixels) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
        // Two cases end off the screen, at y = -2 and at x = 645, and have no last pixel to look
        // at. No case ends below the screen, so that side is not tested for.
        if (c.x2 >= 0 && c.x2 < 640 && c.y2 >= 0) {
            EXPECT_EQ(r.At(c.x2, c.y2), 1);
        }
    }
}

TEST(GraphicsKit, TextIsOpaqueCellsOfTheFont) {
    GfxRig r;
    // 99 is neither the foreground 15 nor the background 4, so pixels the text did not touch can
    // be told from its cells.
    r.d.Clear(99);
    r.g.DrawText(kDrawCopy, 15, 4, "Ab", 100, 50);
    for (int i = 0; i < 2; ++i)
        for (int row = 0; row < 14; ++row)
            for (int col = 0; col < 8; ++col) {
                // The top bit of a font row is its leftmost pixel. The cast keeps the character
                // index from going negative for codes above 127 where char is signed.
                const bool set =
                    kFont8x14[static_cast<unsigned char>("Ab"[i])][row] & (0x80 >> col);
                ASSERT_EQ(r.At(100 + 8 * i + col, 50 + row), set ? 15 : 4)
                    << i << " " << row << " " << col;
            }
    EXPECT_EQ(r.At(116, 50), 99);
    EXPECT_EQ(r.At(100, 64), 99);
    // Clipped at the right edge; nothing wraps into the next line.
    r.g.DrawText(kDrawCopy, 15, 4, "XYZ", 636, 0);
    EXPECT_EQ(r.At(0, 1), 99);
    EXPECT_EQ(r.At(639, 13), kFont8x14[std::uint8_t('X')][13] & 0x08 ? 15 : 4);
    // Partly above the screen.
    r.g.DrawText(kDrawCopy, 15, 4, " ", 200, -10);
    EXPECT_EQ(r.At(200, 3), 4);
    EXPECT_EQ(r.At(200, 4), 99);
}

TEST(GraphicsKit, NothingIsDrawnInTextMode) {
    GfxRig r(VideoMode::Text80x25);
    r.g.FillBox(kDrawCopy, 5, 0, 0, 100, 100);
    r.g.DrawText(kDrawCopy, 5, 5, "hello", 0, 0);
    r.g.PutBlock(kDrawCopy, 0, 0, PixelBlock{0, 0, 0, 0, 5});
    // The scan covers kMaxPixels bytes whatever the mode, so a stray write anywhere in that range
    // is seen.
    for (int i = 0; i < kMaxPixels; ++i) ASSERT_EQ(r.d.Frame()[i], 0);
}

TEST(GraphicsKit, BlocksHaveTheKitsLayoutAndClip) {
    GfxRig r;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) r.d.SetPixel(x, y, static_cast<std::uint8_t>(x + 3 * y));
    PixelBlock block;
    EXPECT_EQ(r.g.GetBlock(299, 3, 0, 4, block), 1);  // corners in either order
    ASSERT_EQ(block.size(), 4u + 300 * 2);
    // 299 does not fit in one byte: it is stored as 43 and then 1, which tests both halves of the
    // width field.
    EXPECT_EQ(block[0], 299 & 255);  // width - 1, little-endian
    EXPECT_EQ(block[1], 299 >> 8);
    EXPECT_EQ(block[2], 1);
    EXPECT_EQ(block[3], 0);
    EXPECT_EQ(block[4], 9);                 // (0, 3)
    EXPECT_EQ(block[4 + 300 + 5], 5 + 12);  // (5, 4)
    // Off the screen reads as 0.
    PixelBlock corner;
    r.g.GetBlock(638, 478, 641, 479, corner);
    // The pixels follow the four header bytes, so byte 4 is column 638 and byte 6 is column 640,
    // the first one past the edge.
    EXPECT_EQ(corner[4], static_cast<std::uint8_t>(638 + 3 * 478));
    EXPECT_EQ(corner[6], 0);
    // Put back at a negative position: only the part on the screen is drawn.
    GfxRig q;
    q.g.PutBlock(kDrawCopy, -100, -1, block);
    EXPECT_EQ(q.At(0, 0), static_cast<std::uint8_t>(100 + 3 * 4));
    EXPECT_EQ(q.At(199, 0), static_cast<std::uint8_t>(299 + 3 * 4));
    EXPECT_EQ(q.At(200, 0), 0);
    EXPECT_EQ(q.At(0, 1), 0);
    // A block shorter than its header claims draws nothing.
    PixelBlock bad = {9, 0, 9, 0, 1, 1, 1};
    q.g.PutBlock(kDrawCopy, 300, 300, bad);
    EXPECT_EQ(q.At(300, 300), 0);
    q.g.PutBlock(kDrawCopy, 300, 300, PixelBlock{1, 2});
    EXPECT_EQ(q.At(300, 300), 0);
}

TEST(GraphicsKit, ScaleBlockIsNearestNeighbour) {
    GfxRig r;
    const PixelBlock two = {1, 0, 1, 0, 1, 2, 3, 4};
    PixelBlock four;
    ASSERT_EQ(r.g.ScaleBlock(4, 3, two, four), 1);
    // Each target position takes the source at position * old size / new size, rounded down. Rows
    // 0, 1, 2 of 3 take source rows 0, 0, 1 of 2, and columns 0 to 3 take 0, 0, 1, 1. In the
    // shrink from 5 to 2, columns 0 and 1 take 0 and 2, hence 10 and 12.
    const PixelBlock expected = {3, 0, 2, 0, 1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4};
    EXPECT_EQ(four, expected);
    const PixelBlock row = {4, 0, 0, 0, 10, 11, 12, 13, 14};  // 5x1
    PixelBlock shrunk;
    r.g.ScaleBlock(2, 1, row, shrunk);
    EXPECT_EQ(shrunk, (PixelBlock{1, 0, 0, 0, 10, 12}));
    // Bad sizes leave dest as it was.
    PixelBlock kept = {7};
    EXPECT_EQ(r.g.ScaleBlock(0, 5, two, kept), 0);
    // This header claims 6 by 6 pixels with one present, so the source is refused even though the
    // requested size is fine.
    EXPECT_EQ(r.g.ScaleBlock(2, 2, PixelBlock{5, 0, 5, 0, 1}, kept), 0);
    EXPECT_EQ(kept, PixelBlock{7});
    // Scaling a block into itself, and into one that held a larger block.
    PixelBlock self = two;
    // Source and destination are the same object, so the result must not be written over pixels
    // that are still to be read.
    r.g.ScaleBlock(4, 3, self, self);
    EXPECT_EQ(self, expected);
    // The comparison includes the length, so the 300 old bytes must shrink to 16 with no tail of
    // nines left.
    PixelBlock larger(300, 9);
    r.g.ScaleBlock(4, 3, two, larger);
    EXPECT_EQ(larger, expected);
}

TEST(GraphicsKit, SetPaletteRangeLoadsOnlyItsEntries) {
    GfxRig r;
    std::array<std::uint8_t, 768> palette{};
    // Values below 64 fit the six bits that the colour table keeps, so they come back unchanged.
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i % 64);
    r.d.SetColour(9, 1, 2, 3);
    r.d.SetColour(13, 1, 2, 3);
    // The pointer is to the whole table, not to the first entry loaded: entry 10 comes from bytes
    // 30 to 32. Both ends of the range are included, and entries 9 and 13 guard its borders.
    r.g.SetPaletteRange(palette.data(), 10, 12);
    EXPECT_EQ(r.d.Colours()[9], (std::array<std::uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(r.d.Colours()[10], (std::array<std::uint8_t, 3>{30, 31, 32}));
    EXPECT_EQ(r.d.Colours()[12], (std::array<std::uint8_t, 3>{36 % 64, 37, 38}));
    EXPECT_EQ(r.d.Colours()[13], (std::array<std::uint8_t, 3>{1, 2, 3}));
}

// Pixel values stop at 250, so a screen cleared to 255 shows exactly where the picture was not
// drawn.
PcxImage Stripes(int width, int height) {
    return MakeImage(
        width, height, [](int x, int y) { return (x + 7 * y) % 251; },
        [](int i, int c) { return (i * (c + 1)) % 256; });
}

TEST(GraphicsKit, ShowPcxDrawsAtItsPlaceClipped) {
    GfxRig r;
    const PcxImage image = Stripes(37, 11);
    WriteFile(r.dir / "P.PCX", EncodePcx(image));
    r.d.Clear(255);
    // Only 20 of 37 columns and 10 of 11 lines fit at this place; a clipped picture still counts
    // as a success.
    EXPECT_EQ(r.g.ShowPcx(kDrawCopy, 620, 470, "P.PCX"), kPcxOk);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(r.At(620 + x, 470 + y), (x + 7 * y) % 251);
    EXPECT_EQ(r.At(619, 470), 255);
    EXPECT_EQ(r.At(0, 0), 255) << "nothing wraps round";
    int w = 0, h = 0, colours = 0;
    std::array<std::uint8_t, 768> palette{};
    EXPECT_EQ(r.g.ReadPcxInfo("P.PCX", w, h, colours, palette), kPcxOk);
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 11);
    EXPECT_EQ(colours, 256);
    EXPECT_EQ(palette, image.palette);
}

TEST(GraphicsKit, UnusablePicturesDrawNothingAndNeverStopTheProgram) {
    GfxRig r;
    // Each bad file differs from a good one in a single header byte: byte 0 marks the format, byte
    // 2 the run-length encoding and byte 3 the bits per pixel. The result code can therefore only
    // come from that byte.
    const Bytes good = EncodePcx(Stripes(16, 4));
    Bytes notPcx = good;
    notPcx[0] = 11;
    Bytes notRle = good;
    notRle[2] = 0;
    Bytes fourBit = good;
    fourBit[3] = 4;
    WriteFile(r.dir / "NOTPCX", notPcx);
    WriteFile(r.dir / "NOTRLE", notRle);
    WriteFile(r.dir / "FOURBIT", fourBit);
    WriteFile(r.dir / "EMPTY", {});
    std::filesystem::create_directory(r.dir / "ADIR");
    const std::pair<const char*, int> cases[] = {
        {"MISSING", kPcxCannotOpen}, {"ADIR", kPcxCannotOpen}, {"EMPTY", kPcxNotPcx},
        {"NOTPCX", kPcxNotPcx},      {"NOTRLE", kPcxNotRle},   {"FOURBIT", kPcxNotPcx},
    };
    for (const auto& c : cases) {
        const char* const name = c.first;
        const int code = c.second;
        r.d.Clear(200);
        std::array<std::uint8_t, 768> palette;
        palette.fill(77);
        int w = -1, h = -1, colours = -1;
        int shown = 0, read = 0;
        // ExitCodeOf gives -1 when the calls return normally, so this checks that a bad picture is
        // reported by its code and does not end the run.
        EXPECT_EQ(ExitCodeOf([&, name = name] {
                      shown = r.g.ShowPcx(kDrawCopy, 0, 0, name);
                      read = r.g.ReadPcxInfo(name, w, h, colours, palette);
                  }),
                  -1)
            << name;
        EXPECT_EQ(shown, code) << name;
        EXPECT_EQ(read, code) << name;
        // These are the 16 by 4 pixels the picture would have covered, at 640 to a line: i = 17 is
        // offset 641, which is (1, 1).
        for (int i = 0; i < 16 * 4; ++i) ASSERT_EQ(r.d.Peek(i % 16 + (i / 16) * 640), 200) << name;
        EXPECT_EQ(palette[0], 77) << name;
    }
}

TEST(GraphicsKit, PictureWithoutPaletteBlockLeavesThePaletteAlone) {
    GfxRig r;
    PcxImage image = Stripes(16, 4);
    Bytes bytes = EncodePcx(image);
    bytes.resize(bytes.size() - kPcxPaletteBlock);
    WriteFile(r.dir / "NOPAL", bytes);
    std::array<std::uint8_t, 768> palette;
    palette.fill(77);
    int w = 0, h = 0, colours = 0;
    // The size is still filled in when the palette is missing; only the palette array keeps its
    // old contents. Showing the picture needs no palette and succeeds.
    EXPECT_EQ(r.g.ReadPcxInfo("NOPAL", w, h, colours, palette), kPcxNoPalette);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(palette[5], 77);
    EXPECT_EQ(r.g.ShowPcx(kDrawCopy, 0, 0, "NOPAL"), kPcxOk);
    EXPECT_EQ(r.At(3, 2), 17);
}

TEST(GraphicsKit, TruncatedPictureDrawsItsWholeLinesAndZeroBelow) {
    GfxRig r;
    const PcxImage image = MakeImage(
        20, 6, [](int, int y) { return 10 + y; }, [](int, int) { return 0; });
    Bytes bytes = EncodePcx(image);
    // Each line is one run (two bytes); cut in the middle of line 3.
    bytes.resize(kPcxHeaderSize + 2 * 3 + 1);
    WriteFile(r.dir / "SHORT", bytes);
    r.d.Clear(99);
    EXPECT_EQ(r.g.ShowPcx(kDrawCopy, 0, 0, "SHORT"), kPcxShortData);
    EXPECT_EQ(r.At(5, 0), 10);
    EXPECT_EQ(r.At(5, 2), 12);
    EXPECT_EQ(r.At(5, 3), 0);
    EXPECT_EQ(r.At(19, 5), 0);
    EXPECT_EQ(r.At(20, 0), 99);
    EXPECT_EQ(r.At(0, 6), 99);
}

// Checks the kit's decoding of a file from another encoder against that
// encoder's own decoding (8-bit RGB per pixel).
void ExpectSameAsEncoder(const std::filesystem::path& pcx, const Bytes& rgb, int width,
                         int height) {
    // The failing ASSERT macros leave only this helper, not the test that called it.
    GfxRig r;
    std::filesystem::copy_file(pcx, r.dir / "OTHER.PCX");
    int w = 0, h = 0, colours = 0;
    std::array<std::uint8_t, 768> palette{};
    ASSERT_EQ(r.g.ReadPcxInfo("OTHER.PCX", w, h, colours, palette), kPcxOk);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(3 * width * height));
    r.d.Clear(0);
    ASSERT_EQ(r.g.ShowPcx(kDrawCopy, 0, 0, "OTHER.PCX"), kPcxOk);
    for (int y = 0; y < std::min(height, 480); ++y)
        for (int x = 0; x < std::min(width, 640); ++x) {
            const int index = r.At(x, y);
            // The palette from ReadPcxInfo holds 8-bit values as stored in the file, so it
            // compares with the RGB data without scaling.
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(palette[3 * index + c], rgb[3 * (y * width + x) + c])
                    << pcx.filename() << " at " << x << "," << y;
        }
}

TEST(GraphicsKit, DecodesAPictureOfAnotherEncoder) {
    // The stored pair lets this comparison run where ImageMagick is not installed.
    const std::filesystem::path data = std::filesystem::path(QUILVAN_SOURCE_DIR) / "tests/data/pcx";
    ExpectSameAsEncoder(data / "plasma_53x17.pcx", ReadFile(data / "plasma_53x17.rgb"), 53, 17);
}

TEST(GraphicsKit, DecodesPicturesMadeByImageMagickNow) {
    if (std::system("convert -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    TempDir tmp;
    struct Case {
        const char* name;
        std::string make;
        int width, height;
    };
    const Case cases[] = {
        // Wider than the screen: the kit clips it.
        {"wide.pcx", "-size 700x6 xc:navy -fill yellow -draw 'rectangle 10,1 650,3'", 700, 6},
        {"odd.pcx", "-size 37x11 gradient:red-blue -colors 200", 37, 11},
        {"noise.pcx", "-seed 7 -size 64x9 plasma:fractal -colors 250", 64, 9},
    };
    for (const Case& c : cases) {
        const auto pcx = tmp / c.name;
        const auto rgb = tmp / (std::string(c.name) + ".rgb");
        // The second command decodes the PCX file just written, not the original drawing, so any
        // colours lost in making the palette are lost on both sides of the comparison.
        const std::string cmd = "convert " + c.make + " -type Palette PCX:'" + pcx.string() +
                                "' && convert '" + pcx.string() + "' -depth 8 rgb:'" +
                                rgb.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        ExpectSameAsEncoder(pcx, ReadFile(rgb), c.width, c.height);
    }
}

TEST(GraphicsKit, MouseShowIsNotCountedAndTheCursorNeverReachesTheFrame) {
    GfxRig r;
    Mouse& m = r.rig.machine.mouse;
    r.g.MouseEnter();
    EXPECT_FALSE(m.visible);
    r.g.MouseHide();
    r.g.MouseHide();
    r.g.MouseShow();
    EXPECT_TRUE(m.visible) << "one show undoes any number of hides";
    r.g.MouseShow();
    // One hide after two shows in a row is enough, so shows do not add up either.
    r.g.MouseHide();
    EXPECT_FALSE(m.visible);
    r.g.MouseShow();
    for (int i = 0; i < r.d.FrameSize(); ++i) ASSERT_EQ(r.d.Peek(i), 0);
    r.g.MouseRange(3, 3, 636, 476);
    int x = 0, y = 0, buttons = -1;
    r.g.MouseStatus(x, y, buttons);
    // With no input the pointer is in the middle of its range: (3 + 636) / 2 and (3 + 476) / 2,
    // rounded down.
    EXPECT_EQ(x, 319);
    EXPECT_EQ(y, 239);
    EXPECT_EQ(buttons, 0);
}

TEST(GraphicsKit, MouseStatusYieldsWhenNothingChanged) {
    std::vector<ScriptCommand> script;
    std::string error;
    ASSERT_TRUE(ParseScript("wait 1\nmouse 10 10\nwait 1\n", script, error));
    TempDir dir;
    Rig rig(OptionsIn(dir.path()), script);
    rig.machine.SetVideoMode(VideoMode::Svga640x480);
    rig.machine.gfx.MouseEnter();
    int x, y, b;
    // Polling the same state again and again moves the virtual clock on, so
    // the scripted move arrives.
    const HostTime start = rig.host.Now();
    int polls = 0;
    do {
        rig.machine.gfx.MouseStatus(x, y, b);
        ++polls;
    } while (x != 10 && polls < 100000);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);
    // The scripted wait of one frame has to pass first, about 16.7 ms at 60 Hz. The bound on polls
    // shows that each one moves the clock by a fair step.
    EXPECT_GE(rig.host.Now() - start, kSecond / 60);
    EXPECT_LT(polls, 100);
}

TEST(GraphicsKit, ProcessorClassTakesTheExtendedFamilyWhenTheBaseIs15) {
    // Leaf-1 signatures: stepping, model, family, type, extended model, extended family.
    const std::pair<std::uint32_t, int> cases[] = {
        {0x00000435, 486},   // 486 DX2
        {0x00000543, 586},   // Pentium
        {0x000906EA, 686},   // Intel Core: family 6, extended model set
        {0x00000F29, 1586},  // Pentium 4: base 15, extended 0
        {0x00100F42, 1686},  // Phenom II: 15 + 1
        {0x00A20F12, 2586},  // Zen 3: 15 + 10
        {0x00B40F40, 2686},  // Zen 5: 15 + 11
        {0x00A00600, 686},   // extended family is ignored below base 15
    };
    // The class is the family times 100 plus 86. The family is in bits 8 to 11 and the extended
    // family in bits 20 to 27, so 0x00A20F12 gives 15 + 10 = 25 and 2586, while 0x00A00600 has
    // family 6 and stays 686.
    for (auto [signature, cpuClass] : cases)
        EXPECT_EQ(CpuClassOfSignature(signature), cpuClass) << std::hex << signature;
}

}  // namespace
}  // namespace quilvan::test
