// The picture an encoder gets: scaled as the window scales, in BT.709 YUV.
#if QUILVAN_HAVE_VIDEO
#include "host/video/video_picture.h"

#include <gtest/gtest.h>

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
    // 320x200 to 1280x960: 4 columns and 4.8 rows a pixel, by the window's own rule.
    const int sw = 320, sh = 200, w = 1280, h = 960;
    std::vector<std::uint32_t> src(sw * sh);
    for (int i = 0; i < sw * sh; ++i) src[i] = (i * 2654435761u) & 0xFFFFFF;
    std::vector<std::uint32_t> scaled(w * h);
    ScaleNearest(src.data(), sw, sh, sw, scaled.data(), w, h, w);
    std::vector<std::uint8_t> y(w * h), u(w * h / 4), v(w * h / 4);
    PictureConverter convert(w, h);
    convert.ToYuv420(src.data(), sw, sh, {y.data(), u.data(), v.data(), w, w / 2, w / 2});
    // Every target pixel's Y is that of the pixel the window shows there.
    std::vector<std::uint8_t> one(4), cu(1), cv(1);
    PictureConverter single(2, 2);
    for (int i = 0; i < w * h; ++i) {
        single.ToYuv420(&scaled[i], 1, 1, {one.data(), cu.data(), cv.data(), 2, 1, 1});
        if (y[i] != one[0]) FAIL() << "Y differs at " << i % w << "," << i / w;
    }
    // A chroma sample on a row boundary (rows 4 and 5 of the target come from
    // source rows 0 and 1) is the mean of both rows' samples.
    auto uOf = [&](std::uint32_t rgb) {
        single.ToYuv420(&rgb, 1, 1, {one.data(), cu.data(), cv.data(), 2, 1, 1});
        return int(cu[0]);
    };
    ASSERT_EQ(SourceIndex(4, h, sh), 0);
    ASSERT_EQ(SourceIndex(5, h, sh), 1);
    const int want = (2 * uOf(src[0]) + 2 * uOf(src[sw]) + 2) / 4;
    EXPECT_NEAR(u[2 * (w / 2)], want, 1);
}

}  // namespace
}  // namespace quilvan

#endif
