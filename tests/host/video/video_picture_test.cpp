// The picture an encoder gets: scaled as the window scales into its place in
// the frame, black around it, in BT.709 YUV.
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
        convert.ToYuv(&c.rgb, 1, 1, {y, u, v, 2, 1, 1});
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(y[i], c.y, 1);
        EXPECT_NEAR(u[0], c.u, 1);
        EXPECT_NEAR(v[0], c.v, 1);
    }
}

TEST(VideoPicture, NearestNeighbourIntoItsPlaceAndEachChromaSampleOneSourcePixel) {
    struct Case {
        int sw, sh, w, h;
        PictureRect rect;
        bool chroma444;
    };
    // Every mode (320x200: 4.5 columns and 5.4 rows a pixel at 1080p; the
    // text screen's 640x400; 640x480) into the sizes a video site takes, as
    // a 4:3 frame and pillar-boxed in 16:9, and at scale 2.
    const Case cases[] = {
        {320, 200, 1440, 1080, {0, 0, 1440, 1080}, false},
        {640, 480, 1440, 1080, {0, 0, 1440, 1080}, false},
        {640, 400, 1920, 1080, {240, 0, 1440, 1080}, false},
        {320, 200, 1280, 960, {0, 0, 1280, 960}, false},
        {640, 480, 1280, 960, {0, 0, 1280, 960}, false},
        {320, 200, 2560, 1440, {320, 0, 1920, 1440}, true},
    };
    PictureConverter single(2, 2);
    std::uint8_t one[4], cu[1], cv[1];
    auto yuv = [&](std::uint32_t rgb) {
        single.ToYuv(&rgb, 1, 1, {one, cu, cv, 2, 1, 1});
        return std::array<int, 3>{one[0], cu[0], cv[0]};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " in " +
                     std::to_string(c.w) + "x" + std::to_string(c.h) +
                     (c.chroma444 ? " 4:4:4" : ""));
        // Runs of one colour and single pixels, as a 256-colour picture has them.
        std::vector<std::uint32_t> src(c.sw * c.sh);
        for (int i = 0; i < c.sw * c.sh; ++i)
            src[i] = i % 7 < 3 ? 0x204060 : ((i * 2654435761u) >> 8) & 0xFFFFFF;
        const int d = c.chroma444 ? 1 : 2, cw = c.w / d, ch = c.h / d;
        std::vector<std::uint8_t> y(c.w * c.h, 0), u(cw * ch, 0), v(cw * ch, 0);
        PictureConverter convert(c.w, c.h, c.rect, c.chroma444);
        convert.ToYuv(src.data(), c.sw, c.sh, {y.data(), u.data(), v.data(), c.w, cw, cw});
        auto inside = [&](int x, int yy, int k) {
            return x >= c.rect.x / k && x < (c.rect.x + c.rect.width) / k && yy >= c.rect.y / k &&
                   yy < (c.rect.y + c.rect.height) / k;
        };
        // Y: the pixel the window shows there; black around the picture.
        for (int py = 0; py < c.h; ++py)
            for (int px = 0; px < c.w; ++px) {
                int want = 16;
                if (inside(px, py, 1)) {
                    const int sx = SourceIndex(px - c.rect.x, c.rect.width, c.sw);
                    const int sy = SourceIndex(py - c.rect.y, c.rect.height, c.sh);
                    want = yuv(src[sy * c.sw + sx])[0];
                }
                if (y[py * c.w + px] != want) FAIL() << "Y differs at " << px << "," << py;
            }
        // A chroma sample: the colour of the source pixel under its centre,
        // never a blend of two neighbours; neutral around the picture.
        for (int qy = 0; qy < ch; ++qy)
            for (int qx = 0; qx < cw; ++qx) {
                std::array<int, 3> want{0, 128, 128};
                if (inside(qx, qy, d)) {
                    // The centre, in picture pixels: d/2 past the sample's first pixel.
                    const double cx = (qx - c.rect.x / d) * d + d / 2.0;
                    const double cy = (qy - c.rect.y / d) * d + d / 2.0;
                    const int sx = std::min(c.sw - 1, int(cx * c.sw / c.rect.width));
                    const int sy = std::min(c.sh - 1, int(cy * c.sh / c.rect.height));
                    want = yuv(src[sy * c.sw + sx]);
                }
                if (u[qy * cw + qx] != want[1] || v[qy * cw + qx] != want[2])
                    FAIL() << "chroma differs at " << qx << "," << qy;
            }
    }
}

}  // namespace
}  // namespace quilvan

#endif
