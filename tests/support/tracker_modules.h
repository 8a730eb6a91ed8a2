#pragma once
// Small modules in the four tracker formats a maker brings (Protracker MOD,
// Scream Tracker 3 S3M, Fast Tracker 2 XM, Impulse Tracker IT), written byte
// by byte from their file layouts. Each has a title, four channels, named
// samples and a short tune of its own, so that a recording shows which one
// is playing.

#include <cstdint>
#include <string>
#include <vector>

namespace quilvan::test {

enum class Tracker { Mod, S3m, Xm, It };

struct TrackerModule {
    std::string fileName;  // "FIXTURE.MOD", ...
    std::string title;
    std::vector<std::string> sampleNames;
    int speed = 0, tempo = 0;  // as the module's header gives them
    std::vector<std::uint8_t> bytes;
};

TrackerModule MakeTrackerModule(Tracker format);

}  // namespace quilvan::test
