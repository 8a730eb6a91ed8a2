// What one key costs in the Play Menu: all twenty labels drawn again and the
// information window renewed, in the shaded 8x8 text.
#include <benchmark/benchmark.h>

#include "control/screen.h"
#include "host/headless/headless_host.h"
#include "lores/lores.h"

namespace {

using namespace quilvan;

void BM_PlayMenuRedraw(benchmark::State& st) {
    HeadlessHost host({});
    Machine machine(host, {});
    Program p{machine, {}};
    SetLowResMode(p);
    State& s = p.state;
    s.EntryCount = 20;
    for (int i = 1; i <= 20; ++i) s.MenuLabels[i] = "Scroll down info window";
    s.CurrentEntry = 1;
    for (int line = 0; line < 12; ++line) s.EntryTable[1].info += "#The quick brown fox jumps over";
    for (auto _ : st) {
        for (int i = 1; i <= s.EntryCount; ++i) {
            int x = 1, y = 8 * (i - 1);
            DrawTextLow(p, s.MenuLabels[i], x, y, i == 3 ? 0 : 63);
        }
        DrawInfoLow(p);
        benchmark::DoNotOptimize(machine.display.Frame());
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PlayMenuRedraw);

}  // namespace
