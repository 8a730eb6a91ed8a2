#pragma once
// The music of the demo disk, composed in code: instruments synthesised into
// 8-bit samples, and songs written out as GDM modules for the sound kit.

#include <string>
#include <vector>

#include "demo/gdm.h"

namespace quilvan::demo {

struct DemoTune {
    std::string fileName;  // 8.3, upper case
    std::string title;     // at most 23 characters, what the song menu has room for
    std::string composer;
    GdmModule module;
};

// The start-up module first (fileName "QUILVAN.GDM"), then the songs of the
// demo disk. The same every time: nothing in it depends on a clock or a seed.
std::vector<DemoTune> ComposeDemoTunes();

// A small module for test fixtures: one looped sample, one pattern with a few
// notes on each of its channels (1..32), marked in the panning map.
GdmModule MakeTinyModule(int channels);

}  // namespace quilvan::demo
