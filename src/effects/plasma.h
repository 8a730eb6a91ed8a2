#pragma once
// The plasma's pieces below ShowPlasma, shared with the benchmarks.

#include <cstdint>

#include "effects/effects.h"

namespace quilvan {

// One density's grid: columns 0..lastColumn drawn every pixelStep pixels,
// rows 0..lastRow every lineStep lines, with the factors that stretch both
// ranges onto table indices 0..127.
struct PlasmaGrid {
    int lastColumn, columnFactor, pixelStep;
    int lastRow, rowFactor, lineStep;
};

const PlasmaGrid& GridOf(PlasmaDensity density);

// Moves a phase on by its speed; a phase that reaches 128 starts again at 0,
// which gives true (time for a new speed). So a phase stays within 0..127 and
// the table indices within the table.
bool AdvancePhase(std::int16_t& phase, std::int16_t speed);

// Computes one frame of the plasma with the phases p1, p2, p3 into the
// 320x200 frame buffer.
void DrawPlasmaFrame(Program& p, PlasmaDensity density, int p1, int p2, int p3);

}  // namespace quilvan
