// The animated picture's GIF writer, read back by a decoder written from the
// GIF89a rules: every frame, composited as a viewer does, is the frame given.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "pictures/gif.h"

namespace {

using quilvan::gif::Frame;

// Filled by Decode; rgb and delays grow together, one entry per image block, so index i in both is
// the same frame.
struct Decoded {
    int width = 0, height = 0;
    bool loops = false;
    std::vector<std::vector<std::uint8_t>> rgb;  // every frame as shown, 3 bytes a pixel
    std::vector<int> delays;
};

// A byte cursor that the other reads go through U8 to advance, so a file cut short anywhere throws
// instead of reading past the buffer. It holds only a reference: the vector must outlive the
// Reader.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& b) : b_(b) {}
    std::uint8_t U8() {
        if (at_ >= b_.size()) throw std::runtime_error("the file ends early");
        return b_[at_++];
    }
    // Low byte first: 0x40 then 0x01 gives 320. The low byte is read in its own statement because
    // C++ does not fix the order in which the two operands of | are evaluated.
    int U16() {
        const int lo = U8();
        return lo | (U8() << 8);
    }
    std::vector<std::uint8_t> Bytes(std::size_t n) {
        std::vector<std::uint8_t> v;
        for (std::size_t i = 0; i < n; ++i) v.push_back(U8());
        return v;
    }
    // Joins a chain of length-prefixed blocks into one run; a length byte of zero ends the chain
    // and is consumed too.
    std::vector<std::uint8_t> SubBlocks() {
        std::vector<std::uint8_t> v;
        for (int n = U8(); n != 0; n = U8()) {
            const auto part = Bytes(static_cast<std::size_t>(n));
            v.insert(v.end(), part.begin(), part.end());
        }
        return v;
    }
    bool AtEnd() const { return at_ == b_.size(); }

private:
    const std::vector<std::uint8_t>& b_;
    std::size_t at_ = 0;
};

// Expands one image's LZW codes to colour indexes, throwing unless there is an end code and
// exactly expect pixels. With minSize 8, clear is 256, end is 257, the first learned string is 258
// and codes start 9 bits wide.
std::vector<std::uint8_t> Lzw(const std::vector<std::uint8_t>& data, int minSize, std::size_t expect) {
    const int clear = 1 << minSize, end = clear + 1;
    std::vector<std::vector<std::uint8_t>> table;
    int width = minSize + 1;
    auto reset = [&] {
        table.assign(static_cast<std::size_t>(end) + 1, {});
        for (int i = 0; i < clear; ++i) table[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i)};
        width = minSize + 1;
    };
    reset();
    std::vector<std::uint8_t> out;
    std::size_t bit = 0;
    int prev = -1;
    for (;;) {
        if (bit + static_cast<std::size_t>(width) > data.size() * 8) throw std::runtime_error("no end code");
        int code = 0;
        // Codes are packed from the lowest bit up and may straddle bytes, so they are gathered bit
        // by bit.
        for (int i = 0; i < width; ++i, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        if (code == clear) {
            reset();
            // The first code after a clear has no predecessor, so it adds no string to the table.
            prev = -1;
            continue;
        }
        if (code == end) break;
        std::vector<std::uint8_t> entry;
        if (code < static_cast<int>(table.size())) {
            entry = table[static_cast<std::size_t>(code)];
            if (entry.empty()) throw std::runtime_error("a code of no string");
        } else if (code == static_cast<int>(table.size()) && prev >= 0) {
            entry = table[static_cast<std::size_t>(prev)];
            entry.push_back(entry[0]);
        } else {
            throw std::runtime_error("a code beyond the table");
        }
        // Each code after the first teaches one string, the previous one plus the first byte of
        // this one. A full table of 4096 stays as it is until a clear.
        if (prev >= 0 && table.size() < 4096) {
            auto grown = table[static_cast<std::size_t>(prev)];
            grown.push_back(entry[0]);
            table.push_back(grown);
            // Width grows as soon as the next code to be added would not fit: at 512 entries, 9
            // bits become 10. It must happen here, before the next read, or every later code is
            // misaligned.
            if (table.size() == (std::size_t{1} << width) && width < 12) ++width;
        }
        out.insert(out.end(), entry.begin(), entry.end());
        prev = code;
    }
    if (out.size() != expect) throw std::runtime_error("a frame of the wrong size");
    return out;
}

// Walks the blocks up to the trailer, painting each image onto one canvas that persists between
// frames and storing a copy after each. Anything malformed throws, which fails the calling test.
Decoded Decode(const std::vector<std::uint8_t>& bytes) {
    Reader r(bytes);
    Decoded d;
    const auto sig = r.Bytes(6);
    if (std::string(sig.begin(), sig.end()) != "GIF89a") throw std::runtime_error("not GIF89a");
    d.width = r.U16();
    d.height = r.U16();
    const int flags = r.U8();
    r.U8();
    r.U8();
    std::vector<std::uint8_t> global;
    // The low three bits give the table size: 7 means 3 << 8 = 768 bytes, or 256 colours.
    if (flags & 0x80) global = r.Bytes(3u << ((flags & 7) + 1));
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(d.width) * d.height * 3, 0);
    int delay = 0;
    for (;;) {
        const int kind = r.U8();
        if (kind == 0x3B) break;
        if (kind == 0x21) {
            const int label = r.U8();
            const auto body = r.SubBlocks();
            if (label == 0xF9) {
                if (body.size() != 4) throw std::runtime_error("a graphic control of the wrong size");
                // Only disposal 0 and 1 are accepted, since the canvas is never cleared or
                // restored between frames.
                if (((body[0] >> 2) & 7) > 1) throw std::runtime_error("a frame that is not left in place");
                delay = body[1] | (body[2] << 8);
            }
            if (label == 0xFF && body.size() >= 11 && std::string(body.begin(), body.begin() + 11) == "NETSCAPE2.0")
                d.loops = true;
            continue;
        }
        if (kind != 0x2C) throw std::runtime_error("an unknown block");
        const int x0 = r.U16(), y0 = r.U16(), w = r.U16(), h = r.U16();
        const int f = r.U8();
        if (f & 0x40) throw std::runtime_error("interlaced");
        // An image's own colour table replaces the global one for that image only.
        const auto colours = (f & 0x80) ? r.Bytes(3u << ((f & 7) + 1)) : global;
        if (x0 + w > d.width || y0 + h > d.height) throw std::runtime_error("a frame outside the picture");
        const int minSize = r.U8();
        const auto pixels = Lzw(r.SubBlocks(), minSize, static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t c = pixels[static_cast<std::size_t>(y) * w + x] * 3u;
                if (c + 2 >= colours.size()) throw std::runtime_error("an index beyond the colours");
                // The rectangle's offset is added here: in a picture 120 wide, a rectangle at
                // 40,30 starts at pixel 3640, byte 10920.
                const std::size_t at = (static_cast<std::size_t>(y0 + y) * d.width + (x0 + x)) * 3;
                for (int k = 0; k < 3; ++k) canvas[at + k] = colours[c + k];
            }
        d.rgb.push_back(canvas);
        d.delays.push_back(delay);
    }
    if (!r.AtEnd()) throw std::runtime_error("bytes after the end");
    return d;
}

// Expands a frame to the layout of Decoded::rgb, so comparison is by visible colour and the
// encoder stays free to renumber indexes.
std::vector<std::uint8_t> Rgb(const Frame& f) {
    std::vector<std::uint8_t> v;
    for (std::uint8_t p : f.pixels) v.insert(v.end(), f.colours[p].begin(), f.colours[p].end());
    return v;
}

// The same seed gives the same pixels on every platform, as the standard fixes mt19937's output.
// Indexes stay below kinds, and red equals the index, so no two of the 256 colours match.
Frame Make(int w, int h, std::uint32_t seed, int kinds) {
    Frame f;
    f.width = w;
    f.height = h;
    std::mt19937 g(seed);
    for (int i = 0; i < 256; ++i)
        f.colours[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                                  static_cast<std::uint8_t>(i * 7)};
    for (int i = 0; i < w * h; ++i) f.pixels.push_back(static_cast<std::uint8_t>(g() % static_cast<unsigned>(kinds)));
    f.delayCentiseconds = 6;
    return f;
}

// Needs at least one frame, as the size is taken from the first. The count is asserted before the
// loop because a shorter result would be indexed past its end.
void ExpectRoundTrip(const std::vector<Frame>& frames) {
    const Decoded d = Decode(quilvan::gif::Encode(frames));
    EXPECT_TRUE(d.loops);
    ASSERT_EQ(d.width, frames[0].width);
    ASSERT_EQ(d.height, frames[0].height);
    ASSERT_EQ(d.rgb.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(d.rgb[i], Rgb(frames[i])) << "frame " << i;
        EXPECT_EQ(d.delays[i], frames[i].delayCentiseconds) << "frame " << i;
    }
}

TEST(Gif, FramesComeBackAsGiven) {
    // Noise fills the code table many times over (clear codes, 12-bit codes);
    // one colour gives the longest strings (a code used as it is made).
    ExpectRoundTrip({Make(320, 200, 1, 256)});
    ExpectRoundTrip({Make(97, 31, 2, 1)});
    ExpectRoundTrip({Make(64, 64, 3, 2), Make(64, 64, 4, 3)});
    ExpectRoundTrip({Make(1, 1, 5, 256)});
}

TEST(Gif, OnlyTheChangedRectangleIsStoredAndShownInPlace) {
    Frame a = Make(120, 80, 7, 16);
    Frame b = a;
    // The changed pixels are at 40,30 and 90,50, so the smallest rectangle around both is 51 by
    // 21: 1071 pixels of 9600.
    b.pixels[static_cast<std::size_t>(30 * 120 + 40)] ^= 1;
    b.pixels[static_cast<std::size_t>(50 * 120 + 90)] ^= 2;
    // No pixel differs from b, yet the frame must still come back with its own delay.
    Frame same = b;
    same.delayCentiseconds = 5;
    ExpectRoundTrip({a, b, same});
    // One frame that changed two pixels costs far less than a whole one.
    const std::size_t one = quilvan::gif::Encode({a}).size();
    // Allows the two later frames together a quarter of the first one's size.
    EXPECT_LT(quilvan::gif::Encode({a, b, same}).size(), one + one / 4);
}

TEST(Gif, AFrameWithOtherColoursKeepsThem) {
    Frame a = Make(40, 30, 8, 64);
    Frame b = a;  // the same pixels, faded: only the colour table changed
    // Comparing indexes alone would find no change here, though colour 10 goes from (10, 245, 70)
    // to (5, 122, 35).
    for (auto& c : b.colours)
        for (auto& v : c) v = static_cast<std::uint8_t>(v / 2);
    Frame c = a;  // back to the first colours
    ExpectRoundTrip({a, b, c});
}

TEST(Gif, TheSameFramesGiveTheSameBytes) {
    const std::vector<Frame> frames = {Make(50, 40, 9, 200), Make(50, 40, 10, 5)};
    EXPECT_EQ(quilvan::gif::Encode(frames), quilvan::gif::Encode(frames));
}

// Only the height differs in the first case; the second has no frame to take a size from.
TEST(Gif, RefusesFramesOfOtherSizes) {
    EXPECT_THROW(quilvan::gif::Encode({Make(10, 10, 1, 4), Make(10, 11, 1, 4)}), std::invalid_argument);
    EXPECT_THROW(quilvan::gif::Encode({}), std::invalid_argument);
}

}  // namespace
