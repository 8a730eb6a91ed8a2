/*
 * Converts interleaved 8-bit or 16-bit sample frames into two consecutive runs of floats.
 */
#include "host/planar_audio.h"

#include <algorithm>
#include <cstddef>

namespace quilvan {

void ToPlanarFloats(const AudioFormat& format, const std::uint8_t* data, int frames, float* out) {
    const int bpf = format.BytesPerFrame();
    const int channels = std::max(1, format.channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            // With one channel both sides read sample 0; channels after the second are left out.
            const int from = std::min(c, channels - 1);
            const std::uint8_t* at = data + static_cast<std::size_t>(i) * bpf;
            float v;
            if (format.bits == 8) {
                v = (float(at[from]) - 128.0f) / 128.0f;
            } else {
                const std::uint8_t* word = at + from * 2;
                const auto s = static_cast<std::int16_t>(word[0] | word[1] << 8);
                v = float(s) / 32768.0f;
            }
            // With 512 frames, sample 3 goes to index 3 on the left and 515 on the right.
            out[static_cast<std::size_t>(c) * frames + i] = v;
        }
}

}  // namespace quilvan
