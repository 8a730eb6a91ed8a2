/*
 * Keeps a 32-bit copy of the screen and converts only what differs from the previous call. Update
 * compares the new screen with the stored one, flags the rows that differ, then stores the new
 * state for the next comparison. Graphics screens go row by row, text screens whole or not at all.
 */
#include "host/changed_rows.h"

#include <algorithm>
#include <cstring>

#include "platform/render.h"

namespace quilvan {
namespace {

// Clips to the frame, since the pointer may hang over the top or bottom edge: with y = -3, marking
// starts at row 0.
void MarkCursor(const Cursor& c, std::vector<std::uint8_t>& rows) {
    if (!c.visible) return;
    const int end = std::min<int>(c.y + kCursorHeight, static_cast<int>(rows.size()));
    for (int y = std::max(c.y, 0); y < end; ++y) rows[y] = 1;
}

}  // namespace

// The result refers to a member that the next call overwrites.
const std::vector<std::uint8_t>& ChangedRows::Update(const Screen& s) {
    int width, height;
    RenderedSize(s, width, height);
    const bool text = s.mode == VideoMode::Text80x25;
    // A new colour table changes the output while the pixel indices stay equal, so the row
    // comparison alone would miss it.
    const bool all =
        !valid_ || s.mode != mode_ || width != width_ || height != height_ || *s.dac != dac_;
    rows_.assign(static_cast<std::size_t>(height), all ? 1 : 0);
    if (all) {
        mode_ = s.mode;
        width_ = width;
        height_ = height;
        dac_ = *s.dac;
        frame_.resize(static_cast<std::size_t>(width) * height);
        valid_ = true;
    }
    if (text) {
        // Text changes all at once (a message, the farewell): no finer grain pays.
        const std::size_t count = static_cast<std::size_t>(kTextColumns) * kTextRows;
        if (!all && cells_.size() == count &&
            std::equal(s.cells, s.cells + count, cells_.begin(),
                       [](const TextCell& a, const TextCell& b) {
                           return a.ch == b.ch && a.attr == b.attr;
                       }))
            return rows_;
        cells_.assign(s.cells, s.cells + count);
        pixels_.clear();
        std::fill(rows_.begin(), rows_.end(), 1);
        RenderXrgb(s, frame_.data(), width_);
        return rows_;
    }
    const std::size_t size = static_cast<std::size_t>(width) * height;
    if (!all) {
        for (int y = 0; y < height; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * width;
            // Without a full redraw, the previous call had the same mode and size, so pixels_
            // holds this whole row.
            rows_[y] = std::memcmp(s.pixels + at, pixels_.data() + at, width) != 0;
        }
        if (s.cursor.visible != cursor_.visible || s.cursor.x != cursor_.x ||
            s.cursor.y != cursor_.y) {
            // The old position is marked too, or the pointer's former image would stay in the
            // frame.
            MarkCursor(cursor_, rows_);
            MarkCursor(s.cursor, rows_);
        }
    }
    pixels_.assign(s.pixels, s.pixels + size);
    cells_.clear();
    cursor_ = s.cursor;
    RenderXrgbRows(s, frame_.data(), width_, rows_);
    return rows_;
}

}  // namespace quilvan
