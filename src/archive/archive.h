#pragma once
// The data archive as the program reads it: every item through the
// temporary file beside the data file.

#include <cstdint>

#include "control/state.h"

namespace quilvan {

// Copies item 1..19 of the data file into the temporary file (the previous
// one deleted first); stops the program with a line on any failure.
void ExtractItem(Program& p, std::int16_t item);
extern const char* const kTempFile;
extern const char* const kDataFile;

}  // namespace quilvan
