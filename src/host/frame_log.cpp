/*
 * Turns each presented screen into a line holding a hash of its picture, gathers the lines in
 * memory and writes them out in blocks. Open comes first, then the frames, and Finish writes what
 * is left and commits the output. A failed write is kept in error_, which stops further writes and
 * is reported only by Finish.
 */
#include "host/frame_log.h"

#include <cinttypes>
#include <cstdio>

namespace quilvan {
namespace {

struct Fnv {
    std::uint64_t h = 14695981039346656037ull;
    void Add(const std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    void Add(std::int64_t v) {
        for (int i = 0; i < 8; ++i) {
            // Taken low byte first by shifting, so the hash does not depend on the machine's byte
            // order.
            const std::uint8_t b = static_cast<std::uint8_t>(v >> (8 * i));
            Add(&b, 1);
        }
    }
};

}  // namespace

std::uint64_t ScreenHash(const Screen& s) {
    Fnv f;
    f.Add(static_cast<std::int64_t>(s.mode));
    f.Add(s.width);
    f.Add(s.height);
    const std::size_t count = static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height);
    if (s.mode == VideoMode::Text80x25) {
        for (std::size_t i = 0; s.cells && i < count; ++i) {
            const std::uint8_t cell[2] = {s.cells[i].ch, s.cells[i].attr};
            f.Add(cell, 2);
        }
    } else if (s.pixels) {
        f.Add(s.pixels, count);
    }
    if (s.dac)
        for (const auto& c : *s.dac) f.Add(c.data(), c.size());
    return f.h;
}

std::string FrameLogLine(const Screen& s) {
    // Room for the longest line: 11 characters of mode, 20 of frame, 16 of hash, two spaces, the
    // newline and the final null make 51.
    char line[64];
    std::snprintf(line, sizeof line, "%d %" PRId64 " %016" PRIx64 "\n", s.modeSet,
                  static_cast<std::int64_t>(s.frame), ScreenHash(s));
    return line;
}

bool FrameLogTap::Open(const std::filesystem::path& path,
                       const std::vector<std::filesystem::path>& inputs, std::string& error) {
    return out_.Open(path, inputs, error);
}

void FrameLogTap::Present(const Screen& screen) {
    pending_ += FrameLogLine(screen);
    if (pending_.size() >= 1 << 16) Flush();
    inner_.Present(screen);
}

void FrameLogTap::Flush() {
    if (pending_.empty() || !out_.IsOpen() || !error_.empty()) return;
    if (!out_.Write(pending_.data(), pending_.size(), error_)) out_.Abandon();
    pending_.clear();
}

bool FrameLogTap::Finish(std::string& error) {
    Flush();
    if (!error_.empty()) {
        error = error_;
        return false;
    }
    // A tap that was never opened has nothing to commit and succeeds.
    return out_.IsOpen() ? out_.Commit(error) : true;
}

}  // namespace quilvan
