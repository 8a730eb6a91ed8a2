#pragma once
// The level meters' pieces below LevelMetersHigh and LevelMetersLow: where
// the levels come from, the geometry of each screen and one frame's drawing.

#include <cstdint>

#include "effects/effects.h"

namespace quilvan {

// The two level queries the meters make. The program reads the sound kit;
// tests and benchmarks hand in levels of their own through the same calls.
class LevelSource {
  public:
    virtual ~LevelSource() = default;
    virtual void MainOutputLevels(std::uint16_t& left, std::uint16_t& right) = 0;
    // The channel's level, read without changing it.
    virtual std::uint8_t ChannelLevel(int channel) = 0;
};

class KitLevels : public LevelSource {
  public:
    explicit KitLevels(SoundKit& kit) : kit_(kit) {}
    void MainOutputLevels(std::uint16_t& left, std::uint16_t& right) override {
        kit_.MainOutputLevels(left, right);
    }
    std::uint8_t ChannelLevel(int channel) override { return kit_.ChannelLevel(channel, 255); }

  private:
    SoundKit& kit_;
};

struct MeterBox {
    int x1, y1, x2, y2;
};

struct MeterLayout {
    bool withKit;  // drawn with the graphics kit, else straight into the 320x200 frame buffer
    int barSpacing, rightOffset;  // bar column i at barSpacing * i, and rightOffset further
    int foot, scale;              // bar top = foot - scale * held value
    MeterBox leftBox, rightBox;   // the main boxes
    int stripWidth, stripTop, stripBottom;  // the channel boxes
};

extern const MeterLayout kMetersHigh, kMetersLow;

void LevelMetersHigh(Program& p, LevelSource& levels);
void LevelMetersLow(Program& p, LevelSource& levels);

// One frame after the retrace: 31 samples into the bar columns, the main
// boxes and the channel boxes.
void DrawMeterFrame(Program& p, LevelSource& levels, const MeterLayout& layout);

}  // namespace quilvan
