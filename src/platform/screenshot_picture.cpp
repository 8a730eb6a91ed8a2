/*
 * Builds a screenshot's pixels in one of two ways: text is rendered to RGB that the picture owns,
 * while graphics modes borrow the frame buffer.
 */
#include "platform/render.h"
#include "platform/screenshot.h"

namespace quilvan {

ScreenshotPicture PictureOfScreen(const Screen& screen) {
    ScreenshotPicture picture;
    if (screen.mode == VideoMode::Text80x25) {
        // The cursor is hidden in a copy, since the caller's screen is const.
        Screen plain = screen;
        plain.cursor.visible = false;
        RenderRgb(plain, picture.rgb);
        RenderedSize(plain, picture.width, picture.height);
        return picture;
    }
    picture.indexed = true;
    picture.width = screen.width;
    picture.height = screen.height;
    picture.indexedPixels = screen.pixels;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) picture.palette.colours[i][c] = Widen6((*screen.dac)[i][c]);
    return picture;
}

}  // namespace quilvan
