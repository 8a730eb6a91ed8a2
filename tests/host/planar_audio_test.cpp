/*
 * Converts the cards' interleaved samples with ToPlanarFloats, which writes all left floats first
 * and all right ones after them. Samples of 8 bits are unsigned around 128, those of 16 bits
 * signed with the low byte first. A table pins silence, the extremes and the halves; then every
 * possible value is converted and scaled back to its integer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "host/planar_audio.h"

namespace quilvan::test {
namespace {

// What a listener's output makes of one sample: back to the card's own value
// the way a recording would hold it.
int BackTo8Bit(float v) { return static_cast<int>(std::lround(v * 128.0f + 128.0f)); }
// No offset here, as 16-bit samples are signed already: -0.5 gives -16384.
int BackTo16Bit(float v) { return static_cast<int>(std::lround(v * 32768.0f)); }

TEST(PlanarAudio, SilenceIsZeroAndTheExtremesStayInsideTheOutputsRange) {
    struct Case {
        int bits;
        std::vector<std::uint8_t> frame;  // one mono frame
        float expected;
    } cases[] = {
        {8, {128}, 0.0f},
        {8, {0}, -1.0f},
        {8, {255}, 127.0f / 128.0f},
        {8, {64}, -0.5f},
        {16, {0x00, 0x00}, 0.0f},
        {16, {0x00, 0x80}, -1.0f},
        {16, {0xFF, 0x7F}, 32767.0f / 32768.0f},
        {16, {0x00, 0xC0}, -0.5f},
        {16, {0x01, 0x00}, 1.0f / 32768.0f},  // the low byte first
    };
    for (const Case& c : cases) {
        AudioFormat f;
        f.channels = 1;
        f.bits = c.bits;
        // 9 lies outside the output's range, so a side that was not written fails the checks.
        float out[2] = {9.0f, 9.0f};
        ToPlanarFloats(f, c.frame.data(), 1, out);
        // Exact equality holds for floats here because the divisors, 128 and 32768, are powers of
        // two and no sample needs more than 16 bits.
        EXPECT_EQ(out[0], c.expected) << c.bits << "-bit, first byte " << int(c.frame[0]);
        EXPECT_EQ(out[1], c.expected) << "mono goes to the right too";
        EXPECT_GE(out[0], -1.0f);
        EXPECT_LT(out[0], 1.0f);
    }
}

TEST(PlanarAudio, EverySampleOfEveryCardComesBackExactly) {
    for (const int bits : {8, 16})
        for (const int channels : {1, 2}) {
            AudioFormat f;
            f.bits = bits;
            f.channels = channels;
            const int frames = bits == 8 ? 256 : 65536;
            std::vector<std::uint8_t> data(static_cast<std::size_t>(frames) * f.BytesPerFrame());
            // Left counts up through every value, right counts down.
            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c) {
                    // Opposite directions expose swapped channels: in 8 bits, frame 0 has 0 on the
                    // left and 255 on the right.
                    const int v = c == 0 ? i : frames - 1 - i;
                    // In 16-bit stereo a frame takes 4 bytes, so the right sample of frame 3
                    // starts at 3 * 4 + 2 = 14.
                    std::uint8_t* at = data.data() + static_cast<std::size_t>(i) * f.BytesPerFrame() + c * bits / 8;
                    if (bits == 8) {
                        at[0] = static_cast<std::uint8_t>(v);
                    } else {
                        at[0] = static_cast<std::uint8_t>(v);
                        at[1] = static_cast<std::uint8_t>(v >> 8);
                    }
                }
            std::vector<float> out(static_cast<std::size_t>(frames) * 2);
            ToPlanarFloats(f, data.data(), frames, out.data());
            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < 2; ++c) {
                    // Mono has one channel in the data but fills both sides, so the right is held
                    // to the left's values.
                    const int side = channels == 1 ? 0 : c;
                    const int v = side == 0 ? i : frames - 1 - i;
                    const float got = out[static_cast<std::size_t>(c) * frames + i];
                    // The 16-bit counter runs past the signed range and wraps as the stored bytes
                    // do: 40000 is read as -25536.
                    const int expected = bits == 8 ? v : static_cast<std::int16_t>(v);
                    ASSERT_EQ(bits == 8 ? BackTo8Bit(got) : BackTo16Bit(got), expected)
                        << bits << "-bit, " << channels << " channels, frame " << i << ", side " << c;
                }
        }
}

}  // namespace
}  // namespace quilvan::test
