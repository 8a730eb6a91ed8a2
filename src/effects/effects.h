#pragma once
// The level meters and the plasma, as the interfaces call them.

#include <cstdint>

#include "control/state.h"

namespace quilvan {

enum class PlasmaDensity { PlasmaSparse, PlasmaMedium, PlasmaDense };
PlasmaDensity PlasmaForCpu(std::int16_t cpuType);
void LevelMetersHigh(Program& p);
void LevelMetersLow(Program& p);
void ShowPlasma(Program& p, PlasmaDensity density);

}  // namespace quilvan
