#pragma once
// The card's samples as the page's audio output takes them: planar floats in
// [-1, 1), left then right. An 8-bit card's samples are unsigned, silence at
// 128; a 16-bit card's are signed little-endian words. Mono goes to both sides.

#include <cstdint>

#include "platform/host.h"

namespace quilvan {

// frames frames of the card's data in, 2 * frames floats out (all the left
// samples, then all the right ones).
void ToPlanarFloats(const AudioFormat& format, const std::uint8_t* data, int frames, float* out);

}  // namespace quilvan
