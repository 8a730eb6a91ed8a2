#pragma once
// Reads a video back through FFmpeg's decoders, for the tests of --video:
// every picture as 32-bit XRGB with its time, and the sound as 16-bit samples.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quilvan::test {

struct DecodedFrame {
    double start = 0, duration = 0;  // seconds
    int width = 0, height = 0;
    std::vector<std::uint32_t> xrgb;
};

struct DecodedVideo {
    std::string error;  // empty when the whole file was read
    std::string videoCodec, audioCodec;
    int frames = 0;
    int rate = 0, channels = 0;
    std::int64_t audioDelay = 0;        // the codec's own delay, in samples, already dropped
    std::vector<std::int16_t> samples;  // interleaved
};

// Decodes path; onFrame sees every picture in order (its pixels are only
// valid during the call).
DecodedVideo ReadVideo(const std::filesystem::path& path,
                       const std::function<void(const DecodedFrame&)>& onFrame);

}  // namespace quilvan::test
