#pragma once
// Where the picture sits in a window: every mode of the VGA filled the same
// 4:3 tube, so 80x25 text, 320x200 and 640x480 are all stretched to one 4:3
// rectangle, as large as fits and centred, with black borders around it.

#include <cstdint>
#include <vector>

namespace quilvan {

struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The 4:3 picture inside an output of this many pixels.
PictureRect FitPicture(int outputWidth, int outputHeight);

// A point of the output (in output pixels, fractions allowed) as a pixel of a
// mode of modeWidth x modeHeight. Points on the borders go to the nearest edge pixel.
void OutputToMode(const PictureRect& picture, double px, double py, int modeWidth, int modeHeight,
                  int& x, int& y);

// Scales a picture of srcWidth x srcHeight 32-bit pixels to dstWidth x
// dstHeight by taking, for every target pixel, the source pixel under its
// centre: the same rule as OutputToMode, so the pointer lands on what it covers.
// Pitches are in pixels. With rows (one flag a source row), only the target
// rows of the flagged source rows are written. Gives the first and one past
// the last target row written (equal when none was).
struct RowSpan {
    int first = 0, end = 0;
    bool operator==(const RowSpan&) const = default;
};
RowSpan ScaleNearest(const std::uint32_t* src, int srcWidth, int srcHeight, int srcPitch,
                     std::uint32_t* dst, int dstWidth, int dstHeight, int dstPitch,
                     const std::vector<std::uint8_t>* rows = nullptr);

// The runs of flagged rows (one flag a row), a run taking in gaps of fewer
// than joinGap unflagged rows: what a window sends of a frame, band by band,
// where one band across the whole would send the unchanged rows between
// (the level meters change a few bands far apart).
std::vector<RowSpan> RowBands(const std::vector<std::uint8_t>& rows, int joinGap);

// The target rows that ScaleNearest fills from each band of source rows.
std::vector<RowSpan> TargetBands(const std::vector<RowSpan>& sourceBands, int srcHeight, int dstHeight);

// The window size for a scale factor, and the largest factor up to maxScale
// whose window fits the usable desktop (at least 1).
constexpr int kPictureWidth = 640, kPictureHeight = 480;
int ChooseScale(int desktopWidth, int desktopHeight, int maxScale);

// The window for a chosen scale (0: the default, 2 where there is room) on a
// display whose usable area is usableWidth x usableHeight: the largest whole
// scale up to the chosen one that fits with room for a title bar; where not
// even 1 does, the largest 4:3 window that fits. lowered: a chosen scale did
// not fit.
struct WindowFit {
    int width = kPictureWidth, height = kPictureHeight, scale = 1;
    bool lowered = false;
};
WindowFit FitWindow(int usableWidth, int usableHeight, int chosenScale);

}  // namespace quilvan
