// The picture an encoder gets: scaled as the window scales, in BT.709 YUV.
#if QUILVAN_HAVE_VIDEO
#include "host/video/video_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "host/viewport.h"

namespace quilvan {
namespace {

TEST(VideoPicture, ColoursInBt709AtTvLevels) {
    struct Case {
        std::uint32_t rgb;
        int y, u, v;
    };
    // Y = 16 + 219 (0.2126 R + 0.7152 G + 0.0722 B), U and V from 128 with 224 of range.
    const Case cases[] = {{0x000000, 16, 128, 128}, {0xFFFFFF, 235, 128, 128},
                          {0xFF0000, 63, 102, 240}, {0x00FF00, 173, 42, 26},
                          {0x0000FF, 32, 240, 118}, {0x808080, 126, 128, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rgb);
        PictureConverter convert(2, 2);
        std::uint8_t y[4], u[1], v[1];
        convert.ToYuv420(&c.rgb, 1, 1, {y, u, v, 2, 1, 1});
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(y[i], c.y, 1);
        EXPECT_NEAR(u[0], c.u, 1);
        EXPECT_NEAR(v[0], c.v, 1);
    }
}

TEST(VideoPicture, NearestNeighbourAsTheWindowAndChromaAveragedOverFourPixels) {
    // Every mode into 1280x960: 320x200 (4 columns and 4.8 rows a pixel),
    // the text screen's 640x400 and 640x480 (2 by 2.4 and 2 by 2).
    const int w = 1280, h = 960;
    const int sizes[][2] = {{320, 200}, {640, 400}, {640, 480}};
    PictureConverter single(2, 2);
    std::uint8_t one[4], cu[1], cv[1];
    auto yuv = [&](std::uint32_t rgb) {
        single.ToYuv420(&rgb, 1, 1, {one, cu, cv, 2, 1, 1});
        return std::array<int, 3>{one[0], cu[0], cv[0]};
    };
    for (const auto& size : sizes) {
        const int sw = size[0], sh = size[1];
        SCOPED_TRACE(std::to_string(sw) + "x" + std::to_string(sh));
        // Runs of one colour and single pixels, as a 256-colour picture has them.
        std::vector<std::uint32_t> src(sw * sh);
        for (int i = 0; i < sw * sh; ++i)
            src[i] = i % 7 < 3 ? 0x204060 : ((i * 2654435761u) >> 8) & 0xFFFFFF;
        std::vector<std::uint32_t> scaled(w * h);
        ScaleNearest(src.data(), sw, sh, sw, scaled.data(), w, h, w);
        std::vector<std::uint8_t> y(w * h), u(w * h / 4), v(w * h / 4);
        PictureConverter convert(w, h);
        convert.ToYuv420(src.data(), sw, sh, {y.data(), u.data(), v.data(), w, w / 2, w / 2});
        // Every target pixel's Y is that of the pixel the window shows there;
        // every chroma sample the mean of the four pixels it covers.
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px)
                if (y[py * w + px] != yuv(scaled[py * w + px])[0])
                    FAIL() << "Y differs at " << px << "," << py;
        for (int cy = 0; cy < h / 2; ++cy)
            for (int cx = 0; cx < w / 2; ++cx) {
                int su = 0, sv = 0;
                for (int d = 0; d < 4; ++d) {
                    const auto c = yuv(scaled[(2 * cy + d / 2) * w + 2 * cx + d % 2]);
                    su += c[1];
                    sv += c[2];
                }
                if (u[cy * (w / 2) + cx] != (su + 2) / 4 || v[cy * (w / 2) + cx] != (sv + 2) / 4)
                    FAIL() << "chroma differs at " << cx << "," << cy;
            }
    }
    ASSERT_EQ(SourceIndex(4, h, 200), 0);
    ASSERT_EQ(SourceIndex(5, h, 200), 1);
}

}  // namespace
}  // namespace quilvan

#endif
