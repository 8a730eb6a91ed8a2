// The graphics kit where the musicdisk leans on it hardest: one frame of the
// opening animation (two tiles scaled, the whole wall put), a full-screen PCX
// picture, and the redraw of a menu's labels while the pointer moves.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "control/state.h"
#include "host/headless/headless_host.h"
#include "platform/pcx.h"

namespace {

using namespace quilvan;

PixelBlock Tile(std::uint8_t base) {
    PixelBlock b(4 + 160 * 100);
    b[0] = 159;
    b[2] = 99;
    for (int i = 4; i < static_cast<int>(b.size()); ++i)
        b[i] = static_cast<std::uint8_t>(base + i % 7);
    return b;
}

// Size 200 is the costliest frame: 1,122 blocks of 40,000 pixels, nearly all clipped away.
void BM_IntroFrame(benchmark::State& st) {
    HeadlessHost host({});
    Machine machine(host, {});
    machine.gfx.SetMode320();
    const PixelBlock a = Tile(10), b = Tile(100);
    PixelBlock a2, b2;
    const int size = static_cast<int>(st.range(0));
    for (auto _ : st) {
        machine.gfx.ScaleBlock(size, size, a, a2);
        machine.gfx.ScaleBlock(size, size, b, b2);
        for (int y = 0; y <= 32 * size; y += 2 * size)
            for (int x = 0; x <= 32 * size; x += size) {
                machine.gfx.PutBlock(kDrawCopy, x - 120, y, a2);
                machine.gfx.PutBlock(kDrawCopy, x - 120, y + size, b2);
            }
        benchmark::DoNotOptimize(machine.display.Frame());
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_IntroFrame)->Arg(25)->Arg(100)->Arg(200);

void BM_ShowPcx640x480(benchmark::State& st) {
    const auto dir = std::filesystem::temp_directory_path() / "quilvan-bench-pcx";
    std::filesystem::create_directories(dir);
    PcxImage image;
    image.width = 640;
    image.height = 480;
    image.pixels.resize(640 * 480);
    for (int i = 0; i < 640 * 480; ++i)
        image.pixels[i] = static_cast<std::uint8_t>((i / 640 + (i % 640) / 8) % 200);
    const std::vector<std::uint8_t> bytes = EncodePcx(image);
    {
        std::FILE* f = std::fopen((dir / "B.PCX").c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    HeadlessHost host({});
    MachineOptions options;
    options.directory = dir;
    Machine machine(host, options);
    machine.gfx.SetMode640();
    for (auto _ : st) benchmark::DoNotOptimize(machine.gfx.ShowPcx(kDrawCopy, 0, 0, "B.PCX"));
    st.SetItemsProcessed(st.iterations());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ShowPcx640x480);

// What ChooseMenuItem redraws on every vertical move of the pointer: 20 labels.
void BM_MenuLabelRedraw(benchmark::State& st) {
    HeadlessHost host({});
    Machine machine(host, {});
    machine.gfx.SetMode640();
    for (auto _ : st)
        for (int i = 1; i <= 20; ++i)
            machine.gfx.DrawText(kDrawCopy, 2, 1, "Scroll down info window", 10, 243 + 14 * i);
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_MenuLabelRedraw);

}  // namespace
