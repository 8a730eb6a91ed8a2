// The sound fixtures (kept in a *_test.cpp so the test binary picks them up).
#include "support/sound_fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "archive/items.h"
#include "demo/gdm.h"
#include "platform/driver_image.h"
#include "support/rig.h"

namespace quilvan::test {

// Builds small modules and a data file in memory, and reads recorded WAV files back for measuring.
// TinyGdm fills the demo's own module types and leaves the byte layout to WriteGdm, while TinyMod
// writes its bytes at fixed offsets. ReadWav stops at the first check that fails, with error set
// and ok still false. Sample does no range check, so a test looks at ok before it asks for
// samples.
std::vector<std::uint8_t> TinyGdm(int channels, int orders, int silentChannel) {
    demo::GdmModule m;
    m.title = "Tiny";
    m.channels = channels;
    for (int c = 0; c < channels; ++c) m.panning[c] = static_cast<std::uint8_t>(c % 2 ? 12 : 3);
    m.speed = 2;
    demo::GdmSample square;
    square.name = "square";
    // Around the middle value 0x80 these are 96 up and 96 down, 16 samples each, so the 64-sample
    // loop holds two whole periods and joins smoothly.
    for (int i = 0; i < 64; ++i) square.data.push_back(i % 32 < 16 ? 0xE0 : 0x20);
    square.looped = true;
    square.loopStart = 0;
    square.loopEnd = 64;
    m.samples.push_back(square);
    for (int p = 0; p < orders; ++p) {
        demo::GdmPattern pattern;
        for (int c = 0; c < channels; ++c) {
            if (c == silentChannel) continue;
            demo::GdmEvent& e = pattern.At(0, c);
            e.note = demo::GdmNote(4, (p + c) % 12);
            e.sample = 1;
            e.volume = 64;
        }
        // The break on the eighth row ends the pattern: 8 rows of 2 ticks are 16 ticks, 0.32 s at
        // 50 ticks a second.
        pattern.At(7, 0).effects[0] = {demo::kGdmPatternBreak, 0};
        m.patterns.push_back(pattern);
        m.orders.push_back(static_cast<std::uint8_t>(p));
    }
    return demo::WriteGdm(m);
}

std::vector<std::uint8_t> TinyMod() {
    // Title, 31 sample headers, length and restart bytes, 128 orders and the tag: 20 + 930 + 2 +
    // 128 + 4 = 1084 bytes before the pattern.
    std::vector<std::uint8_t> mod(20 + 31 * 30 + 2 + 128 + 4, 0);
    std::memcpy(mod.data(), "tiny protracker", 15);
    // Sample 1: 64 bytes (32 words), volume 64, looped whole.
    std::uint8_t* s = mod.data() + 20;
    std::memcpy(s, "square", 6);
    s[22] = 0, s[23] = 32, s[24] = 0, s[25] = 64, s[26] = 0, s[27] = 0, s[28] = 0, s[29] = 32;
    mod[950] = 1;  // song length
    mod[951] = 127;
    std::memcpy(mod.data() + 1080, "M.K.", 4);
    std::vector<std::uint8_t> pattern(64 * 4 * 4, 0);
    for (int channel : {0, 2}) {
        std::uint8_t* cell = pattern.data() + channel * 4;
        // Sample 1, period 428 (C-2), no effect.
        cell[0] = 0x01;
        // With the 0x01 before it this makes 0x1AC, which is 428.
        cell[1] = 0xAC;
        cell[2] = 0x10;
    }
    mod.insert(mod.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < 64; ++i)
        mod.push_back(static_cast<std::uint8_t>(i % 32 < 16 ? 0x60 : 0xA0));
    return mod;
}

std::vector<std::uint8_t> DriverDisk() {
    std::vector<std::uint8_t> disk(kArchiveSize, 0);
    for (int row = 1; row <= 6; ++row) {
        const std::vector<std::uint8_t> image = MakeDriverImage(row);
        std::copy(image.begin(), image.end(),
                  disk.begin() + kArchiveItems[7].offset + kDriverOffsets[row]);
    }
    return disk;
}

namespace {
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The top byte is widened before its shift, since 0x80 or more shifted by 24 does not fit an
    // int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
}  // namespace

Wav ReadWav(const std::filesystem::path& path) {
    Wav w;
    const std::vector<std::uint8_t> b = ReadFile(path);
    if (b.size() < 44) {
        w.error = "shorter than a WAV header: " + std::to_string(b.size()) + " bytes";
        return w;
    }
    if (std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVEfmt ", 8) ||
        std::memcmp(b.data() + 36, "data", 4) || U16(b, 20) != 1) {
        w.error = "not a plain PCM WAV";
        return w;
    }
    const std::uint32_t data = U32(b, 40);
    // The RIFF size leaves out its own first 8 bytes, and an odd data chunk is followed by a pad
    // byte: 101 data bytes make a file of 146.
    if (U32(b, 4) != b.size() - 8 || data + 44 + (data & 1) != b.size()) {
        w.error = "sizes in the header (" + std::to_string(U32(b, 4)) + ", " +
                  std::to_string(data) + ") do not fit a file of " + std::to_string(b.size()) +
                  " bytes";
        return w;
    }
    w.channels = U16(b, 22);
    w.rate = static_cast<int>(U32(b, 24));
    w.bits = U16(b, 34);
    // For 16-bit stereo at 44100 Hz the block align is 4 and the byte rate 176400.
    if (U16(b, 32) != w.channels * w.bits / 8 || U32(b, 28) != std::uint32_t(w.rate) * U16(b, 32)) {
        w.error = "inconsistent block align or byte rate";
        return w;
    }
    w.data.assign(b.begin() + 44, b.begin() + 44 + data);
    w.ok = true;
    return w;
}

int Wav::Sample(std::size_t f, int c) const {
    const std::size_t i = f * channels + c;
    // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -32768 and 255 becomes 32512.
    if (bits == 8) return (int(data[i]) - 128) * 256;
    return static_cast<std::int16_t>(data[2 * i] | data[2 * i + 1] << 8);
}

int Wav::Peak(std::size_t from, std::size_t to) const {
    int peak = 0;
    // The end is cut to the recording's length; an empty range gives 0.
    to = std::min(to, Frames());
    for (std::size_t f = from; f < to; ++f)
        for (int c = 0; c < channels; ++c) peak = std::max(peak, std::abs(Sample(f, c)));
    return peak;
}

}  // namespace quilvan::test
