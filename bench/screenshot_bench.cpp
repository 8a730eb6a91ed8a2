// A screenshot as the tours take them: the 640x480 main backdrop of the demo
// disk as an indexed PNG, and a text screen (the report) rendered to RGB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "demo/art_pictures.h"
#include "host/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/screenshot.h"

namespace {

using namespace quilvan;

// The process id keeps two bench runs at the same time off each other's file. Both benchmarks in
// one process get the same path, so each removes its file when done.
std::filesystem::path ShotPath() {
    return std::filesystem::temp_directory_path() /
           ("quilvan-bench-shot-" + std::to_string(::getpid()) + ".png");
}

void BM_ScreenshotMainScreen(benchmark::State& st) {
    HeadlessHost host({});
    Machine machine(host, {});
    machine.gfx.SetMode640();
    const demo::Canvas picture = demo::MainBackdropPicture();
    // The copy has no bounds check of its own, so the 640x480 mode must be set first and the frame
    // must hold the whole picture.
    std::copy(picture.pixels.begin(), picture.pixels.end(), machine.display.Frame());
    // The palette is a flat run of triples: colour 2 takes entries 6, 7 and 8, so 256 colours need
    // 768 entries.
    for (int i = 0; i < 256; ++i)
        machine.display.SetColour(i, picture.palette[3 * i], picture.palette[3 * i + 1],
                                  picture.palette[3 * i + 2]);
    const auto path = ShotPath();
    for (auto _ : st) benchmark::DoNotOptimize(WriteScreenshot(path, machine.display.View({})));
    // Read after the timed loop and before the removal; this file_size overload throws if no file
    // was written.
    st.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ScreenshotMainScreen)->Unit(benchmark::kMillisecond);

void BM_ScreenshotTextScreen(benchmark::State& st) {
    HeadlessHost host({});
    Machine machine(host, {});
    machine.display.SetMode(VideoMode::Text80x25);
    machine.display.LoadTextPalette();
    // Attributes run from 0x07 to 0x0E and start again at row 8, so the picture holds several text
    // colours.
    for (int row = 0; row < 20; ++row) {
        machine.display.TextWrite("Sound card ............ Sound Blaster 16, port 220h, IRQ 5",
                                  static_cast<std::uint8_t>(0x07 + row % 8));
        machine.display.TextNewLine();
    }
    const auto path = ShotPath();
    for (auto _ : st) benchmark::DoNotOptimize(WriteScreenshot(path, machine.display.View({})));
    st.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ScreenshotTextScreen)->Unit(benchmark::kMillisecond);

}  // namespace
