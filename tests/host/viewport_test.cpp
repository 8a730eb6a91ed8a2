#include <gtest/gtest.h>

#include "host/viewport.h"

namespace quilvan::test {
namespace {

TEST(Viewport, PictureKeepsFourToThreeWithCentredBorders) {
    struct Case {
        int w, h;
        PictureRect expected;
    } cases[] = {
        {1280, 960, {0, 0, 1280, 960}},      // scale 2: no border
        {1920, 1080, {240, 0, 1440, 1080}},  // wide screen: bars left and right
        {800, 800, {0, 100, 800, 600}},      // tall window: bars above and below
        {641, 481, {0, 0, 641, 480}},  // odd sizes: whole pixels, never larger than the output
        {0, 480, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const PictureRect r = FitPicture(c.w, c.h);
        EXPECT_EQ(r.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.width, c.expected.width) << c.w << "x" << c.h;
        EXPECT_EQ(r.height, c.expected.height) << c.w << "x" << c.h;
        EXPECT_LE(r.x + r.width, c.w);
        EXPECT_LE(r.y + r.height, c.h);
    }
}

TEST(Viewport, PointerLandsOnTheModePixelUnderIt) {
    const PictureRect wide =
        FitPicture(1920, 1080);  // 240 px bars, 2.25 output pixels a mode pixel
    struct Case {
        double px, py;
        int modeW, modeH, x, y;
    } cases[] = {
        {240.0, 0.0, 640, 480, 0, 0},
        {240 + 2.25 * 100 + 1, 2.25 * 50 + 1, 640, 480, 100, 50},
        {1679.9, 1079.9, 640, 480, 639, 479},
        {100.0, 500.0, 640, 480, 0, 222},  // left border: the left edge
        {1900.0, -5.0, 640, 480, 639, 0},  // right border, above the top
        {240 + 4.5 * 10, 5.4 * 199 + 1, 320, 200, 10, 199},
        {960.0, 540.0, 80, 25, 40, 12},  // text mode: cells
    };
    for (const Case& c : cases) {
        int x = -1, y = -1;
        OutputToMode(wide, c.px, c.py, c.modeW, c.modeH, x, y);
        EXPECT_EQ(x, c.x) << c.px << "," << c.py;
        EXPECT_EQ(y, c.y) << c.px << "," << c.py;
    }
}

TEST(Viewport, DefaultScaleIsTwoWhereTheDesktopHasRoom) {
    EXPECT_EQ(ChooseScale(1920, 1080, 2), 2);
    EXPECT_EQ(ChooseScale(1280, 1024, 2), 2);
    EXPECT_EQ(ChooseScale(1366, 768, 2), 1);   // 960 rows do not fit
    EXPECT_EQ(ChooseScale(1280, 1000, 2), 1);  // nor with a title bar on top
    EXPECT_EQ(ChooseScale(600, 400, 2), 1);    // never below one
    EXPECT_EQ(ChooseScale(3840, 2160, 4), 4);
}

}  // namespace
}  // namespace quilvan::test

namespace quilvan::test {
namespace {

TEST(Viewport, ScalingTakesThePixelUnderEachCentreAsThePointerDoes) {
    // 320x200 to 1280x960: four columns and 4.8 rows a pixel, so rows come in
    // fives and fours; a pointer on any target pixel names its source pixel.
    constexpr int sw = 320, sh = 200, dw = 1280, dh = 960, pitch = dw + 7;
    std::vector<std::uint32_t> src(sw * sh), dst(static_cast<std::size_t>(pitch) * dh, 0xDEADBEEF);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) src[y * sw + x] = static_cast<std::uint32_t>(y << 16 | x);
    ScaleNearest(src.data(), sw, sh, sw, dst.data(), dw, dh, pitch);
    const PictureRect whole{0, 0, dw, dh};
    for (int y = 0; y < dh; y += 7)
        for (int x = 0; x < dw; x += 3) {
            int mx, my;
            OutputToMode(whole, x + 0.5, y + 0.5, sw, sh, mx, my);
            ASSERT_EQ(dst[y * pitch + x], static_cast<std::uint32_t>(my << 16 | mx))
                << x << "," << y;
        }
    EXPECT_EQ(dst[0 * pitch + dw], 0xDEADBEEF) << "nothing is written past the width";
    int fives = 0;
    for (int y = 0, run = 1; y < dh; ++y, ++run)
        if (y + 1 == dh || dst[(y + 1) * pitch] != dst[y * pitch]) {
            EXPECT_TRUE(run == 4 || run == 5) << "row " << y;
            fives += run == 5;
            run = 0;
        }
    EXPECT_EQ(fives, 160);  // 200 rows: 160 of five and 40 of four make 960
}

}  // namespace
}  // namespace quilvan::test

namespace quilvan::test {
namespace {

TEST(Viewport, ChangedRowsGoOutAsSeparateBandsUnlessTheGapIsShort) {
    const std::vector<std::uint8_t> rows = {0, 1, 1, 0, 0, 0, 1, 0, 1, 0};
    struct Case {
        int gap;
        std::vector<RowSpan> bands;
    } cases[] = {
        {1, {{1, 3}, {6, 7}, {8, 9}}},
        {2, {{1, 3}, {6, 9}}},
        {4, {{1, 9}}},
    };
    for (const Case& c : cases) EXPECT_EQ(RowBands(rows, c.gap), c.bands) << "gap " << c.gap;
    EXPECT_TRUE(RowBands(std::vector<std::uint8_t>(5, 0), 8).empty());
}

// The target bands are exactly the rows ScaleNearest writes for the flagged
// source rows, band for band, up, down and at whole scales.
TEST(Viewport, TargetBandsAreTheRowsScalingWrites) {
    constexpr int kWidth = 3, kHeight = 37;
    constexpr std::uint32_t kUnwritten = 0xDEADBEEF;
    const std::vector<std::uint32_t> src(kWidth * kHeight, 1);
    std::vector<std::uint8_t> rows(kHeight, 0);
    for (int y : {0, 1, 5, 6, 7, 20, 30, 36}) rows[y] = 1;
    for (int dstHeight : {37, 74, 148, 100, 20, 9}) {
        std::vector<std::uint32_t> dst(static_cast<std::size_t>(kWidth) * dstHeight, kUnwritten);
        ScaleNearest(src.data(), kWidth, kHeight, kWidth, dst.data(), kWidth, dstHeight, kWidth, &rows);
        std::vector<std::uint8_t> written(dstHeight, 0);
        for (int y = 0; y < dstHeight; ++y) written[y] = dst[static_cast<std::size_t>(y) * kWidth] != kUnwritten;
        const std::vector<RowSpan> sourceBands = RowBands(rows, 1);
        std::vector<RowSpan> expected;  // the written rows' runs, split where the source band changes
        int lastBand = -1;
        for (int y = 0; y < dstHeight; ++y) {
            if (!written[y]) continue;
            const int row = static_cast<int>((2L * y + 1) * kHeight / (2L * dstHeight));
            int band = 0;
            while (row >= sourceBands[band].end) ++band;
            if (band == lastBand && expected.back().end == y)
                expected.back().end = y + 1;
            else
                expected.push_back({y, y + 1});
            lastBand = band;
        }
        EXPECT_EQ(TargetBands(sourceBands, kHeight, dstHeight), expected) << dstHeight << " rows";
    }
}

TEST(Viewport, TheWindowFitsTheUsableAreaWithItsShapeKept) {
    struct Case {
        int usableWidth, usableHeight, chosen;
        int width, height, scale;
        bool lowered;
    };
    const Case cases[] = {
        {1920, 1200, 3, 1280, 960, 2, true},   // 1440 rows would put the title bar off the screen
        {1920, 1200, 0, 1280, 960, 2, false},  // the default is never "lowered"
        {3840, 2160, 3, 1920, 1440, 3, false},
        {1280, 1024, 2, 1280, 960, 2, false},  // exactly room for the title bar
        {1366, 768, 2, 640, 480, 1, true},
        {1366, 768, 0, 640, 480, 1, false},
        {800, 500, 1, 580, 435, 1, true},      // not even 640x480: 4:3 as large as fits
        {100, 100, 0, 160, 120, 1, false},     // never below a quarter of the picture
    };
    for (const Case& c : cases) {
        const WindowFit fit = FitWindow(c.usableWidth, c.usableHeight, c.chosen);
        EXPECT_EQ(fit.width, c.width) << c.usableWidth << "x" << c.usableHeight << " " << c.chosen;
        EXPECT_EQ(fit.height, c.height) << c.usableWidth << "x" << c.usableHeight << " " << c.chosen;
        EXPECT_EQ(fit.scale, c.scale) << c.usableWidth << "x" << c.usableHeight << " " << c.chosen;
        EXPECT_EQ(fit.lowered, c.lowered) << c.usableWidth << "x" << c.usableHeight << " " << c.chosen;
        EXPECT_EQ(fit.width * 3, fit.height * 4) << "4:3";
    }
}

}  // namespace
}  // namespace quilvan::test
