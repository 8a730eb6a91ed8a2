// The machine's hot spots: a fade step and turning a frame into RGB.
#include <benchmark/benchmark.h>

#include <vector>

#include "control/screen.h"
#include "host/headless/headless_host.h"
#include "platform/render.h"

namespace {

using namespace quilvan;

void BM_FadeStep(benchmark::State& st) {
    HeadlessHost host({});
    Machine machine(host, {});
    Program p{machine, {}};
    // Each component stays within 0 to 63: colour 70 becomes 6, 57, 18.
    for (int i = 0; i < 256; ++i) machine.display.SetColour(i, i % 64, 63 - i % 64, (i * 3) % 64);
    SavePalette(p, 2);
    // The palette is saved once, outside the timing, and every pass fades with that same slot 2.
    for (auto _ : st) FadePalette(p, 2);  // 64 steps a call
    st.SetItemsProcessed(st.iterations() * 64);
}
BENCHMARK(BM_FadeStep);

void BM_Frame640ToRgb(benchmark::State& st) {
    HeadlessHost host({});
    Machine machine(host, {});
    machine.gfx.SetMode640();
    // The cast keeps the product modulo 256. As 7 is odd, any 256 pixels in a row use every colour
    // once; pixel 37 gets 259 - 256 = 3.
    for (int i = 0; i < 640 * 480; ++i) machine.display.Frame()[i] = static_cast<std::uint8_t>(i * 7);
    // Allocated once and reused, so the loop times no allocation.
    std::vector<std::uint32_t> out(640 * 480);
    Cursor cursor{true, 300, 200};
    for (auto _ : st) {
        RenderXrgb(machine.display.View(cursor), out.data(), 640);
        benchmark::DoNotOptimize(out.data());
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_Frame640ToRgb);

}  // namespace
