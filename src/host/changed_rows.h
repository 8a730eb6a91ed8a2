#pragma once
// A window's copy of the frame in 32-bit pixels, brought up to date row by
// row: most frames of the musicdisk change a few rows (a menu under the
// pointer, a level meter), and converting and scaling only those is most of
// what keeps an idle or lightly moving screen cheap.

#include <cstdint>
#include <vector>

#include "platform/display.h"

namespace quilvan {

class ChangedRows {
  public:
    // Converts the rows of screen that differ from the last screen it was
    // given (pixels, or the cursor over them); all of them after a change of
    // mode, size or colour table. Gives one flag an output row.
    const std::vector<std::uint8_t>& Update(const Screen& screen);

    // The converted frame, width x height XRGB pixels.
    const std::vector<std::uint32_t>& Frame() const { return frame_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

  private:
    bool valid_ = false;
    VideoMode mode_ = VideoMode::Text80x25;
    int width_ = 0, height_ = 0;
    Dac dac_{};
    Cursor cursor_;
    std::vector<std::uint8_t> pixels_;
    std::vector<TextCell> cells_;
    std::vector<std::uint32_t> frame_;
    std::vector<std::uint8_t> rows_;
};

}  // namespace quilvan
