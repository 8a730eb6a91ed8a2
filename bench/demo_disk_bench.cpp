// How long the demo disk takes to make: the pictures and the whole disk on
// disk, which the build does once and many tests do for their fixtures.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "demo/art_pictures.h"
#include "demo/disk.h"

namespace {

using namespace quilvan::demo;

void BM_MainBackdropAsPcx(benchmark::State& state) {
    for (auto _ : state) {
        std::string error;
        benchmark::DoNotOptimize(PcxItem(MainBackdropPicture(), 6, error));
    }
}
BENCHMARK(BM_MainBackdropAsPcx)->Unit(benchmark::kMillisecond);

void BM_AllPictures(benchmark::State& state) {
    const Credits credits = {{{"Tune", "Composer"}}, {{"Pictures", "drawn by rule"}}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(IntroTilesPicture());
        benchmark::DoNotOptimize(SparePicture());
        benchmark::DoNotOptimize(SoundCardPicture());
        benchmark::DoNotOptimize(PlayMenuBackdrop());
        benchmark::DoNotOptimize(MainBackdropPicture());
        benchmark::DoNotOptimize(TitlePictureHigh());
        benchmark::DoNotOptimize(CreditsPictureHigh(credits));
        benchmark::DoNotOptimize(FarewellPictureHigh());
        benchmark::DoNotOptimize(FarewellPictureLow());
        benchmark::DoNotOptimize(TitlePictureLow());
        benchmark::DoNotOptimize(CreditsPictureLow(credits));
        benchmark::DoNotOptimize(ExtraPictureLow());
    }
}
BENCHMARK(BM_AllPictures)->Unit(benchmark::kMillisecond);

// A fixture disk once the process has made the demo disk: what each test pays.
void BM_WriteFixtureDisk(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quilvan-bench-" + std::to_string(::getpid()));
    TheDemoDisk();
    for (auto _ : state) WriteDemoDisk(dir);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteFixtureDisk)->Unit(benchmark::kMillisecond);

}  // namespace
