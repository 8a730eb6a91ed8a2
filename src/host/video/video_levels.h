#pragma once
// The H.264 level a video of this size and rate declares (the least whose
// limits it keeps, so that every player ready for that level plays it), and
// the ceiling on its bit rate: about twice what video sites advise for an
// upload of that size and rate (0.1 bit a pixel a frame: 12 Mbit/s for
// 1080p at 60), since a musicdisk's hard-edged pixels and plasma need more
// than filmed pictures do, and never more than the level allows.

#include <algorithm>
#include <cstdint>

namespace quilvan {

struct H264Limits {
    int level = 0;              // 10 times the level: 42 is 4.2
    std::int64_t maxRate = 0;   // bits a second
    std::int64_t buffer = 0;    // the decoder's buffer it is written for, bits
};

inline H264Limits H264LimitsFor(int width, int height, int rate, bool chroma444) {
    struct Level {
        int level;
        std::int64_t macroblocksPerSecond, frameMacroblocks, kbits, bufferKbits;
    };
    // The standard's table for Baseline and Main; High (and High 4:4:4) may
    // use 1.25 (and 4) times the bit rate and buffer.
    static constexpr Level kLevels[] = {
        {30, 40500, 1620, 10000, 10000},       {31, 108000, 3600, 14000, 14000},
        {32, 216000, 5120, 20000, 20000},      {40, 245760, 8192, 20000, 25000},
        {41, 245760, 8192, 50000, 62500},      {42, 522240, 8704, 50000, 62500},
        {50, 589824, 22080, 135000, 135000},   {51, 983040, 36864, 240000, 240000},
        {52, 2073600, 36864, 240000, 240000},  {60, 4177920, 139264, 240000, 240000},
        {61, 8355840, 139264, 480000, 480000}, {62, 16711680, 139264, 800000, 800000},
    };
    const std::int64_t mbWidth = (width + 15) / 16, mbHeight = (height + 15) / 16;
    const std::int64_t frame = mbWidth * mbHeight;
    const Level* chosen = &kLevels[std::size(kLevels) - 1];
    for (const Level& l : kLevels)
        // Neither side may exceed the square root of eight frames' worth.
        if (frame <= l.frameMacroblocks && frame * rate <= l.macroblocksPerSecond &&
            mbWidth * mbWidth <= 8 * l.frameMacroblocks &&
            mbHeight * mbHeight <= 8 * l.frameMacroblocks) {
            chosen = &l;
            break;
        }
    const std::int64_t factor = chroma444 ? 400 : 125;  // hundredths
    const std::int64_t levelRate = chosen->kbits * 1000 * factor / 100;
    const std::int64_t levelBuffer = chosen->bufferKbits * 1000 * factor / 100;
    H264Limits out;
    out.level = chosen->level;
    out.maxRate = std::min<std::int64_t>(levelRate, std::int64_t(width) * height * rate / 5);
    out.buffer = std::min<std::int64_t>(levelBuffer, 2 * out.maxRate);
    return out;
}

}  // namespace quilvan
