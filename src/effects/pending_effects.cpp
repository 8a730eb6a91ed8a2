/*
 * The two meter screens and the plasma only pass their names to NotYet; PlasmaForCpu answers
 * PlasmaDense for every processor.
 */
#include "control/not_yet.h"

namespace quilvan {
PlasmaDensity PlasmaForCpu(std::int16_t) { return PlasmaDensity::PlasmaDense; }
void LevelMetersHigh(Program& p) { NotYet(p, "LevelMetersHigh"); }
void LevelMetersLow(Program& p) { NotYet(p, "LevelMetersLow"); }
void ShowPlasma(Program& p, PlasmaDensity) { NotYet(p, "ShowPlasma"); }
}  // namespace quilvan
