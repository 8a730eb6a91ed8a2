#include "demo/disk_program.h"

#include "control/program.h"
#include "host/headless/headless_host.h"

namespace quilvan::demo {

const InterfaceColour kInterfaceColours[5] = {
    {"box", 40, 40, 40},        {"text", 0, 0, 0},
    {"title text", 60, 60, 60}, {"title background", 0, 0, 48},
    {"highlight", 0, 0, 63},
};

namespace {
struct HeadlessProgram {
    HeadlessHost host{{}};
    Machine machine{host, MachineOptions{}};
    Program program{machine, {}};
};
}  // namespace

Palette ProgramRampPalette() {
    HeadlessProgram h;
    Display& d = h.machine.display;
    d.Out(0x3C8, 0);
    for (int i = 0; i < 768; ++i) d.Out(0x3C9, 0);
    SetRampPalette(h.program);
    Palette palette;
    d.Out(0x3C7, 0);
    for (int i = 0; i < 768; ++i) palette[i] = d.In(0x3C9);
    return palette;
}

int ProgramFindColour(const Palette& palette, int r, int g, int b) {
    HeadlessProgram h;
    State& s = h.program.state;
    for (int i = 0; i < 256; ++i) {
        s.PalR[i] = palette[3 * i];
        s.PalG[i] = palette[3 * i + 1];
        s.PalB[i] = palette[3 * i + 2];
    }
    return FindColour(h.program, static_cast<std::int16_t>(r), static_cast<std::int16_t>(g),
                      static_cast<std::int16_t>(b));
}

}  // namespace quilvan::demo
