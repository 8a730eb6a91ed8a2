/*
 * Keeps a private copy of the last presented screen and writes it out as a PNG on request. Keep
 * must run before Write can succeed. WriteNext only picks a free numbered name and leaves the rest
 * to Write.
 */
#include "host/sdl/kept_screen.h"

#include <cstdio>
#include <filesystem>

#include "platform/native_file.h"
#include "platform/safe_output.h"
#include "platform/screenshot.h"

namespace quilvan {

void KeptScreen::Keep(const Screen& s) {
    screen_ = s;
    dac_ = *s.dac;
    // The struct copy still points at the caller's palette; repointed here, the kept picture no
    // longer changes with it.
    screen_.dac = &dac_;
    if (s.mode == VideoMode::Text80x25) {
        cells_.assign(s.cells, s.cells + kTextColumns * kTextRows);
        screen_.cells = cells_.data();
        screen_.pixels = nullptr;
    } else {
        // One byte a pixel, rows packed: 320 by 200 copies 64000 bytes.
        pixels_.assign(s.pixels, s.pixels + static_cast<std::size_t>(s.width) * s.height);
        screen_.pixels = pixels_.data();
        screen_.cells = nullptr;
    }
    valid_ = true;
}

bool KeptScreen::Write(const std::string& path, bool announce, const Inputs& inputs) const {
    if (!valid_) {
        std::fprintf(stderr, "quilvan: screenshot %s: nothing shown yet\n",
                     EscapeForTerminal(path).c_str());
        return false;
    }
    const std::string error = WriteScreenshot(path, screen_, inputs);
    if (!error.empty()) {
        std::fprintf(stderr, "quilvan: screenshot %s\n", EscapeForTerminal(error).c_str());
        return false;
    }
    if (announce) {
        std::error_code ec;
        const std::filesystem::path where = std::filesystem::absolute(native::PathFromUtf8(path), ec);
        std::printf("Screenshot written to %s\n",
                    EscapeForTerminal(ec ? path : native::Utf8Of(where)).c_str());
        std::fflush(stdout);
    }
    return true;
}

void KeptScreen::WriteNext(const Inputs& inputs) const {
    for (int n = 1; n <= 999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "quilvan-%03d.png", n);
        std::error_code ec;
        // A name that cannot be checked counts as taken: with 001 present and 002 failing, 003 is
        // used.
        if (std::filesystem::exists(name, ec) || ec) continue;
        // A failed write ends the search too.
        Write(name, true, inputs);
        return;
    }
    std::fprintf(stderr, "quilvan: screenshot: quilvan-001.png to quilvan-999.png all exist\n");
}

}  // namespace quilvan
