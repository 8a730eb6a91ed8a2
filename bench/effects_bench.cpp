// The effects' work per display frame: a plasma frame at each density and a
// level-meter frame on each screen (bands excluded: they are drawn once).
#include <benchmark/benchmark.h>

#include "control/startup.h"
#include "effects/effects.h"
#include "effects/meters.h"
#include "effects/plasma.h"
#include "host/changed_rows.h"
#include "host/headless/headless_host.h"
#include "host/viewport.h"

namespace {

using namespace quilvan;

// The wave table is built and the mode set before the timed loop, so the measurement covers
// drawing alone.
void BM_PlasmaFrame(benchmark::State& st) {
    const auto density = static_cast<PlasmaDensity>(st.range(0));
    HeadlessHost host({});
    Machine machine(host, {});
    Program p{machine, {}};
    machine.SetVideoMode(VideoMode::Vga320x200);
    BuildWaveTable(p);
    int phase = 0;
    for (auto _ : st) {
        // The three phases advance by 1, 3 and 5 a frame, each modulo 128: phase 50 gives 50, 22
        // and 122. The wrap from 127 to 0 causes no jump, since 3 and 5 times 128 are multiples of
        // 128 too.
        DrawPlasmaFrame(p, density, phase, (phase * 3) & 127, (phase * 5) & 127);
        phase = (phase + 1) & 127;
        benchmark::DoNotOptimize(machine.display.Frame());
    }
    const PlasmaGrid& g = GridOf(density);
    // lastColumn and lastRow are inclusive, hence the + 1; the rate is in grid points, so
    // densities can be compared.
    st.SetItemsProcessed(st.iterations() * (g.lastColumn + 1) * (g.lastRow + 1));
}
BENCHMARK(BM_PlasmaFrame)
    ->Arg(static_cast<int>(PlasmaDensity::PlasmaSparse))
    ->Arg(static_cast<int>(PlasmaDensity::PlasmaMedium))
    ->Arg(static_cast<int>(PlasmaDensity::PlasmaDense));

// A plasma frame as far as a 640x480 window at scale 1 takes it: drawn,
// compared with the last one and converted row by row, and scaled into the
// window's pixels (what the window host does between two waits, apart from
// sending it to the desktop).
void BM_PlasmaWindowFrame(benchmark::State& st) {
    HeadlessHost host({});
    Machine machine(host, {});
    Program p{machine, {}};
    machine.SetVideoMode(VideoMode::Vga320x200);
    BuildWaveTable(p);
    ChangedRows rows;
    std::vector<std::uint32_t> window(kPictureWidth * kPictureHeight);
    int phase = 0;
    for (auto _ : st) {
        DrawPlasmaFrame(p, PlasmaDensity::PlasmaDense, phase, (phase * 3) & 127, (phase * 5) & 127);
        phase = (phase + 1) & 127;
        const std::vector<std::uint8_t>& changed = rows.Update(machine.display.View(Cursor{}));
        ScaleNearest(rows.Frame().data(), rows.Width(), rows.Height(), rows.Width(), window.data(),
                     kPictureWidth, kPictureHeight, kPictureWidth, &changed);
        benchmark::DoNotOptimize(window.data());
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PlasmaWindowFrame);

// Levels that rise and fall, so that bars and boxes change every frame.
struct SweepLevels : LevelSource {
    // Only MainOutputLevels advances this count. ChannelLevel reads it, so the channel levels
    // stand still until the main levels are asked for again.
    unsigned n = 0;
    void MainOutputLevels(std::uint16_t& left, std::uint16_t& right) override {
        ++n;
        // The mask wraps the level within 16 bits: call 23 gives 62813, call 24 gives 65544 -
        // 65536 = 8.
        left = static_cast<std::uint16_t>((n * 2731u) & 0xFFFF);
        right = static_cast<std::uint16_t>((n * 40503u) & 0xFFFF);
    }
    std::uint8_t ChannelLevel(int channel) override {
        return static_cast<std::uint8_t>((n + static_cast<unsigned>(channel) * 7) & 63);
    }
};

void BM_MeterFrame(benchmark::State& st) {
    const bool high = st.range(0) != 0;
    HeadlessHost host({});
    Machine machine(host, {});
    Program p{machine, {}};
    if (high)
        machine.gfx.SetMode640();
    else
        machine.SetVideoMode(VideoMode::Vga320x200);
    // No module is loaded here, so the channel count is set by hand.
    p.state.ChannelsInUse = 32;
    SweepLevels levels;
    for (auto _ : st) {
        DrawMeterFrame(p, levels, high ? kMetersHigh : kMetersLow);
        benchmark::DoNotOptimize(machine.display.Frame());
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_MeterFrame)->ArgName("640x480")->Arg(0)->Arg(1);

}  // namespace
