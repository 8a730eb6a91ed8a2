/*
 * Builds a whole GIF89a file in memory. For each frame, Encode picks the rectangle to store,
 * copies it out row by row, has Compress turn it into LZW codes and cuts that stream into
 * length-prefixed blocks. Compress starts every picture with an empty string table and sends its
 * codes of 9 to 12 bits through a BitWriter. Nothing is kept between calls; within one, a frame
 * depends on the frame before for its rectangle and on the first for its colours.
 */
#include "pictures/gif.h"

#include <stdexcept>

namespace quilvan::gif {

namespace {

// The 256 colour indexes are their own codes, so these two follow them and strings start at 258. A
// code has at most 12 bits, hence 4096.
constexpr int kClear = 256;
constexpr int kEnd = 257;
constexpr int kMaxCodes = 4096;

// Packs codes into bytes, lowest bit first. Fewer than 8 bits wait between calls, so a 12-bit code
// fits the accumulator easily. Putting 256 and then 5, both in 9 bits, gives the bytes 00 and 0B
// and leaves 2 bits waiting.
class BitWriter {
public:
    void Put(int code, int bits) {
        acc_ |= static_cast<std::uint32_t>(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            out_.push_back(static_cast<std::uint8_t>(acc_ & 0xFF));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    // Pads the last byte with zero bits and moves the bytes out, so it is called once, at the end.
    std::vector<std::uint8_t> Finish() {
        if (count_ > 0) out_.push_back(static_cast<std::uint8_t>(acc_ & 0xFF));
        acc_ = 0;
        count_ = 0;
        return std::move(out_);
    }

private:
    std::vector<std::uint8_t> out_;
    std::uint32_t acc_ = 0;
    int count_ = 0;
};

// Low byte first: 640 goes out as 80 02.
void Put16(std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void PutColours(std::vector<std::uint8_t>& out, const Frame& f) {
    for (const auto& c : f.colours) out.insert(out.end(), c.begin(), c.end());
}

}  // namespace

// The pixels 7 7 7 7 become 256, 7, 258, 7, 257: 258 is made for "7 7" when the first 7 is put,
// and serves at once for the next two.
std::vector<std::uint8_t> Compress(const std::uint8_t* pixels, std::size_t count) {
    // next[code * 256 + byte]: the code of the string `code` followed by
    // `byte`, 0 when there is none yet (no string ever gets code 0 that way).
    std::vector<std::uint16_t> next(static_cast<std::size_t>(kMaxCodes) * 256, 0);
    // The slots filled since the last clear, at most 3838, so that a reset need not wipe the
    // million entries of next.
    std::vector<std::size_t> used;
    used.reserve(kMaxCodes);
    BitWriter w;
    int width = 9;
    int free = kEnd + 1;
    w.Put(kClear, width);
    if (count == 0) {
        w.Put(kEnd, width);
        return w.Finish();
    }
    int prefix = pixels[0];
    for (std::size_t i = 1; i < count; ++i) {
        const std::uint8_t b = pixels[i];
        const std::size_t slot = static_cast<std::size_t>(prefix) * 256 + b;
        if (next[slot] != 0) {
            prefix = next[slot];
            continue;
        }
        w.Put(prefix, width);
        if (free < kMaxCodes) {
            next[slot] = static_cast<std::uint16_t>(free);
            used.push_back(slot);
            // The decoder widens its codes one code later than the encoder
            // adds them, so widen when the code just added needs the bit.
            if (free == (1 << width) && width < 12) ++width;
            ++free;
        } else {
            // The table is full. The clear code still goes out at the old width, because the
            // decoder goes back to 9 bits only after reading it.
            w.Put(kClear, width);
            for (std::size_t s : used) next[s] = 0;
            used.clear();
            width = 9;
            free = kEnd + 1;
        }
        prefix = b;
    }
    w.Put(prefix, width);
    w.Put(kEnd, width);
    return w.Finish();
}

std::vector<std::uint8_t> Encode(const std::vector<Frame>& frames) {
    if (frames.empty()) throw std::invalid_argument("an animation needs at least one frame");
    const int width = frames[0].width, height = frames[0].height;
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        throw std::invalid_argument("a frame of " + std::to_string(width) + "x" + std::to_string(height));
    std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(out, width);
    Put16(out, height);
    out.push_back(0xF7);  // a global table of 256 colours: the first frame's
    out.push_back(0);
    out.push_back(0);
    PutColours(out, frames[0]);
    const std::uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    out.insert(out.end(), std::begin(loop), std::end(loop));

    const Frame* before = nullptr;
    for (const Frame& f : frames) {
        // The comparison and the row copies below index by the first frame's size, so this must
        // hold before them.
        if (f.width != width || f.height != height ||
            f.pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
            throw std::invalid_argument("every frame must be " + std::to_string(width) + "x" + std::to_string(height));
        // Only what changed is stored, unless the colours changed: then the
        // whole frame, as the colours of a frame are its rectangle's alone.
        int x0 = 0, y0 = 0, x1 = width - 1, y1 = height - 1;
        const bool sameColours = before && before->colours == f.colours;
        if (sameColours) {
            // Inside out at first, so the first differing pixel sets all four edges. Changes at
            // (3,2) and (5,1) give x 3 to 5 and y 1 to 2, both ends included.
            x0 = width, y0 = height, x1 = -1, y1 = -1;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * width + x;
                    if (f.pixels[i] == before->pixels[i]) continue;
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
            if (x1 < 0) x0 = y0 = x1 = y1 = 0;  // nothing changed: one pixel, the same again
        }
        const int w = x1 - x0 + 1, h = y1 - y0 + 1;
        // Graphic control: leave the frame in place, the delay, no transparency.
        out.insert(out.end(), {0x21, 0xF9, 4, 0x04});
        Put16(out, f.delayCentiseconds);
        out.push_back(0);
        out.push_back(0);
        out.push_back(0x2C);
        Put16(out, x0);
        Put16(out, y0);
        Put16(out, w);
        Put16(out, h);
        // Compared with the first frame, not the one before, since a picture without its own table
        // uses the global one.
        const bool local = before != nullptr && f.colours != frames[0].colours;
        out.push_back(local ? 0x87 : 0x00);
        if (local) PutColours(out, f);
        std::vector<std::uint8_t> rect;
        rect.reserve(static_cast<std::size_t>(w) * h);
        for (int y = y0; y <= y1; ++y) {
            const auto row = f.pixels.begin() + static_cast<std::ptrdiff_t>(y) * width;
            rect.insert(rect.end(), row + x0, row + x1 + 1);
        }
        const std::vector<std::uint8_t> code = Compress(rect.data(), rect.size());
        out.push_back(8);
        // A block holds at most 255 bytes after its length: 600 bytes go as 255, 255 and 90. The
        // zero length after the loop ends the picture.
        for (std::size_t i = 0; i < code.size(); i += 255) {
            const std::size_t n = std::min<std::size_t>(255, code.size() - i);
            out.push_back(static_cast<std::uint8_t>(n));
            out.insert(out.end(), code.begin() + static_cast<std::ptrdiff_t>(i),
                       code.begin() + static_cast<std::ptrdiff_t>(i + n));
        }
        out.push_back(0);
        before = &f;
    }
    out.push_back(0x3B);
    return out;
}

}  // namespace quilvan::gif
