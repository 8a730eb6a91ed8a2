// quilvan-animate: an animated GIF from the indexed screenshots of a headless
// run, taken every N display frames. Used by examples/make-screenshots.sh for
// the README's moving picture; not installed.
//
//   quilvan-animate OUT.gif FRAMES-PER-SHOT HZ SHOT.png...

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "pictures/gif.h"
#include "platform/native_file.h"
#include "platform/native_places.h"
#include "platform/png.h"
#include "platform/safe_output.h"

namespace {

bool ToInt(const std::string& t, int& v) {
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && p == t.data() + t.size();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quilvan;
    // The words in UTF-8 (on Windows from the wide command line), as every
    // name is taken; word(i) is what argv[i] would be.
    const std::vector<std::string> words = native::CommandLineWords(argc, argv);
    const int n = static_cast<int>(words.size()) + 1;
    auto word = [&](int i) { return words[static_cast<std::size_t>(i - 1)]; };
    int every = 0, hz = 0;
    if (n < 5 || !ToInt(word(2), every) || !ToInt(word(3), hz) || every < 1 || hz < 1 || hz > 1000) {
        std::fputs("usage: quilvan-animate OUT.gif FRAMES-PER-SHOT HZ SHOT.png...\n", stderr);
        return 2;
    }
    std::vector<gif::Frame> frames;
    std::vector<std::filesystem::path> inputs;
    for (int i = 4; i < n; ++i) {
        PngImage png;
        const std::string error = ReadPng(word(i), png);
        if (!error.empty()) {
            std::fprintf(stderr, "quilvan-animate: %s\n", Shown(error).c_str());
            return 2;
        }
        if (!png.indexed) {
            std::fprintf(stderr, "quilvan-animate: %s: not an indexed picture\n", Shown(word(i)).c_str());
            return 2;
        }
        gif::Frame f;
        f.width = png.width;
        f.height = png.height;
        f.pixels = std::move(png.pixels);
        f.colours = png.palette.colours;
        // Whole centiseconds, rounded on the running total so that the
        // animation keeps the display's pace over its length.
        const int shot = i - 4;
        const long long at = (static_cast<long long>(shot) * every * 100 + hz / 2) / hz;
        const long long next = (static_cast<long long>(shot + 1) * every * 100 + hz / 2) / hz;
        f.delayCentiseconds = static_cast<int>(next - at);
        frames.push_back(std::move(f));
        inputs.push_back(native::PathFromUtf8(word(i)));
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = gif::Encode(frames);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quilvan-animate: %s\n", e.what());
        return 2;
    }
    SafeOutput out;
    std::string error;
    if (!out.Open(native::PathFromUtf8(word(1)), inputs, error) || !out.Write(bytes.data(), bytes.size(), error) || !out.Commit(error)) {
        std::fprintf(stderr, "quilvan-animate: %s\n", Shown(error).c_str());
        return 2;
    }
    return 0;
}
