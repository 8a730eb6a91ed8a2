#include "host/viewport.h"

#include <cmath>

namespace quilvan {

PictureRect FitPicture(int outputWidth, int outputHeight) {
    PictureRect r;
    if (outputWidth <= 0 || outputHeight <= 0) return r;
    // Whole pixels: the wider of the two sides that fit, the other from 4:3.
    if (static_cast<long>(outputWidth) * 3 >= static_cast<long>(outputHeight) * 4) {
        r.height = outputHeight;
        r.width = static_cast<int>(static_cast<long>(outputHeight) * 4 / 3);
    } else {
        r.width = outputWidth;
        r.height = static_cast<int>(static_cast<long>(outputWidth) * 3 / 4);
    }
    r.x = (outputWidth - r.width) / 2;
    r.y = (outputHeight - r.height) / 2;
    return r;
}

void OutputToMode(const PictureRect& picture, double px, double py, int modeWidth, int modeHeight,
                  int& x, int& y) {
    auto map = [](double p, int origin, int size, int modeSize) {
        if (size <= 0 || modeSize <= 0) return 0;
        const int v = static_cast<int>(std::floor((p - origin) * modeSize / size));
        return v < 0 ? 0 : v >= modeSize ? modeSize - 1 : v;
    };
    x = map(px, picture.x, picture.width, modeWidth);
    y = map(py, picture.y, picture.height, modeHeight);
}

int ChooseScale(int desktopWidth, int desktopHeight, int maxScale) {
    // Room is left for a title bar and a panel, so the window is never cut off.
    constexpr int kDecorations = 64;
    int scale = maxScale;
    while (scale > 1 &&
           (kPictureWidth * scale > desktopWidth || kPictureHeight * scale + kDecorations > desktopHeight))
        --scale;
    return scale < 1 ? 1 : scale;
}

}  // namespace quilvan
